// SPDX-License-Identifier: GPL-3.0-or-later
// The KERNEL services of the Windows face over the DOS services: the Windows directory and
// OpenFile.
#include "platform/dos.h"
#include "platform/dos/host.h"
#include "platform/kernel.h"

#include <algorithm>

UINT GetWindowsDirectory(std::string& path, UINT size)
{
    path.clear();
    const std::string full = DosPathFromHost(dos_host::windowsDirectory());
    if (size > 0)
        path.assign(full, 0, std::min<std::size_t>(full.size(), size - 1));
    return UINT(full.size());
}

HFILE OpenFile(std::string_view path, OFSTRUCT& info, UINT style)
{
    info = {};
    info.fFixedDisk = 1;
    const std::string host = DosResolve(path, true);
    if (!host.empty())
        info.szPathName = DosPathFromHost(host);
    DosError error = DOS_OK;
    HFILE result = 0;
    if (style & OF_DELETE) {
        error = DosDelete(path);
    } else if (style & OF_EXIST) {
        DosHandle handle = DOS_NO_HANDLE;
        error = DosOpen(path, handle);
        if (error == DOS_OK)
            (void)DosClose(handle); // opened for reading only: closing loses nothing
    } else {
        DosHandle handle = DOS_NO_HANDLE;
        error = DosOpen(path, handle);
        result = handle;
    }
    if (error != DOS_OK) {
        info.nErrCode = WORD(DosErrorNumber(error));
        return HFILE_ERROR;
    }
    return result;
}
