// The descriptors that the DOS side holds open for speed alone (the look ahead's folders, the
// walk's kept directories): each keeper's share of the process's limit of open files, and how
// they give way to a file that needs a descriptor.
#pragma once

#include "platform/dos/posix_places.h"

#include <cerrno>
#include <cstddef>

namespace posix {

// How many descriptors a keeper may hold: `most`, or its `part`th of what the soft limit of open
// files leaves once a reserve is kept for what a copy needs (stdio, the script, the from-file,
// the replacement, directory listings), where that is fewer. Read afresh each time, since the
// limit may change.
std::size_t descriptorShare(std::size_t most, std::size_t part);

// Runs `open`, a host call that gives a new descriptor or -1 with errno set. When the process or
// the system had no descriptor left, it is run once more, after the kept directories have been
// given up, where that closed any. (The look ahead's folders are closed as soon as its threads are
// done with them.) Call from the thread that makes the DOS calls, whose state they are.
template <typename Open>
int openWithRoom(Open&& open)
{
    const int fd = open();
    if (fd >= 0 || (errno != EMFILE && errno != ENFILE))
        return fd;
    const int error = errno;
    if (!releaseKeptDirectories()) {
        errno = error;
        return fd;
    }
    return open();
}

} // namespace posix
