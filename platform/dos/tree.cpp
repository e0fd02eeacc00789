// SPDX-License-Identifier: GPL-3.0-or-later
// Trees: the files below a folder, walked one folder at a time and depth first, and the folders a
// copy into a tree needs, made as it goes.
#include "platform/dos.h"
#include "platform/dos/errors.h"
#include "platform/dos/open_files.h"
#include "platform/dos/posix/descriptors.h"
#include "platform/dos/posix/drives.h"
#include "platform/dos/posix/file_time.h"
#include "platform/dos/posix/files.h"
#include "platform/dos/posix/names.h"
#include "platform/dos/posix/notes.h"
#include "platform/dos/posix/places.h"

#include <algorithm>
#include <optional>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder of the tree being walked: its names, read once and sorted, and the next to take.
struct Level {
    posix::Descriptor fd;
    std::string hostPath;
    std::string prefix; // its DOS path below the folder walked, "2026\\", empty for that folder
    // Its names, each with the type the folder gives it (DT_UNKNOWN where it gives none).
    std::vector<std::pair<std::string, unsigned char>> names;
    std::size_t next = 0;
};

struct Walk {
    std::string dosFolder; // as given, for the extended error
    std::string pattern;   // empty: the whole tree
    std::vector<Level> levels;
};

// The names of the folder open at `fd`, "." and ".." left out, in the order of their bytes, with
// their types.
posix::HostError readNames(int fd, std::vector<std::pair<std::string, unsigned char>>& names)
{
    names.clear();
    posix::Descriptor listed = posix::openWithRoom([&] { return openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    DIR* listing = listed ? fdopendir(listed.get()) : nullptr;
    if (!listing)
        return posix::HostError::last();
    (void)listed.release(); // the stream closes it
    errno = 0;
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name, entry->d_type);
        errno = 0;
    }
    const posix::HostError error = errno != 0 ? posix::HostError::last() : posix::HostError{};
    closedir(listing);
    std::sort(names.begin(), names.end());
    return error;
}

// Opens a folder of the tree, `name` in the folder open at `at`, without following a link.
posix::HostError enter(Walk& walk, int at, const std::string& name, const std::string& hostPath, std::string prefix)
{
    Level level;
    level.fd = posix::openWithRoom(
        [&] { return openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (!level.fd)
        return posix::HostError::last();
    if (const posix::HostError error = readNames(level.fd.get(), level.names))
        return error;
    level.hostPath = hostPath;
    level.prefix = std::move(prefix);
    walk.levels.push_back(std::move(level));
    return {};
}

DosError failedInWalk(const Walk& walk, const std::string& hostPath, posix::HostError error)
{
    posix::noteFailure(DosCause::Host, hostPath, error, true);
    return dos::failed(posix::dosErrorOf(error, posix::Step::List), walk.dosFolder);
}

// The next entry of the walk: folders are entered as they come, and never told themselves.
DosError nextEntry(Walk& walk, DosTreeEntry& entry)
{
    while (!walk.levels.empty()) {
        Level& level = walk.levels.back();
        if (level.next == level.names.size()) {
            walk.levels.pop_back();
            continue;
        }
        const auto& [name, type] = level.names[level.next++];
        // The stand-in's own files are no part of any tree.
        if (name == posix::VersionsFolder || posix::isPartialName(name))
            continue;
        const std::string hostPath = posix::hostJoin(level.hostPath, name);
        // What the folder says each name is, looked at only where it does not say: a file is
        // looked at afresh when the run judges it, and a folder is entered without following a
        // link put in its place.
        mode_t mode = DTTOIF(type);
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (posix::freshStat(level.fd.get(), name.c_str(), info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT)
                    continue; // gone since the folder was listed
                return failedInWalk(walk, hostPath, posix::HostError::last());
            }
            mode = info.st_mode;
        }
        const bool wholeTree = walk.pattern.empty();
        if (S_ISDIR(mode)) {
            if (!wholeTree)
                continue;
            if (!posix::isCarriableName(name)) {
                entry.kind = DosTreeEntry::Kind::Unnamed;
                entry.relative = hostPath;
                return DOS_OK;
            }
            const int at = level.fd.get();
            const std::string prefix = level.prefix + name + "\\";
            if (const posix::HostError error = enter(walk, at, name, hostPath, prefix); error && error.number != ENOENT)
                return failedInWalk(walk, hostPath, error);
            continue; // entered, or gone since its folder was listed
        }
        if (!wholeTree && !posix::matchesWildcard(walk.pattern, name))
            continue;
        if (!posix::isCarriableName(name)) {
            entry.kind = DosTreeEntry::Kind::Unnamed;
            entry.relative = hostPath;
            return DOS_OK;
        }
        entry.kind = S_ISREG(mode) ? DosTreeEntry::Kind::File
            : S_ISLNK(mode)        ? DosTreeEntry::Kind::Link
                                   : DosTreeEntry::Kind::Other;
        entry.relative = level.prefix + name;
        return DOS_OK;
    }
    return DOS_NO_MORE_FILES;
}

} // namespace

