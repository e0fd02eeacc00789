// SPDX-License-Identifier: GPL-3.0-or-later
// The cache of directory scans, kept up to date by inotify or checked by change times.
#include "platform/dos/posix/dircache.h"

#include "platform/ascii.h"

#include "platform/dos/posix/descriptors.h"
#include "platform/dos/posix/drives.h"
#include "platform/dos/posix/file_time.h"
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
// The memory that the listings may hold between operations. A run over thousands of folders then
// keeps those it goes on using (the folders above the entries, the folder it is filling) and
// forgets those it has passed. Half of it holds the 200 folders of a script of 9999 entries in
// 100 folders that the entries take in turn (1.1 MB measured), which must not be read again for
// each entry.
constexpr std::size_t ListingBudget = 2 << 20;
// The scans used last, which the budget never takes.
constexpr std::size_t KeptRecent = 8;

constexpr std::uint32_t WatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF
    | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t SelfEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::int64_t nanoseconds(const timespec& t) { return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

timespec realNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

bool coarseTimes(const struct stat& info) { return info.st_ctim.tv_nsec == 0 && info.st_mtim.tv_nsec == 0; }

// A change in the same clock tick as a scan would leave the directory's times as they are. File
// systems that keep whole seconds only (FAT keeps two) get a wider margin.
std::int64_t tickMargin(bool coarse) { return coarse ? 2'100'000'000 : 100'000'000; }
std::int64_t tickMargin(const struct stat& info) { return tickMargin(coarseTimes(info)); }

std::int64_t lastChange(const struct stat& info)
{
    return std::max(nanoseconds(info.st_ctim), nanoseconds(info.st_mtim));
}

// How long a listing checked by its times may follow the stand-in's own changes before it is read
// again, however busy the stand-in keeps the directory.
constexpr std::int64_t MostFollowed = 1'000'000'000;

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

bool DirectoryReader::nextOfAny(std::string_view& name, unsigned char& type)
{
    for (;;) {
        if (at_ >= filled_) {
            const ssize_t filled = getdents64(fd_, buffer_, BufferBytes);
            if (filled <= 0) {
                error_ = filled < 0 ? HostError::last() : HostError{};
                return false;
            }
            at_ = 0;
            filled_ = std::size_t(filled);
        }
        const auto* item = reinterpret_cast<const dirent64*>(buffer_ + at_);
        at_ += item->d_reclen;
        name = item->d_name;
        type = item->d_type;
        if (name != "." && name != "..")
            return true;
    }
}

bool DirectoryReader::next(std::string_view& name)
{
    unsigned char type = DT_UNKNOWN;
    while (nextOfAny(name, type))
        if (isCarriableName(name))
            return true;
    return false;
}

HostError readNames(Descriptor fd, DirectoryListing& listing, const std::function<bool(std::string_view)>& wanted)
{
    DirectoryReader reader(fd.get());
    for (std::string_view name; reader.next(name);)
        if (!wanted || wanted(name))
            listing.add(name);
    listing.trim();
    return reader.error();
}

DirectoryListing::DirectoryListing(const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        add(name);
}

std::vector<std::string_view> DirectoryListing::names() const
{
    std::vector<std::string_view> names;
    names.reserve(live_);
    for (std::uint32_t entry = 0; entry < entries_.size(); ++entry)
        if (entries_[entry].length > 0)
            names.push_back(nameAt(entry));
    return names;
}

DirectoryListing::Match DirectoryListing::lookup(std::string_view typed, std::string_view& hostName) const
{
    if (slots_.empty())
        return Match::Missing;
    const std::size_t mask = slots_.size() - 1;
    std::size_t matches = 0;
    std::string_view only;
    for (std::size_t i = HashFoldingAscii(typed) & mask; slots_[i] != Empty; i = (i + 1) & mask) {
        if (slots_[i] == Removed)
            continue;
        const std::string_view name = nameAt(slots_[i] - 1);
        if (!EqualFoldingAscii(name, typed))
            continue;
        if (name == typed) {
            hostName = name;
            return Match::Found;
        }
        ++matches;
        only = name;
    }
    if (matches == 0)
        return Match::Missing;
    if (matches > 1)
        return Match::Ambiguous;
    hostName = only;
    return Match::Found;
}

std::vector<std::string> DirectoryListing::twinsOf(std::string_view typed) const
{
    std::vector<std::string> names;
    if (slots_.empty())
        return names;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = HashFoldingAscii(typed) & mask; slots_[i] != Empty; i = (i + 1) & mask)
        if (slots_[i] != Removed && EqualFoldingAscii(nameAt(slots_[i] - 1), typed))
            names.emplace_back(nameAt(slots_[i] - 1));
    if (names.size() < 2)
        names.clear();
    std::sort(names.begin(), names.end());
    return names;
}

std::int64_t DirectoryListing::slotOf(std::string_view name) const
{
    if (slots_.empty())
        return -1;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = HashFoldingAscii(name) & mask; slots_[i] != Empty; i = (i + 1) & mask)
        if (slots_[i] != Removed && nameAt(slots_[i] - 1) == name)
            return std::int64_t(i);
    return -1;
}

