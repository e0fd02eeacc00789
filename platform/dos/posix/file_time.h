// SPDX-License-Identifier: GPL-3.0-or-later
// File times of the POSIX side, as the DOS face holds them.
#pragma once

#include "platform/dos.h"

#include <cstdint>
#include <ctime>

namespace posix {

// A host file time as DosFileTime holds it.
inline DosFileTime fileTimeOf(const timespec& t) { return {std::int64_t(t.tv_sec), std::int32_t(t.tv_nsec)}; }

// Nanoseconds of the monotonic clock, which no change of the time of day moves.
inline std::int64_t monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace posix
