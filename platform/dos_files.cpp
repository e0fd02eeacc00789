// Files of the DOS face: open, create, read, write, seek, length, stamps, commit, close, delete,
// and replacements that take a to-file's place only once they are whole.
#include "platform/dos.h"
#include "platform/posix_dircache.h"
#include "platform/posix_drives.h"
#include "platform/posix_files.h"
#include "platform/posix_names.h"
#include "platform/posix_stamps.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// Write-back of a replacement is started every this many bytes, and the range before it waited
// for, so that the final sync has little left to do and a full disk shows while writing.
constexpr off_t WriteBackStep = 8 << 20;

struct OpenFile {
    std::string partialPath; // for a replacement: the file being written
    std::string finalPath;   // for a replacement: the to-file it takes the place of
    off_t startedUpTo = 0;   // write-back started for bytes below this offset
    off_t waitedUpTo = 0;    // and finished below this one
    bool writeBack = true;   // false once the file system has refused sync_file_range
    int failed = 0;          // errno of a write-back that failed: the replacement is never committed

    bool isReplacement() const { return !finalPath.empty(); }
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

void changed(const std::string& hostPath) { posix::directoryCache().invalidate(posix::directoryOf(hostPath)); }

bool ownerMayWrite(const struct stat& info) { return info.st_mode & S_IWUSR; }

// The refusals of a create over an existing path: a directory, anything that is not a regular
// file, and a read-only file.
int refusalOfExisting(const struct stat& info)
{
    if (!S_ISREG(info.st_mode) || !ownerMayWrite(info))
        return DOS_ACCESS_DENIED;
    return DOS_OK;
}

// Resolves the path a create writes to, and stats the file that is there (`existing` then says
// so, and `info` tells what it is). Refuses a path that names no file, and the refusals of
// refusalOfExisting.
int creationTarget(std::string_view path, posix::Resolved& resolved, struct stat& info, bool& existing)
{
    if (const int error = posix::resolveDosPath(path, false, resolved))
        return error == DOS_FILE_NOT_FOUND ? DOS_ACCESS_DENIED : error;
    if (resolved.names.empty() || resolved.trailingSeparator)
        return DOS_ACCESS_DENIED;
    existing = resolved.exists && stat(resolved.hostPath.c_str(), &info) == 0;
    return existing ? refusalOfExisting(info) : DOS_OK;
}

// Opening with O_NONBLOCK means a FIFO or a device opened by mistake can never block; regular
// files get blocking I/O back right after.
int openRegular(const std::string& path, int flags, mode_t mode, DosHandle& handle)
{
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0)
        return posix::dosErrorOf(errno);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return DOS_ACCESS_DENIED;
    }
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        close(fd);
        return DOS_ACCESS_DENIED;
    }
    handle = fd;
    openFiles().emplace(fd, OpenFile{});
    return DOS_OK;
}

// The DOS error for a failed write, flush or close: a full disk is told apart from other faults.
int writeFaultOf(int error) { return posix::dosErrorOf(error) == DOS_DISK_FULL ? DOS_DISK_FULL : DOS_WRITE_FAULT; }

// Gives the errno of a write-back that failed, or 0. The wait takes the error off the file, so
// the final fsync would no longer report it: it must be reported here.
int startWriteBack(int fd, OpenFile& file)
{
    if (!file.writeBack)
        return 0;
    const off_t end = lseek(fd, 0, SEEK_CUR);
    if (end < 0 || end - file.startedUpTo < WriteBackStep)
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

void dropReplacement(DosHandle handle, const OpenFile& file)
{
    close(handle);
    (void)unlink(file.partialPath.c_str()); // if it cannot go, the next replacement removes it
    changed(file.partialPath);
}

} // namespace

namespace posix {

void closeOpenFiles()
{
    for (const auto& [handle, file] : openFiles()) {
        if (file.isReplacement())
            dropReplacement(handle, file);
        else
            close(handle);
    }
    openFiles().clear();
}

} // namespace posix

int DosOpen(std::string_view path, DosHandle& handle)
{
    handle = DOS_NO_HANDLE;
    posix::Resolved resolved;
    if (const int error = posix::resolveDosPath(path, true, resolved))
        return error;
    // A FIFO, a device or a socket is refused before it is ever opened.
    struct stat info {};
    if (stat(resolved.hostPath.c_str(), &info) != 0)
        return posix::dosErrorOf(errno);
    if (!S_ISREG(info.st_mode))
        return DOS_ACCESS_DENIED;
    return openRegular(resolved.hostPath, O_RDONLY, 0, handle);
}

int DosCreate(std::string_view path, DosHandle& handle)
{
    handle = DOS_NO_HANDLE;
    posix::Resolved resolved;
    struct stat info {};
    bool existing = false;
    if (const int refusal = creationTarget(path, resolved, info, existing))
        return refusal;
    const int result = openRegular(resolved.hostPath, O_RDWR | O_CREAT | O_TRUNC, 0666, handle);
    if (!resolved.exists)
        changed(resolved.hostPath);
    return result;
}

