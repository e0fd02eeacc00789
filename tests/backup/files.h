// SPDX-License-Identifier: GPL-3.0-or-later
// Files for the backup tests: contents that show a torn copy, DOS stamps set and read on the host.
#pragma once

#include "platform/dos.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace testing_support {

// A DOS stamp as its two words.
struct Stamp {
    WORD date = 0;
    WORD time = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Stamp& s)
{
    return out << "date " << s.date << " time " << s.time;
}

// 2001-02-03 04:05:06 and other plain stamps. Date: day | month << 5 | (year - 1980) << 9;
// time: seconds / 2 | minutes << 5 | hours << 11.
constexpr Stamp MakeStamp(int year, int month, int day, int hours, int minutes, int seconds)
{
    return {WORD(day | (month << 5) | ((year - 1980) << 9)), WORD((seconds / 2) | (minutes << 5) | (hours << 11))};
}

// Two stamps far apart, for an older and a newer file.
constexpr Stamp OLD = MakeStamp(2001, 2, 3, 4, 5, 6);
constexpr Stamp NEW = MakeStamp(2020, 6, 7, 8, 9, 10);

inline void SetStamp(const std::string& hostPath, Stamp stamp)
{
    std::int64_t seconds = DosTimeFromStamp(stamp.date, stamp.time);
    struct timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, hostPath.c_str(), times, 0), 0) << hostPath;
}

inline Stamp StampOf(const std::string& hostPath)
{
    struct stat info {};
    if (stat(hostPath.c_str(), &info) != 0)
        return {};
    Stamp stamp;
    DosStampFromTime(info.st_mtime, stamp.date, stamp.time);
    return stamp;
}

// A file with this content and stamp; missing directories are made.
inline void WriteStampedFile(const std::string& hostPath, const std::string& content, Stamp stamp)
{
    WriteFile(hostPath, content);
    SetStamp(hostPath, stamp);
}

// Bytes that differ from one offset to the next, so a shifted or torn copy shows.
inline std::string PatternBytes(std::size_t length, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; i += 4) {
        std::uint32_t word = random();
        std::memcpy(bytes.data() + i, &word, std::min<std::size_t>(4, length - i));
    }
    return bytes;
}

// Compares two files in large blocks: -1 when they are equal, else the offset of the first block
// that differs (or where one of them ends or cannot be read). Where both files have a hole there
// is nothing to read: both hold zeros there.
inline std::int64_t FirstDifference(const std::string& a, const std::string& b)
{
    int fa = open(a.c_str(), O_RDONLY);
    int fb = open(b.c_str(), O_RDONLY);
    std::vector<char> ba(1 << 20), bb(1 << 20);
    std::int64_t offset = 0;
    for (;;) {
        if (fa < 0 || fb < 0)
            break;
        const off_t da = lseek(fa, offset, SEEK_DATA);
        const off_t db = lseek(fb, offset, SEEK_DATA);
        if (da >= 0 && db >= 0)
            offset = std::min(da, db);
        else if (da >= 0 || db >= 0)
            offset = da >= 0 ? da : db;
        lseek(fa, offset, SEEK_SET);
        lseek(fb, offset, SEEK_SET);
        ssize_t na = read(fa, ba.data(), ba.size());
        ssize_t nb = read(fb, bb.data(), bb.size());
        if (na < 0 || na != nb || std::memcmp(ba.data(), bb.data(), std::size_t(na)) != 0)
            break;
        if (na == 0) {
            offset = -1;
            break;
        }
        offset += na;
    }
    if (fa >= 0)
        close(fa);
    if (fb >= 0)
        close(fb);
    return offset;
}

// The names in a host directory, sorted; the folder of versions of replaced files, which a run
// makes beside them, is left out.
inline std::vector<std::string> NamesIn(const std::string& hostDirectory)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(hostDirectory, ignored))
        if (entry.path().filename() != ".tervane-versions")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testing_support
