// SPDX-License-Identifier: GPL-3.0-or-later
// The host side of the DOS services, as the stand-in's upper layers take it.
#include "platform/dos/host.h"

#include "platform/dos/posix/dircache.h"
#include "platform/dos/posix/drives.h"
#include "platform/dos/posix/files.h"
#include "platform/dos/posix/names.h"

namespace dos_host {

std::string windowsDirectory() { return posix::dosState().windowsHost; }

std::string fileOf(std::string_view dosPath)
{
    posix::Resolved resolved;
    if (posix::resolveDosPath(dosPath, false, resolved) != DOS_OK || resolved.names.empty() || resolved.trailingSeparator)
        return {};
    return resolved.hostPath;
}

std::string folderOf(std::string_view hostPath) { return posix::directoryOf(std::string(hostPath)); }
std::string nameOf(std::string_view hostPath) { return posix::nameOf(std::string(hostPath)); }

posix::HostError readFile(const std::string& hostPath, std::string& bytes)
{
    return posix::readWholeFile(hostPath, bytes, posix::ProfileSizeLimit);
}

posix::HostError replaceFile(const std::string& hostPath, std::string_view bytes)
{
    const posix::HostError error = posix::replaceFileAtomically(hostPath, bytes);
    // The folder's listing is read afresh, whether the file was replaced or a partial one left.
    posix::directoryCache().invalidate(posix::directoryOf(hostPath));
    return error;
}

std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes) { return posix::utf8Prefix(text, maxBytes); }

} // namespace dos_host
