// SPDX-License-Identifier: GPL-3.0-or-later
// Descriptors on the POSIX side: one that closes itself, and those that the DOS side holds open
// for speed alone (the look ahead's folders, the walk's kept directories), each keeper's share of
// the process's limit of open files, and how they give way to a file that needs a descriptor.
#pragma once

#include "platform/dos/posix/host_error.h"

#include <cerrno>
#include <cstddef>
#include <unistd.h>
#include <utility>

namespace posix {

// An open descriptor that closes when it goes, on every way out of its scope: a failure, a return
// halfway, an exception. What is handed on to an owner that closes it by itself (the table of DOS
// handles, a directory stream) is released. Closing this way never changes errno, so that the
// cause of a failure can still be read after the descriptors opened for it have gone.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Gives the descriptor up to the caller, who closes it.
    [[nodiscard]] int release() { return std::exchange(fd_, -1); }

    // Closes what is held, where anything is, and holds `fd` instead.
    void reset(int fd = -1) noexcept
    {
        if (fd_ >= 0) {
            const int kept = errno;
            (void)::close(fd_);
            errno = kept;
        }
        fd_ = fd;
    }

    // Closes it now, for a caller that must know whether what was written got through (NFS, FUSE
    // and network file systems may report a failed write only here). Linux closes the descriptor
    // even when close reports an error, so it is gone either way; EINTR loses nothing.
    HostError close()
    {
        if (fd_ < 0)
            return {EBADF};
        if (::close(release()) != 0 && errno != EINTR)
            return HostError::last();
        return {};
    }

private:
    int fd_ = -1;
};

// How many descriptors a keeper may hold: `most`, or its `part`th of what the soft limit of open
// files leaves once a reserve is kept for what a copy needs (stdio, the script, the from-file,
// the replacement, directory listings), where that is fewer. Read afresh each time, since the
// limit may change.
std::size_t descriptorShare(std::size_t most, std::size_t part);

// A keeper of descriptors held for speed alone, as openWithRoom knows it: by how it gives them up
// to a file that needs one. It is listed from its making until it goes, without allocating, so
// that listing it never fails for want of memory. The list lies here, below the keepers, so that
// openWithRoom asks them without knowing who they are; the walk's kept directories are the one
// there is.
class Keeper {
public:
    // `giveWay` forgets what the keeper holds, and gives whether that closed any.
    explicit Keeper(bool (*giveWay)());
    ~Keeper();
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    // Asks every keeper listed to give way; gives whether that closed any.
    static bool allGiveWay();

private:
    bool (*giveWay_)();
    Keeper* next_;
};

// Runs `open`, a host call that gives a new descriptor or -1 with errno set, and holds what it
// gives; none, with errno set, where it failed. When the process or the system had no descriptor
// left, it is run once more, after the keepers have given way, where that closed any. (The look
// ahead's folders are closed as soon as its threads are done with them.) Call from the thread that
// makes the DOS calls, whose state they are.
template <typename Open>
Descriptor openWithRoom(Open&& open)
{
    const int fd = open();
    if (fd >= 0 || (errno != EMFILE && errno != ENFILE))
        return Descriptor(fd);
    const int error = errno;
    if (!Keeper::allGiveWay()) {
        errno = error;
        return Descriptor(fd);
    }
    return Descriptor(open());
}

} // namespace posix
