// SPDX-License-Identifier: GPL-3.0-or-later
// File stamps: host times as DOS date and time words in local time, the limits of the words, days
// on which the clocks change, and stamps set on files.
#include "tests/support/dos_fixture.h"

#include <fcntl.h>

namespace testing_support {
namespace {

struct Words {
    WORD date = 0;
    WORD time = 0;
    friend bool operator==(const Words&, const Words&) = default;
};

std::ostream& operator<<(std::ostream& out, const Words& w)
{
    return out << (1980 + (w.date >> 9)) << "-" << ((w.date >> 5) & 15) << "-" << (w.date & 31) << " "
               << (w.time >> 11) << ":" << ((w.time >> 5) & 63) << ":" << (w.time & 31) * 2;
}

constexpr Words At(int year, int month, int day, int hours, int minutes, int seconds)
{
    return {WORD(day | (month << 5) | ((year - 1980) << 9)), WORD((seconds / 2) | (minutes << 5) | (hours << 11))};
}

bool HasZone(const char* zone) { return Exists(std::string("/usr/share/zoneinfo/") + zone); }

TEST(DosStampTest, ConvertsBothWaysInLocalTime)
{
    struct Case {
        const char* name;
        const char* zone;
        std::int64_t seconds; // since 1970 UTC
        Words words;
        std::int64_t back; // what the words give back
    };
    const Case cases[] = {
        {"the first DOS time", "UTC", 315532800, At(1980, 1, 1, 0, 0, 0), 315532800},
        {"an odd second is halved and truncated", "UTC", 981173107, At(2001, 2, 3, 4, 5, 6), 981173106},
        {"the last second of a day", "UTC", 946684798, At(1999, 12, 31, 23, 59, 58), 946684798},
        {"the last DOS time", "UTC", 4354819198, At(2107, 12, 31, 23, 59, 58), 4354819198},
        {"after the last DOS time reads as it", "UTC", 4354819199 + 86400, At(2107, 12, 31, 23, 59, 58), 4354819198},
        {"before 1980 reads as the first DOS time", "UTC", 315532799, At(1980, 1, 1, 0, 0, 0), 315532800},
        {"long before 1980", "UTC", -86400, At(1980, 1, 1, 0, 0, 0), 315532800},
        {"local time, not UTC", "Europe/Berlin", 315532800, At(1980, 1, 1, 1, 0, 0), 315532800},
        {"before 1980 in local time", "Europe/Berlin", 315529200 - 1, At(1980, 1, 1, 0, 0, 0), 315529200},
        // 2021-03-28: at 02:00 CET the clocks go on to 03:00 CEST.
        {"last second before the clocks go on", "Europe/Berlin", 1616893198, At(2021, 3, 28, 1, 59, 58), 1616893198},
        {"first second after the clocks go on", "Europe/Berlin", 1616893200, At(2021, 3, 28, 3, 0, 0), 1616893200},
        {"summer time in force", "Europe/Berlin", 1616940000, At(2021, 3, 28, 16, 0, 0), 1616940000},
        // 2021-10-31: at 03:00 CEST the clocks go back to 02:00 CET.
        {"summer time on the day the clocks go back", "Europe/Berlin", 1635631200, At(2021, 10, 31, 0, 0, 0), 1635631200},
        {"winter time after the clocks went back", "Europe/Berlin", 1635649200, At(2021, 10, 31, 4, 0, 0), 1635649200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!HasZone(c.zone) && std::string(c.zone) != "UTC") {
            ADD_FAILURE() << "the time zone " << c.zone << " is not installed (package tzdata)";
            continue;
        }
        TzGuard zone(c.zone);
        Words words;
        DosStampFromTime(c.seconds, words.date, words.time);
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(DosTimeFromStamp(c.words.date, c.words.time), c.back);
    }
}

TEST(DosStampTest, TheHourThatComesTwiceGivesOneStampForBoth)
{
    if (!HasZone("Europe/Berlin"))
        GTEST_SKIP() << "the time zone Europe/Berlin is not installed (package tzdata)";
    TzGuard zone("Europe/Berlin");
    // 02:30 on 2021-10-31 is 00:30 UTC in summer time and 01:30 UTC in winter time.
    Words summer, winter;
    DosStampFromTime(1635640200, summer.date, summer.time);
    DosStampFromTime(1635643800, winter.date, winter.time);
    EXPECT_EQ(summer, At(2021, 10, 31, 2, 30, 0));
    EXPECT_EQ(winter, summer);
    const std::int64_t back = DosTimeFromStamp(summer.date, summer.time);
    EXPECT_TRUE(back == 1635640200 || back == 1635643800) << back;
}

class DosFileStampTest : public DosTest {};

TEST_F(DosFileStampTest, AStampSetOnAFileReadsBackAsTheSameWords)
{
    const Words stamps[] = {At(1980, 1, 1, 0, 0, 0), At(2001, 2, 3, 4, 5, 6), At(2107, 12, 31, 23, 59, 58),
                            At(2021, 3, 28, 3, 0, 0), At(2024, 2, 29, 12, 34, 56)};
    WriteFile(DriveC() + "/FROM.TXT", "data");
    DosHandle from = DOS_NO_HANDLE;
    ASSERT_EQ(DosOpen("C:\\FROM.TXT", from), DOS_OK);
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        TzGuard guard(zone);
        for (const Words& stamp : stamps) {
            SCOPED_TRACE(testing::Message() << zone << " " << stamp);
            DosHandle file = DOS_NO_HANDLE;
            ASSERT_EQ(DosCreateReplacement("C:\\STAMPED.TXT", from, file), DOS_OK);
            unsigned done = 0;
            ASSERT_EQ(DosWrite(file, "data", 4, done), DOS_OK);
            ASSERT_EQ(DosSetModifiedTime(file, {DosTimeFromStamp(stamp.date, stamp.time), 0}), DOS_OK);
            ASSERT_EQ(DosCommitReplacement(file), DOS_OK);

            // A FAT file system holds exactly this time: an even second, no fraction.
            struct stat info {};
            ASSERT_EQ(stat((DriveC() + "/STAMPED.TXT").c_str(), &info), 0);
            EXPECT_EQ(info.st_mtim.tv_nsec, 0);
            EXPECT_EQ(info.st_mtim.tv_sec % 2, 0);
            EXPECT_EQ(info.st_mtim.tv_sec, DosTimeFromStamp(stamp.date, stamp.time));

            Words read;
            DosFileState state;
            ASSERT_EQ(DosOpen("C:\\STAMPED.TXT", file), DOS_OK);
            ASSERT_EQ(DosGetFileState(file, state), DOS_OK);
            DosStampFromTime(state.modified.seconds, read.date, read.time);
            EXPECT_EQ(DosClose(file), DOS_OK);
            EXPECT_EQ(read, stamp);
            DosFindData found;
            ASSERT_EQ(DosFindFirst("C:\\STAMPED.TXT", DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE, found), DOS_OK);
            EXPECT_EQ((Words{found.date, found.time}), stamp);
        }
    }
    EXPECT_EQ(DosClose(from), DOS_OK);
}

} // namespace
} // namespace testing_support
