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
// lookups by exact name and by name folded to upper case. A listing follows the changes that
// notification reports, name by name, so a directory that fills up is not read again for each
// file added to it.
class DirectoryListing {
public:
    enum class Match { Found, Missing, Ambiguous };

    explicit DirectoryListing(std::vector<std::string> names);
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    const std::vector<std::string>& names() const { return names_; }
    // The names of partial files, which the stand-in looks for among its own leftovers.
    const std::unordered_set<std::string>& partials() const { return partials_; }
    // An exact match wins; otherwise the one name that matches without regard to the case of
    // a-z. `hostName` is set when the result is Found.
    Match lookup(std::string_view typed, const std::string*& hostName) const;
    // The names that `typed` matches without regard to case when it is Ambiguous, in order.
    std::vector<std::string> twinsOf(std::string_view typed) const;

    // A name that has come or gone; either is harmless when the listing already says so.
    void add(const std::string& name);
    void remove(const std::string& name);

private:
    // The position of `name` in `names_`, or -1.
    std::int64_t indexOf(const std::string& folded, const std::string& name) const;
    void insertFolded(std::uint32_t index, std::string folded);
    void renumber(const std::string& folded, std::uint32_t from, std::uint32_t to);

    std::vector<std::string> names_;
    // Folded name -> the one name that folds to it, or -1 when several do; those are in `twins_`.
    // One hash look-up per component is what keeps a resolution cheap.
    std::unordered_map<std::string, std::int64_t> byFolded_;
    std::unordered_map<std::string, std::vector<std::uint32_t>> twins_;
    std::unordered_set<std::string> partials_;
};

// Whether inotify reports every change to a directory's entries on the file system of this
// statfs type: the kernel's own local file systems. On the others (NFS, SMB, FUSE, 9p, and any
// not known) another machine or daemon changes files unreported, and attributes may be cached.
bool notifiesEveryChange(long type);

// Reads the carriable names of the open directory `fd` ("." and ".." left out) and closes it.
// Gives 0 or the errno where it cannot be read; memory that cannot be had for it throws
// std::bad_alloc, as for the names themselves. Any thread may call it.
HostError readNames(Descriptor fd, std::vector<std::string>& names);

class DirectoryCache {
public:
    // TimesOnly checks every scan by its directory's times, as on file systems without
    // notification; the stand-in's own cache uses notification where it can.
    enum class Checking { NotifyWherePossible, TimesOnly };

    explicit DirectoryCache(Checking checking = Checking::NotifyWherePossible);
    ~DirectoryCache();
    DirectoryCache(const DirectoryCache&) = delete;
    DirectoryCache& operator=(const DirectoryCache&) = delete;

    // Takes in the change notifications that have arrived; call once before a series of
    // listing() calls that make up one operation.
    void sync();
    // The directory's listing, or null when it cannot be read (missing, not a directory, no
    // permission). Valid until the next sync(), invalidate() or clear().
    const DirectoryListing* listing(const std::string& hostDirectory);
    // The errno of the last listing that could not be had.
    HostError scanError() const { return scanError_; }
    // After the stand-in made, removed or renamed a file in the directory: a watched directory's
    // listing follows the change at the next sync(); a route to any other scan is forgotten.
    void invalidate(const std::string& hostDirectory);
    void clear();

private:
    using Identity = FileId;
    // One directory's names, shared by every route that leads to it.
    struct Scan {
        std::unique_ptr<DirectoryListing> listing;
        int watch = -1;       // inotify watch, or -1 when the scan is checked by its times
        bool trusted = false; // for checked scans: the times may be compared
        timespec changed{};
        timespec modified{};
        std::vector<std::string> routes;
    };
    struct Route {
        Identity identity;
        bool checked = false; // its identity is checked at each sync()
    };

    bool stillValid(const std::string& route, const Identity& identity, const Scan& scan) const;
    const DirectoryListing* scan(const std::string& hostDirectory);
    void addRoute(const std::string& hostDirectory, const Identity& identity);
    // Forgets the route, and with `withDescendants` every route below it too.
    void forget(const std::string& hostDirectory, bool withDescendants);
    void dropRoute(const std::string& hostDirectory);
    void releaseWatch(int watch);
    void drainNotifications();
    void apply(const Identity& identity, std::uint32_t mask, const std::string& name);

    std::unordered_map<std::string, Route> routes_;
    std::set<std::string> ordered_; // the routes in order, to find those below one
    std::vector<std::string> checked_;
    std::unordered_map<Identity, Scan, FileIdHash> scans_;
    std::unordered_map<int, Identity> watched_;
    HostError scanError_;
    Descriptor notify_;
    Descriptor mounts_;
    Descriptor events_;
};

DirectoryCache& directoryCache();

} // namespace posix
