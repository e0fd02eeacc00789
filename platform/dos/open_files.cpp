// SPDX-License-Identifier: GPL-3.0-or-later
// What the calls on open files share: the refusals of what is no regular file, a folder listed
// afresh, and a failure on an open file.
#include "platform/dos/open_files.h"

#include "platform/dos/errors.h"
#include "platform/dos/posix/dircache.h"
#include "platform/dos/posix/notes.h"

#include <utility>

namespace dos {

DosError notAFile(const std::string& path, mode_t mode)
{
    posix::noteFailure(DosCause::NotAFile, path, {}, S_ISDIR(mode));
    return DOS_ACCESS_DENIED;
}

DosError refusalOfExisting(const std::string& path, const struct stat& info)
{
    if (!S_ISREG(info.st_mode))
        return notAFile(path, info.st_mode);
    if (!(info.st_mode & S_IWUSR)) {
        posix::noteFailure(DosCause::ReadOnly, path);
        return DOS_ACCESS_DENIED;
    }
    return DOS_OK;
}

void folderChanged(const posix::Place& place, std::initializer_list<posix::ChangedName> names)
{
    posix::directoryCache().changedNames(place.directoryPath(), place.directory(), names);
}

namespace {

std::vector<posix::Place>& FoldersMadeIn()
{
    static std::vector<posix::Place> places;
    return places;
}

} // namespace

void folderMade(const posix::Place& place)
{
    folderChanged(place, {place.name()});
    std::vector<posix::Place>& made = FoldersMadeIn();
    if (made.empty() || !made.back().sameDirectory(place))
        made.push_back(place);
}

std::vector<posix::Place> takeFoldersMadeIn() { return std::exchange(FoldersMadeIn(), {}); }

DosError failedOn(const OpenFile& file, DosError dosError, posix::HostError hostError)
{
    return failed(dosError, file.dosPath, hostError, file.place.path());
}

} // namespace dos
