// SPDX-License-Identifier: GPL-3.0-or-later
// The DOS side on a FUSE mount (bindfs over a folder) whose attributes the kernel keeps for half a
// minute, as network file systems keep them: what another machine changes behind the mount is
// seen by the next search and the next look. Skipped where FUSE cannot be mounted.
#include "tests/support/dos_fixture.h"
#include "tests/support/fuse_mount.h"

#include <algorithm>
#include <ctime>
#include <sys/time.h>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

class DosFuseTest : public FuseDriveTest<DosTest> {
protected:
    static std::vector<std::string> Found(const std::string& pattern)
    {
        std::vector<std::string> names;
        DosFindData found;
        for (DosError error = DosFindFirst(pattern, DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE, found); error == DOS_OK;
             error = DosFindNext(found))
            names.push_back(found.name);
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The folder's listing was kept on the word of the folder's times as the kernel had cached them:
// a file made or removed behind the mount stayed unseen, or seen, for as long as the cache held.
TEST_F(DosFuseTest, AFileMadeOrRemovedBehindTheMountIsSeenAtOnce)
{
    WriteFile(Store() + "/SUB/OLD.TXT", "old");
    // A folder unchanged for a while, whose listing may be kept on the word of its times.
    const timeval past[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimes((Store() + "/SUB").c_str(), past), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(250)); // its change time is not recent either
    EXPECT_EQ(Found("E:\\SUB\\*.*"), std::vector<std::string>{"OLD.TXT"});
    struct stat cached {};
    ASSERT_EQ(stat((Mount() + "/SUB").c_str(), &cached), 0); // what the kernel now holds of the folder

    WriteFile(Store() + "/SUB/NEW.TXT", "new");
    fs::remove(Store() + "/SUB/OLD.TXT");
    EXPECT_EQ(Found("E:\\SUB\\*.*"), std::vector<std::string>{"NEW.TXT"});
    unsigned attributes = 0;
    EXPECT_EQ(DosGetAttributes("E:\\SUB\\NEW.TXT", attributes), DOS_OK);
    EXPECT_NE(DosGetAttributes("E:\\SUB\\OLD.TXT", attributes), DOS_OK);
}

} // namespace
} // namespace testing_support
