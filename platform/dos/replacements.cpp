// SPDX-License-Identifier: GPL-3.0-or-later
// Files of the DOS face: open, read, write, seek, state, times, close, delete, and replacements
// that take a to-file's place only once they are whole.
#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/dos/errors.h"
#include "platform/dos/handles.h"
#include "platform/dos/looks.h"
#include "platform/dos/posix/descriptors.h"
#include "platform/dos/posix/dircache.h"
#include "platform/dos/posix/drives.h"
#include "platform/dos/posix/file_time.h"
#include "platform/dos/posix/files.h"
#include "platform/dos/posix/identity.h"
#include "platform/dos/posix/names.h"
#include "platform/dos/posix/notes.h"
#include "platform/dos/posix/places.h"
#include "platform/dos/posix/stop.h"
#include "platform/dos/posix/version_folders.h"
#include "platform/dos/posix/workers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <fcntl.h>
#include <sys/file.h>
#include <optional>
#include <set>
#include <span>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// Write-back of a replacement is started every this many bytes, and the range before it waited
// for, so that the final sync has little left to do and a full disk shows while writing.
constexpr off_t WriteBackStep = 8 << 20;

// Writes to a replacement are gathered into blocks of this size, each handed to the file whole at
// an offset that is a multiple of it. A copy writes in passes of 32767 bytes, each of which would
// end inside a page; whole, aligned blocks the page cache takes in large pieces, in half the time
// (1 GiB here: 0.27 s of writing instead of 0.60 s).
constexpr std::size_t GatherBlock = 1 << 20;

// DosStartWriteBack starts the write-back of at least this many bytes; less is left to the flush
// of the commit. Starting it costs the thread of the DOS calls a submission to the disk, which on
// thousands of small files took more of the run than the commit's threads then spent on it: 2000
// files of 16 KiB took 0.27 s instead of 0.34 s, 9999 of 1 KiB in 100 folders 1.55 s instead of
// 1.7 s.
constexpr off_t EarlyWriteBack = 1 << 20;

// Replacements committed together are flushed on this many threads. Flushes that are under way
// at once end in one journal commit, and a disk takes many flushes at once: 9999 files of 1 KiB
// in 100 folders took 1.55 s on 32 threads, 1.67 s on 16 and 1.92 s on 8; on a USB stick, where
// a flush costs 10-50 ms, the saving is far larger.
constexpr std::size_t FlushThreads = 32;

// A file as it was seen: which file, its length and its times to the nanosecond. A write, a
// truncate or a rename of another file into its place changes one of them.
struct FileVersion {
    bool exists = false;
    posix::FileId id;
    off_t length = 0;
    DosFileTime modified;
    DosFileTime changed;
    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

FileVersion versionOf(const struct stat& info)
{
    return {true, posix::FileId::of(info), info.st_size, posix::fileTimeOf(info.st_mtim), posix::fileTimeOf(info.st_ctim)};
}

// The version of the file `place` names now. One that cannot be looked at matches none.
FileVersion versionAt(const posix::Place& place)
{
    struct stat info {};
    if (posix::freshStat(place.directory(), place.name().c_str(), info, AT_SYMLINK_NOFOLLOW) == 0)
        return versionOf(info);
    FileVersion none;
    if (errno != ENOENT)
        none.id.inode = ino_t(-1);
    return none;
}

// The replacements listed, by their to-files' names in upper case, for DosReplacing: a run asks it
// of every pair while a group of hundreds waits.
using ReplacementNames = std::unordered_multimap<std::string, DosHandle>;

ReplacementNames& replacementNames()
{
    static ReplacementNames names;
    return names;
}

struct OpenFile {
    posix::Place place;  // where the file lies; for a replacement, the to-file's place
    std::string name;    // the name its DOS path reached, before any link was followed
    std::string dosPath; // as it was opened, for the extended error
    // The position of the next read or write. Kept here, not in the descriptor, so that a read or a
    // write is one call at its offset and a seek or a tell none.
    off_t position = 0;

    // Reading a file with holes: the hole last found, read as zeros without reading the disk.
    bool sparse = false;
    off_t holeFrom = 0;
    off_t holeTo = 0;

    // A replacement.
    std::string partialName; // the file being written
    off_t startedUpTo = 0;   // write-back started for bytes below this offset
    off_t waitedUpTo = 0;    // and finished below this one
    bool writeBack = true;   // false once the file system has refused sync_file_range
    posix::HostError failed; // of a write-back that failed: the replacement is never committed
    off_t writtenTo = 0;     // the end of the furthest write: bytes after it have never been written
    off_t skippedTo = 0;     // the end of the furthest run of zeros left as a hole
    FileVersion toVersion;   // the to-file when the replacement was made
    posix::Place fromPlace;  // the file copied into it, and what it was then
    FileVersion fromVersion;
    // The modification time given to a replacement. A file system that writes its data to its
    // store after the time was set (FUSE, network file systems) stamps it again then: the time is
    // set again once the data is on disk, and checked once the file is in place.
    std::optional<timespec> stamp;
    off_t copiedLength = 0; // of the file copied into it when the replacement was made
    ReplacementNames::iterator named; // its entry by name, while it is listed
    // A replacement as long as the file it replaces holds, perhaps, that file's very bytes (a file
    // only touched), and then needs no version of it. The file is read beside what is written, in
    // order, for as long as every byte is the same; once the writing ends, `sameAsOld` tells.
    posix::Descriptor old;
    off_t comparedTo = 0;
    bool sameAsOld = false;