void DirectoryListing::place(std::uint32_t entry)
{
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = HashFoldingAscii(nameAt(entry)) & mask;
    while (slots_[i] != Empty && slots_[i] != Removed)
        i = (i + 1) & mask;
    used_ += slots_[i] == Empty;
    slots_[i] = entry + 1;
}

void DirectoryListing::rebuild(std::size_t entries, bool pack)
{
    if (pack) {
        std::string text;
        text.reserve(text_.size() - removedBytes_);
        std::vector<Entry> kept;
        kept.reserve(live_);
        for (std::uint32_t entry = 0; entry < entries_.size(); ++entry) {
            if (entries_[entry].length == 0)
                continue;
            kept.push_back({std::uint32_t(text.size()), entries_[entry].length});
            text.append(nameAt(entry));
        }
        text_ = std::move(text);
        entries_ = std::move(kept);
        removedBytes_ = 0;
    }
    // At most half full, so that a chain stays short.
    std::size_t size = 4;
    while (size < entries * 2)
        size *= 2;
    slots_.assign(size, Empty);
    used_ = 0;
    for (std::uint32_t entry = 0; entry < entries_.size(); ++entry)
        if (entries_[entry].length > 0)
            place(entry);
}

void DirectoryListing::add(std::string_view name)
{
    if (name.empty() || slotOf(name) >= 0)
        return;
    if (text_.size() + name.size() > UINT32_MAX || entries_.size() >= UINT32_MAX - 1)
        throw std::bad_alloc(); // beyond what the numbers of the table can hold
    if ((used_ + 1) * 2 > slots_.size())
        rebuild(live_ + 1, false);
    entries_.push_back({std::uint32_t(text_.size()), std::uint32_t(name.size())});
    text_.append(name);
    ++live_;
    place(std::uint32_t(entries_.size() - 1));
    if (isPartialName(name))
        partials_.emplace(name);
}

void DirectoryListing::remove(std::string_view name)
{
    const std::int64_t slot = slotOf(name);
    if (slot < 0)
        return;
    Entry& entry = entries_[slots_[std::size_t(slot)] - 1];
    slots_[std::size_t(slot)] = Removed;
    removedBytes_ += entry.length;
    entry.length = 0;
    --live_;
    if (isPartialName(name))
        partials_.erase(std::string(name));
    // The bytes of names gone are given back once they are half of the text.
    if (removedBytes_ > 4096 && removedBytes_ * 2 > text_.size())
        rebuild(live_, true);
}

void DirectoryListing::trim()
{
    text_.shrink_to_fit();
    entries_.shrink_to_fit();
}

std::size_t DirectoryListing::bytes() const
{
    std::size_t partials = 0;
    for (const std::string& name : partials_)
        partials += sizeof(std::string) + 2 * sizeof(void*) + name.capacity();
    return sizeof(*this) + text_.capacity() + entries_.capacity() * sizeof(Entry)
        + slots_.capacity() * sizeof(std::uint32_t) + partials;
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
    if (heldBytes_ > ListingBudget)
        keepToBudget();
}

void DirectoryCache::keepToBudget()
{
    std::vector<std::pair<std::uint64_t, Identity>> byUse;
    byUse.reserve(scans_.size());
    for (const auto& [identity, scan] : scans_)
        byUse.emplace_back(scan.used, identity);
    std::sort(byUse.begin(), byUse.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Down to three quarters, so that the next few scans do not sort the rest again. The routes
    // below a scan forgotten go too: the scan no longer sees their names change. The scans used
    // last stay whatever their size, so that two large folders used in turn (a tree's folder and
    // its copy) are never read again for each file.
    const std::size_t forgettable = byUse.size() > KeptRecent ? byUse.size() - KeptRecent : 0;
    for (std::size_t i = 0; i < forgettable; ++i) {
        const Identity& identity = byUse[i].second;
        if (heldBytes_ <= ListingBudget / 4 * 3)
            break;
        auto it = scans_.find(identity);
        if (it == scans_.end())
            continue; // gone with a route above it
        const std::vector<std::string> routes = it->second.routes;
        for (const std::string& route : routes)
            forget(route, true);
    }
}

void DirectoryCache::measure(Scan& scan)
{
    heldBytes_ -= scan.bytes;
    scan.bytes = scan.listing ? scan.listing->bytes() + sizeof(Scan) : 0;
    heldBytes_ += scan.bytes;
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
        measure(it->second);
    }
    // What lay at the name may be something else now: a directory moved in or out, or a link
    // pointed elsewhere. Routes through it are resolved afresh.
    for (const std::string& route : routes)
        forget(hostJoin(route, name), true);
}