DosError DosTreeFirst(std::string_view folder, std::string_view pattern, DosTreeEntry& entry)
{
    entry = {};
    dos::beginCall();
    posix::Resolved resolved;
    if (const DosError error = posix::resolveDosPath(folder, true, resolved); error != DOS_OK)
        return dos::failed(error == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : error, folder);
    auto walk = std::make_shared<Walk>();
    walk->dosFolder = std::string(folder);
    walk->pattern = std::string(pattern);
    // The folder named is reached as any path is, its links followed where that is safe; below
    // it, nothing is followed.
    posix::Place place;
    posix::HostError error;
    if (resolved.names.empty())
        error = enter(*walk, AT_FDCWD, resolved.hostPath, resolved.hostPath, {});
    else if (!(error = posix::reachPlace(resolved.hostPath, place)))
        error = enter(*walk, place.directory(), place.name(), place.path(), {});
    if (error)
        return failedInWalk(*walk, resolved.hostPath, error);
    entry.walk = walk;
    if (const DosError next = nextEntry(*walk, entry); next != DOS_OK)
        return next == DOS_NO_MORE_FILES ? dos::failed(next, folder) : next;
    return DOS_OK;
}

DosError DosTreeNext(DosTreeEntry& entry)
{
    dos::beginCall();
    auto* walk = static_cast<Walk*>(entry.walk.get());
    if (!walk)
        return dos::failed(DOS_NO_MORE_FILES, {});
    const DosError next = nextEntry(*walk, entry);
    return next == DOS_NO_MORE_FILES ? dos::failed(next, walk->dosFolder) : next;
}

namespace {

// How many of the names of `parts` lead to something that is there, with `resolved` set to it;
// none where not even the drive's root is.
std::optional<std::size_t> DeepestThere(const posix::DosPathParts& parts, posix::Resolved& resolved)
{
    for (std::size_t there = parts.components.size();; --there) {
        posix::DosPathParts prefix = parts;
        prefix.components.resize(there);
        if (posix::resolveDosPath(prefix, true, resolved) == DOS_OK) {
            posix::forgetNote(); // what the looks below it met is no failure
            return there;
        }
        if (there == 0)
            return std::nullopt;
    }
}

// The DOS path of the folder that holds `path`, and the names from its drive's root.
bool folderOf(std::string_view path, posix::DosPathParts& parts)
{
    if (!posix::parseDosPath(path, parts) || parts.components.empty())
        return false;
    parts.components.pop_back();
    parts.trailingSeparator = true;
    return true;
}

} // namespace

