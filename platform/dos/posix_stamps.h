// Checks on DOS stamp words for the POSIX side.
#pragma once

#include "platform/wintypes.h"

namespace posix {

// True for words that name a real date and time (months 1 to 12, days that month has, hours to
// 23, minutes to 59, seconds to 58).
bool isValidStamp(WORD date, WORD time);

} // namespace posix