bool DirectoryCache::stillValid(const std::string& route, const Identity& identity, Scan& scan, Use use)
{
    if (scan.watch >= 0)
        return true;
    if (scan.followed ? nanoseconds(realNow()) >= scan.readAgainAt : !scan.trusted)
        return false;
    const std::int64_t now = monotonicNow();
    if (use == Use::Resolving && now - scan.checkedAt < RecentCheck)
        return true;
    struct stat info {};
    if (freshStat(AT_FDCWD, route.c_str(), info) != 0 || !(FileId::of(info) == identity))
        return false;
    if (scan.changedSinceChecked) {
        // The times that the stand-in's own changes gave it, perhaps with another's made within
        // the same while (see changedNames).
        scan.changedSinceChecked = false;
        scan.changed = info.st_ctim;
        scan.modified = info.st_mtim;
        scan.readAgainAt = std::min(scan.followedSince + MostFollowed,
                                    std::max(nanoseconds(realNow()), lastChange(info)) + tickMargin(info));
    } else if (!(info.st_ctim == scan.changed && info.st_mtim == scan.modified)) {
        return false;
    }
    scan.checkedAt = now;
    return true;
}

const DirectoryListing* DirectoryCache::listing(const std::string& hostDirectory, Use use)
{
    if (auto it = routes_.find(hostDirectory); it != routes_.end()) {
        Scan& found = scans_.at(it->second.identity);
        if (stillValid(hostDirectory, it->second.identity, found, use)) {
            found.used = ++uses_;
            return found.listing.get();
        }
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
            Scan& found = scans_.at(identity);
            found.used = ++uses_;
            return found.listing.get();
        }
    }
    const timespec scanStarted = realNow();
    Descriptor fd = openWithRoom([&] { return open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    struct stat info {};
    struct statfs system {};
    if (!fd || fstat(fd.get(), &info) != 0 || fstatfs(fd.get(), &system) != 0) {
        scanError_ = HostError::last();
        releaseWatch(watch);
        return nullptr;
    }
    auto listing = std::make_unique<DirectoryListing>();
    if (const HostError error = readNames(std::move(fd), *listing)) {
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
    scan.listing = std::move(listing);
    scan.used = ++uses_;
    measure(scan);
    scan.watch = watch;
    if (watch >= 0)
        watched_[watch] = identity;
    scan.changed = info.st_ctim;
    scan.modified = info.st_mtim;
    scan.coarse = coarseTimes(info);
    scan.trusted = lastChange(info) + tickMargin(info) < nanoseconds(scanStarted);
    scan.followed = false;
    scan.changedSinceChecked = false;
    scan.checkedAt = monotonicNow();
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
        heldBytes_ -= scan->second.bytes;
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

// On a file system that does not report every change, the stand-in's own changes in a folder
// would move its times and so have the folder read again after every file a run writes there,
// thousands of times for a folder that a run fills. Instead the listing follows them: each name
// the stand-in changed is looked at through the folder's descriptor (what the kernel knows of a
// name just made or renamed by this process is its own change) and taken into the listing as
// found, and the times the directory has at its next check are remembered in place of the old
// ones. Those times may also hold a change by another machine or program made since the listing
// was last checked, or within the same clock tick as ours, which the times can then no longer
// tell. Such a change stays unseen for a short while only: a listing that has followed is read
// again once the directory has been left alone by the stand-in for a clock tick's margin, and at
// the latest a second after it began to follow. Meanwhile no decision rests on the listing alone:
// a name it finds is looked at afresh before anything is judged on it (a file gone is then
// missing); a to-file it misses is made under a partial name and put in place only after a fresh
// look under the folder's lock has found its name still free, so that no file another machine
// made meanwhile is overwritten.
void DirectoryCache::changedNames(const std::string& hostDirectory, int directoryFd,
                                  std::initializer_list<ChangedName> names)
{
    auto route = routes_.find(hostDirectory);
    if (route == routes_.end())
        return;
    Scan& scan = scans_.at(route->second.identity);
    if (scan.watch >= 0)
        return; // the notification tells, at the next sync()
    if (!(FileId::ofOpen(directoryFd) == route->second.identity)) {
        forget(hostDirectory, false); // the route leads elsewhere now
        return;
    }
    for (const auto& [name, now] : names) {
        if (name.empty() || !isCarriableName(name))
            continue;
        struct stat found {};
        if (now == ChangedName::Now::Present
            || (now == ChangedName::Now::Unknown
                && fstatat(directoryFd, std::string(name).c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0)) {
            scan.listing->add(name);
        } else if (now == ChangedName::Now::Gone || errno == ENOENT) {
            scan.listing->remove(name);
        } else {
            forget(hostDirectory, false);
            return;
        }
    }
    const std::int64_t now = nanoseconds(realNow());
    if (!scan.followed) {
        scan.followed = true;
        scan.followedSince = now;
    }
    scan.changedSinceChecked = true;
    scan.readAgainAt = std::min(scan.followedSince + MostFollowed, now + tickMargin(scan.coarse));
    measure(scan);
}

void DirectoryCache::clear()
{
    for (const auto& [watch, identity] : watched_)
        inotify_rm_watch(notify_.get(), watch);
    watched_.clear();
    scans_.clear();
    heldBytes_ = 0;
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
