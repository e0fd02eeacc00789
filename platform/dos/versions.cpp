// SPDX-License-Identifier: GPL-3.0-or-later
// Versions of replaced files, as the DOS side offers them: listed by the file they were, opened
// to be put back, pruned at the end of a run, given up for room on a full disk, and the record of
// what a run replaced.
#include "platform/ascii.h"
#include "platform/dos.h"

#include "platform/dos/errors.h"
#include "platform/dos/handles.h"
#include "platform/dos/posix/descriptors.h"
#include "platform/dos/posix/drives.h"
#include "platform/dos/posix/notes.h"
#include "platform/dos/posix/places.h"
#include "platform/dos/posix/version_folders.h"

#include <fcntl.h>
#include <sys/statvfs.h>

namespace {

// The place a create of `path` reaches, links followed; false where it cannot be reached.
bool placeOf(std::string_view path, posix::Place& place)
{
    posix::Resolved resolved;
    return posix::resolveDosPath(path, false, resolved) == DOS_OK && !resolved.names.empty()
        && !posix::reachPlace(resolved.hostPath, place);
}

DosVersion dosVersionOf(const posix::VersionFolder& folder, const posix::Version& version)
{
    return {posix::hostJoin(folder.path(), version.name), std::int64_t(version.replaced), version.size, version.blocks};
}

// The version of `replaced`, of the file at `place`; where the record tells which file it was,
// only that very one.
bool versionOf(const DosReplaced& replaced, posix::Place& place, posix::Version& version, posix::VersionFolder& folder)
{
    const posix::FileId id{dev_t(replaced.versionDevice), ino_t(replaced.versionInode)};
    const bool known = replaced.versionDevice != 0 || replaced.versionInode != 0;
    return !replaced.versionPath.empty() && placeOf(replaced.dosPath, place)
        && posix::versionAt(place, replaced.versionPath, known ? &id : nullptr, version, folder);
}

} // namespace

std::vector<DosVersion> DosVersionsOf(std::string_view path)
{
    std::vector<DosVersion> found;
    posix::Place place;
    posix::VersionFolder folder;
    if (!placeOf(path, place) || posix::VersionFolder::open(place, false, folder))
        return found;
    for (const posix::Version& version : folder.list(place.name()))
        found.push_back(dosVersionOf(folder, version));
    return found;
}

bool DosVersionOf(const DosReplaced& replaced, DosVersion& version)
{
    posix::Place place;
    posix::Version found;
    posix::VersionFolder folder;
    if (!versionOf(replaced, place, found, folder))
        return false;
    version = dosVersionOf(folder, found);
    return true;
}

DosError DosOpenVersion(const DosReplaced& replaced, DosHandle& handle)
{
    handle = DOS_NO_HANDLE;
    dos::beginCall();
    posix::Place place;
    posix::Version version;
    posix::VersionFolder folder;
    if (!versionOf(replaced, place, version, folder)) {
        posix::noteFailure(DosCause::NotAVersion, replaced.versionPath);
        return dos::failed(DOS_ACCESS_DENIED, {});
    }
    // Opened through the folder, and only where it is still the version found.
    posix::Descriptor fd = posix::openWithRoom([&] {
        return openat(folder.fd(), version.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
    struct stat info {};
    if (!fd) {
        const posix::HostError error = posix::HostError::last();
        return dos::failed(posix::dosErrorOf(error, posix::Step::Reach), {}, error, replaced.versionPath);
    }
    if (fstat(fd.get(), &info) != 0 || posix::FileId::of(info) != version.id) {
        posix::noteFailure(DosCause::Changed, replaced.versionPath); // another file took its name meanwhile
        return dos::failed(DOS_FILE_CHANGED, {});
    }
    posix::Place at;
    if (const posix::HostError error = posix::reachPlace(replaced.versionPath, at, false))
        return dos::failed(DOS_ACCESS_DENIED, {}, error, replaced.versionPath);
    return dos::keepOpenForReading(std::move(fd), std::move(at), replaced.versionPath, handle);
}

void DosPruneVersions() { posix::pruneVersions(posix::takeVersionFolders(), std::time(nullptr)); }

bool DosFreeVersionRoom(std::string_view path, std::int64_t bytes)
{
    posix::Place place;
    struct stat folder {};
    if (!placeOf(path, place) || fstat(place.directory(), &folder) != 0)
        return false;
    struct statvfs disk {};
    const std::int64_t free = fstatvfs(place.directory(), &disk) == 0
        ? std::int64_t(disk.f_bavail) * std::int64_t(disk.f_frsize)
        : 0;
    return posix::freeVersionRoom(folder.st_dev, place.directoryPath(), bytes, free);
}

namespace {

// Where the record of the last run of a script that replaced files is kept.
std::string recordOf(std::string_view name)
{
    return posix::xdgDirectory("XDG_STATE_HOME", ".local/state") + "/tervane/" + RaisedAscii(name) + ".replaced";
}

} // namespace

void DosRecordReplacementsAs(std::string_view name)
{
    posix::replacementRecord().begin(name.empty() ? std::string() : recordOf(name));
}

std::vector<DosReplaced> DosLastReplaced(std::string_view name) { return posix::readReplacementRecord(recordOf(name)); }
