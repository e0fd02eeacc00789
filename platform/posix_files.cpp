// File helpers of the DOS and profile side on POSIX.
#include "platform/posix_files.h"

#include "platform/dos.h"
#include "platform/posix_names.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posix {

int readWholeFile(const std::string& path, std::string& bytes, std::size_t limit)
{
    bytes.clear();
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, so the type check below gets
    // its chance to refuse it; O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno;
    struct stat info {};
    int error = 0;
    // The checks ask the open descriptor rather than the path, so the file that is judged is the
    // one that is read.
    if (fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = EINVAL;
    else if (std::size_t(info.st_size) > limit)
        error = EFBIG;
    if (!error) {
        bytes.resize(std::size_t(info.st_size));
        std::size_t got = 0;
        // The file may grow while it is read; more than the limit is refused all the same.
        for (;;) {
            // Only a read that gives 0 ends the loop, so a full buffer must grow first. A file of
            // 100 bytes fills the buffer, which grows to 4196; the next read gives 0 and the
            // buffer is cut back to 100.
            if (got == bytes.size()) {
                if (bytes.size() > limit) {
                    error = EFBIG;
                    break;
                }
                bytes.resize(bytes.size() + 4096);
            }
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = errno;
                break;
            }
            if (n == 0)
                break;
            got += std::size_t(n);
        }
        // After an error the caller gets no bytes, not the part read so far.
        bytes.resize(error ? 0 : got);
    }
    close(fd);
    return error;
}

std::string partialName(std::string_view finalName)
{
    constexpr std::string_view suffix = ".tervane-partial";
    constexpr std::size_t nameLimit = 255;
    std::string_view base = finalName;
    // The limit counts bytes: the dot and the 16 of the suffix leave 238 for the base, which is
    // cut between characters so that the name stays valid UTF-8.
    if (1 + base.size() + suffix.size() > nameLimit)
        base = utf8Prefix(base, nameLimit - 1 - suffix.size());
    std::string name = ".";
    name.append(base).append(suffix);
    return name;
}

// "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives ".".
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

int createPartial(const std::string& finalPath, mode_t mode, std::string& partialPath)
{
    const std::string directory = directoryOf(finalPath);
    partialPath = (directory == "/" ? std::string() : directory) + "/" + partialName(nameOf(finalPath));
    // A leftover is removed only when it is a file; anything else in its place makes this fail.
    struct stat info {};
    // lstat looks at the name itself, so a symbolic link left there is unlinked and its target is
    // not touched.
    if (lstat(partialPath.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
        (void)unlink(partialPath.c_str()); // if it stays, the exclusive create below says why
    const int fd = open(partialPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    return fd;
}

void syncDirectory(const std::string& directory)
{
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)fsync(fd);
    close(fd);
}

// `done` counts the bytes written so far even when an error is returned.
int writeAll(int fd, const void* bytes, std::size_t count, std::size_t& done)
{
    done = 0;
    const char* data = static_cast<const char*>(bytes);
    while (done < count) {
        const ssize_t n = write(fd, data + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // Nothing written and no error would repeat this loop forever, so it counts as a full
        // disk.
        if (n == 0)
            return ENOSPC;
        done += std::size_t(n);
    }
    return 0;
}

std::string linkTarget(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string target = real;
    std::free(real);
    return target;
}

int replaceFileAtomically(const std::string& named, std::string_view bytes)
{
    const std::string path = linkTarget(named);
    struct stat old {};
    // The old mode is taken now, because after the rename the old file can no longer be reached by
    // this path.
    const bool replacing = stat(path.c_str(), &old) == 0;
    std::string partial;
    const int fd = createPartial(path, 0666, partial);
    if (fd < 0)
        return errno;
    int error = 0;
    std::size_t done = 0;
    // The umask has narrowed the mode given at creation, so the old bits are set explicitly. EPERM
    // is tolerated: the contents are still replaced, with the mode from creation.
    if (replacing && fchmod(fd, old.st_mode & 07777) != 0 && errno != EPERM)
        error = errno;
    if (!error)
        error = writeAll(fd, bytes.data(), bytes.size(), done);
    // This call is needed even after an error, since it closes the descriptor and removes the
    // partial file.
    error = commitPartial(fd, partial, path, error);
    if (error)
        return error;
    syncDirectory(directoryOf(path));
    return 0;
}

int commitPartial(int fd, const std::string& partialPath, const std::string& finalPath, int error)
{
    // The data must be on disk before the rename; otherwise a crash could leave the final name on
    // an incomplete file.
    if (!error && fsync(fd) != 0)
        error = errno;
    // Linux closes the descriptor even when close reports an error; EINTR loses nothing.
    if (close(fd) != 0 && !error && errno != EINTR)
        error = errno;
    // Both names lie in one directory, so the rename stays within one file system and swaps the
    // file in a single step.
    if (!error && rename(partialPath.c_str(), finalPath.c_str()) != 0)
        error = errno;
    if (error)
        (void)unlink(partialPath.c_str()); // the to-file is whole; a leftover is removed next time
    return error;
}

int dosErrorOf(int error)
{
    switch (error) {
    case 0:
        return DOS_OK;
    case ENOENT:
        return DOS_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return DOS_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EEXIST:
    // EINVAL is also what readWholeFile gives for something that is not a regular file.
    case EINVAL:
        return DOS_ACCESS_DENIED;
    case EBADF:
        return DOS_INVALID_HANDLE;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return DOS_DISK_FULL;
    default:
        return DOS_WRITE_FAULT;
    }
}

} // namespace posix
