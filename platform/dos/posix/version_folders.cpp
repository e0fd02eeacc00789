// SPDX-License-Identifier: GPL-3.0-or-later
// Versions of replaced files: kept beside them, listed, pruned by age, count and space, given up
// when a disk is full, and the record of what a run replaced.
#include "platform/dos/posix/version_folders.h"

#include "platform/dos/posix/dircache.h"
#include "platform/dos/posix/drives.h"
#include "platform/dos/posix/files.h"
#include "platform/dos/posix/names.h"
#include "platform/dos/posix/stop.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/statvfs.h>
#include <tuple>
#include <unistd.h>

namespace posix {

namespace {

// Names tried for one version before it is given up: another program keeping versions in the same
// folder at the same moment may have taken a number.
constexpr int NamesTried = 100;

struct FolderName {
    FileId folder;
    std::string name;
    friend auto operator<=>(const FolderName& a, const FolderName& b)
    {
        return std::tie(a.folder.device, a.folder.inode, a.name) <=> std::tie(b.folder.device, b.folder.inode, b.name);
    }
    friend bool operator==(const FolderName&, const FolderName&) = default;
};

struct Known {
    std::set<std::string> folders; // every folder of a replacement, where versions may lie
    std::set<std::string> kept;    // those that took a version since the last run ended
    std::set<FolderName> made;     // the versions made since then, which no pruning removes
    // Of each folder of versions, the highest number given to a version so far.
    std::map<std::pair<dev_t, ino_t>, std::uint64_t> orders;
};

Known& known()
{
    static Known state;
    return state;
}

// "2027-01-02T084700Z", the date and time `when` in UTC.
std::string stampOf(std::time_t when)
{
    std::tm utc {};
    gmtime_r(&when, &utc);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H%M%SZ", &utc));
}

bool allDigits(std::string_view text, std::size_t least, std::size_t most)
{
    return text.size() >= least && text.size() <= most && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The date and time of "2027-01-02T094700", in UTC or as local time.
bool parseStamp(std::string_view text, bool utc, std::time_t& when)
{
    if (text.size() != 17 || text[4] != '-' || text[7] != '-' || text[10] != 'T')
        return false;
    const auto field = [&](std::size_t at, std::size_t length, int& value) {
        const auto [end, error] = std::from_chars(text.data() + at, text.data() + at + length, value);
        return error == std::errc{} && end == text.data() + at + length && allDigits(text.substr(at, length), length, length);
    };
    std::tm parts {};
    if (!field(0, 4, parts.tm_year) || !field(5, 2, parts.tm_mon) || !field(8, 2, parts.tm_mday)
        || !field(11, 2, parts.tm_hour) || !field(13, 2, parts.tm_min) || !field(15, 2, parts.tm_sec))
        return false;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    parts.tm_isdst = -1;
    when = utc ? timegm(&parts) : std::mktime(&parts);
    return when != std::time_t(-1);
}

// Takes a version's name apart: "june.txt.2027-01-02T084700Z.17", or as earlier releases named
// them, by local time and a number within the second, "june.txt.2027-01-02T094700-2". False for
// any other name.
bool parseVersionName(const std::string& name, Version& version)
{
    version = {};
    const std::size_t last = name.rfind('.');
    if (last == std::string::npos || last == 0)
        return false;
    // The name of this release: the stamp in UTC, then the order.
    if (const std::string_view order = std::string_view(name).substr(last + 1);
        allDigits(order, 1, 19) && last >= 19 && name[last - 1] == 'Z' && name[last - 19] == '.') {
        if (!parseStamp(std::string_view(name).substr(last - 18, 17), true, version.replaced))
            return false;
        std::from_chars(order.data(), order.data() + order.size(), version.order);
        version.of = name.substr(0, last - 19);
        version.name = name;
        return version.order > 0 && !version.of.empty();
    }
    // An earlier release's: the local stamp, and a number where several fell in one second.
    const std::size_t dash = name.size() > 17 ? name.find('-', name.rfind('T')) : std::string::npos;
    const std::size_t stampEnd = dash == std::string::npos ? name.size() : dash;
    if (stampEnd < 18 || name[stampEnd - 18] != '.'
        || !parseStamp(std::string_view(name).substr(stampEnd - 17, 17), false, version.replaced))
        return false;
    if (dash != std::string::npos) {
        const std::string_view number = std::string_view(name).substr(dash + 1);
        if (!allDigits(number, 1, 3))
            return false;
        std::from_chars(number.data(), number.data() + number.size(), version.number);
    }
    version.of = name.substr(0, stampEnd - 18);
    version.name = name;
    return !version.of.empty();
}

bool describe(const std::string& name, const struct stat& info, Version& version)
{
    if (!parseVersionName(name, version) || !S_ISREG(info.st_mode))
        return false;
    version.size = info.st_size;
    version.blocks = info.st_nlink == 1 ? std::int64_t(info.st_blocks) * 512 : 0;
    version.id = FileId::of(info);
    return true;
}

bool byOrder(const Version& a, const Version& b)
{
    return std::tie(a.order, a.replaced, a.number, a.name) < std::tie(b.order, b.replaced, b.number, b.name);
}

// Each version's `since`: no later than now, nor than the version after it.
void boundTimes(std::vector<Version>& versions, std::time_t now)
{
    std::time_t bound = now;
    for (auto it = versions.rbegin(); it != versions.rend(); ++it)
        bound = it->since = std::min(it->replaced, bound);
}

bool madeByThisRun(const VersionFolder& folder, const Version& version)
{
    return known().made.contains({folder.id(), version.name});
}

// The next number of the folder's order, higher than any a version in it has.
std::uint64_t nextOrder(const VersionFolder& folder)
{
    const FileId id = folder.id();
    auto [it, added] = known().orders.try_emplace({id.device, id.inode}, 0);
    if (added)
        for (const Version& version : folder.list())
            it->second = std::max(it->second, version.order);
    return ++it->second;
}

} // namespace

VersionRules& versionRules()
{
    static VersionRules rules;
    return rules;
}

HostError VersionFolder::open(const Place& where, bool make, VersionFolder& folder)
{
    folder = {};
    struct stat parent {};
    if (fstat(where.directory(), &parent) != 0)
        return HostError::last();
    bool made = false;
    if (make) {
        // Only its owner may do anything in it, whatever the umask or a default ACL would give:
        // the mode given here is the ACL's mask too.
        if (mkdirat(where.directory(), VersionsFolder, parent.st_mode & S_IRWXU) == 0)
            made = true;
        else if (errno != EEXIST)
            return HostError::last();
    }
    Descriptor fd = openWithRoom(
        [&] { return openat(where.directory(), VersionsFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (!fd)
        return HostError::last();
    struct stat info {};
    if (fstat(fd.get(), &info) != 0)
        return HostError::last();
    // Made by root in another user's folder, it is that user's, who may keep and remove the
    // versions of their own files there too.
    if (made && geteuid() == 0 && parent.st_uid != 0) {
        if (fchown(fd.get(), parent.st_uid, parent.st_gid) != 0 || fstat(fd.get(), &info) != 0)
            return HostError::last();
    }
    // Another user could take away or swap whatever is kept in a folder of theirs.
    if (info.st_uid != geteuid() && info.st_uid != 0 && info.st_uid != parent.st_uid)
        return {EACCES};
    // One that others may write, as an earlier release made it in a shared folder, is closed to
    // them where it is ours to close; what they put in it meanwhile is not theirs to have counted.
    if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        if (info.st_uid != geteuid() || fchmod(fd.get(), info.st_mode & 0755) != 0 || fstat(fd.get(), &info) != 0
            || (info.st_mode & (S_IWGRP | S_IWOTH)))
            return {EACCES};
    }
    folder.where_ = where;
    folder.fd_ = std::move(fd);
    folder.status_ = info;
    return {};
}

HostError VersionFolder::openOf(const std::string& directory, VersionFolder& folder)
{
    folder = {};
    Place where;
    if (const HostError error = reachPlace(hostJoin(directory, VersionsFolder), where, false))
        return error;
    return open(where, false, folder);
}

std::string VersionFolder::path() const { return hostJoin(where_.directoryPath(), VersionsFolder); }

bool VersionFolder::trusted(const struct stat& info, const std::string& of) const
{
    if (info.st_uid == status_.st_uid)
        return true;
    struct stat file {};
    return fstatat(where_.directory(), of.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 && file.st_uid == info.st_uid;
}

std::vector<Version> VersionFolder::list(const std::string& name) const
{
    std::vector<Version> found;
    if (!fd_)
        return found;
    // A listing of its own, so that the folder's descriptor keeps no position.
    const Descriptor listed = openWithRoom([&] { return openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (!listed)
        return found;
    DirectoryReader reader(listed.get());
    std::string_view entry;
    unsigned char type = DT_UNKNOWN;
    while (reader.nextOfAny(entry, type)) {
        const std::string entryName(entry);
        Version version;
        struct stat info {};
        if (fstatat(fd_.get(), entryName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !describe(entryName, info, version)
            || (!name.empty() && version.of != name) || !trusted(info, version.of))
            continue;
        found.push_back(std::move(version));
    }
    std::sort(found.begin(), found.end(), byOrder);
    boundTimes(found, std::time(nullptr));
    return found;
}

bool VersionFolder::find(const std::string& name, Version& version) const
{
    struct stat info {};
    return fd_ && fstatat(fd_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && describe(name, info, version)
        && trusted(info, version.of);
}

bool VersionFolder::remove(const Version& version) const
{
    struct stat info {};
    return fd_ && fstatat(fd_.get(), version.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
        && FileId::of(info) == version.id && unlinkat(fd_.get(), version.name.c_str(), 0) == 0;
}

HostError VersionFolder::sync() const
{
    if (!fd_)
        return {EBADF};
    return fsync(fd_.get()) == 0 ? HostError{} : HostError::last();
}

HostError prepareVersion(const Place& place, const VersionFolder& folder, uid_t ownerAfter, KeptVersion& kept)
{
    kept = {};
    known().folders.insert(place.directoryPath());
    struct stat old {};
    if (fstatat(place.directory(), place.name().c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0)
        return HostError::last();
    // A version of a file that will be neither its owner's nor the folder's would never be counted.
    if (old.st_uid != ownerAfter && old.st_uid != folder.owner())
        return {EACCES};
    const std::string stamp = place.name() + "." + stampOf(std::time(nullptr)) + ".";
    for (int tried = 0; tried < NamesTried; ++tried) {
        const std::string name = stamp + std::to_string(nextOrder(folder));
        kept.name = name;
        kept.path = hostJoin(folder.path(), name);
        if (linkat(place.directory(), place.name().c_str(), folder.fd(), name.c_str(), 0) == 0) {
            struct stat linked {};
            if (fstatat(folder.fd(), name.c_str(), &linked, AT_SYMLINK_NOFOLLOW) == 0)
                kept.id = FileId::of(linked);
            known().kept.insert(place.directoryPath());
            known().made.insert({folder.id(), name});
            return {};
        }
        if (errno == EEXIST)
            continue;
        // No hard links here (FAT, exFAT, some FUSE and network file systems): the old file is
        // moved there instead, once the name is known to be free.
        if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK) {
            struct stat taken {};
            if (fstatat(folder.fd(), name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
                continue;
            kept.renamed = true;
            kept.id = FileId::of(old);
            known().kept.insert(place.directoryPath());
            known().made.insert({folder.id(), name});
            return {};
        }
        return HostError::last();
    }
    return {EEXIST};
}

HostError moveAside(const Place& place, const VersionFolder& folder, const KeptVersion& kept)
{
    {
        const StopSignalsBlocked blocked;
        if (renameat(place.directory(), place.name().c_str(), folder.fd(), kept.name.c_str()) != 0)
            return HostError::last();
    }
    // The file is now only in the folder of versions: it must be there on the disk before the
    // replacement's rename can reach the disk.
    if (const HostError error = folder.sync()) {
        undoVersion(place, folder, kept);
        return error;
    }
    return {};
}

void undoVersion(const Place& place, const VersionFolder& folder, const KeptVersion& kept)
{
    if (kept.name.empty() || !folder)
        return;
    known().made.erase({folder.id(), kept.name});
    const StopSignalsBlocked blocked;
    if (kept.renamed)
        (void)renameat(folder.fd(), kept.name.c_str(), place.directory(), place.name().c_str());
    else
        (void)unlinkat(folder.fd(), kept.name.c_str(), 0);
}

bool versionAt(const Place& place, const std::string& path, const FileId* id, Version& version, VersionFolder& folder)
{
    const std::string name = nameOf(path);
    return !VersionFolder::open(place, false, folder) && folder.path() == directoryOf(path) && folder.find(name, version)
        && version.of == place.name() && (!id || version.id == *id);
}

namespace {

// A version and the folder it lies in, among the versions of several folders.
struct Placed {
    const VersionFolder* folder;
    Version version;
};

// Removes the versions given, oldest first, until `bytes` are freed; gives the bytes freed.
std::int64_t removeOldest(std::vector<Placed>& candidates, std::int64_t bytes)
{
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Placed& a, const Placed& b) { return a.version.since < b.version.since; });
    std::int64_t freed = 0;
    for (const Placed& candidate : candidates) {
        if (freed >= bytes)
            break;
        if (candidate.folder->remove(candidate.version))
            freed += candidate.version.blocks;
    }
    return freed;
}

// The folders of versions of `directories`, on the file system of `device` only where given.
std::vector<VersionFolder> foldersOf(const std::set<std::string>& directories)
{
    std::vector<VersionFolder> folders;
    for (const std::string& directory : directories) {
        VersionFolder folder;
        if (!VersionFolder::openOf(directory, folder))
            folders.push_back(std::move(folder));
    }
    return folders;
}

} // namespace

void pruneVersions(const std::vector<std::string>& directories, std::time_t now)
{
    const VersionRules rules = versionRules();
    const std::vector<VersionFolder> folders = foldersOf({directories.begin(), directories.end()});
    // Of each file system: a folder on it, what the versions left take, and those that may go.
    struct Drive {
        const VersionFolder* folder = nullptr;
        std::int64_t taken = 0;
        std::vector<Placed> removable;
    };
    std::map<dev_t, Drive> drives;
    for (const VersionFolder& folder : folders) {
        Drive& drive = drives[folder.device()];
        drive.folder = &folder;
        std::vector<Version> versions = folder.list();
        std::map<std::string, int> newer; // of each file, the versions after the one looked at
        for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
            const bool tooOld = now - it->since > std::time_t(rules.days) * 86400;
            const bool tooMany = ++newer[it->of] > rules.count;
            const bool ours = madeByThisRun(folder, *it);
            if (!ours && (tooOld || tooMany) && folder.remove(*it))
                continue;
            drive.taken += it->blocks;
            if (!ours)
                drive.removable.push_back({&folder, *it});
        }
    }
    // What the versions left take of each file system, against their share of it.
    for (auto& [device, drive] : drives) {
        struct statvfs disk {};
        if (!drive.folder || fstatvfs(drive.folder->fd(), &disk) != 0)
            continue;
        const std::int64_t share = std::int64_t(disk.f_blocks) * std::int64_t(disk.f_frsize) / 100 * rules.space;
        if (drive.taken > share)
            (void)removeOldest(drive.removable, drive.taken - share);
    }
    known().made.clear();
    // Another program may keep versions in the same folders before the next run: it finds their
    // numbers afresh.
    known().orders.clear();
}

bool freeVersionRoom(dev_t device, const std::string& directory, std::int64_t bytes, std::int64_t free)
{
    known().folders.insert(directory);
    const std::vector<VersionFolder> folders = foldersOf(known().folders);
    // A version made by this run is one it told of; the last of a file is all that is left of
    // what it was. Neither goes for room.
    std::vector<Placed> candidates;
    std::int64_t available = free;
    for (const VersionFolder& folder : folders) {
        if (folder.device() != device)
            continue;
        const std::vector<Version> versions = folder.list();
        std::set<std::string> last;
        for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
            if (!last.insert(it->of).second && !madeByThisRun(folder, *it) && it->blocks > 0) {
                candidates.push_back({&folder, *it});
                available += it->blocks;
            }
        }
    }
    if (available < bytes || bytes <= free)
        return false;
    return removeOldest(candidates, bytes - free) > 0;
}

std::vector<std::string> takeVersionFolders()
{
    std::vector<std::string> folders(known().kept.begin(), known().kept.end());
    known().kept.clear();
    return folders;
}

namespace {

// The first field of a record of this release; those of earlier ones begin with a path.
constexpr std::string_view RecordHeader = "tervane-replaced 2";
constexpr std::size_t RecordLimit = 64 << 20;

std::string identityText(const DosReplaced& entry)
{
    return entry.versionDevice || entry.versionInode
        ? std::to_string(entry.versionDevice) + ":" + std::to_string(entry.versionInode)
        : std::string();
}

} // namespace

ReplacementRecord& replacementRecord()
{
    static ReplacementRecord record;
    return record;
}

void ReplacementRecord::begin(std::string path)
{
    path_ = std::move(path);
    fd_.reset();
    length_ = 0;
    failed_ = false;
}

bool ReplacementRecord::start()
{
    // A new record takes the place of the last run's, at once.
    Place place;
    Descriptor fd;
    std::string partial;
    if (makeDirectories(directoryOf(path_)) || reachPlace(path_, place))
        return false;
    bool placed = !createPartial(place, 0600, partial, fd);
    if (placed) {
        const std::string header = std::string(RecordHeader) + '\0';
        std::size_t done = 0;
        placed = !writeAll(fd.get(), header.data(), header.size(), done, 0);
        const StopSignalsBlocked blocked;
        placed = placed && renameat(place.directory(), partial.c_str(), place.directory(), place.name().c_str()) == 0;
        if (!placed)
            (void)unlinkat(place.directory(), partial.c_str(), 0);
        forgetPartial(place.directory(), partial);
        length_ = off_t(header.size());
    }
    // Where no record of this run can be had, neither may the last run's stay: --undo would put
    // back what that run replaced, over what this one did.
    if (!placed || syncDirectory(place)) {
        (void)unlinkat(place.directory(), place.name().c_str(), 0);
        return false;
    }
    fd_ = std::move(fd);
    return true;
}

off_t ReplacementRecord::append(const DosReplaced& entry)
{
    if (path_.empty() || failed_)
        return -1;
    if (!fd_ && !start()) {
        failed_ = true;
        return -1;
    }
    // One field after another, each ended by a NUL, which no path holds; an entry cut short by a
    // crash lacks its last NUL and is passed over.
    std::string bytes;
    for (const std::string& field :
         {entry.dosPath, entry.hostPath, entry.versionPath, entry.whyNone, identityText(entry)})
        bytes.append(field).push_back('\0');
    std::size_t done = 0;
    if (writeAll(fd_.get(), bytes.data(), bytes.size(), done, length_)) {
        cut(length_);
        return -1;
    }
    const off_t before = length_;
    length_ += off_t(bytes.size());
    return before;
}

void ReplacementRecord::cut(off_t length)
{
    if (fd_ && length >= 0 && ftruncate(fd_.get(), length) == 0)
        length_ = length;
}

std::vector<DosReplaced> readReplacementRecord(const std::string& path)
{
    std::vector<DosReplaced> replaced;
    std::string record;
    if (readWholeFile(path, record, RecordLimit))
        return replaced;
    std::vector<std::string> fields;
    for (std::size_t at = 0, end; (end = record.find('\0', at)) != std::string::npos; at = end + 1)
        fields.push_back(record.substr(at, end - at));
    const bool current = !fields.empty() && fields.front() == RecordHeader;
    const std::size_t each = current ? 5 : 4;
    for (std::size_t i = current ? 1 : 0; i + each <= fields.size(); i += each) {
        DosReplaced entry{fields[i], fields[i + 1], fields[i + 2], fields[i + 3]};
        if (current) {
            unsigned long long device = 0, inode = 0;
            if (std::sscanf(fields[i + 4].c_str(), "%llu:%llu", &device, &inode) == 2) {
                entry.versionDevice = device;
                entry.versionInode = inode;
            }
        }
        replaced.push_back(std::move(entry));
    }
    return replaced;
}

} // namespace posix
