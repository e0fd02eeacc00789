// SPDX-License-Identifier: GPL-3.0-or-later
// The share of the limit of open files that the descriptors held for speed may take, and the
// keepers that give them up to a file that needs one.
#include "platform/dos/posix/descriptors.h"

#include <algorithm>
#include <sys/resource.h>
#include <utility>

namespace posix {

namespace {

// Left to what a copy needs at once: stdio, the script, the from-file and its directory, the
// replacement and its directory, a directory being listed, the folder lock, the directory cache's
// notification and mount table, with some to spare.
constexpr rlim_t Reserve = 16;

// The keeper made last, which leads to those made before it.
Keeper* keepers = nullptr;

} // namespace

std::size_t descriptorShare(std::size_t most, std::size_t part)
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return most;
    const rlim_t spare = limit.rlim_cur > Reserve ? limit.rlim_cur - Reserve : 0;
    return std::min<std::size_t>(most, std::size_t(spare / part));
}

Keeper::Keeper(bool (*giveWay)()) : giveWay_(giveWay), next_(std::exchange(keepers, this)) {}

Keeper::~Keeper()
{
    for (Keeper** at = &keepers; *at; at = &(*at)->next_)
        if (*at == this) {
            *at = next_;
            return;
        }
}

bool Keeper::allGiveWay()
{
    bool closed = false;
    for (const Keeper* keeper = keepers; keeper; keeper = keeper->next_)
        closed = keeper->giveWay_() || closed;
    return closed;
}

} // namespace posix
