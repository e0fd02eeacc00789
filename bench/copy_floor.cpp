// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of a durable copy on this machine: one file copied in 1 MiB passes through an aligned
// buffer, given its source's modification time, flushed with one fdatasync and closed. What any
// copy that keeps its data safe must take at least.
//   bench_copy_floor FROM TO
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

constexpr size_t Pass = 1 << 20;

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s FROM TO\n", argv[0]);
        return 2;
    }
    const int from = open(argv[1], O_RDONLY | O_CLOEXEC);
    const int to = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    void* buffer = nullptr;
    struct stat info;
    if (from < 0 || to < 0 || posix_memalign(&buffer, 4096, Pass) != 0 || fstat(from, &info) != 0) {
        perror("bench_copy_floor");
        return 1;
    }
    for (;;) {
        const ssize_t got = read(from, buffer, Pass);
        if (got < 0) {
            perror("read");
            return 1;
        }
        if (got == 0)
            break;
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = write(to, static_cast<char*>(buffer) + put, size_t(got - put));
            if (n < 0) {
                perror("write");
                return 1;
            }
            put += n;
        }
    }
    const timespec times[2] = {info.st_atim, info.st_mtim};
    if (futimens(to, times) != 0 || fdatasync(to) != 0 || close(to) != 0) {
        perror("bench_copy_floor");
        return 1;
    }
    free(buffer);
    close(from);
    return 0;
}
