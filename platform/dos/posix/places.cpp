// SPDX-License-Identifier: GPL-3.0-or-later
// The walk to a host file's directory, one name at a time, with the rule for following links, and
// the directories it has reached.
#include "platform/dos/posix/places.h"

#include "platform/dos/posix/descriptors.h"
#include "platform/dos/posix/dircache.h"
#include "platform/dos/posix/drives.h"
#include "platform/dos/posix/identity.h"
#include "platform/dos/posix/names.h"
#include "platform/dos/posix/notes.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <list>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace posix {

// What tells a directory apart from any other, also from one made later in its place that was
// given the same inode number. One whose identity could not be had (inode 0) matches none.
struct DirectoryIdentity {
    FileId id;
    std::int64_t born = 0; // birth time in nanoseconds, 0 where the file system keeps none

    bool matches(const DirectoryIdentity& other) const { return id.inode != 0 && id == other.id && born == other.born; }
};

struct Place::Directory {
    Descriptor fd;
    DirectoryIdentity identity;
    std::string path; // as reached, links resolved
    mutable int distant = -1; // onDistantFileSystem, once asked: 0 or 1
};

namespace {

using Directory = Place::Directory;

// As many links as the kernel follows in one path.
constexpr int MostLinks = 40;
// Directories kept open at most, where the limit of open files leaves room for them (a quarter of
// it); each holds a descriptor. A run over files in hundreds of folders reaches each folder once.
constexpr std::size_t MostKept = 1024;
constexpr std::size_t KeptShare = 4;

std::string joined(const std::vector<std::string>& names)
{
    std::string path;
    for (const std::string& name : names)
        path.append("/").append(name);
    return path.empty() ? "/" : path;
}

HostError readLink(int directory, const std::string& name, std::size_t sizeHint, std::string& target)
{
    std::size_t size = sizeHint > 0 ? sizeHint + 1 : 256;
    for (;;) {
        target.resize(size);
        const ssize_t got = readlinkat(directory, name.c_str(), target.data(), size);
        if (got < 0)
            return HostError::last();
        if (std::size_t(got) < size) {
            target.resize(std::size_t(got));
            return {};
        }
        size *= 2; // the link was made longer since it was looked at
    }
}

// The identity of what `path` names relative to `at` (the file itself for an empty path); false
// when it cannot be had. A file's identity never changes, so what the kernel holds of it serves:
// on a FUSE or network mount, a directory that the program has just changed is not asked of the
// server again. The walk to it is the kernel's own, as current as an open's.
bool identityOf(int at, const char* path, DirectoryIdentity& identity)
{
    struct statx info {};
    if (statx(at, path, AT_STATX_DONT_SYNC | (*path ? 0 : AT_EMPTY_PATH), STATX_INO | STATX_BTIME, &info) != 0)
        return false;
    identity.id = {makedev(info.stx_dev_major, info.stx_dev_minor), ino_t(info.stx_ino)};
    identity.born = (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec * 1'000'000'000LL + info.stx_btime.tv_nsec : 0;
    return true;
}

std::shared_ptr<Directory> opened(Descriptor fd, std::vector<std::string> names)
{
    auto directory = std::make_shared<Directory>();
    directory->fd = std::move(fd);
    directory->path = joined(names);
    (void)identityOf(directory->fd.get(), "", directory->identity); // never matched then
    return directory;
}

// The directories reached, by the path that was walked to each; where more are reached than may
// be kept, the one used longest ago goes.
class KeptDirectories {
public:
    std::shared_ptr<const Directory> find(const std::string& path)
    {
        const auto it = index_.find(path);
        if (it == index_.end())
            return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return it->second->second;
    }

    void keep(const std::string& path, std::shared_ptr<const Directory> directory, std::size_t most)
    {
        erase(path);
        while (!order_.empty() && order_.size() >= most) {
            index_.erase(order_.back().first);
            order_.pop_back();
        }
        if (most == 0)
            return;
        order_.emplace_front(path, std::move(directory));
        index_[path] = order_.begin();
    }

    void erase(const std::string& path)
    {
        if (const auto it = index_.find(path); it != index_.end()) {
            order_.erase(it->second);
            index_.erase(it);
        }
    }

    // Forgets them all; gives whether that closed any (a directory that a place holds stays open).
    bool clear()
    {
        const bool closing =
            std::any_of(order_.begin(), order_.end(), [](const auto& entry) { return entry.second.use_count() == 1; });
        index_.clear();
        order_.clear();
        return closing;
    }

private:
    using Entry = std::pair<std::string, std::shared_ptr<const Directory>>;
    std::list<Entry> order_; // the one used last first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

KeptDirectories& kept()
{
    static KeptDirectories directories;
    static const Keeper keeper([] { return directories.clear(); });
    return directories;
}

// The path of a name in the folder that `names` lead to.
std::string hostJoined(const std::vector<std::string>& names, const std::string& name)
{
    return hostJoin(joined(names), name);
}

// Notes why a link found at `path` was not followed.
void noteRefusal(HostError error, const std::string& path, bool folder)
{
    if (error.refusal == DosCause::UnsafeLink)
        noteFailure(DosCause::UnsafeLink, path);
    else
        noteFailure(DosCause::Host, path, error, folder);
}

// A link found on the way may be followed when the rule allows it; gives what it says.
HostError followable(int directory, const std::string& name, const struct stat& link, int& links, std::string& target)
{
    struct stat holder {};
    if (fstat(directory, &holder) != 0)
        return HostError::last();
    if (!mayFollowLink(link.st_uid, holder.st_uid, holder.st_mode))
        return HostError::refused(DosCause::UnsafeLink);
    if (++links > MostLinks)
        return HostError::refused(DosCause::TooManyLinks);
    return readLink(directory, name, std::size_t(link.st_size), target);
}

// A directory on the way, as the walk opens it.
Descriptor openDirectory(int at, const char* name, int flags = 0)
{
    return openWithRoom([&] { return openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC | flags); });
}

// Walks from the root through every name as a directory. Gives 0 or an errno, its cause noted.
HostError walkDirectories(std::deque<std::string> rest, int& links, std::shared_ptr<Directory>& reached)
{
    Descriptor fd = openDirectory(AT_FDCWD, "/");
    if (!fd) {
        const HostError error = HostError::last();
        noteFailure(DosCause::Host, "/", error, true);
        return error;
    }
    std::vector<std::string> names;
    // A directory that could not be opened for want of descriptors or for any other reason.
    const auto failAt = [](const std::string& path, HostError error) {
        noteFailure(DosCause::Host, path, error, true);
        return error;
    };
    while (!rest.empty()) {
        std::string name = std::move(rest.front());
        rest.pop_front();
        if (name == "..") {
            if (names.empty())
                continue;
            Descriptor up = openDirectory(fd.get(), "..");
            if (const HostError error = HostError::last(); !up)
                return failAt(joined(names), error);
            fd = std::move(up);
            names.pop_back();
            continue;
        }
        // O_NOFOLLOW: a link is never followed by the kernel, only by the rule below.
        Descriptor next = openDirectory(fd.get(), name.c_str(), O_NOFOLLOW);
        if (next) {
            fd = std::move(next);
            names.push_back(std::move(name));
            continue;
        }
        const HostError error = HostError::last();
        struct stat info {};
        if (error.number != ENOTDIR || fstatat(fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISLNK(info.st_mode)) {
            if (error.number == ENOENT)
                noteFailure(DosCause::MissingFolder, hostJoined(names, name), error, true);
            else
                noteFailure(DosCause::Host, hostJoined(names, name), error, true);
            return error;
        }
        std::string target;
        if (const HostError refused = followable(fd.get(), name, info, links, target)) {
            noteRefusal(refused, hostJoined(names, name), true);
            return refused;
        }
        std::vector<std::string> through = hostNamesOf(target);
        rest.insert(rest.begin(), through.begin(), through.end());
        if (!target.empty() && target.front() == '/') {
            Descriptor root = openDirectory(AT_FDCWD, "/");
            if (const HostError error = HostError::last(); !root)
                return failAt("/", error);
            fd = std::move(root);
            names.clear();
        }
    }
    reached = opened(std::move(fd), std::move(names));
    return {};
}

// The directory that the names lead to: the one kept for them while their path still leads
// there, else walked to anew.
HostError directoryOf(const std::vector<std::string>& names, int& links, std::shared_ptr<const Directory>& directory)
{
    const std::string path = joined(names);
    if (std::shared_ptr<const Directory> known = kept().find(path)) {
        DirectoryIdentity now;
        if (identityOf(AT_FDCWD, path.c_str(), now) && known->identity.matches(now)) {
            directory = std::move(known);
            return {};
        }
        kept().erase(path);
    }
    std::shared_ptr<Directory> reached;
    if (const HostError error = walkDirectories({names.begin(), names.end()}, links, reached))
        return error;
    kept().keep(path, reached, descriptorShare(MostKept, KeptShare));
    directory = std::move(reached);
    return {};
}

struct Arrival {
    std::shared_ptr<const Directory> directory;
    std::string name;
    bool exists = false;
    struct stat status {};
};

HostError reach(const std::string& hostPath, bool followLast, bool mustExist, bool lastMissing, int& links,
                Arrival& arrival)
{
    std::vector<std::string> names = hostNamesOf(hostPath);
    if (hostPath.empty() || hostPath.front() != '/' || names.empty() || names.back() == "..") {
        noteFailure(DosCause::NotAFile, hostPath, {}, true); // the root, or a folder above one
        return HostError::refused(DosCause::NotAFile);
    }
    std::string last = std::move(names.back());
    names.pop_back();
    std::shared_ptr<const Directory> directory;
    if (const HostError error = directoryOf(names, links, directory))
        return error;

    struct stat info {};
    if (lastMissing) {
        arrival = {std::move(directory), std::move(last), false, {}};
        return {};
    }
    if (fstatat(directory->fd.get(), last.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || mustExist) {
            const HostError error = HostError::last();
            noteFailure(DosCause::Host, hostJoin(directory->path, last), error);
            return error;
        }
        arrival = {std::move(directory), std::move(last), false, {}};
        return {};
    }
    if (S_ISLNK(info.st_mode) && followLast) {
        std::string target;
        if (const HostError error = followable(directory->fd.get(), last, info, links, target)) {
            noteRefusal(error, hostJoin(directory->path, last), false);
            return error;
        }
        if (target.empty()) {
            noteFailure(DosCause::NoSuchFile, hostJoin(directory->path, last));
            return HostError::refused(DosCause::NoSuchFile);
        }
        const std::string through = target.front() == '/' ? target : hostJoin(directory->path, target);
        // What a link leads to must be there: a write through a link that leads nowhere would make
        // a file in some other place.
        return reach(through, true, true, false, links, arrival);
    }
    arrival = {std::move(directory), std::move(last), true, info};
    return {};
}

} // namespace

int Place::directory() const { return directory_ ? directory_->fd.get() : -1; }

std::string Place::path() const { return hostJoin(directoryPath_, name_); }

bool Place::sameDirectory(const Place& other) const
{
    return directory_ && other.directory_
        && (directory_ == other.directory_ || directory_->identity.matches(other.directory_->identity));
}

bool Place::onDistantFileSystem() const
{
    if (!directory_)
        return false;
    if (directory_->distant < 0) {
        struct statfs system {};
        directory_->distant = fstatfs(directory_->fd.get(), &system) != 0 || !notifiesEveryChange(long(system.f_type));
    }
    return directory_->distant == 1;
}

void Place::rename(std::string name)
{
    name_ = std::move(name);
    exists_ = false;
    status_ = {};
}

bool mayFollowLink(uid_t linkOwner, uid_t directoryOwner, mode_t directoryMode)
{
    const uid_t user = geteuid();
    if (linkOwner == user)
        return true;
    return (directoryMode & (S_IWGRP | S_IWOTH)) == 0 && (directoryOwner == user || directoryOwner == 0);
}

HostError reachPlace(const std::string& hostPath, Place& place, bool followLast, bool lastMissing)
{
    place = Place();
    int links = 0;
    Arrival arrival;
    if (const HostError error = reach(hostPath, followLast, false, lastMissing, links, arrival))
        return error;
    place.directoryPath_ = arrival.directory->path;
    place.directory_ = std::move(arrival.directory);
    place.name_ = std::move(arrival.name);
    place.exists_ = arrival.exists;
    place.status_ = arrival.status;
    return {};
}

void forgetPlaces() { (void)kept().clear(); }

} // namespace posix
