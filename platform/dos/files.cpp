// Files of the DOS face: open, create, read, write, seek, length, times, commit, close, delete,
// and replacements that take a to-file's place only once they are whole.
#include "platform/dos.h"
#include "platform/dos/posix_dircache.h"
#include "platform/dos/posix_drives.h"
#include "platform/dos/posix_files.h"
#include "platform/dos/posix_looks.h"
#include "platform/dos/posix_names.h"
#include "platform/dos/posix_places.h"
#include "platform/dos/posix_stamps.h"
#include "platform/dos/posix_stop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

// Replacements committed together are flushed on this many threads. Flushes that are under way
// at once end in one journal commit: 2000 files of 16 KiB took 0.66 s instead of 0.69 s, and
// 0.87 s instead of 0.97 s over older copies, on a disk whose flush is cheap; on a USB stick,
// where a flush costs 10-50 ms, the saving is far larger.
constexpr std::size_t FlushThreads = 8;

struct OpenFile {
    posix::Place place; // where the file lies; for a replacement, the to-file's place
    std::string name;   // the name its DOS path reached, before any link was followed

    // Reading a file with holes: the hole last found, read as zeros without reading the disk.
    bool sparse = false;
    off_t holeFrom = 0;
    off_t holeTo = 0;

    // A replacement.
    std::string partialName; // the file being written
    off_t startedUpTo = 0;   // write-back started for bytes below this offset
    off_t waitedUpTo = 0;    // and finished below this one
    bool writeBack = true;   // false once the file system has refused sync_file_range
    int failed = 0;          // errno of a write-back that failed: the replacement is never committed
    off_t writtenTo = 0;     // the end of the furthest write: bytes after it have never been written
    off_t skippedTo = 0;     // the end of the furthest run of zeros left as a hole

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

// The file at `place` has been made (it was not there: `place.exists()` false), replaced or
// emptied.
void changedFile(const posix::Place& place) { posix::changedFile(place.exists() ? &place.status() : nullptr); }

bool ownerMayWrite(const struct stat& info) { return info.st_mode & S_IWUSR; }

// The refusals of a create over an existing path: a directory, anything that is not a regular
// file, and a read-only file.
int refusalOfExisting(const struct stat& info)
{
    if (!S_ISREG(info.st_mode) || !ownerMayWrite(info))
        return DOS_ACCESS_DENIED;
    return DOS_OK;
}

// The DOS error of a place that could not be reached: a link that may not be followed is a
// refusal like any other.
int unreachable(int error) { return error == EACCES ? DOS_ACCESS_DENIED : posix::dosErrorOf(error); }

// Resolves and reaches the path a create writes to. Refuses a path that names no file, and the
// refusals of refusalOfExisting for a file that is there.
int creationTarget(std::string_view path, posix::Resolved& resolved, posix::Place& place)
{
    if (const int error = posix::resolveDosPath(path, false, resolved))
        return error == DOS_FILE_NOT_FOUND ? DOS_ACCESS_DENIED : error;
    if (resolved.names.empty() || resolved.trailingSeparator)
        return DOS_ACCESS_DENIED;
    if (const int error = posix::reachPlace(resolved.hostPath, place))
        return unreachable(error);
    return place.exists() ? refusalOfExisting(place.status()) : DOS_OK;
}

// Keeps an open descriptor as a DOS handle. Opening with O_NONBLOCK means a FIFO or a device that
// took the place of a file can never block; regular files get blocking I/O back here.
int keepOpen(int fd, OpenFile file, DosHandle& handle)
{
    struct stat info {};
    const int status = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || status < 0
        || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        close(fd);
        return DOS_ACCESS_DENIED;
    }
    file.sparse = info.st_blocks * 512 < info.st_size;
    handle = fd;
    openFiles().emplace(fd, std::move(file));
    return DOS_OK;
}

constexpr int OpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// The DOS error for a failed write, flush or close: a full disk is told apart from other faults.
int writeFaultOf(int error) { return posix::dosErrorOf(error) == DOS_DISK_FULL ? DOS_DISK_FULL : DOS_WRITE_FAULT; }

// What a failed write of DosWrite gives: a handle not open for writing is denied access.
int writeErrorOf(int error) { return error == EBADF ? DOS_ACCESS_DENIED : writeFaultOf(error); }