int DosRead(DosHandle handle, void* buffer, unsigned count, unsigned& done)
{
    done = 0;
    if (!fileOf(handle))
        return DOS_INVALID_HANDLE;
    char* bytes = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = read(handle, bytes + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno == EBADF ? DOS_ACCESS_DENIED : DOS_READ_FAULT;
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
    std::size_t written = 0;
    const int error = posix::writeAll(handle, buffer, count, written);
    done = unsigned(written);
    if (error)
        return error == EBADF ? DOS_ACCESS_DENIED : writeFaultOf(error);
    if (const int failed = file->isReplacement() ? startWriteBack(handle, *file) : 0) {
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
    length = 0;
    struct stat info {};
    if (!fileOf(handle))
        return DOS_INVALID_HANDLE;
    if (fstat(handle, &info) != 0)
        return DOS_READ_FAULT;
    length = info.st_size;
    return DOS_OK;
}

int DosGetFileTime(DosHandle handle, WORD& date, WORD& time)
{
    date = time = 0;
    struct stat info {};
    if (!fileOf(handle))
        return DOS_INVALID_HANDLE;
    if (fstat(handle, &info) != 0)
        return DOS_READ_FAULT;
    DosStampFromTime(info.st_mtim.tv_sec, date, time);
    return DOS_OK;
}

int DosSetFileTime(DosHandle handle, WORD date, WORD time)
{
    if (!fileOf(handle))
        return DOS_INVALID_HANDLE;
    if (!posix::isValidStamp(date, time))
        return DOS_INVALID_FUNCTION;
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(DosTimeFromStamp(date, time)), 0}};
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
        dropReplacement(handle, *file);
        openFiles().erase(handle);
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
    struct stat info {};
    if (resolved.names.empty() || stat(resolved.hostPath.c_str(), &info) != 0)
        return DOS_FILE_NOT_FOUND;
    if (const int refusal = refusalOfExisting(info))
        return refusal;
    if (unlink(resolved.hostPath.c_str()) != 0)
        return posix::dosErrorOf(errno);
    changed(resolved.hostPath);
    return DOS_OK;
}

int DosCreateReplacement(std::string_view toPath, std::string_view nameModel, DosHandle& handle)
{
    handle = DOS_NO_HANDLE;
    posix::Resolved resolved;
    struct stat info {};
    bool replacing = false;
    if (const int refusal = creationTarget(toPath, resolved, info, replacing))
        return refusal;
    std::string finalPath = resolved.hostPath;
    mode_t mode = 0666; // less the umask, as for any new file
    if (replacing) {
        mode = info.st_mode & 07777;
        finalPath = posix::linkTarget(finalPath);
    } else if (!nameModel.empty()) {
        posix::Resolved model;
        if (posix::resolveDosPath(nameModel, true, model) == DOS_OK && !model.names.empty()) {
            if (model.names.back() != resolved.names.back()
                && posix::equalsFolded(model.names.back(), resolved.names.back()))
                finalPath = posix::hostJoin(posix::directoryOf(finalPath), model.names.back());
            // A new copy is never open to more people than the file it copies: a private file's
            // backup stays private.
            struct stat modelInfo {};
            if (stat(model.hostPath.c_str(), &modelInfo) == 0)
                mode &= modelInfo.st_mode & 0666;
        }
    }

    std::string partialPath;
    const int fd = posix::createPartial(finalPath, mode, partialPath);
    if (fd < 0)
        return posix::dosErrorOf(errno);
    if (replacing) {
        // The umask must not narrow the bits of the file being replaced; a file system without
        // permission bits (FAT) refuses, and that loses nothing.
        (void)fchmod(fd, mode);
        if (geteuid() == 0)
            (void)fchown(fd, info.st_uid, info.st_gid); // root replacing a user's file keeps it theirs
    }
    changed(finalPath);
    handle = fd;
    OpenFile file;
    file.partialPath = std::move(partialPath);
    file.finalPath = std::move(finalPath);
    openFiles().emplace(fd, std::move(file));
    return DOS_OK;
}

int DosCommitReplacement(DosHandle handle)
{
    OpenFile* file = fileOf(handle);
    if (!file || !file->isReplacement())
        return DOS_INVALID_HANDLE;
    const OpenFile taken = std::move(*file);
    openFiles().erase(handle);
    const int error = posix::commitPartial(handle, taken.partialPath, taken.finalPath, taken.failed);
    changed(taken.finalPath);
    if (error)
        return writeFaultOf(error);
    // The directory is not synced here: the data was on disk before the rename, so a crash leaves
    // either the old to-file or the new one, whole, and a rename lost with the crash is only a
    // copy that the next run makes again. Syncing it for every file would double the cost of a
    // run over many small files.
    return DOS_OK;
}

void DosAbandonReplacement(DosHandle handle)
{
    OpenFile* file = fileOf(handle);
    if (!file || !file->isReplacement())
        return;
    dropReplacement(handle, *file);
    openFiles().erase(handle);
}
