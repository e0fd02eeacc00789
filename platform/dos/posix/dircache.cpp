// SPDX-License-Identifier: GPL-3.0-or-later
// The cache of directory scans, kept up to date by inotify or checked by change times.
#include "platform/dos/posix/dircache.h"

#include "platform/ascii.h"

#include "platform/dos/posix/descriptors.h"
#include "platform/dos/posix/drives.h"
#include "platform/dos/posix/files.h"
#include "platform/dos/posix/names.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace posix {

namespace {

constexpr std::size_t MaximumEntries = 4096;

constexpr std::uint32_t WatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF
    | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t SelfEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::int64_t nanoseconds(const timespec& t) { return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

std::string realPathOf(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

} // namespace

// File systems on which inotify reports every change to a directory's entries. On the others
// (NFS, SMB, FUSE, 9p...) a change made by another machine or daemon goes unreported.
bool notifiesEveryChange(long type)
{
    switch (static_cast<unsigned long>(type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
    case 0x858458F6: // ramfs
    case 0x4D44:     // vfat, msdos
    case 0x2011BAB0: // exfat
    case 0x7366746E: // ntfs3
    case 0x5346544E: // ntfs
    case 0xF2F52010: // f2fs
    case 0x482B:     // hfsplus
    case 0x9660:     // iso9660
    case 0x15013346: // udf
    case 0x73717368: // squashfs
    case 0x794C7630: // overlay
    case 0x2FC12FC1: // zfs
    case 0x3153464A: // jfs
    case 0xCA451A4E: // bcachefs
        return true;
    default:
        return false;
    }
}

HostError readNames(Descriptor fd, std::vector<std::string>& names)
{
    // Closed however the reading ends, also when a name cannot be kept for want of memory: by the
    // stream once it has taken the descriptor, before that by the descriptor itself.
    std::unique_ptr<DIR, int (*)(DIR*)> directory(fdopendir(fd.get()), closedir);
    if (!directory) {
        const HostError error = HostError::last();
        if (error.number == ENOMEM)
            throw std::bad_alloc(); // as any other allocation that fails
        return error;
    }
    (void)fd.release(); // the stream's now
    // readdir tells the end and a failure apart only by errno.
    errno = 0;
    while (const dirent* item = readdir(directory.get())) {
        if (isCarriableName(item->d_name))
            names.emplace_back(item->d_name);
        errno = 0;
    }
    return HostError::last();
}

DirectoryListing::DirectoryListing(std::vector<std::string> names) : names_(std::move(names))
{
    byFolded_.reserve(names_.size());
    for (std::uint32_t i = 0; i < names_.size(); ++i) {
        insertFolded(i, RaisedAscii(names_[i]));
        if (isPartialName(names_[i]))
            partials_.insert(names_[i]);
    }
}

void DirectoryListing::insertFolded(std::uint32_t index, std::string folded)
{
    auto [it, inserted] = byFolded_.try_emplace(folded, index);
    if (inserted)
        return;
    std::vector<std::uint32_t>& twins = twins_[std::move(folded)];
    if (it->second >= 0)
        twins.push_back(std::uint32_t(it->second));
    twins.push_back(index);
    it->second = -1;
}

DirectoryListing::Match DirectoryListing::lookup(std::string_view typed, const std::string*& hostName) const
{
    const std::string folded = RaisedAscii(typed);
    auto it = byFolded_.find(folded);
    if (it == byFolded_.end())
        return Match::Missing;
    if (it->second >= 0) {
        hostName = &names_[std::size_t(it->second)];
        return Match::Found;
    }
    for (std::uint32_t index : twins_.at(folded)) {
        if (names_[index] == typed) {
            hostName = &names_[index];
            return Match::Found;
        }
    }
    return Match::Ambiguous;
}

std::vector<std::string> DirectoryListing::twinsOf(std::string_view typed) const
{
    std::vector<std::string> names;
    if (auto it = twins_.find(RaisedAscii(typed)); it != twins_.end())
        for (std::uint32_t index : it->second)
            names.push_back(names_[index]);
    std::sort(names.begin(), names.end());
    return names;
}

std::int64_t DirectoryListing::indexOf(const std::string& folded, const std::string& name) const
{
    auto it = byFolded_.find(folded);
    if (it == byFolded_.end())
        return -1;
    if (it->second >= 0)
        return names_[std::size_t(it->second)] == name ? it->second : -1;
    for (std::uint32_t index : twins_.at(folded))
        if (names_[index] == name)
            return index;
    return -1;
}

void DirectoryListing::add(const std::string& name)
{
    std::string folded = RaisedAscii(name);
    if (indexOf(folded, name) >= 0)
        return;
    names_.push_back(name);
    insertFolded(std::uint32_t(names_.size() - 1), std::move(folded));
    if (isPartialName(name))
        partials_.insert(name);
}

void DirectoryListing::remove(const std::string& name)
{
    const std::string folded = RaisedAscii(name);
    const std::int64_t index = indexOf(folded, name);
    if (index < 0)
        return;
    partials_.erase(name);
    auto it = byFolded_.find(folded);
    if (it->second >= 0) {
        byFolded_.erase(it);
    } else {
        std::vector<std::uint32_t>& twins = twins_.at(folded);
        twins.erase(std::find(twins.begin(), twins.end(), std::uint32_t(index)));
        if (twins.size() == 1) {
            it->second = twins.front();
            twins_.erase(folded);
        }
    }
    // The last name takes the place of the one that went.
    const std::uint32_t last = std::uint32_t(names_.size() - 1);
    if (std::uint32_t(index) != last) {
        renumber(RaisedAscii(names_[last]), last, std::uint32_t(index));
        names_[std::size_t(index)] = std::move(names_[last]);
    }
    names_.pop_back();
}

void DirectoryListing::renumber(const std::string& folded, std::uint32_t from, std::uint32_t to)
{
    auto it = byFolded_.find(folded);
    if (it->second >= 0) {
        it->second = to;
        return;
    }
    for (std::uint32_t& index : twins_.at(folded))
        if (index == from)
            index = to;
}

DirectoryCache::DirectoryCache(Checking checking)
{
    if (checking == Checking::TimesOnly)
        return;
    notify_.reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // Polling the mount table tells of mounts and unmounts, which no directory watch reports.
    mounts_.reset(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    // One epoll descriptor over both makes the check of every operation a single cheap call.
    events_.reset(epoll_create1(EPOLL_CLOEXEC));
    epoll_event notified{};
    notified.events = EPOLLIN;
    notified.data.fd = notify_.get();
    epoll_event mounted{};
    mounted.events = EPOLLPRI;
    mounted.data.fd = mounts_.get();
    if (!notify_ || !mounts_ || !events_ || epoll_ctl(events_.get(), EPOLL_CTL_ADD, notify_.get(), &notified) != 0
        || epoll_ctl(events_.get(), EPOLL_CTL_ADD, mounts_.get(), &mounted) != 0) {
        notify_.reset();
        mounts_.reset();
        events_.reset();
    }
}

DirectoryCache::~DirectoryCache() = default;

void DirectoryCache::sync()
{
    if (notify_) {
        epoll_event ready[2];
        const int count = epoll_wait(events_.get(), ready, 2, 0);
        for (int i = 0; i < count; ++i) {
            if (ready[i].data.fd == mounts_.get()) {
                clear();
                break;
            }
        }
        if (count > 0)
            drainNotifications();
    }
    // Routes through a link that no watch covers; there are few (a drive reached through a link).
    std::vector<std::string> moved;
    for (const std::string& route : checked_) {
        struct stat info {};
        if (stat(route.c_str(), &info) != 0 || !(FileId::of(info) == routes_.at(route).identity))
            moved.push_back(route);
    }
    for (const std::string& route : moved)
        forget(route, true);
}

void DirectoryCache::drainNotifications()
{
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = read(notify_.get(), buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t offset = 0; offset < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                clear();
                continue;
            }
            auto it = watched_.find(event->wd);
            if (it == watched_.end())
                continue;
            apply(it->second, event->mask, event->len > 0 ? std::string(event->name) : std::string());
        }
    }
}

void DirectoryCache::apply(const Identity& identity, std::uint32_t mask, const std::string& name)
{
    auto it = scans_.find(identity);
    if (it == scans_.end())
        return;
    const std::vector<std::string> routes = it->second.routes;
    if (mask & SelfEvents) {
        for (const std::string& route : routes)
            forget(route, true);
        return;
    }
    if (name.empty())
        return;
    if (isCarriableName(name)) {
        if (mask & (IN_CREATE | IN_MOVED_TO))
            it->second.listing->add(name);
        else if (mask & (IN_DELETE | IN_MOVED_FROM))
            it->second.listing->remove(name);
    }
    // What lay at the name may be something else now: a directory moved in or out, or a link
    // pointed elsewhere. Routes through it are resolved afresh.
    for (const std::string& route : routes)
        forget(hostJoin(route, name), true);
}

bool DirectoryCache::stillValid(const std::string& route, const Identity& identity, const Scan& scan) const
{
    if (scan.watch >= 0)
        return true;
    if (!scan.trusted)
        return false;
    struct stat info {};
    if (freshStat(AT_FDCWD, route.c_str(), info) != 0)
        return false;
    return FileId::of(info) == identity && info.st_ctim == scan.changed
        && info.st_mtim == scan.modified;
}

const DirectoryListing* DirectoryCache::listing(const std::string& hostDirectory)
{
    if (auto it = routes_.find(hostDirectory); it != routes_.end()) {
        const Scan& found = scans_.at(it->second.identity);
        if (stillValid(hostDirectory, it->second.identity, found))
            return found.listing.get();
        dropRoute(hostDirectory);
    }
    if (routes_.size() >= MaximumEntries)
        clear();
    return scan(hostDirectory);
}

const DirectoryListing* DirectoryCache::scan(const std::string& hostDirectory)
{
    // The watch comes first, so that a change made while the directory is read is reported.
    int watch = -1;
    if (notify_) {
        watch = inotify_add_watch(notify_.get(), hostDirectory.c_str(), WatchedEvents);
        if (watch < 0 && (errno == ENOENT || errno == ENOTDIR || errno == EACCES)) {
            scanError_ = HostError::last();
            return nullptr;
        }
        // A directory watched already, through another route: its scan is up to date.
        if (auto known = watched_.find(watch); watch >= 0 && known != watched_.end()) {
            const Identity identity = known->second;
            addRoute(hostDirectory, identity);
            return scans_.at(identity).listing.get();
        }
    }
    timespec scanStarted{};
    clock_gettime(CLOCK_REALTIME, &scanStarted);
    Descriptor fd = openWithRoom([&] { return open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    struct stat info {};
    struct statfs system {};
    if (!fd || fstat(fd.get(), &info) != 0 || fstatfs(fd.get(), &system) != 0) {
        scanError_ = HostError::last();
        releaseWatch(watch);
        return nullptr;
    }
    std::vector<std::string> names;
    if (const HostError error = readNames(std::move(fd), names)) {
        scanError_ = error;
        releaseWatch(watch);
        return nullptr;
    }

    if (watch >= 0 && !notifiesEveryChange(system.f_type)) {
        releaseWatch(watch);
        watch = -1;
    }
    const Identity identity = FileId::of(info);
    Scan& scan = scans_[identity];
    // Another route may hold a scan of this directory that is checked by its times; the one just
    // read replaces it.
    if (scan.watch >= 0 && scan.watch != watch)
        releaseWatch(scan.watch);
    scan.listing = std::make_unique<DirectoryListing>(std::move(names));
    scan.watch = watch;
    if (watch >= 0)
        watched_[watch] = identity;
    scan.changed = info.st_ctim;
    scan.modified = info.st_mtim;
    // A change in the same clock tick as the scan would leave both times as they are. File
    // systems that keep whole seconds only (FAT keeps two) get a wider margin.
    const bool coarse = info.st_ctim.tv_nsec == 0 && info.st_mtim.tv_nsec == 0;
    const std::int64_t margin = coarse ? 2'100'000'000 : 100'000'000;
    scan.trusted = std::max(nanoseconds(info.st_ctim), nanoseconds(info.st_mtim)) + margin < nanoseconds(scanStarted);
    addRoute(hostDirectory, identity);
    return scan.listing.get();
}

void DirectoryCache::addRoute(const std::string& hostDirectory, const Identity& identity)
{
    Scan& scan = scans_.at(identity);
    auto [it, added] = routes_.try_emplace(hostDirectory, Route{identity, false});
    if (!added)
        return; // the route is known already
    ordered_.insert(hostDirectory);
    scan.routes.push_back(hostDirectory);
    // A watched scan is trusted as long as its route leads to it. A change of the route shows as a
    // name that comes or goes in the watched directory above; where there is none (a drive's
    // directory), a route that passes a link is checked at each sync().
    if (scan.watch >= 0) {
        auto parent = routes_.find(directoryOf(hostDirectory));
        const bool covered = parent != routes_.end() && scans_.at(parent->second.identity).watch >= 0;
        if (!covered && realPathOf(hostDirectory) != hostDirectory) {
            it->second.checked = true;
            checked_.push_back(hostDirectory);
        }
    }
}

void DirectoryCache::releaseWatch(int watch)
{
    if (watch < 0)
        return;
    watched_.erase(watch);
    inotify_rm_watch(notify_.get(), watch);
}

void DirectoryCache::forget(const std::string& hostDirectory, bool withDescendants)
{
    if (routes_.count(hostDirectory))
        dropRoute(hostDirectory);
    if (!withDescendants)
        return;
    const std::string prefix = hostDirectory == "/" ? "/" : hostDirectory + "/";
    for (auto it = ordered_.lower_bound(prefix); it != ordered_.end() && it->starts_with(prefix);) {
        const std::string route = *it++;
        dropRoute(route); // erases that route from ordered_, never the next one
    }
}

void DirectoryCache::dropRoute(const std::string& hostDirectory)
{
    auto it = routes_.find(hostDirectory);
    if (it == routes_.end())
        return;
    const Identity identity = it->second.identity;
    if (it->second.checked)
        checked_.erase(std::find(checked_.begin(), checked_.end(), hostDirectory));
    routes_.erase(it);
    ordered_.erase(hostDirectory);
    auto scan = scans_.find(identity);
    std::vector<std::string>& routes = scan->second.routes;
    routes.erase(std::find(routes.begin(), routes.end(), hostDirectory));
    if (routes.empty()) {
        releaseWatch(scan->second.watch);
        scans_.erase(scan);
    }
}

void DirectoryCache::invalidate(const std::string& hostDirectory)
{
    // A watched directory's change is already queued as a notification, which the next sync()
    // applies to its listing. The stand-in changes files only, so no route below is touched.
    if (auto it = routes_.find(hostDirectory); it != routes_.end() && scans_.at(it->second.identity).watch >= 0)
        return;
    forget(hostDirectory, false);
}

void DirectoryCache::clear()
{
    for (const auto& [watch, identity] : watched_)
        inotify_rm_watch(notify_.get(), watch);
    watched_.clear();
    scans_.clear();
    routes_.clear();
    ordered_.clear();
    checked_.clear();
}

DirectoryCache& directoryCache()
{
    static DirectoryCache cache;
    return cache;
}

} // namespace posix
