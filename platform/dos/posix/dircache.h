// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in's cache of directory scans. Resolving thousands of DOS paths in one directory must
// not read that directory thousands of times, so each scan is kept and used again for as long as
// the directory is known to be unchanged.
//
// A scan belongs to the directory itself, known by its device and inode; a host path is only a
// route to it, and several routes may lead to one scan. On local file systems the kernel's change
// notification (inotify) says when a directory's entries change, and one poll per operation covers
// every cached directory, including mounts coming and going. When a name comes or goes in a
// watched directory, every route through that name is forgotten: it may lead somewhere else now
// (a directory moved in its place, a link pointed elsewhere) and is resolved afresh when next
// used. A route that passes a link where no watched directory covers it (a drive whose directory
// is reached through a link) has its identity checked at each poll. Where notification does not
// cover every change (network and FUSE file systems), or no watch can be had, a scan is checked
// against the directory's identity and change times (st_ctim, st_mtim) each time it is used. A
// scan taken while the directory's times were still within the file system's clock granularity of
// "now" is not trusted for that check.
#pragma once

#include "platform/dos/posix/descriptors.h"
#include "platform/dos/posix/host_error.h"
#include "platform/dos/posix/identity.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <time.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace posix {

// The carriable names of one directory ("." and ".." left out), in no particular order, with
// lookups by exact name and by name without regard to the case of a-z. A listing follows the
// changes that notification reports, name by name, so a directory that fills up is not read again
// for each file added to it.
//
// A run looks into thousands of folders, some of them holding thousands of names, so each name is
// kept once: its bytes in one text, and a table of its place there found by the hash of the name
// folded to upper case. Names that differ only in case share a chain of the table, which is how an
// exact match is told from a single case-insensitive one and from twins. A name removed leaves its
// bytes until they are half of the text; then the text is packed again.
class DirectoryListing {
public:
    enum class Match { Found, Missing, Ambiguous };

    DirectoryListing() = default;
    explicit DirectoryListing(const std::vector<std::string>& names);
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    std::size_t size() const { return live_; }
    // The names, valid until the listing changes.
    std::vector<std::string_view> names() const;
    // The names of partial files, which the stand-in looks for among its own leftovers.
    const std::unordered_set<std::string>& partials() const { return partials_; }
    // An exact match wins; otherwise the one name that matches without regard to the case of
    // a-z. `hostName` is set when the result is Found, and holds until the listing changes.
    Match lookup(std::string_view typed, std::string_view& hostName) const;
    // The names that `typed` matches without regard to case when it is Ambiguous, in order.
    std::vector<std::string> twinsOf(std::string_view typed) const;

    // A name that has come or gone; either is harmless when the listing already says so.
    void add(std::string_view name);
    void remove(std::string_view name);
    // Gives back the room kept for growth, once a scan has added every name.
    void trim();
    // The memory it holds.
    std::size_t bytes() const;

private:
    struct Entry {
        std::uint32_t offset = 0;
        std::uint32_t length = 0; // 0 once removed: no name is empty
    };
    // A slot of the table holds an entry's number + 1.
    static constexpr std::uint32_t Empty = 0;
    static constexpr std::uint32_t Removed = UINT32_MAX;

    std::string_view nameAt(std::uint32_t entry) const { return {text_.data() + entries_[entry].offset, entries_[entry].length}; }
    // The slot that holds exactly `name`, or -1.
    std::int64_t slotOf(std::string_view name) const;
    void place(std::uint32_t entry);
    // Makes the table anew with room for `entries` names, the text packed when `pack`.
    void rebuild(std::size_t entries, bool pack);

    std::string text_;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> slots_; // open addressing, linear probing; a power of two long
    std::size_t live_ = 0;
    std::size_t used_ = 0; // slots not Empty, removed ones included
    std::size_t removedBytes_ = 0;
    std::unordered_set<std::string> partials_;
};

