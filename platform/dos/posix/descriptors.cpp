// SPDX-License-Identifier: GPL-3.0-or-later
// The share of the limit of open files that the descriptors held for speed may take.
#include "platform/dos/posix/descriptors.h"

#include <algorithm>
#include <sys/resource.h>

namespace posix {

namespace {

// Left to what a copy needs at once: stdio, the script, the from-file and its directory, the
// replacement and its directory, a directory being listed, the folder lock, the directory cache's
// notification and mount table, with some to spare.
constexpr rlim_t Reserve = 16;

} // namespace

std::size_t descriptorShare(std::size_t most, std::size_t part)
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return most;
    const rlim_t spare = limit.rlim_cur > Reserve ? limit.rlim_cur - Reserve : 0;
    return std::min<std::size_t>(most, std::size_t(spare / part));
}

} // namespace posix
