// SPDX-License-Identifier: GPL-3.0-or-later
// File stamps: host times as DOS date and time words in local time, and back.
#include "platform/dos.h"

#include <ctime>

namespace {

constexpr WORD EarliestDate = (0 << 9) | (1 << 5) | 1;   // 1980-01-01
constexpr WORD EarliestTime = 0;                         // 00:00:00
constexpr WORD LatestDate = (127 << 9) | (12 << 5) | 31; // 2107-12-31
constexpr WORD LatestTime = (23 << 11) | (59 << 5) | 29; // 23:59:58

} // namespace

void DosStampFromTime(std::int64_t unixSeconds, WORD& date, WORD& time)
{
    const std::time_t seconds = std::time_t(unixSeconds);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) {
        // Only a time far outside any calendar fails to convert.
        date = unixSeconds < 0 ? EarliestDate : LatestDate;
        time = unixSeconds < 0 ? EarliestTime : LatestTime;
        return;
    }
    const int year = local.tm_year + 1900;
    if (year < 1980) {
        date = EarliestDate, time = EarliestTime;
        return;
    }
    if (year > 2107) {
        date = LatestDate, time = LatestTime;
        return;
    }
    date = WORD(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    // A leap second (tm_sec 60) is the last even second of its minute.
    time = WORD((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec > 59 ? 29 : local.tm_sec / 2));
}

bool DosStampHolds(DosFileTime time)
{
    const std::time_t seconds = std::time_t(time.seconds);
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return false;
    const int year = local.tm_year + 1900;
    return year >= 1980 && year <= 2107;
}

bool DosStampsEqual(DosFileTime one, DosFileTime other)
{
    if (one == other)
        return true;
    // A file dated before 1980 or after 2107 has the stamp of that limit whenever it changes, so
    // there the times themselves must be equal.
    if (!DosStampHolds(one) || !DosStampHolds(other))
        return false;
    WORD oneDate = 0, oneTime = 0, otherDate = 0, otherTime = 0;
    DosStampFromTime(one.seconds, oneDate, oneTime);
    DosStampFromTime(other.seconds, otherDate, otherTime);
    return oneDate == otherDate && oneTime == otherTime;
}

std::int64_t DosTimeFromStamp(WORD date, WORD time)
{
    std::tm local{};
    local.tm_year = 80 + (date >> 9);
    local.tm_mon = ((date >> 5) & 0x0F) - 1;
    local.tm_mday = date & 0x1F;
    local.tm_hour = time >> 11;
    local.tm_min = (time >> 5) & 0x3F;
    local.tm_sec = (time & 0x1F) * 2;
    // Whether daylight saving time is in force is for the zone's rules to say.
    local.tm_isdst = -1;
    return std::int64_t(std::mktime(&local));
}
