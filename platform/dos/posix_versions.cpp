// Versions of replaced files: kept beside them, listed, pruned, and given up when a disk is full.
#include "platform/dos/posix_versions.h"

#include "platform/dos/posix_descriptors.h"
#include "platform/dos/posix_drives.h"
#include "platform/dos/posix_stop.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

namespace posix {

namespace {

// Versions of one file kept within one second, at most: the second of a name says which is newer.
constexpr int MostInOneSecond = 100;

struct Known {
    std::set<std::string> folders; // every folder of a replacement, where versions may lie
    std::set<std::string> kept;    // those that took a version since the last run ended
};

Known& known()
{
    static Known folders;
    return folders;
}

// "2027-01-02T094700", the local date and time `when`.
std::string stampOf(std::time_t when)
{
    std::tm local {};
    localtime_r(&when, &local);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H%M%S", &local));
}

// Takes a version's name apart, "june.txt.2027-01-02T094700-2": the file's name, when it was
// replaced and its number within that second. False for any other name.
bool parseVersionName(const std::string& name, std::string& of, std::time_t& replaced, int& number)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    const std::string stamp = name.substr(dot + 1, 17), rest = name.substr(std::min(name.size(), dot + 18));
    std::tm local {};
    int consumed = 0;
    if (stamp.size() != 17 || stamp[10] != 'T'
        || std::sscanf(stamp.c_str(), "%4d-%2d-%2dT%2d%2d%2d%n", &local.tm_year, &local.tm_mon, &local.tm_mday,
                       &local.tm_hour, &local.tm_min, &local.tm_sec, &consumed) != 6
        || consumed != 17)
        return false;
    number = 1;
    if (!rest.empty()) {
        if (rest.size() < 2 || rest.size() > 4 || rest[0] != '-' || rest.find_first_not_of("0123456789", 1) != std::string::npos)
            return false;
        number = std::stoi(rest.substr(1));
    }
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    local.tm_isdst = -1;
    replaced = std::mktime(&local);
    of = name.substr(0, dot);
    return replaced != std::time_t(-1);
}

// The folder of versions in the directory `directory` (an open descriptor), opened without
// following a link: one planted there by another user would send versions anywhere.
Descriptor openVersions(int directory)
{
    return openWithRoom([&] { return openat(directory, VersionsFolder, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
}

// The folder of versions in `directory`, made where it is missing: as open to others as the folder
// it is in (a shared folder's sticky bit included) and, made by root, that folder's owner's. One
// that is there already is taken only where it belongs to the user, to root or to the folder's
// owner: another user could take away or swap whatever is kept in a folder of theirs.
HostError openVersionsIn(int directory, Descriptor& versions)
{
    struct stat folder {};
    if (fstat(directory, &folder) != 0)
        return HostError::last();
    if (mkdirat(directory, VersionsFolder, folder.st_mode & 07777) == 0) {
        if (geteuid() == 0)
            (void)fchownat(directory, VersionsFolder, folder.st_uid, folder.st_gid, AT_SYMLINK_NOFOLLOW);
    } else if (errno != EEXIST) {
        return HostError::last();
    }
    versions = openVersions(directory);
    struct stat made {};
    if (!versions || fstat(versions.get(), &made) != 0)
        return HostError::last();
    if (made.st_uid != geteuid() && made.st_uid != 0 && made.st_uid != folder.st_uid)
        return {EACCES};
    return {};
}

} // namespace

VersionRules& versionRules()
{
    static VersionRules rules;
    return rules;
}

HostError prepareVersion(const Place& place, KeptVersion& kept)
{
    kept = {};
    known().folders.insert(place.directoryPath());
    Descriptor versions;
    if (const HostError error = openVersionsIn(place.directory(), versions))
        return error;
    const std::string stamp = place.name() + "." + stampOf(std::time(nullptr));
    for (int number = 1; number <= MostInOneSecond; ++number) {
        const std::string name = number == 1 ? stamp : stamp + "-" + std::to_string(number);
        kept.path = hostJoin(hostJoin(place.directoryPath(), VersionsFolder), name);
        if (linkat(place.directory(), place.name().c_str(), versions.get(), name.c_str(), 0) == 0) {
            known().kept.insert(place.directoryPath());
            return {};
        }
        if (errno == EEXIST)
            continue;
        // No hard links here (FAT, exFAT, some FUSE and network file systems): the old file is
        // moved there instead, once the name is known to be free.
        if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK) {
            struct stat taken {};
            if (fstatat(versions.get(), name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
                continue;
            kept.renamed = true;
            known().kept.insert(place.directoryPath());
            return {};
        }
        return HostError::last();
    }
    return {EEXIST};
}

HostError moveAside(const Place& place, const KeptVersion& kept)
{
    const Descriptor versions = openVersions(place.directory());
    if (!versions)
        return HostError::last();
    const std::string name = kept.path.substr(kept.path.rfind('/') + 1);
    const StopSignalsBlocked blocked;
    if (renameat(place.directory(), place.name().c_str(), versions.get(), name.c_str()) != 0)
        return HostError::last();
    return {};
}

void undoVersion(const Place& place, const KeptVersion& kept)
{
    if (kept.path.empty())
        return;
    const Descriptor versions = openVersions(place.directory());
    if (!versions)
        return;
    const std::string name = kept.path.substr(kept.path.rfind('/') + 1);
    const StopSignalsBlocked blocked;
    if (kept.renamed)
        (void)renameat(versions.get(), name.c_str(), place.directory(), place.name().c_str());
    else
        (void)unlinkat(versions.get(), name.c_str(), 0);
}

namespace {

// What a version's name and its file tell of it; false for a name that is no version's or a file
// that is no regular file.
bool describe(const std::string& folder, const char* name, const struct stat& info, Version& version, int& number)
{
    if (!parseVersionName(name, version.of, version.replaced, number) || !S_ISREG(info.st_mode))
        return false;
    version.path = hostJoin(folder, name);
    version.size = info.st_size;
    version.blocks = info.st_nlink == 1 ? std::int64_t(info.st_blocks) * 512 : 0;
    return true;
}

} // namespace

bool versionAt(const std::string& path, Version& version)
{
    const std::size_t cut = path.rfind('/');
    const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut);
    struct stat info {};
    int number = 1;
    return folder.ends_with(std::string("/") + VersionsFolder) && lstat(path.c_str(), &info) == 0 && describe(folder, path.c_str() + cut + 1, info, version, number);
}

std::vector<Version> versionsIn(const std::string& directory, const std::string& name)
{
    std::vector<Version> found;
    const std::string folder = hostJoin(directory, VersionsFolder);
    Descriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return found;
    DIR* listing = fdopendir(fd.get());
    if (!listing)
        return found;
    const int at = fd.release();
    std::vector<std::pair<int, Version>> numbered;
    while (const dirent* entry = readdir(listing)) {
        Version version;
        int number = 1;
        struct stat info {};
        if (fstatat(at, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !describe(folder, entry->d_name, info, version, number)
            || (!name.empty() && version.of != name))
            continue;
        numbered.emplace_back(number, std::move(version));
    }
    closedir(listing);
    std::sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) {
        return std::tie(a.second.replaced, a.first, a.second.of) < std::tie(b.second.replaced, b.first, b.second.of);
    });
    for (auto& [number, version] : numbered)
        found.push_back(std::move(version));
    return found;
}

void pruneVersions(const std::string& directory, std::time_t now)
{
    const VersionRules rules = versionRules();
    const std::vector<Version> versions = versionsIn(directory);
    std::map<std::string, int> left; // of each file, newer versions than the one looked at
    for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
        const bool tooOld = rules.days > 0 && now - it->replaced > std::time_t(rules.days) * 86400;
        const bool tooMany = ++left[it->of] > rules.count;
        if (tooOld || tooMany)
            (void)unlink(it->path.c_str());
    }
}

std::int64_t freeVersionRoom(dev_t device, const std::string& directory, std::int64_t bytes)
{
    known().folders.insert(directory);
    std::vector<Version> versions;
    for (const std::string& folder : known().folders) {
        struct stat info {};
        if (stat(folder.c_str(), &info) != 0 || info.st_dev != device)
            continue;
        std::vector<Version> here = versionsIn(folder);
        versions.insert(versions.end(), here.begin(), here.end());
    }
    std::stable_sort(versions.begin(), versions.end(),
                     [](const Version& a, const Version& b) { return a.replaced < b.replaced; });
    std::int64_t freed = 0;
    for (const Version& version : versions) {
        if (freed > 0 && freed >= bytes)
            break;
        if (version.blocks > 0 && unlink(version.path.c_str()) == 0)
            freed += version.blocks;
    }
    return freed;
}

std::vector<std::string> takeVersionFolders()
{
    std::vector<std::string> folders(known().kept.begin(), known().kept.end());
    known().kept.clear();
    return folders;
}

} // namespace posix