// Gives the errno of a write-back that failed, or 0. The wait takes the error off the file, so
// the final fsync would no longer report it: it must be reported here. `end` is where the last
// write ended.
int startWriteBack(int fd, OpenFile& file, off_t end)
{
    if (!file.writeBack || end - file.startedUpTo < WriteBackStep)
        return 0;
    if (sync_file_range(fd, file.startedUpTo, end - file.startedUpTo, SYNC_FILE_RANGE_WRITE) != 0) {
        file.writeBack = false; // the final fsync does all of it
        return 0;
    }
    if (file.startedUpTo > file.waitedUpTo
        && sync_file_range(fd, file.waitedUpTo, file.startedUpTo - file.waitedUpTo,
                           SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
        return errno;
    file.waitedUpTo = file.startedUpTo;
    file.startedUpTo = end;
    return 0;
}

// Gives a replacement that ends in a hole its full length. Done before its time is set, as any
// change of length stamps the file with the present time; a truncate to the length it has
// already would too, so it is done once. Gives 0 or an errno.
int extendOverHole(int fd, OpenFile& file)
{
    if (file.skippedTo <= file.writtenTo)
        return 0;
    if (ftruncate(fd, file.skippedTo) != 0)
        return errno;
    file.writtenTo = file.skippedTo;
    return 0;
}

bool allZero(const void* buffer, unsigned count)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    return count > 0 && bytes[0] == 0 && std::memcmp(bytes, bytes + 1, count - 1) == 0;
}

// Whether the `count` bytes at the file's position lie in a hole; then they read as zeros.
bool inHole(int fd, OpenFile& file, unsigned count)
{
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0)
        return false;
    const off_t end = at + off_t(count);
    if (at >= file.holeFrom && end <= file.holeTo)
        return true;
    // Data at or after the position ends the hole there; none at all (ENXIO) is the end of the
    // file, which an ordinary read handles.
    const off_t data = lseek(fd, at, SEEK_DATA);
    (void)lseek(fd, at, SEEK_SET);
    if (data < 0)
        return false;
    file.holeFrom = at;
    file.holeTo = data;
    return end <= data;
}

} // namespace

namespace posix {

void closeOpenFiles()
{
    for (auto& [handle, file] : openFiles()) {
        if (file.isReplacement())
            posix::dropPartial(handle, file.place, file.partialName);
        else
            close(handle);
    }
    openFiles().clear();
}

} // namespace posix

int DosOpen(std::string_view path, DosHandle& handle)
{
    handle = DOS_NO_HANDLE;
    if (posix::stopRequested())
        return DOS_STOPPED;
    posix::Resolved resolved;
    if (const int error = posix::resolveDosPath(path, true, resolved))
        return error;
    if (resolved.names.empty())
        return DOS_ACCESS_DENIED; // a drive's root
    posix::Place place;
    if (const int error = posix::reachPlace(resolved.hostPath, place))
        return unreachable(error);
    // A FIFO, a device or a socket is refused before it is ever opened.
    if (!place.exists())
        return DOS_FILE_NOT_FOUND;
    if (!S_ISREG(place.status().st_mode))
        return DOS_ACCESS_DENIED;
    const int fd = openat(place.directory(), place.name().c_str(), O_RDONLY | OpenFlags);
    if (fd < 0)
        return posix::dosErrorOf(errno);
    OpenFile file;
    file.place = std::move(place);
    file.name = resolved.names.back();
    return keepOpen(fd, std::move(file), handle);
}

int DosCreate(std::string_view path, DosHandle& handle)
{
    handle = DOS_NO_HANDLE;
    posix::Resolved resolved;
    posix::Place place;
    if (const int refusal = creationTarget(path, resolved, place))
        return refusal;
    const int fd = openat(place.directory(), place.name().c_str(), O_RDWR | O_CREAT | O_TRUNC | OpenFlags, 0666);
    if (fd < 0)
        return posix::dosErrorOf(errno);
    changedFile(place);
    if (!place.exists())
        changed(place);
    OpenFile file;
    file.place = std::move(place);
    file.name = resolved.names.back();
    return keepOpen(fd, std::move(file), handle);
}