DosError DosMakeFoldersFor(std::string_view toPath, std::string_view fromPath)
{
    dos::beginCall();
    posix::DosPathParts to, from;
    if (!folderOf(toPath, to) || !folderOf(fromPath, from))
        return dos::failed(DOS_PATH_NOT_FOUND, toPath);
    // The deepest folder on the way that is there already.
    posix::Resolved resolved;
    const std::optional<std::size_t> found = DeepestThere(to, resolved);
    if (!found)
        return dos::failed(DOS_PATH_NOT_FOUND, toPath);
    const std::size_t there = *found;
    struct stat folder {};
    if (stat(resolved.hostPath.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        posix::noteFailure(DosCause::NotAFolder, resolved.hostPath, {}, true);
        return dos::failed(DOS_PATH_NOT_FOUND, toPath);
    }
    std::string hostPath = resolved.hostPath;
    for (std::size_t i = there; i < to.components.size(); ++i) {
        const std::string name(to.components[i]);
        if (!posix::isCarriableName(name) || name == "." || name == "..")
            return dos::failed(DOS_PATH_NOT_FOUND, toPath);
        // The folder at the same depth above the from-file gives its bits and, to root, its owner.
        struct stat like {};
        bool known = false;
        const std::size_t depthFromEnd = to.components.size() - i;
        if (depthFromEnd <= from.components.size()) {
            posix::DosPathParts source = from;
            source.components.resize(from.components.size() - depthFromEnd + 1);
            posix::Resolved sourceFolder;
            known = posix::resolveDosPath(source, true, sourceFolder) == DOS_OK
                && stat(sourceFolder.hostPath.c_str(), &like) == 0 && S_ISDIR(like.st_mode);
        }
        // As a new copy's: the bits of its like, less the umask, with the owner's own kept.
        const mode_t mode = known ? mode_t((like.st_mode & 0777) | S_IRWXU) : mode_t(0777);
        posix::Place place;
        const std::string made = posix::hostJoin(hostPath, name);
        const auto fail = [&](posix::HostError error) {
            posix::noteFailure(DosCause::Host, made, error, true);
            return dos::failed(posix::dosErrorOf(error, posix::Step::Reach), toPath);
        };
        if (const posix::HostError error = posix::reachPlace(made, place, false))
            return fail(error);
        const bool madeHere = mkdirat(place.directory(), place.name().c_str(), mode) == 0;
        if (!madeHere && errno != EEXIST)
            return fail(posix::HostError::last());
        if (madeHere)
            dos::folderMade(place);
        // Made by root, it takes its like's owner and group, as a copy takes its file's; a file
        // system without owners refuses, and that loses nothing.
        if (madeHere && known && geteuid() == 0) {
            posix::Descriptor fd = posix::openWithRoom([&] {
                return openat(place.directory(), place.name().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            });
            if (!fd)
                return fail(posix::HostError::last());
            if (fchown(fd.get(), like.st_uid, like.st_gid) != 0 && errno != EPERM && errno != EOPNOTSUPP)
                return fail(posix::HostError::last());
        }
        hostPath = made;
    }
    return DOS_OK;
}

std::string DosNamesOnDisk(std::string_view path)
{
    posix::DosPathParts parts;
    if (!posix::parseDosPath(path, parts) || !parts.absolute)
        return std::string(path);
    // The deepest folder or file on the way that is there gives the names down to it.
    posix::Resolved resolved;
    const std::optional<std::size_t> there = DeepestThere(parts, resolved);
    if (!there)
        return std::string(path);
    std::vector<std::string> names = resolved.names;
    for (std::size_t i = *there; i < parts.components.size(); ++i)
        names.emplace_back(parts.components[i]);
    std::string onDisk = posix::dosPathText(resolved.drive, names);
    if (parts.trailingSeparator && !onDisk.ends_with('\\'))
        onDisk += '\\';
    return onDisk;
}

namespace {

// The host path that `path` names or would name once made, "/" at its end.
std::optional<std::string> HostFolderOf(std::string_view path)
{
    posix::DosPathParts parts;
    posix::Resolved resolved;
    if (!posix::parseDosPath(path, parts))
        return std::nullopt;
    const std::optional<std::size_t> there = DeepestThere(parts, resolved);
    if (!there)
        return std::nullopt;
    std::string host = resolved.hostPath;
    for (std::size_t i = *there; i < parts.components.size(); ++i)
        host = posix::hostJoin(host, parts.components[i]);
    host = posix::normalHostPath(host);
    return host.ends_with('/') ? host : host + '/';
}

} // namespace

bool DosFoldersOverlap(std::string_view one, std::string_view other)
{
    dos::beginCall();
    const std::optional<std::string> first = HostFolderOf(one), second = HostFolderOf(other);
    if (!first || !second || !(first->starts_with(*second) || second->starts_with(*first)))
        return false;
    posix::noteFailureWithNames(DosCause::FoldersOverlap, first->substr(0, first->size() - 1), {std::string(other)}, true);
    (void)dos::failed(DOS_ACCESS_DENIED, one);
    return true;
}
