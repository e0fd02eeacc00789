// SPDX-License-Identifier: GPL-3.0-or-later
// File times of the POSIX side, as the DOS face holds them.
#pragma once

#include "platform/dos.h"

#include <cstdint>
#include <ctime>

namespace posix {

// A host file time as DosFileTime holds it.
inline DosFileTime fileTimeOf(const timespec& t) { return {std::int64_t(t.tv_sec), std::int32_t(t.tv_nsec)}; }

} // namespace posix
