// Versions of replaced files, as the DOS side offers them: listed by the file they were, pruned
// at the end of a run, given up for room on a full disk.
#include "platform/dos.h"
#include "platform/ascii.h"

#include "platform/dos/posix_drives.h"
#include "platform/dos/posix_errors.h"
#include "platform/dos/posix_files.h"
#include "platform/dos/posix_places.h"
#include "platform/dos/posix_versions.h"

#include <sys/statvfs.h>

namespace {

// The place a create of `path` reaches, links followed; false where it cannot be reached.
bool placeOf(std::string_view path, posix::Place& place)
{
    posix::Resolved resolved;
    return posix::resolveDosPath(path, false, resolved) == DOS_OK && !resolved.names.empty()
        && !posix::reachPlace(resolved.hostPath, place);
}

} // namespace

std::vector<DosVersion> DosVersionsOf(std::string_view path)
{
    std::vector<DosVersion> found;
    posix::Place place;
    if (!placeOf(path, place))
        return found;
    for (const posix::Version& version : posix::versionsIn(place.directoryPath(), place.name()))
        found.push_back({version.path, std::int64_t(version.replaced), version.size});
    return found;
}

bool DosVersionOf(std::string_view path, const std::string& hostPath, DosVersion& version)
{
    posix::Place place;
    posix::Version found;
    if (!placeOf(path, place) || !posix::versionAt(hostPath, found) || found.of != place.name()
        || hostPath.substr(0, hostPath.rfind('/')) != posix::hostJoin(place.directoryPath(), posix::VersionsFolder))
        return false;
    version = {found.path, std::int64_t(found.replaced), found.size};
    return true;
}

void DosPruneVersions()
{
    const std::time_t now = std::time(nullptr);
    for (const std::string& folder : posix::takeVersionFolders())
        posix::pruneVersions(folder, now);
}

bool DosFreeVersionRoom(std::string_view path, std::int64_t bytes)
{
    posix::Place place;
    struct stat folder {};
    if (!placeOf(path, place) || fstat(place.directory(), &folder) != 0)
        return false;
    struct statvfs disk {};
    const std::int64_t free = statvfs(place.directoryPath().c_str(), &disk) == 0
        ? std::int64_t(disk.f_bavail) * std::int64_t(disk.f_frsize)
        : 0;
    return posix::freeVersionRoom(folder.st_dev, place.directoryPath(), bytes - free) > 0;
}

namespace {

// A record of 9999 files replaced, each with four paths, is far smaller.
constexpr std::size_t RecordLimit = 64 << 20;

// Where the record of the last run of a script that replaced files is kept.
std::string recordOf(std::string_view name)
{
    return posix::xdgDirectory("XDG_STATE_HOME", ".local/state") + "/tervane/" + RaisedAscii(name) + ".replaced";
}

} // namespace

void DosRecordReplaced(std::string_view name, const std::vector<DosReplaced>& replaced)
{
    // One field after another, each ended by a NUL, which no path holds.
    std::string record;
    for (const DosReplaced& file : replaced)
        for (const std::string* field : {&file.dosPath, &file.hostPath, &file.versionPath, &file.whyNone})
            record.append(*field).push_back('\0');
    const std::string path = recordOf(name);
    if (!posix::makeDirectories(path.substr(0, path.rfind('/'))))
        (void)posix::replaceFileAtomically(path, record);
}

std::vector<DosReplaced> DosLastReplaced(std::string_view name)
{
    std::vector<DosReplaced> replaced;
    std::string record;
    if (posix::readWholeFile(recordOf(name), record, RecordLimit))
        return replaced;
    std::vector<std::string> fields;
    for (std::size_t at = 0, end; (end = record.find('\0', at)) != std::string::npos; at = end + 1)
        fields.push_back(record.substr(at, end - at));
    for (std::size_t i = 0; i + 4 <= fields.size(); i += 4)
        replaced.push_back({fields[i], fields[i + 1], fields[i + 2], fields[i + 3]});
    return replaced;
}