// Whether inotify reports every change to a directory's entries on the file system of this
// statfs type: the kernel's own local file systems. On the others (NFS, SMB, FUSE, 9p, and any
// not known) another machine or daemon changes files unreported, and attributes may be cached.
bool notifiesEveryChange(long type);

// Reads the names of an open directory ("." and ".." left out) a buffer at a time, into
// memory the caller gives: the look-ahead's threads read folders with it into their stacks, and
// allocate nothing (every thread that allocates gets a heap of its own, which stays resident
// after the thread has ended).
class DirectoryReader {
public:
    // A few hundred names a call, as the C library's own directory streams take.
    static constexpr std::size_t BufferBytes = 32 << 10;

    // `buffer` holds BufferBytes, aligned as a pointer is.
    DirectoryReader(int fd, char* buffer) : fd_(fd), buffer_(buffer) {}
    // With a buffer of its own on the heap: a main thread's stack that grew for it could meet the
    // limit of the address space, where an allocation only fails (std::bad_alloc).
    explicit DirectoryReader(int fd)
        : fd_(fd), own_(std::make_unique_for_overwrite<char[]>(BufferBytes)), buffer_(own_.get()) {}
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    // The next carriable name, valid until the next call; false at the end, or where the
    // directory could not be read on (error() then tells why).
    bool next(std::string_view& name);
    // The same for a name of any kind but "." and "..", with its type as the directory tells it
    // (a DT_ value, DT_UNKNOWN where it tells none).
    bool nextOfAny(std::string_view& name, unsigned char& type);
    HostError error() const { return error_; }

private:
    int fd_;
    std::unique_ptr<char[]> own_;
    char* buffer_;
    HostError error_;
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
};

// Reads the carriable names of the open directory `fd` ("." and ".." left out) into `listing`, and
// closes it; with `wanted`, only the names it takes. Gives 0 or the errno where it cannot be read;
// memory that cannot be had for it throws std::bad_alloc, as for the names themselves. Any thread
// may call it.
HostError readNames(Descriptor fd, DirectoryListing& listing,
                    const std::function<bool(std::string_view)>& wanted = {});

// A check that a directory is as remembered (its times, or its identity where it is walked to)
// holds, where only names are matched or folders walked through, for the uses that follow within
// this while: the few calls that decide one file (its look, the make of its copy, that copy's
// checks) cost one check of each folder on their way, not one each, on a file system where each
// is a round trip to a server. What another program changes there meanwhile is seen as before
// where it matters: a name found is looked at afresh, a name missed is made under a partial name
// and put in place only after a fresh look has found it still free, and a listing whose names are
// shown or taken is checked at each use.
inline constexpr std::int64_t RecentCheck = 20'000'000; // nanoseconds

// A name the stand-in changed in a folder, and what lies there now where the change itself tells
// (a rename that succeeded leaves nothing under the old name): a name that may be anything is
// looked at.
struct ChangedName {
    enum class Now { Unknown, Present, Gone };
    ChangedName(std::string_view name, Now now = Now::Unknown) : name(name), now(now) {}
    ChangedName(const std::string& name, Now now = Now::Unknown) : name(name), now(now) {}
    ChangedName(const char* name, Now now = Now::Unknown) : name(name), now(now) {}
    std::string_view name;
    Now now;
};

class DirectoryCache {
public:
    // TimesOnly checks every scan by its directory's times, as on file systems without
    // notification; the stand-in's own cache uses notification where it can.
    enum class Checking { NotifyWherePossible, TimesOnly };

    explicit DirectoryCache(Checking checking = Checking::NotifyWherePossible);
    ~DirectoryCache();
    DirectoryCache(const DirectoryCache&) = delete;
    DirectoryCache& operator=(const DirectoryCache&) = delete;

