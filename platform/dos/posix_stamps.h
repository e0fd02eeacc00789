// SPDX-License-Identifier: GPL-3.0-or-later
// Checks on DOS stamp words, and file times, for the POSIX side.
#pragma once

#include "platform/dos.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <ctime>

namespace posix {

// True for words that name a real date and time (months 1 to 12, days that month has, hours to
// 23, minutes to 59, seconds to 58).
bool isValidStamp(WORD date, WORD time);

// A host file time as DosFileTime holds it.
inline DosFileTime fileTimeOf(const timespec& t) { return {std::int64_t(t.tv_sec), std::int32_t(t.tv_nsec)}; }

} // namespace posix
