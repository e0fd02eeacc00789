// SPDX-License-Identifier: GPL-3.0-or-later
// File helpers of the DOS and profile side on POSIX.
#include "platform/dos/posix/files.h"

#include "platform/dos.h"
#include "platform/dos/posix/descriptors.h"
#include "platform/dos/posix/dircache.h"
#include "platform/dos/posix/drives.h"
#include "platform/dos/posix/identity.h"
#include "platform/dos/posix/names.h"
#include "platform/dos/posix/notes.h"
#include "platform/dos/posix/stop.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace posix {

HostError readWholeFile(const std::string& path, std::string& bytes, std::size_t limit)
{
    bytes.clear();
    const Descriptor fd =
        openWithRoom([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
    if (!fd)
        return HostError::last();
    struct stat info {};
    HostError error;
    if (fstat(fd.get(), &info) != 0)
        error = HostError::last();
    else if (!S_ISREG(info.st_mode))
        error = {EINVAL};
    else if (std::size_t(info.st_size) > limit)
        error = {EFBIG};
    if (!error) {
        bytes.resize(std::size_t(info.st_size));
        std::size_t got = 0;
        // The file may grow while it is read; more than the limit is refused all the same.
        for (;;) {
            if (got == bytes.size()) {
                if (bytes.size() > limit) {
                    error = {EFBIG};
                    break;
                }
                bytes.resize(bytes.size() + 4096);
            }
            const ssize_t n = read(fd.get(), bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = HostError::last();
                break;
            }
            if (n == 0)
                break;
            got += std::size_t(n);
        }
        bytes.resize(error ? 0 : got);
    }
    return error;
}

std::string directoryOf(const std::string& path)
{
    const std::size_t cut = path.rfind('/');
    if (cut == std::string::npos)
        return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

std::string nameOf(const std::string& path)
{
    const std::size_t cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

HostError writeAll(int fd, const void* bytes, std::size_t count, std::size_t& done, std::optional<off_t> at)
{
    done = 0;
    const char* data = static_cast<const char*>(bytes);
    while (done < count) {
        const ssize_t n = at ? pwrite(fd, data + done, count - done, *at + off_t(done)) : write(fd, data + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return HostError::last();
        if (n == 0)
            return HostError::refused(DosCause::NothingWritten);
        done += std::size_t(n);
    }
    return {};
}

namespace {

constexpr std::string_view PartialSuffix = ".tervane-partial";
constexpr std::size_t NameLimit = 255;
constexpr std::size_t TagLength = 8;

// ".NAME.1a2b3c4d.tervane-partial"; the final name is cut, never in the middle of a character,
// where the whole would be longer than a name may be.
std::string partialNameOf(std::string_view finalName, std::string_view tag)
{
    std::string_view base = finalName;
    const std::size_t around = 1 + 1 + TagLength + PartialSuffix.size();
    if (base.size() + around > NameLimit)
        base = utf8Prefix(base, NameLimit - around);
    std::string name = ".";
    name.append(base).append(".").append(tag).append(PartialSuffix);
    return name;
}

// Whether `candidate` is a partial file of `finalName`, made by any process. The form without a
// tag is that of earlier versions, which held no lock.
bool isPartialOf(std::string_view candidate, std::string_view finalName)
{
    const std::string untagged = "." + std::string(finalName) + std::string(PartialSuffix);
    if (candidate == untagged)
        return true;
    const std::string model = partialNameOf(finalName, std::string(TagLength, '0'));
    if (candidate.size() != model.size())
        return false;
    const std::size_t tagAt = model.size() - PartialSuffix.size() - TagLength;
    if (candidate.substr(0, tagAt) != std::string_view(model).substr(0, tagAt)
        || !candidate.ends_with(PartialSuffix))
        return false;
    for (char c : candidate.substr(tagAt, TagLength))
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string randomTag()
{
    static std::mt19937_64 random = [] {
        std::random_device device;
        return std::mt19937_64((std::uint64_t(device()) << 32) ^ device() ^ std::uint64_t(getpid()));
    }();
    char tag[TagLength + 1];
    std::snprintf(tag, sizeof tag, "%08x", unsigned(random() & 0xFFFFFFFFu));
    return tag;
}

// Whether the name in the directory still leads to the open file.
bool stillNamed(int fd, int directory, const std::string& name)
{
    struct stat open {}, named {};
    return fstat(fd, &open) == 0 && fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && FileId::of(open) == FileId::of(named);
}

HostError lockWaiting(int fd)
{
    while (flock(fd, LOCK_EX) != 0)
        if (errno != EINTR)
            return HostError::last();
    return {};
}

// A leftover whose lock can be taken belongs to no live process; it is removed while the lock is
// held, so that a process which has just made a file of that name, and not locked it yet, finds
// its file gone and makes another.
void removeIfStale(int directory, const std::string& name)
{
    const auto openFor = [&](int access) {
        return openWithRoom([&] { return openat(directory, name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    };
    Descriptor fd = openFor(O_RDONLY);
    if (!fd && errno == EACCES) // a partial copy of a file nobody may read is still its owner's to write
        fd = openFor(O_WRONLY);
    if (!fd)
        return;
    struct stat info {};
    if (fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && flock(fd.get(), LOCK_EX | LOCK_NB) == 0
        && stillNamed(fd.get(), directory, name))
        (void)unlinkat(directory, name.c_str(), 0); // if it stays, it is tried again next time
}

void removeStaleLeftovers(const Place& place)
{
    const DirectoryListing* listing = directoryCache().listing(place.directoryPath(), DirectoryCache::Use::Resolving);
    if (!listing)
        return;
    std::vector<std::string> leftovers;
    for (const std::string& name : listing->partials())
        if (isPartialOf(name, place.name()))
            leftovers.push_back(name);
    for (const std::string& name : leftovers)
        removeIfStale(place.directory(), name);
}

} // namespace

bool isPartialName(std::string_view name) { return name.size() > 1 && name.front() == '.' && name.ends_with(PartialSuffix); }

HostError createPartial(const Place& place, mode_t mode, std::string& partialName, Descriptor& partial)
{
    removeStaleLeftovers(place);
    for (int attempt = 0; attempt < 100; ++attempt) {
        partialName = partialNameOf(place.name(), randomTag());
        Descriptor fd;
        HostError refused;
        {
            const StopSignalsBlocked blocked;
            // The list's room and its copy of the name come first, so that a file once made is
            // always listed.
            reserveForPartial();
            std::string listed = partialName;
            fd = openWithRoom([&] {
                return openat(place.directory(), partialName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              mode);
            });
            if (fd)
                rememberPartial(place.directory(), std::move(listed));
            else
                refused = HostError::last(); // before the name's copy is freed and the signals let through
        }
        if (refused.number == EEXIST)
            continue;
        if (refused)
            return refused;
        const HostError error = lockWaiting(fd.get());
        if (!error && stillNamed(fd.get(), place.directory(), partialName)) {
            partial = std::move(fd);
            return {};
        }
        // Taken away as a leftover between its making and its locking: another name will do.
        {
            const StopSignalsBlocked blocked;
            forgetPartial(place.directory(), partialName);
        }
        if (error)
            return error;
    }
    return HostError::refused(DosCause::NoFreeName);
}

HostError commitPartial(Descriptor fd, const Place& place, const std::string& partialName, HostError error, bool synced)
{
    if (!error && !synced && fsync(fd.get()) != 0)
        error = HostError::last();
    if (!error && !stillNamed(fd.get(), place.directory(), partialName)) {
        // Someone else's file lies under the name now, or none; it is not ours to rename.
        error = HostError::refused(DosCause::PartialGone);
        noteFailure(DosCause::PartialGone, hostJoin(place.directoryPath(), partialName));
    }
    if (!error) {
        const StopSignalsBlocked blocked;
        if (renameat(place.directory(), partialName.c_str(), place.directory(), place.name().c_str()) != 0)
            error = HostError::last();
        else
            forgetPartial(place.directory(), partialName);
    }
    if (error) {
        dropPartial(std::move(fd), place, partialName);
        return error;
    }
    // The data is on disk already: an error of close can tell of nothing that was lost.
    (void)fd.close();
    return {};
}

void dropPartial(Descriptor fd, const Place& place, const std::string& partialName)
{
    const StopSignalsBlocked blocked;
    if (stillNamed(fd.get(), place.directory(), partialName))
        (void)unlinkat(place.directory(), partialName.c_str(), 0); // a leftover is removed next time
    forgetPartial(place.directory(), partialName);
}

HostError syncDirectory(const Place& place)
{
    const Descriptor fd =
        openWithRoom([&] { return openat(place.directory(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (!fd || fsync(fd.get()) != 0)
        return HostError::last();
    return {};
}

HostError replaceFileAtomically(const std::string& path, std::string_view bytes)
{
    Place place;
    if (const HostError error = reachPlace(path, place))
        return error;
    const bool replacing = place.exists();
    const struct stat& old = place.status();
    if (replacing && !S_ISREG(old.st_mode))
        return {EISDIR};
    std::string partial;
    Descriptor fd;
    if (const HostError error = createPartial(place, 0666, partial, fd))
        return error;
    HostError error;
    std::size_t done = 0;
    if (replacing && fchmod(fd.get(), old.st_mode & 07777) != 0 && errno != EPERM)
        error = HostError::last();
    if (!error)
        error = writeAll(fd.get(), bytes.data(), bytes.size(), done);
    error = commitPartial(std::move(fd), place, partial, error);
    if (error)
        return error;
    return syncDirectory(place);
}

HostError setModifiedTime(int at, const char* path, const timespec& modified)
{
    const timespec times[2] = {{0, UTIME_NOW}, modified};
    const int result = path ? utimensat(at, path, times, AT_SYMLINK_NOFOLLOW) : futimens(at, times);
    return result == 0 ? HostError{} : HostError::last();
}

int freshStat(int at, const char* path, struct stat& info, int flags)
{
    struct statx found {};
    if (statx(at, path, flags | AT_STATX_FORCE_SYNC | (*path ? 0 : AT_EMPTY_PATH), STATX_BASIC_STATS, &found) != 0)
        return -1;
    info = {};
    info.st_dev = makedev(found.stx_dev_major, found.stx_dev_minor);
    info.st_ino = found.stx_ino;
    info.st_mode = found.stx_mode;
    info.st_nlink = found.stx_nlink;
    info.st_uid = found.stx_uid;
    info.st_gid = found.stx_gid;
    info.st_rdev = makedev(found.stx_rdev_major, found.stx_rdev_minor);
    info.st_size = off_t(found.stx_size);
    info.st_blksize = blksize_t(found.stx_blksize);
    info.st_blocks = blkcnt_t(found.stx_blocks);
    info.st_atim = {time_t(found.stx_atime.tv_sec), long(found.stx_atime.tv_nsec)};
    info.st_mtim = {time_t(found.stx_mtime.tv_sec), long(found.stx_mtime.tv_nsec)};
    info.st_ctim = {time_t(found.stx_ctime.tv_sec), long(found.stx_ctime.tv_nsec)};
    return 0;
}

mode_t fileCreationMask()
{
    int& mask = dosState().creationMask;
    if (mask >= 0)
        return mode_t(mask);
    std::string status;
    if (!readWholeFile("/proc/self/status", status, 1 << 16))
        if (const std::size_t at = status.find("\nUmask:"); at != std::string::npos)
            mask = int(std::strtol(status.c_str() + at + 7, nullptr, 8) & 0777);
    if (mask < 0) {
        mask = int(umask(022)); // where /proc is not mounted
        umask(mode_t(mask));
    }
    return mode_t(mask);
}

} // namespace posix
