// SPDX-License-Identifier: GPL-3.0-or-later
// Drives and directories of the DOS face: select disk, current drive and directory, change
// directory, and the mapping between DOS paths and host paths for the rest of the stand-in.
#include "platform/dos.h"

#include "platform/dos/errors.h"
#include "platform/dos/find.h"
#include "platform/dos/handles.h"
#include "platform/dos/looks.h"
#include "platform/dos/memory.h"
#include "platform/dos/posix/dircache.h"
#include "platform/dos/posix/drives.h"
#include "platform/dos/posix/notes.h"
#include "platform/dos/posix/places.h"

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using posix::dosState;

unsigned DosSelectDisk(unsigned drive)
{
    if (drive < 26 && dosState().drives[drive]) {
        dosState().currentDrive = int(drive);
        dos::endLookAhead(); // the paths looked at ahead may be relative
    }
    return 26;
}

unsigned DosCurrentDrive() { return unsigned(dosState().currentDrive); }

DosError DosCurrentDirectory(unsigned drive, std::string& path)
{
    path.clear();
    dos::beginCall();
    const unsigned index = drive == 0 ? unsigned(dosState().currentDrive) : drive - 1;
    if (index >= 26 || !dosState().drives[index])
        return dos::failed(DOS_INVALID_DRIVE, {});
    posix::settleCurrentDirectory(int(index));
    const posix::Drive& found = *dosState().drives[index];
    for (std::size_t i = 0; i < found.current.size(); ++i) {
        if (i)
            path += '\\';
        path += found.current[i];
    }
    return DOS_OK;
}

DosError DosChangeDirectory(std::string_view path)
{
    dos::beginCall();
    posix::Resolved resolved;
    if (const DosError error = posix::resolveDosPath(path, true, resolved); error != DOS_OK)
        return dos::failed(error == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : error, path);
    struct stat info {};
    if (stat(resolved.hostPath.c_str(), &info) != 0)
        return dos::failed(DOS_PATH_NOT_FOUND, path, posix::HostError::last(), resolved.hostPath);
    if (!S_ISDIR(info.st_mode)) {
        posix::noteFailure(DosCause::NotAFolder, resolved.hostPath);
        return dos::failed(DOS_PATH_NOT_FOUND, path);
    }
    if (access(resolved.hostPath.c_str(), X_OK) != 0)
        return dos::failed(DOS_ACCESS_DENIED, path, posix::HostError::last(), resolved.hostPath);
    dosState().drives[std::size_t(resolved.drive)]->current = std::move(resolved.names);
    dos::endLookAhead();
    return DOS_OK;
}

std::string DosResolve(std::string_view dosPath, bool mustExist)
{
    posix::Resolved resolved;
    if (posix::resolveDosPath(dosPath, mustExist, resolved) != DOS_OK)
        return {};
    return resolved.hostPath;
}

std::string DosPathFromHost(std::string_view hostPath)
{
    int drive = -1;
    std::vector<std::string> names;
    if (!posix::locateHostPath(std::string(hostPath), drive, names))
        return {};
    return posix::dosPathText(drive, names);
}

std::string DosInitialize()
{
    // A write beyond the limit of file sizes (ulimit -f) then fails with EFBIG, which the file
    // services report as a full disk, instead of ending the process on the spot with its copies
    // half written and the finished ones never put in place.
    std::signal(SIGXFSZ, SIG_IGN);
    dos::holdMemoryReserve();
    dos::endLookAhead();
    dos::forgetSearches();
    dos::closeOpenFiles();
    return posix::initializeDosState();
}

void DosResetState()
{
    dos::endLookAhead();
    dos::forgetSearches();
    dos::closeOpenFiles();
    posix::forgetPlaces();
    posix::dosState() = {};
    posix::directoryCache().clear();
}

std::string DosSettingsFile() { return posix::settingsFile(); }
