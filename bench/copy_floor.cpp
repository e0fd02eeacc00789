// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of a durable copy on this machine: one file copied in 1 MiB passes through an aligned
// buffer, given its source's modification time and flushed with one fdatasync. With --write-behind
// the copy also starts each pass's write-back as soon as it is written and waits for the pass
// 32 MiB behind, so that the disk works while the copy goes on, and the folder is synced at the
// end, as a copy that must survive a power failure needs: what such a copy takes at least.
//   bench_copy_floor [--write-behind] FROM TO
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

constexpr size_t Pass = 1 << 20;
constexpr off_t Behind = 32 << 20;

namespace {

bool failed(const char* what)
{
    std::perror(what);
    return false;
}

bool writeAll(int to, const char* data, size_t size, off_t offset)
{
    for (size_t put = 0; put < size;) {
        const ssize_t n = pwrite(to, data + put, size - put, offset + off_t(put));
        if (n < 0)
            return failed("pwrite");
        put += size_t(n);
    }
    return true;
}

bool copy(int from, int to, char* buffer, bool writeBehind)
{
    for (off_t offset = 0;; offset += off_t(Pass)) {
        const ssize_t got = pread(from, buffer, Pass, offset);
        if (got < 0)
            return failed("pread");
        if (got == 0)
            return true;
        if (!writeAll(to, buffer, size_t(got), offset))
            return false;
        if (!writeBehind)
            continue;
        if (sync_file_range(to, offset, got, SYNC_FILE_RANGE_WRITE) != 0)
            return failed("sync_file_range");
        // Waiting for the pass far behind bounds the dirty pages without waiting for the one
        // just started.
        if (offset >= Behind
            && sync_file_range(to, offset - Behind, off_t(Pass),
                   SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
            return failed("sync_file_range");
    }
}

bool syncFolderOf(const char* path)
{
    std::string folder = path;
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failed(folder.c_str());
    const bool synced = fsync(fd) == 0 || failed("fsync of the folder");
    close(fd);
    return synced;
}

} // namespace

int main(int argc, char** argv)
{
    const bool writeBehind = argc == 4 && std::strcmp(argv[1], "--write-behind") == 0;
    if (argc != 3 && !writeBehind) {
        std::fprintf(stderr, "usage: %s [--write-behind] FROM TO\n", argv[0]);
        return 2;
    }
    const char* fromPath = argv[argc - 2];
    const char* toPath = argv[argc - 1];
    const int from = open(fromPath, O_RDONLY | O_CLOEXEC);
    const int to = open(toPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    void* buffer = nullptr;
    struct stat info;
    if (from < 0 || to < 0 || posix_memalign(&buffer, 4096, Pass) != 0 || fstat(from, &info) != 0) {
        std::perror("bench_copy_floor");
        return 1;
    }
    if (!copy(from, to, static_cast<char*>(buffer), writeBehind))
        return 1;
    const timespec times[2] = {info.st_atim, info.st_mtim};
    if (futimens(to, times) != 0 || fdatasync(to) != 0 || close(to) != 0) {
        std::perror("bench_copy_floor");
        return 1;
    }
    if (writeBehind && !syncFolderOf(toPath))
        return 1;
    std::free(buffer);
    close(from);
    return 0;
}