int DosRead(DosHandle handle, void* buffer, unsigned count, unsigned& done)
{
    done = 0;
    OpenFile* file = fileOf(handle);
    if (!file)
        return DOS_INVALID_HANDLE;
    if (posix::stopRequested())
        return DOS_STOPPED;
    if (file->sparse && count > 0 && inHole(handle, *file, count)) {
        std::memset(buffer, 0, count);
        if (lseek(handle, off_t(count), SEEK_CUR) < 0)
            return DOS_READ_FAULT;
        done = count;
        return DOS_OK;
    }
    char* bytes = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = read(handle, bytes + done, count - done);
        if (n < 0 && errno == EINTR && !posix::stopRequested())
            continue;
        if (n < 0)
            return errno == EBADF ? DOS_ACCESS_DENIED : errno == EINTR ? DOS_STOPPED : DOS_READ_FAULT;
        if (n == 0)
            break; // the end of the file: fewer bytes than asked for, which `done` tells
        done += unsigned(n);
    }
    return DOS_OK;
}

int DosWrite(DosHandle handle, const void* buffer, unsigned count, unsigned& done)
{
    done = 0;
    OpenFile* file = fileOf(handle);
    if (!file)
        return DOS_INVALID_HANDLE;
    if (posix::stopRequested())
        return DOS_STOPPED;
    if (!file->isReplacement()) {
        std::size_t written = 0;
        const int error = posix::writeAll(handle, buffer, count, written);
        done = unsigned(written);
        return error ? writeErrorOf(error) : DOS_OK;
    }
    const off_t at = lseek(handle, 0, SEEK_CUR);
    if (at < 0)
        return DOS_WRITE_FAULT;
    // A replacement is a new file: zeros beyond all that has been written need no writing, for
    // what is never written reads as zeros.
    if (at >= file->writtenTo && allZero(buffer, count)) {
        if (lseek(handle, off_t(count), SEEK_CUR) < 0)
            return DOS_WRITE_FAULT;
        file->skippedTo = std::max(file->skippedTo, at + off_t(count));
        done = count;
        return DOS_OK;
    }
    std::size_t written = 0;
    const int error = posix::writeAll(handle, buffer, count, written);
    done = unsigned(written);
    file->writtenTo = std::max(file->writtenTo, at + off_t(written));
    if (error)
        return writeErrorOf(error);
    if (const int failed = startWriteBack(handle, *file, at + off_t(written))) {
        file->failed = failed;
        return writeFaultOf(failed);
    }
    return DOS_OK;
}

int DosSeek(DosHandle handle, std::int64_t offset)
{
    if (!fileOf(handle))
        return DOS_INVALID_HANDLE;
    if (offset < 0 || lseek(handle, off_t(offset), SEEK_SET) < 0)
        return DOS_INVALID_FUNCTION;
    return DOS_OK;
}

int DosTell(DosHandle handle, std::int64_t& position)
{
    position = 0;
    if (!fileOf(handle))
        return DOS_INVALID_HANDLE;
    const off_t at = lseek(handle, 0, SEEK_CUR);
    if (at < 0)
        return DOS_INVALID_FUNCTION;
    position = at;
    return DOS_OK;
}

int DosLength(DosHandle handle, std::int64_t& length)
{
    DosFileState state;
    const int error = DosGetFileState(handle, state);
    length = state.length;
    return error;
}

int DosGetFileTime(DosHandle handle, WORD& date, WORD& time)
{
    date = time = 0;
    DosFileState state;
    if (const int error = DosGetFileState(handle, state))
        return error;
    DosStampFromTime(state.modified.seconds, date, time);
    return DOS_OK;
}

int DosSetFileTime(DosHandle handle, WORD date, WORD time)
{
    if (!posix::isValidStamp(date, time))
        return fileOf(handle) ? DOS_INVALID_FUNCTION : DOS_INVALID_HANDLE;
    return DosSetModifiedTime(handle, {DosTimeFromStamp(date, time), 0});
}

int DosGetFileState(DosHandle handle, DosFileState& state)
{
    state = {};
    struct stat info {};
    if (!fileOf(handle))
        return DOS_INVALID_HANDLE;
    if (fstat(handle, &info) != 0)
        return DOS_READ_FAULT;
    state.length = info.st_size;
    state.modified = posix::fileTimeOf(info.st_mtim);
    state.changed = posix::fileTimeOf(info.st_ctim);
    return DOS_OK;
}

int DosSetModifiedTime(DosHandle handle, DosFileTime time)
{
    OpenFile* file = fileOf(handle);
    if (!file)
        return DOS_INVALID_HANDLE;
    if (time.nanoseconds < 0 || time.nanoseconds >= 1'000'000'000)
        return DOS_INVALID_FUNCTION;
    if (const int error = extendOverHole(handle, *file)) {
        file->failed = error;
        return writeFaultOf(error);
    }
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(time.seconds), long(time.nanoseconds)}};
    if (futimens(handle, times) != 0)
        return posix::dosErrorOf(errno) == DOS_ACCESS_DENIED ? DOS_ACCESS_DENIED : DOS_WRITE_FAULT;
    return DOS_OK;
}