    bool isReplacement() const { return !partialName.empty(); }
};

std::unordered_map<DosHandle, OpenFile>& openFiles()
{
    static std::unordered_map<DosHandle, OpenFile> files;
    return files;
}

OpenFile* fileOf(DosHandle handle)
{
    auto it = openFiles().find(handle);
    return it == openFiles().end() ? nullptr : &it->second;
}

void changed(const posix::Place& place) { posix::directoryCache().invalidate(place.directoryPath()); }


bool ownerMayWrite(const struct stat& info) { return info.st_mode & S_IWUSR; }

// Something at `path` that is not a regular file: a folder, a FIFO, a device, a socket.
DosError notAFile(const std::string& path, mode_t mode)
{
    posix::noteFailure(DosCause::NotAFile, path, {}, S_ISDIR(mode));
    return DOS_ACCESS_DENIED;
}

// The refusals of a create over an existing path: a directory, anything that is not a regular
// file, and a read-only file.
DosError refusalOfExisting(const std::string& path, const struct stat& info)
{
    if (!S_ISREG(info.st_mode))
        return notAFile(path, info.st_mode);
    if (!ownerMayWrite(info)) {
        posix::noteFailure(DosCause::ReadOnly, path);
        return DOS_ACCESS_DENIED;
    }
    return DOS_OK;
}

// Resolves and reaches the path a create writes to. Refuses a path that names no file, and the
// refusals of refusalOfExisting for a file that is there. Gives a DOS error, its cause noted.
DosError creationTarget(std::string_view path, posix::Resolved& resolved, posix::Place& place)
{
    if (const DosError error = posix::resolveDosPath(path, false, resolved); error != DOS_OK)
        return error == DOS_FILE_NOT_FOUND ? DOS_ACCESS_DENIED : error;
    if (resolved.names.empty() || resolved.trailingSeparator)
        return notAFile(resolved.hostPath, S_IFDIR); // a drive's root, or a path that ends as a folder's
    if (const posix::HostError error = posix::reachPlace(resolved.hostPath, place)) {
        posix::noteFailure(DosCause::Host, resolved.hostPath, error); // where the walk noted nothing nearer
        return posix::dosErrorOf(error, posix::Step::Reach);
    }
    return place.exists() ? refusalOfExisting(place.path(), place.status()) : DOS_OK;
}

// Whether a replacement's to-file and the file copied into it are still as they were when the
// replacement was made.
bool stillAsCopied(const OpenFile& replacement)
{
    return versionAt(replacement.place) == replacement.toVersion
        && versionAt(replacement.fromPlace) == replacement.fromVersion;
}

// Flushes every descriptor to the disk, all at once: a journalling file system then writes one
// commit for many files, where one flush after another would wait for a commit each. Gives each
// one's result. Where fewer threads can be had, those started and this one flush the rest.
std::vector<posix::HostError> flushTogether(const std::vector<int>& fds)
{
    std::vector<posix::HostError> flushed(fds.size());
    std::atomic<std::size_t> next{0};
    const auto flush = [&] {
        for (std::size_t i; (i = next++) < fds.size();)
            flushed[i] = fsync(fds[i]) == 0 ? posix::HostError{} : posix::HostError::last();
    };
    const std::size_t helpers = std::min(fds.size(), FlushThreads);
    posix::Workers flushing;
    flushing.start(helpers > 0 ? helpers - 1 : 0, [&flush](std::size_t) { flush(); }, false);
    flush();
    flushing.join();
    return flushed;
}

// The folders that a group of replacements is renamed into, each opened once, and their folders
// of versions. Every run of the program locks a to-file's folder while it checks a replacement and
// renames it in, so that the check and the rename of one run never fall between those of another:
// of two runs that copied one file, the one whose copy went in place second finds the to-file
// changed and does not put an older copy over a newer. One folder is held at a time, so a run may
// wait for another's commit but two runs never wait for each other. Where a file system takes no
// lock, the checks are made all the same. Once every rename is made, the folders that took one or
// a version, and the record of the run, are synced together, so that a copy reported in place
// stays there, and the file it replaced among the versions, through a power cut. Holding
// allocates nothing, so that a rename is never cut short for want of memory between the commits
// around it.
class GroupFolders {
public:
    explicit GroupFolders(std::size_t most) { folders_.reserve(most); }
    GroupFolders(const GroupFolders&) = delete;
    GroupFolders& operator=(const GroupFolders&) = delete;