    // Takes in the change notifications that have arrived, and forgets scans beyond the memory
    // they may take; call once before a series of listing() calls that make up one operation.
    void sync();
    // How sure a listing must be of another program's changes.
    enum class Use {
        Listing,  // its names are what is shown or taken: checked at each use
        Resolving, // a name is matched in it, and what is found is looked at afresh: a check of
                   // the directory's times made a moment ago holds (see RecentCheck in the source)
    };
    // The directory's listing, or null when it cannot be read (missing, not a directory, no
    // permission). Valid until the next sync(), invalidate() or clear().
    const DirectoryListing* listing(const std::string& hostDirectory, Use use = Use::Listing);
    // The errno of the last listing that could not be had.
    HostError scanError() const { return scanError_; }
    // After the stand-in made, removed or renamed a file in the directory: a watched directory's
    // listing follows the change at the next sync(); a route to any other scan is forgotten.
    void invalidate(const std::string& hostDirectory);
    // After the stand-in made, removed or renamed the files `names` in the directory, open at
    // `directoryFd`, and nothing else there: a watched directory's listing follows at the next
    // sync(); a listing checked by its times takes each name as a look finds it, for a while (see
    // changedNames in the source).
    void changedNames(const std::string& hostDirectory, int directoryFd, std::initializer_list<ChangedName> names);
    void clear();

private:
    using Identity = FileId;
    // One directory's names, shared by every route that leads to it.
    struct Scan {
        std::unique_ptr<DirectoryListing> listing;
        int watch = -1;       // inotify watch, or -1 when the scan is checked by its times
        bool trusted = false; // for checked scans: the times may be compared
        // For checked scans: the listing has followed the stand-in's own changes since it was
        // read, and is read again once the clock (CLOCK_REALTIME, in nanoseconds) passes this.
        bool followed = false;
        std::int64_t followedSince = 0;
        std::int64_t readAgainAt = 0;
        // For checked scans: the stand-in has changed names there since the times were taken,
        // and the times the directory has at the next check are taken as those changes' own.
        bool changedSinceChecked = false;
        bool coarse = false; // its file system keeps whole seconds
        // For checked scans: when its times were last found as remembered (CLOCK_MONOTONIC, in
        // nanoseconds); a check this recent holds for the next uses (see RecentCheck).
        std::int64_t checkedAt = 0;
        timespec changed{};
        timespec modified{};
        std::vector<std::string> routes;
        std::uint64_t used = 0; // when a listing() last gave it, in uses
        std::size_t bytes = 0;  // its listing's memory
    };
    struct Route {
        Identity identity;
        bool checked = false; // its identity is checked at each sync()
    };

    // Whether the scan still tells the directory's names, checked by its times where no watch
    // covers it; where the stand-in's own changes moved those times, it takes them as they are now.
    bool stillValid(const std::string& route, const Identity& identity, Scan& scan, Use use);
    const DirectoryListing* scan(const std::string& hostDirectory);
    void addRoute(const std::string& hostDirectory, const Identity& identity);
    // Forgets the route, and with `withDescendants` every route below it too.
    void forget(const std::string& hostDirectory, bool withDescendants);
    void dropRoute(const std::string& hostDirectory);
    void releaseWatch(int watch);
    void drainNotifications();
    // Forgets the scans used longest ago while they hold more than the budget.
    void keepToBudget();
    void measure(Scan& scan);
    void apply(const Identity& identity, std::uint32_t mask, const std::string& name);

    std::unordered_map<std::string, Route> routes_;
    std::set<std::string> ordered_; // the routes in order, to find those below one
    std::vector<std::string> checked_;
    std::unordered_map<Identity, Scan, FileIdHash> scans_;
    std::unordered_map<int, Identity> watched_;
    std::uint64_t uses_ = 0;
    std::size_t heldBytes_ = 0;
    HostError scanError_;
    Descriptor notify_;
    Descriptor mounts_;
    Descriptor events_;
};

DirectoryCache& directoryCache();

} // namespace posix