int DosCommit(DosHandle handle)
{
    if (!fileOf(handle))
        return DOS_INVALID_HANDLE;
    if (fdatasync(handle) != 0)
        return writeFaultOf(errno);
    return DOS_OK;
}

int DosClose(DosHandle handle)
{
    OpenFile* file = fileOf(handle);
    if (!file)
        return DOS_INVALID_HANDLE;
    if (file->isReplacement()) {
        // Only DosCommitReplacement puts a replacement in place; closing one gives it up.
        DosAbandonReplacement(handle);
        return DOS_INVALID_FUNCTION;
    }
    openFiles().erase(handle);
    // Linux closes the descriptor even when close reports an error; EINTR loses nothing.
    if (close(handle) != 0 && errno != EINTR)
        return writeFaultOf(errno);
    return DOS_OK;
}

int DosDelete(std::string_view path)
{
    posix::Resolved resolved;
    if (const int error = posix::resolveDosPath(path, true, resolved))
        return error;
    if (resolved.names.empty())
        return DOS_FILE_NOT_FOUND;
    // A link is removed itself; what it points to decides whether it may be.
    posix::Place place;
    if (const int error = posix::reachPlace(resolved.hostPath, place, false))
        return unreachable(error);
    struct stat info {};
    if (fstatat(place.directory(), place.name().c_str(), &info, 0) != 0)
        return DOS_FILE_NOT_FOUND;
    if (const int refusal = refusalOfExisting(info))
        return refusal;
    if (unlinkat(place.directory(), place.name().c_str(), 0) != 0)
        return posix::dosErrorOf(errno);
    posix::removedFile();
    changed(place);
    return DOS_OK;
}

int DosCreateReplacement(std::string_view toPath, DosHandle from, DosHandle& handle)
{
    handle = DOS_NO_HANDLE;
    const OpenFile* source = fileOf(from);
    struct stat fromInfo {};
    if (!source || fstat(from, &fromInfo) != 0)
        return DOS_INVALID_HANDLE;
    if (posix::stopRequested())
        return DOS_STOPPED;
    posix::Resolved resolved;
    posix::Place place;
    if (const int refusal = creationTarget(toPath, resolved, place))
        return refusal;
    const bool replacing = place.exists();
    const struct stat info = place.status();

    // Never open to more people than the file copied into it; the owner keeps the right to write,
    // so that the next copy can replace this one.
    const mode_t allowed = (fromInfo.st_mode & 07777) | S_IWUSR;
    mode_t mode = (fromInfo.st_mode & 0666) | S_IWUSR; // less the umask, as for any new file
    if (replacing) {
        mode = info.st_mode & 07777 & allowed;
    } else if (source->name != place.name() && posix::equalsFolded(source->name, place.name())) {
        place.rename(source->name);
    }

    std::string partialName;
    const int fd = posix::createPartial(place, mode, partialName);
    if (fd < 0)
        return posix::dosErrorOf(errno);
    if (replacing) {
        // Root replacing a user's file keeps it theirs; the owner goes first, since changing it
        // clears the set-id bits. The umask must not narrow the bits of the file being replaced;
        // a file system without permission bits (FAT) refuses, and that loses nothing.
        if (geteuid() == 0)
            (void)fchown(fd, info.st_uid, info.st_gid);
        (void)fchmod(fd, mode);
    }
    changed(place);
    handle = fd;
    OpenFile file;
    file.place = std::move(place);
    file.name = file.place.name();
    file.partialName = std::move(partialName);
    openFiles().emplace(fd, std::move(file));
    return DOS_OK;
}

int DosCommitReplacement(DosHandle handle)
{
    std::size_t committed = 0;
    return DosCommitReplacements(std::span(&handle, 1), committed);
}

