// SPDX-License-Identifier: GPL-3.0-or-later
// The flush of many files at once.
#include "platform/dos/posix/flushing.h"

#include "platform/dos/posix/workers.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <unistd.h>

namespace posix {

namespace {

// Replacements committed together are flushed on this many threads. Flushes that are under way
// at once end in one journal commit, and a disk takes many flushes at once: 9999 files of 1 KiB
// in 100 folders took 1.55 s on 32 threads, 1.67 s on 16 and 1.92 s on 8; on a USB stick, where
// a flush costs 10-50 ms, the saving is far larger.
constexpr std::size_t FlushThreads = 32;

} // namespace

std::vector<HostError> flushTogether(const std::vector<int>& fds)
{
    std::vector<HostError> flushed(fds.size());
    std::atomic<std::size_t> next{0};
    const auto flush = [&] {
        for (std::size_t i; (i = next++) < fds.size();)
            flushed[i] = fsync(fds[i]) == 0 ? HostError{} : HostError::last();
    };
    const std::size_t helpers = std::min(fds.size(), FlushThreads);
    Workers flushing;
    flushing.start(helpers > 0 ? helpers - 1 : 0, [&flush](std::size_t) { flush(); }, false);
    flush();
    flushing.join();
    return flushed;
}

} // namespace posix