    // Locks the folder that holds `place`, for the group's replacement `index`, and lets the one
    // held before go.
    void hold(const posix::Place& place, std::size_t index)
    {
        index_ = index;
        struct stat folder {};
        const posix::FileId id = fstat(place.directory(), &folder) == 0 ? posix::FileId::of(folder) : posix::FileId{};
        // Both are open, so the same numbers are the same folder.
        const auto same = [&](const Folder& known) { return id.inode != 0 && known.id == id; };
        const auto it = std::find_if(folders_.begin(), folders_.end(), same);
        if (it != folders_.end() && current_ == &*it)
            return;
        release();
        // There is room for a folder for each replacement of the group.
        const bool known = it != folders_.end();
        Folder& found = known ? *it : folders_.emplace_back();
        if (!known) {
            found.id = id;
            found.fd = posix::openWithRoom(
                [&] { return openat(place.directory(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
        }
        current_ = &found;
        while (found.fd && flock(found.fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR || posix::stopRequested())
                return;
        }
    }

    // The folder of versions of the folder held, which holds `place`, made where it is missing,
    // opened once for the group; null, with the reason in `error`, where it cannot be had.
    const posix::VersionFolder* versions(const posix::Place& place, posix::HostError& error)
    {
        if (!current_->versionsTried) {
            current_->versionsTried = true;
            current_->versionsError = posix::VersionFolder::open(place, true, current_->versions);
        }
        error = current_->versionsError;
        return error ? nullptr : &current_->versions;
    }

    // A version was linked into the folder of versions of the folder held; the record of the run
    // took an entry; a rename was made into the folder held, which holds `place`.
    void linked() { mark().linked = true; }
    void recorded()
    {
        if (!recordedBy_)
            recordedBy_ = index_;
    }
    void renamedInto(posix::Place&& place)
    {
        if (!current_->renamed)
            current_->place = std::move(place);
        mark().renamed = true;
    }

    struct SyncFailure {
        std::size_t first; // the first replacement of the group that the sync had to keep
        std::string path;
        posix::HostError error;
    };
    // Syncs the folders that took a rename or a version, and the record, all at once; gives the
    // failure whose replacement came first, where any failed.
    std::optional<SyncFailure> syncRenamed()
    {
        release();
        std::vector<int> fds;
        std::vector<SyncFailure> what;
        std::optional<SyncFailure> failure;
        const auto failed = [&](SyncFailure found) {
            if (!failure || found.first < failure->first)
                failure = std::move(found);
        };
        for (Folder& folder : folders_) {
            if (folder.renamed && folder.fd) {
                fds.push_back(folder.fd.get());
                what.push_back({folder.first, folder.place.directoryPath(), {}});
            } else if (folder.renamed) {
                // One that could not be opened before.
                if (const posix::HostError error = posix::syncDirectory(folder.place))
                    failed({folder.first, folder.place.directoryPath(), error});
            }
            if (folder.linked) {
                fds.push_back(folder.versions.fd());
                what.push_back({folder.first, folder.versions.path(), {}});
            }
        }
        if (recordedBy_ && posix::replacementRecord().fd() >= 0) {
            fds.push_back(posix::replacementRecord().fd());
            what.push_back({*recordedBy_, posix::replacementRecord().path(), {}});
        }
        const std::vector<posix::HostError> flushed = flushTogether(fds);
        for (std::size_t i = 0; i < flushed.size(); ++i)
            if (flushed[i])
                failed({what[i].first, what[i].path, flushed[i]});
        return failure;
    }

private:
    struct Folder {
        posix::FileId id;
        posix::Descriptor fd; // open for reading, which a lock and a sync need
        posix::Place place;   // a place in it, once a rename was made into it
        std::size_t first = 0; // the first replacement of the group renamed into it
        bool renamed = false;
        bool linked = false;
        bool versionsTried = false;
        posix::HostError versionsError;
        posix::VersionFolder versions;
    };

    Folder& mark()
    {
        if (!current_->renamed && !current_->linked)
            current_->first = index_;
        return *current_;
    }

    void release()
    {
        if (current_ && current_->fd)
            (void)flock(current_->fd.get(), LOCK_UN);
        current_ = nullptr;
    }

    std::vector<Folder> folders_;
    Folder* current_ = nullptr;
    std::size_t index_ = 0;
    std::optional<std::size_t> recordedBy_;
};

// Gives a new copy, made for its owner alone, the owner, group and permission bits it may have,
// never open to more people than the file it was copied from: root gives it that file's owner and
// group; anyone else's copy is their own, with that file's group where they belong to it. Where
// the group is another (a folder that hands its own group down, a user outside that group), its
// members may do no more than everybody may with the from-file. The set-user and set-group bits
// stay only with the owner and the group they were set for. A refusal loses nothing (a file system
// without owners or permission bits, such as FAT, or a group the user is not in): the copy stays
// its maker's alone, and its bits follow the owner and group it has. Any other failure leaves the
// copy with an owner or bits it was not meant to have, and is given: the copy is not to be made.
posix::HostError settleOwnership(int fd, const struct stat& from, mode_t mode)
{
    const auto refused = [](int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS; };
    struct stat now {};
    if (fstat(fd, &now) != 0)
        return posix::HostError::last();
    const bool root = geteuid() == 0;
    if (now.st_gid != from.st_gid || (root && now.st_uid != from.st_uid)) {
        const int changed = root ? fchown(fd, from.st_uid, from.st_gid) : fchown(fd, uid_t(-1), from.st_gid);
        if (changed != 0 && !refused(errno))
            return posix::HostError::last();
        if (fstat(fd, &now) != 0)
            return posix::HostError::last();
    }
    if (now.st_gid != from.st_gid)
        mode = (mode & ~mode_t(S_IRWXG | S_ISGID)) | (mode & ((from.st_mode & S_IRWXO) << 3));
    if (now.st_uid != from.st_uid)
        mode &= ~mode_t(S_ISUID);
    if (fchmod(fd, mode) != 0 && !refused(errno))
        return posix::HostError::last();
    return {};
}

// Lists an open file under its descriptor, which the table holds from then on: a DOS handle is the
// descriptor itself, closed by the call that takes it out of the table. Where even the entry
// cannot be had for want of memory, the file is closed (a replacement removed) before the failure
// goes on, as though it had never been opened.
DosHandle listOpen(posix::Descriptor fd, OpenFile& file)
{
    try {
        if (file.isReplacement()) {
            file.named = replacementNames().emplace(RaisedAscii(file.place.name()), fd.get());
            try {
                openFiles().try_emplace(fd.get()).first->second = std::move(file);
            } catch (...) {
                replacementNames().erase(file.named);
                throw;
            }
        } else {
            openFiles().try_emplace(fd.get()).first->second = std::move(file);
        }
    } catch (...) {
        if (file.isReplacement())
            posix::dropPartial(std::move(fd), file.place, file.partialName);
        throw;
    }
    return fd.release();
}

// Keeps an open descriptor as a DOS handle. Opening with O_NONBLOCK means a FIFO or a device that
// took the place of a file can never block; regular files get blocking I/O back here.
DosError keepOpen(posix::Descriptor fd, OpenFile file, DosHandle& handle)
{
    struct stat info {};
    const int status = fcntl(fd.get(), F_GETFL);
    if (fstat(fd.get(), &info) != 0 || status < 0 || fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
        const posix::HostError error = posix::HostError::last();
        posix::noteFailure(DosCause::Host, file.place.path(), error);
        return posix::dosErrorOf(error, posix::Step::Reach);
    }
    if (!S_ISREG(info.st_mode))
        return notAFile(file.place.path(), info.st_mode);
    file.sparse = info.st_blocks * 512 < info.st_size;
    handle = listOpen(std::move(fd), file);
    return DOS_OK;
}

// Keeps the file just opened at `place` as the DOS handle of `path`.
DosError keepOpenAt(posix::Descriptor fd, posix::Place place, const posix::Resolved& resolved, std::string_view path,
                    DosHandle& handle)
{
    OpenFile file;
    file.place = std::move(place);
    file.name = resolved.names.back();
    file.dosPath = std::string(path);
    if (const DosError error = keepOpen(std::move(fd), std::move(file), handle); error != DOS_OK)
        return dos::failed(error, path);
    return DOS_OK;
}

// A host call on the file at `place` has just failed: its errno, read before anything can change
// it, goes with the DOS error that it means in reaching a file, or with `dosError` where that is
// given.
DosError hostFailure(std::string_view path, const posix::Place& place, std::optional<DosError> dosError = {})
{
    const posix::HostError error = posix::HostError::last();
    return dos::failed(dosError.value_or(posix::dosErrorOf(error, posix::Step::Reach)), path, error, place.path());
}

// A failure of a call on an open file: its errno, on the file as the host names it.
DosError failedOn(const OpenFile& file, DosError dosError, posix::HostError hostError)
{
    return dos::failed(dosError, file.dosPath, hostError, file.place.path());
}

// A call on an open file that was given a position or a time that no file can have.
DosError outOfRange(const OpenFile& file)
{
    posix::noteFailure(DosCause::OutOfRange, file.place.path());
    return dos::failed(DOS_INVALID_FUNCTION, file.dosPath);
}

constexpr int OpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// The DOS error for a failed write, sync, rename or close.
DosError writeFaultOf(posix::HostError error) { return posix::dosErrorOf(error, posix::Step::Write); }

// Gives the errno of a write-back that failed, or 0. The wait takes the error off the file, so
// the final fsync would no longer report it: it must be reported here. `end` is where the last
// write ended.
posix::HostError startWriteBack(int fd, OpenFile& file, off_t end)
{
    if (!file.writeBack || end - file.startedUpTo < WriteBackStep)
        return {};
    if (sync_file_range(fd, file.startedUpTo, end - file.startedUpTo, SYNC_FILE_RANGE_WRITE) != 0) {
        file.writeBack = false; // the final fsync does all of it
        return {};
    }
    if (file.startedUpTo > file.waitedUpTo
        && sync_file_range(fd, file.waitedUpTo, file.startedUpTo - file.waitedUpTo,
                           SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
        return posix::HostError::last();
    file.waitedUpTo = file.startedUpTo;
    file.startedUpTo = end;
    return {};
}

bool allZero(const void* buffer, std::size_t count)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    return count > 0 && bytes[0] == 0 && std::memcmp(bytes, bytes + 1, count - 1) == 0;
}

// Compares the bytes about to be written at `at` with those of the file the replacement replaces,
// where every byte before them was the same; the first that differs, or a write out of order,
// ends the comparison.
void compareWithOld(OpenFile& file, const char* bytes, std::size_t count, off_t at)
{
    if (!file.old) {
        file.sameAsOld = false; // a write after the writing was done
        return;
    }
    static char theirs[1 << 16];
    bool same = at == file.comparedTo;
    for (std::size_t done = 0; same && done < count;) {
        const std::size_t piece = std::min(count - done, sizeof theirs);
        std::size_t got = 0;
        while (got < piece) {
            const ssize_t n = pread(file.old.get(), theirs + got, piece - got, at + off_t(done + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += std::size_t(n);
        }
        same = got == piece && std::memcmp(theirs, bytes + done, piece) == 0;
        done += piece;
    }
    if (same)
        file.comparedTo += off_t(count);
    else
        file.old.reset();
}

// Hands `count` bytes at offset `at` to a replacement's file. A replacement is a new file: pages of
// zeros beyond all that has been written need no writing, for what is never written reads as
// zeros. Gives 0 or an errno.
posix::HostError putBytes(int fd, OpenFile& file, const char* bytes, std::size_t count, off_t at)
{
    compareWithOld(file, bytes, count, at);
    constexpr off_t Page = 4096;
    const off_t writtenTo = file.writtenTo;
    // Where the page of the byte at `index` ends, within the bytes, and whether it may be skipped.
    const auto pageEnd = [&](std::size_t index) {
        return std::min(count, std::size_t(((at + off_t(index)) / Page + 1) * Page - at));
    };
    const auto skipped = [&](std::size_t index) {
        return at + off_t(index) >= writtenTo && allZero(bytes + index, pageEnd(index) - index);
    };
    for (std::size_t start = 0, end = 0; start < count; start = end) {
        const bool zeros = skipped(start);
        for (end = pageEnd(start); end < count && skipped(end) == zeros;)
            end = pageEnd(end);
        const off_t from = at + off_t(start), to = at + off_t(end);
        if (zeros) {
            file.skippedTo = std::max(file.skippedTo, to);
            continue;
        }
        std::size_t written = 0;
        const posix::HostError error = posix::writeAll(fd, bytes + start, end - start, written, from);
        file.writtenTo = std::max(file.writtenTo, from + off_t(written));
        if (error)
            return error;
        if (const posix::HostError failed = startWriteBack(fd, file, to))
            return failed;
    }
    return {};
}

// The bytes written to a replacement and not yet handed to its file: those of the replacement
// written last, within one block. The room is taken once, when it is first wanted; where it cannot
// be had, writes go to the file as they come.
struct Gathered {
    struct Free {
        void operator()(char* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<char, Free> room;
    DosHandle owner = DOS_NO_HANDLE;
    off_t from = 0;
    std::size_t size = 0;

    off_t end() const { return from + off_t(size); }
    bool ready()
    {
        if (!room)
            room.reset(static_cast<char*>(std::aligned_alloc(4096, GatherBlock)));
        return room != nullptr;
    }
};

Gathered& gathered()
{
    static Gathered bytes;
    return bytes;
}

// Hands what is gathered for `handle` to its file. A failure is the replacement's for good: it is
// never committed. Gives 0 or an errno.
posix::HostError sendGathered(DosHandle handle, OpenFile& file)
{
    Gathered& gather = gathered();
    if (gather.owner != handle)
        return {};
    gather.owner = DOS_NO_HANDLE;
    const posix::HostError error = putBytes(handle, file, gather.room.get(), gather.size, gather.from);
    gather.size = 0;
    if (error && !file.failed)
        file.failed = error;
    return error;
}

// Forgets what is kept beside the table for a replacement that leaves it: its bytes gathered and
// not yet sent, its entry by name. Allocates nothing.
void unlist(DosHandle handle, const OpenFile& file)
{
    if (gathered().owner == handle) {
        gathered().owner = DOS_NO_HANDLE;
        gathered().size = 0;
    }
    replacementNames().erase(file.named);
}

// Writes `count` bytes at the replacement's position, gathered into blocks. The write that brings
// the file to the length of the file copied into it hands everything to the file at once, so that
// a full disk is that write's failure. Gives 0 or an errno.
posix::HostError writeReplacement(DosHandle handle, OpenFile& file, const char* bytes, std::size_t count)
{
    Gathered& gather = gathered();
    const off_t at = file.position;
    const bool large = count >= GatherBlock;
    if (gather.owner != DOS_NO_HANDLE && (gather.owner != handle || gather.end() != at || large)) {
        const DosHandle owner = gather.owner;
        if (const posix::HostError error = sendGathered(owner, *fileOf(owner)); error && owner == handle)
            return error;
    }
    if (large || !gather.ready())
        return putBytes(handle, file, bytes, count, at);
    for (std::size_t taken = 0; taken < count;) {
        if (gather.owner == DOS_NO_HANDLE) {
            gather.owner = handle;
            gather.from = at + off_t(taken);
        }
        const off_t blockEnd = (gather.from / off_t(GatherBlock) + 1) * off_t(GatherBlock);
        const std::size_t piece = std::min(count - taken, std::size_t(blockEnd - gather.end()));
        std::memcpy(gather.room.get() + gather.size, bytes + taken, piece);
        gather.size += piece;
        taken += piece;
        // Sending leaves nothing gathered.
        if (gather.end() == blockEnd || gather.end() >= file.copiedLength)
            if (const posix::HostError error = sendGathered(handle, file))
                return error;
    }
    return {};
}

// Hands a replacement's last bytes to its file, and gives one that ends in a hole its full length.
// Done before its time is set, as any change of length stamps the file with the present time; a
// truncate to the length it has already would too, so it is done once. Gives 0 or an errno.
posix::HostError finishWrites(DosHandle handle, OpenFile& file)
{
    if (const posix::HostError error = sendGathered(handle, file))
        return error;
    if (file.old) {
        file.sameAsOld = file.comparedTo == file.copiedLength && std::max(file.writtenTo, file.skippedTo) == file.copiedLength;
        file.old.reset();
    }
    if (file.skippedTo <= file.writtenTo)
        return {};
    if (ftruncate(handle, file.skippedTo) != 0)
        return posix::HostError::last();
    file.writtenTo = file.skippedTo;
    return {};
}

// Whether the `count` bytes at the file's position lie in a hole; then they read as zeros.
bool inHole(int fd, OpenFile& file, unsigned count)
{
    const off_t at = file.position;
    const off_t end = at + off_t(count);
    if (at >= file.holeFrom && end <= file.holeTo)
        return true;
    // Data at or after the position ends the hole there; none at all (ENXIO) is the end of the
    // file, which an ordinary read handles. Only reads at an offset follow, so moving the
    // descriptor's own position here changes nothing.
    const off_t data = lseek(fd, at, SEEK_DATA);
    if (data < 0)
        return false;
    file.holeFrom = at;
    file.holeTo = data;
    return end <= data;
}

} // namespace

namespace dos {

DosError keepOpenForReading(posix::Descriptor fd, posix::Place place, const std::string& dosPath, DosHandle& handle)
{
    OpenFile file;
    file.name = place.name();
    file.dosPath = dosPath;
    file.place = std::move(place);
    return keepOpen(std::move(fd), std::move(file), handle);
}

void closeOpenFiles()
{
    for (auto& [handle, file] : openFiles()) {
        posix::Descriptor fd(handle); // the table gives each up
        if (file.isReplacement())
            posix::dropPartial(std::move(fd), file.place, file.partialName);
    }
    openFiles().clear();
    replacementNames().clear();
    gathered().owner = DOS_NO_HANDLE;
    gathered().size = 0;
}

} // namespace dos

DosError DosOpen(std::string_view path, DosHandle& handle)
{
    handle = DOS_NO_HANDLE;
    dos::beginCall();
    if (posix::stopRequested())
        return dos::failed(DOS_STOPPED, path);
    posix::Resolved resolved;
    if (const DosError error = posix::resolveDosPath(path, true, resolved); error != DOS_OK)
        return dos::failed(error, path);
    if (resolved.names.empty())
        return dos::failed(notAFile(resolved.hostPath, S_IFDIR), path); // a drive's root
    posix::Place place;
    if (const posix::HostError error = posix::reachPlace(resolved.hostPath, place))
        return dos::failed(posix::dosErrorOf(error, posix::Step::Reach), path, error, resolved.hostPath);
    // A FIFO, a device or a socket is refused before it is ever opened.
    if (!place.exists()) {
        posix::noteFailure(DosCause::NoSuchFile, place.path()); // gone since it was resolved
        return dos::failed(DOS_FILE_NOT_FOUND, path);
    }
    if (!S_ISREG(place.status().st_mode))
        return dos::failed(notAFile(place.path(), place.status().st_mode), path);
    posix::Descriptor fd =
        posix::openWithRoom([&] { return openat(place.directory(), place.name().c_str(), O_RDONLY | OpenFlags); });
    if (!fd)
        return hostFailure(path, place);
    return keepOpenAt(std::move(fd), std::move(place), resolved, path, handle);
}

DosError DosRead(DosHandle handle, void* buffer, unsigned count, unsigned& done)
{
    done = 0;
    dos::beginCall();
    OpenFile* file = fileOf(handle);
    if (!file)
        return dos::failed(DOS_INVALID_HANDLE, {});
    if (posix::stopRequested())
        return failedOn(*file, DOS_STOPPED, {});
    if (const posix::HostError error = sendGathered(handle, *file))
        return failedOn(*file, writeFaultOf(error), error);
    if (file->sparse && count > 0 && inHole(handle, *file, count)) {
        std::memset(buffer, 0, count);
        file->position += off_t(count);
        done = count;
        return DOS_OK;
    }
    char* bytes = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = pread(handle, bytes + done, count - done, file->position + off_t(done));
        if (n < 0 && errno == EINTR && !posix::stopRequested())
            continue;
        if (n < 0) {
            const posix::HostError error = posix::HostError::last();
            file->position += off_t(done);
            return failedOn(*file, posix::dosErrorOf(error, posix::Step::Read), error);
        }
        if (n == 0)
            break; // the end of the file: fewer bytes than asked for, which `done` tells
        done += unsigned(n);
    }
    file->position += off_t(done);
    return DOS_OK;
}

DosError DosWrite(DosHandle handle, const void* buffer, unsigned count, unsigned& done)
{
    const dos::ChangesFiles changes;
    done = 0;
    dos::beginCall();
    OpenFile* file = fileOf(handle);
    if (!file)
        return dos::failed(DOS_INVALID_HANDLE, {});
    if (posix::stopRequested())
        return failedOn(*file, DOS_STOPPED, {});
    if (!file->isReplacement()) {
        std::size_t written = 0;
        const posix::HostError error = posix::writeAll(handle, buffer, count, written, file->position);
        done = unsigned(written);
        file->position += off_t(written);
        return error ? failedOn(*file, writeFaultOf(error), error) : DOS_OK;
    }
    // Nothing of a replacement is seen before it is committed, so a write that fails has taken no
    // byte that counts: the replacement is given up.
    if (const posix::HostError error = writeReplacement(handle, *file, static_cast<const char*>(buffer), count)) {
        file->failed = error;
        return failedOn(*file, writeFaultOf(error), error);
    }
    file->position += off_t(count);
    done = count;
    return DOS_OK;
}

DosError DosSeek(DosHandle handle, std::int64_t offset)
{
    dos::beginCall();
    OpenFile* file = fileOf(handle);
    if (!file)
        return dos::failed(DOS_INVALID_HANDLE, {});
    if (offset < 0 || offset > std::numeric_limits<off_t>::max())
        return outOfRange(*file);
    file->position = off_t(offset);
    return DOS_OK;
}

DosError DosTell(DosHandle handle, std::int64_t& position)
{
    position = 0;
    dos::beginCall();
    const OpenFile* file = fileOf(handle);
    if (!file)
        return dos::failed(DOS_INVALID_HANDLE, {});
    position = file->position;
    return DOS_OK;
}

DosError DosGetFileState(DosHandle handle, DosFileState& state)
{
    state = {};
    struct stat info {};
    dos::beginCall();
    OpenFile* file = fileOf(handle);
    if (!file)
        return dos::failed(DOS_INVALID_HANDLE, {});
    if (const posix::HostError error = sendGathered(handle, *file))
        return failedOn(*file, writeFaultOf(error), error);
    // Asked of the file system itself: what a FUSE or network mount's kernel still holds of the
    // file may be older than what the next look brings, and a file would seem changed.
    if (posix::freshStat(handle, "", info) != 0)
        return failedOn(*file, DOS_READ_FAULT, posix::HostError::last());
    state.length = info.st_size;
    state.modified = posix::fileTimeOf(info.st_mtim);
    state.changed = posix::fileTimeOf(info.st_ctim);
    return DOS_OK;
}

namespace {

// Gives the file `at` (or what `path` names relative to it) the modification time. The access
// time goes with it, as now: some FUSE file systems drop a modification time that comes alone.
posix::HostError giveModifiedTime(int at, const char* path, const timespec& modified)
{
    const timespec times[2] = {{0, UTIME_NOW}, modified};
    const int result = path ? utimensat(at, path, times, AT_SYMLINK_NOFOLLOW) : futimens(at, times);
    return result == 0 ? posix::HostError{} : posix::HostError::last();
}

} // namespace

DosError DosSetModifiedTime(DosHandle handle, DosFileTime time)
{
    const dos::ChangesFiles changes;
    dos::beginCall();
    OpenFile* file = fileOf(handle);
    if (!file)
        return dos::failed(DOS_INVALID_HANDLE, {});
    if (time.nanoseconds < 0 || time.nanoseconds >= 1'000'000'000)
        return outOfRange(*file);
    if (const posix::HostError error = finishWrites(handle, *file)) {
        file->failed = error;
        return failedOn(*file, writeFaultOf(error), error);
    }
    const timespec modified{time_t(time.seconds), long(time.nanoseconds)};
    if (const posix::HostError error = giveModifiedTime(handle, nullptr, modified))
        return failedOn(*file, posix::dosErrorOf(error, posix::Step::Stamp), error);
    if (file->isReplacement())
        file->stamp = modified;
    return DOS_OK;
}

DosError DosClose(DosHandle handle)
{
    dos::beginCall();
    OpenFile* file = fileOf(handle);
    if (!file)
        return dos::failed(DOS_INVALID_HANDLE, {});
    if (file->isReplacement()) {
        // Only DosCommitReplacement puts a replacement in place; closing one gives it up.
        const std::string dosPath = file->dosPath;
        DosAbandonReplacement(handle);
        return dos::failed(DOS_INVALID_FUNCTION, dosPath);
    }
    const OpenFile closed = std::move(*file);
    openFiles().erase(handle);
    if (const posix::HostError error = posix::Descriptor(handle).close())
        return failedOn(closed, writeFaultOf(error), error);
    return DOS_OK;
}

DosError DosDelete(std::string_view path)
{
    const dos::ChangesFiles changes;
    dos::beginCall();
    posix::Resolved resolved;
    if (const DosError error = posix::resolveDosPath(path, true, resolved); error != DOS_OK)
        return dos::failed(error, path);
    if (resolved.names.empty())
        return dos::failed(notAFile(resolved.hostPath, S_IFDIR), path);
    // A link is removed itself; what it points to decides whether it may be.
    posix::Place place;
    if (const posix::HostError error = posix::reachPlace(resolved.hostPath, place, false))
        return dos::failed(posix::dosErrorOf(error, posix::Step::Reach), path, error, resolved.hostPath);
    struct stat info {};
    if (fstatat(place.directory(), place.name().c_str(), &info, 0) != 0)
        return hostFailure(path, place, DOS_FILE_NOT_FOUND);
    if (const DosError refusal = refusalOfExisting(place.path(), info); refusal != DOS_OK)
        return dos::failed(refusal, path);
    if (unlinkat(place.directory(), place.name().c_str(), 0) != 0)
        return hostFailure(path, place);
    changed(place);
    return DOS_OK;
}

DosError DosCreateReplacement(std::string_view toPath, DosHandle from, DosHandle& handle)
{
    const dos::ChangesFiles changes;
    handle = DOS_NO_HANDLE;
    dos::beginCall();
    const OpenFile* source = fileOf(from);
    struct stat fromInfo {};
    if (!source || fstat(from, &fromInfo) != 0)
        return dos::failed(DOS_INVALID_HANDLE, toPath);
    if (posix::stopRequested())
        return dos::failed(DOS_STOPPED, toPath);
    posix::Resolved resolved;
    posix::Place place;
    if (const DosError refusal = creationTarget(toPath, resolved, place); refusal != DOS_OK)
        return dos::failed(refusal, toPath);
    const bool replacing = place.exists();
    const struct stat info = place.status();

    // Never open to more people than the file copied into it; the owner keeps the right to write,
    // so that the next copy can replace this one. A new copy's bits are narrowed by the umask, as
    // any new file's are; a copy over an older one keeps that one's narrower bits.
    const mode_t allowed = (fromInfo.st_mode & 07777) | S_IWUSR;
    mode_t mode = (fromInfo.st_mode & 0666 & ~posix::fileCreationMask()) | S_IWUSR;
    if (replacing) {
        mode = info.st_mode & 07777 & allowed;
    } else if (source->name != place.name() && EqualFoldingAscii(source->name, place.name())) {
        place.rename(source->name);
    }

    // Each replacement holds a descriptor until it is committed, and its commit may need two more,
    // its folder's and that folder's versions': beyond their share of the limit of open files, the
    // caller is to put those it has in place first.
    if (!replacementNames().empty() && replacementNames().size() >= posix::descriptorShare(SIZE_MAX, 3)) {
        posix::noteFailure(DosCause::TooManyReplacements, place.directoryPath(), {}, true);
        return dos::failed(DOS_TOO_MANY_OPEN_FILES, toPath);
    }

    OpenFile file;
    file.name = place.name();
    file.dosPath = std::string(toPath);
    file.toVersion = place.exists() ? versionOf(info) : FileVersion{};
    file.fromPlace = source->place;
    file.fromVersion = versionOf(fromInfo);
    file.copiedLength = fromInfo.st_size;
    // A file of the same length may hold the very same bytes: it is read beside the copy.
    if (replacing && posix::versionRules().keep() && info.st_size == fromInfo.st_size) {
        file.old = posix::openWithRoom(
            [&] { return openat(place.directory(), place.name().c_str(), O_RDONLY | OpenFlags); });
        struct stat old {};
        if (file.old && (fstat(file.old.get(), &old) != 0 || versionOf(old) != file.toVersion))
            file.old.reset();
    }

    // Made for its owner alone, until its owner, group and bits are settled.
    posix::Descriptor fd;
    if (const posix::HostError error = posix::createPartial(place, S_IRUSR | S_IWUSR, file.partialName, fd)) {
        posix::noteFailure(DosCause::Host, place.directoryPath(), error, true); // where it is made
        return dos::failed(posix::dosErrorOf(error, posix::Step::Reach), toPath);
    }
    if (const posix::HostError error = settleOwnership(fd.get(), fromInfo, mode)) {
        posix::dropPartial(std::move(fd), place, file.partialName);
        return dos::failed(posix::dosErrorOf(error, posix::Step::Reach), toPath, error,
                           posix::hostJoin(place.directoryPath(), file.partialName));
    }
    changed(place);
    file.place = std::move(place);
    handle = listOpen(std::move(fd), file);
    return DOS_OK;
}

DosError DosCheckReplacement(std::string_view toPath)
{
    dos::beginCall();
    posix::Resolved resolved;
    posix::Place place;
    if (const DosError refusal = creationTarget(toPath, resolved, place); refusal != DOS_OK)
        return dos::failed(refusal, toPath);
    // A replacement is made in the to-file's directory, which must take a new file.
    if (faccessat(place.directory(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        const posix::HostError error = posix::HostError::last();
        posix::noteFailure(DosCause::Host, place.directoryPath(), error, true);
        return dos::failed(posix::dosErrorOf(error, posix::Step::Reach), toPath);
    }
    return DOS_OK;
}

namespace {

// The modification time of what `path` names relative to `at` (the file itself for an empty
// path), asked of the file system itself.
bool modifiedAt(int at, const char* path, timespec& modified)
{
    struct stat info {};
    if (posix::freshStat(at, path, info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    modified = info.st_mtim;
    return true;
}

// Whether a file with the time `kept` is up to date with one of `given`, as a run judges it: the
// same stamp, where both lie in the years a stamp holds, or else the same time. A file system
// that keeps coarser times (exFAT, FAT) keeps the stamp.
bool sameTime(const timespec& kept, const timespec& given)
{
    if (kept.tv_sec == given.tv_sec && kept.tv_nsec == given.tv_nsec)
        return true;
    const DosFileTime one = posix::fileTimeOf(kept), other = posix::fileTimeOf(given);
    if (!DosStampHolds(one) || !DosStampHolds(other))
        return false;
    WORD oneDate = 0, oneTime = 0, otherDate = 0, otherTime = 0;
    DosStampFromTime(one.seconds, oneDate, oneTime);
    DosStampFromTime(other.seconds, otherDate, otherTime);
    return oneDate == otherDate && oneTime == otherTime;
}

// Before the rename: the replacement's data is on disk, and its time is what it was given. A
// local file system keeps the time it was given; the checks are for those that may not.
posix::HostError stampHeld(int fd, const OpenFile& file)
{
    timespec now {};
    if (!file.stamp || !file.place.onDistantFileSystem() || (modifiedAt(fd, "", now) && sameTime(now, *file.stamp)))
        return {};
    return giveModifiedTime(fd, nullptr, *file.stamp);
}

// After the rename: the to-file keeps the time, or is given it once more by its name. False when
// the file system does not keep it.
bool stampKept(const OpenFile& file)
{
    if (!file.stamp || !file.place.onDistantFileSystem())
        return true;
    const int directory = file.place.directory();
    const char* name = file.place.name().c_str();
    timespec now {};
    if (modifiedAt(directory, name, now) && sameTime(now, *file.stamp))
        return true;
    return !giveModifiedTime(directory, name, *file.stamp) && modifiedAt(directory, name, now)
        && sameTime(now, *file.stamp);
}

} // namespace

namespace {

std::vector<DosReplaced>& replacedFiles()
{
    static std::vector<DosReplaced> replaced;
    return replaced;
}

// Renames a replacement over its to-file, where `error` does not stop it, and closes it. A to-file
// that it replaces is kept as a version, where versions are kept and the replacement does not hold
// its very bytes; one that cannot be is replaced all the same, and the reason noted. The record of
// the run takes the file before the rename, and loses it again where the rename fails.
posix::HostError commitKeepingVersion(DosHandle handle, OpenFile& file, posix::HostError error, GroupFolders& folders)
{
    const bool replacing = !error && file.toVersion.exists && posix::versionRules().keep() && !file.sameAsOld;
    posix::KeptVersion kept;
    posix::HostError whyNone;
    const posix::VersionFolder* versions = nullptr;
    if (replacing) {
        struct stat made {};
        versions = folders.versions(file.place, whyNone);
        if (versions && fstat(handle, &made) != 0)
            whyNone = posix::HostError::last();
        if (!whyNone)
            whyNone = posix::prepareVersion(file.place, *versions, made.st_uid, kept);
        if (!whyNone && kept.renamed)
            whyNone = posix::moveAside(file.place, *versions, kept);
        if (whyNone)
            kept = {};
    }
    DosReplaced replaced{file.dosPath, file.place.path(), kept.path, {}, std::uint64_t(kept.id.device),
                         std::uint64_t(kept.id.inode)};
    const off_t before = replacing && !whyNone ? posix::replacementRecord().append(replaced) : -1;
    error = posix::commitPartial(posix::Descriptor(handle), file.place, file.partialName, error, true);
    if (error) {
        if (versions)
            posix::undoVersion(file.place, *versions, kept);
        posix::replacementRecord().cut(before);
        return error;
    }
    if (!replacing)
        return {};
    if (whyNone) {
        replaced.whyNone = posix::hostJoin(file.place.directoryPath(), posix::VersionsFolder) + ": "
            + std::strerror(whyNone.number);
        if (posix::replacementRecord().append(replaced) >= 0)
            folders.recorded();
    } else {
        if (before >= 0)
            folders.recorded();
        if (!kept.renamed)
            folders.linked(); // a moved file's folder was synced before the rename already
    }
    replacedFiles().push_back(std::move(replaced));
    return {};
}

} // namespace

DosError DosCommitReplacement(DosHandle handle)
{
    std::size_t committed = 0;
    return DosCommitReplacements(std::span(&handle, 1), committed);
}

DosError DosCommitReplacements(std::span<const DosHandle> handles, std::size_t& committed)
{
    const dos::ChangesFiles changes;
    committed = 0;
    dos::beginCall();
    const auto replacement = [](DosHandle handle) {
        const OpenFile* file = fileOf(handle);
        return file && file->isReplacement();
    };
    const std::set<DosHandle> distinct(handles.begin(), handles.end());
    if (!std::all_of(handles.begin(), handles.end(), replacement) || distinct.size() != handles.size()) {
        for (DosHandle handle : handles)
            DosAbandonReplacement(handle);
        return dos::failed(DOS_INVALID_HANDLE, {});
    }
    // A hole at the end still counts towards the length, which must be on disk with the rest.
    for (DosHandle handle : handles)
        if (OpenFile* file = fileOf(handle); !file->failed)
            file->failed = finishWrites(handle, *file);

    // The files go to the disk together; the renames follow, each only once its file is on disk,
    // in the order given.
    const std::vector<posix::HostError> flushed = flushTogether({handles.begin(), handles.end()});
    DosError result = DOS_OK;
    GroupFolders folders(handles.size());
    std::vector<std::string> placed; // the DOS paths of those renamed, in their order
    placed.reserve(handles.size());
    for (std::size_t i = 0; i < handles.size(); ++i) {
        // The replacement stays listed until it is renamed or removed, so that an allocation that
        // fails before then leaves it to be given up with the others.
        OpenFile& file = *fileOf(handles[i]);
        const bool stopping = posix::stopRequested() != 0;
        posix::HostError error = file.failed ? file.failed : flushed[i];
        // Another program, or another run of this one, may have written either file since the
        // copy was made: then the copy is not the one to put in place.
        folders.hold(file.place, i);
        const bool outdated = !stopping && !error && !stillAsCopied(file);
        if (!stopping && !error && !outdated)
            error = stampHeld(handles[i], file);
        // The table gives the descriptor up to the commit, or to its removal; once a stop has
        // been asked for, nothing more is put in place.
        if (stopping || outdated)
            posix::dropPartial(posix::Descriptor(handles[i]), file.place, file.partialName);
        else
            error = commitKeepingVersion(handles[i], file, error, folders);
        unlist(handles[i], file);
        OpenFile taken = std::move(file);
        openFiles().erase(handles[i]);
        changed(taken.place);
        if (outdated) {
            posix::noteFailure(DosCause::Changed, taken.place.path());
            result = dos::failed(DOS_FILE_CHANGED, taken.dosPath);
            break;
        }
        const auto abandonLater = [&] {
            for (std::size_t later = i + 1; later < handles.size(); ++later)
                DosAbandonReplacement(handles[later]);
        };
        if (stopping || error) {
            abandonLater();
            result = dos::failed(stopping ? DOS_STOPPED : writeFaultOf(error), taken.dosPath, error, taken.place.path());
            break;
        }
        // In place; where its time did not hold, every run would copy it again: the run stops here.
        const bool kept = stampKept(taken);
        if (kept) {
            ++committed;
        } else {
            posix::noteFailure(DosCause::StampNotKept, taken.place.path());
            result = dos::failed(DOS_STAMP_NOT_KEPT, taken.dosPath);
        }
        placed.push_back(std::move(taken.dosPath));
        folders.renamedInto(std::move(taken.place));
        if (!kept) {
            abandonLater();
            break;
        }
    }
    // A folder that could not be written to the disk may lose what was renamed into it, or the
    // file a version keeps, in a power failure: the commit fails at the first replacement that
    // needed it, although it and those after it are in place.
    if (const auto failure = folders.syncRenamed(); failure && failure->first < committed) {
        committed = failure->first;
        posix::noteFailure(DosCause::Host, failure->path, failure->error, true);
        result = dos::failed(DOS_NOT_ON_DISK, placed[failure->first]);
    }
    return result;
}

void DosAbandonReplacement(DosHandle handle)
{
    OpenFile* file = fileOf(handle);
    if (!file || !file->isReplacement())
        return;
    unlist(handle, *file);
    OpenFile taken = std::move(*file);
    openFiles().erase(handle);
    posix::dropPartial(posix::Descriptor(handle), taken.place, taken.partialName);
    changed(taken.place);
}

void DosAbandonReplacements()
{
    // Allocates nothing: it is what a program does once memory has run out.
    for (auto it = openFiles().begin(); it != openFiles().end();) {
        if (!it->second.isReplacement()) {
            ++it;
            continue;
        }
        unlist(it->first, it->second);
        posix::dropPartial(posix::Descriptor(it->first), it->second.place, it->second.partialName);
        changed(it->second.place);
        it = openFiles().erase(it);
    }
}

void DosStartWriteBack(DosHandle handle)
{
    OpenFile* file = fileOf(handle);
    if (!file || !file->isReplacement() || sendGathered(handle, *file) || !file->writeBack
        || file->writtenTo - file->startedUpTo < EarlyWriteBack)
        return;
    // A failure here is not kept: the commit's own sync reports whatever went wrong.
    if (sync_file_range(handle, file->startedUpTo, file->writtenTo - file->startedUpTo, SYNC_FILE_RANGE_WRITE) == 0)
        file->startedUpTo = file->writtenTo;
}

bool DosReplacing(std::string_view path)
{
    if (replacementNames().empty())
        return false;
    // A path that cannot be followed now might yet lead to one of them: the caller then commits,
    // which costs little and is never wrong.
    posix::Resolved resolved;
    posix::Place place;
    if (const DosError error = posix::resolveDosPath(path, false, resolved); error != DOS_OK)
        return error != DOS_INVALID_DRIVE && error != DOS_PATH_NOT_FOUND;
    if (resolved.names.empty())
        return false; // a drive's root
    if (posix::reachPlace(resolved.hostPath, place))
        return true;
    const auto [from, to] = replacementNames().equal_range(RaisedAscii(place.name()));
    return std::any_of(from, to, [&](const auto& entry) { return fileOf(entry.second)->place.sameDirectory(place); });
}

void DosStopOnSignals(const char* programName, bool cooperative) { posix::stopOnSignals(programName, cooperative); }

int DosStopRequested() { return posix::stopRequested(); }

std::vector<DosReplaced> DosTakeReplaced() { return std::exchange(replacedFiles(), {}); }