int DosCommitReplacements(std::span<const DosHandle> handles, std::size_t& committed)
{
    committed = 0;
    const auto replacement = [](DosHandle handle) {
        const OpenFile* file = fileOf(handle);
        return file && file->isReplacement();
    };
    const std::set<DosHandle> distinct(handles.begin(), handles.end());
    if (!std::all_of(handles.begin(), handles.end(), replacement) || distinct.size() != handles.size()) {
        for (DosHandle handle : handles)
            DosAbandonReplacement(handle);
        return DOS_INVALID_HANDLE;
    }
    // A hole at the end still counts towards the length, which must be on disk with the rest.
    for (DosHandle handle : handles)
        if (OpenFile* file = fileOf(handle); !file->failed)
            file->failed = extendOverHole(handle, *file);

    // The flushes go to the disk together: a journalling file system then writes one commit for
    // many files, where one flush after another would wait for a commit each. The renames follow,
    // each only once its file is on disk, in the order given.
    std::vector<int> flushed(handles.size(), 0);
    std::atomic<std::size_t> next{0};
    const auto flush = [&] {
        for (std::size_t i; (i = next++) < handles.size();)
            flushed[i] = fsync(handles[i]) == 0 ? 0 : errno;
    };
    std::vector<std::thread> threads;
    threads.reserve(FlushThreads); // so that no thread is started where it could not be kept
    {
        const posix::StopSignalsBlocked blocked; // the handler must find the main thread's state whole
        try {
            while (threads.size() + 1 < std::min(handles.size(), FlushThreads))
                threads.emplace_back(flush);
        } catch (const std::system_error&) {
            // No more threads to be had: those started and this one flush the rest.
        }
    }
    flush();
    for (std::thread& thread : threads)
        thread.join();
    int result = DOS_OK;
    std::vector<posix::Place> directories; // where renames were made
    for (std::size_t i = 0; i < handles.size(); ++i) {
        OpenFile* file = fileOf(handles[i]);
        OpenFile taken = std::move(*file);
        openFiles().erase(handles[i]);
        const bool stopping = posix::stopRequested() != 0;
        int error = stopping ? ECANCELED : taken.failed ? taken.failed : flushed[i];
        error = posix::commitPartial(handles[i], taken.place, taken.partialName, error, true);
        changed(taken.place);
        if (error) {
            for (std::size_t later = i + 1; later < handles.size(); ++later)
                DosAbandonReplacement(handles[later]);
            result = stopping ? DOS_STOPPED : writeFaultOf(error);
            break;
        }
        changedFile(taken.place);
        ++committed;
        const auto same = [&](const posix::Place& directory) { return directory.sameDirectory(taken.place); };
        if (std::none_of(directories.begin(), directories.end(), same))
            directories.push_back(std::move(taken.place));
    }
    // The renames are made durable too, once for each directory, so that a copy that was reported
    // in place stays there through a power cut.
    for (const posix::Place& directory : directories)
        posix::syncDirectory(directory);
    return result;
}

void DosAbandonReplacement(DosHandle handle)
{
    OpenFile* file = fileOf(handle);
    if (!file || !file->isReplacement())
        return;
    OpenFile taken = std::move(*file);
    openFiles().erase(handle);
    posix::dropPartial(handle, taken.place, taken.partialName);
    changed(taken.place);
}

void DosStartWriteBack(DosHandle handle)
{
    OpenFile* file = fileOf(handle);
    if (!file || !file->isReplacement() || !file->writeBack || file->writtenTo <= file->startedUpTo)
        return;
    // A failure here is not kept: the commit's own sync reports whatever went wrong.
    if (sync_file_range(handle, file->startedUpTo, file->writtenTo - file->startedUpTo, SYNC_FILE_RANGE_WRITE) == 0)
        file->startedUpTo = file->writtenTo;
}

bool DosReplacing(std::string_view path)
{
    const auto replacement = [](const auto& entry) { return entry.second.isReplacement(); };
    if (std::none_of(openFiles().begin(), openFiles().end(), replacement))
        return false;
    // A path that cannot be followed now might yet lead to one of them: the caller then commits,
    // which costs little and is never wrong.
    posix::Resolved resolved;
    posix::Place place;
    if (const int error = posix::resolveDosPath(path, false, resolved))
        return error != DOS_INVALID_DRIVE && error != DOS_PATH_NOT_FOUND;
    if (resolved.names.empty())
        return false; // a drive's root
    if (posix::reachPlace(resolved.hostPath, place) != 0)
        return true;
    return std::any_of(openFiles().begin(), openFiles().end(), [&](const auto& entry) {
        const OpenFile& file = entry.second;
        return file.isReplacement() && file.place.sameDirectory(place) && posix::equalsFolded(file.place.name(), place.name());
    });
}

void DosStopOnSignals(const char* programName, bool cooperative) { posix::stopOnSignals(programName, cooperative); }

int DosStopRequested() { return posix::stopRequested(); }
