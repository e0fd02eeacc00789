// SPDX-License-Identifier: GPL-3.0-or-later
// tervane-run at the limits a system sets a process: the size of a file it may write, its memory,
// its open files. Each is a stop with a reason, or a run that completes; never a death, and every
// to-file is its old or its new whole self.
#include "tests/backup/files.h"
#include "tests/runner/runner_fixture.h"

#include <filesystem>
#include <set>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

class RunnerLimitsTest : public RunnerTest {
protected:
    // `count` pairs C:\MANY\Fn.TXT -> D:\MANY\Fn.TXT of `size` bytes each, their to-files missing.
    void ManyPairs(int count, std::size_t size = 64)
    {
        std::vector<Entry> entries;
        for (int i = 0; i < count; ++i) {
            const std::string name = "F" + std::to_string(i) + ".TXT";
            std::string content = name;
            content.resize(size, char('a' + i % 26));
            WriteStampedFile(DriveC() + "/MANY/" + name, content, NEW);
            entries.push_back({"C:\\MANY\\" + name, "D:\\MANY\\" + name});
        }
        MakeDirs(DriveD() + "/MANY");
        Script("MANY", entries);
    }

    // Every file in D:\MANY is a whole copy of its from-file: no partial copy is left and none is
    // cut short. Gives how many there are.
    std::size_t ExpectOnlyWholeCopies()
    {
        std::size_t copies = 0;
        for (const auto& item : fs::directory_iterator(DriveD() + "/MANY")) {
            const std::string name = item.path().filename().string();
            const std::string from = DriveC() + "/MANY/" + name;
            if (!fs::exists(from)) {
                ADD_FAILURE() << "left behind: " << name;
                continue;
            }
            EXPECT_EQ(ReadFile(item.path().string()), ReadFile(from)) << name;
            ++copies;
        }
        return copies;
    }

    void EmptyTargets()
    {
        fs::remove_all(DriveD() + "/MANY");
        MakeDirs(DriveD() + "/MANY");
    }
};

// A write beyond the limit of file sizes used to end the process on SIGXFSZ with the copies made
// before it never put in place.
TEST_F(RunnerLimitsTest, AFileSizeLimitStopsTheRunAsAFullDiskDoes)
{
    WriteStampedFile(DriveC() + "/A.TXT", "first", NEW);
    WriteStampedFile(DriveC() + "/BIG.DAT", std::string(3 << 20, 'b'), NEW);
    WriteStampedFile(DriveD() + "/BIG.DAT", "the older copy", OLD);
    WriteStampedFile(DriveC() + "/C.TXT", "third", NEW);
    Script("SIZE", {{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\BIG.DAT", "D:\\BIG.DAT"}, {"C:\\C.TXT", "D:\\C.TXT"}});

    RunnerOutcome outcome = RunTool({"SIZE"}, "-f 2048"); // 1 MiB

    EXPECT_EQ(outcome.exitCode, 1) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("D:\\BIG.DAT - Error in Path Statement!"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.err.find("File too large"), std::string::npos) << outcome.err;
    EXPECT_EQ(ReadFile(DriveD() + "/A.TXT"), "first"); // put in place before the stop
    EXPECT_EQ(ReadFile(DriveD() + "/BIG.DAT"), "the older copy");
    EXPECT_FALSE(fs::exists(DriveD() + "/C.TXT"));
    EXPECT_EQ(std::distance(fs::directory_iterator(DriveD()), fs::directory_iterator()), 2);
}

// A limit of memory that the run fits in, with room for the look ahead's threads or without it.
class RunnerMemoryTest : public RunnerLimitsTest, public ::testing::WithParamInterface<int> {};

TEST_P(RunnerMemoryTest, ARunWithinALimitOfMemoryCompletes)
{
    ManyPairs(600);
    RunnerOutcome outcome = RunTool({"-q", "MANY"}, "-v " + std::to_string(GetParam() * 1024));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_EQ(ExpectOnlyWholeCopies(), 600u);
}

INSTANTIATE_TEST_SUITE_P(Mebibytes, RunnerMemoryTest, ::testing::Values(40, 70));

// Limits rising from the least the program starts with: somewhere the run starts and then runs
// out of memory. That is a stop with its box and a reason, every copy not yet in place removed;
// it used to be an abort with copies left half made.
TEST_F(RunnerLimitsTest, MemoryThatRunsOutDuringTheRunIsAStopNotADeath)
{
    ManyPairs(600, 4096);
    constexpr int Step = 32; // KiB
    int floor = 4096;
    while (floor < 65536 && RunTool({"--list"}, "-v " + std::to_string(floor)).exitCode != 0)
        floor += Step;
    ASSERT_LT(floor, 65536) << "tervane-run --list did not start under any limit";

    bool stopped = false;
    for (int limit = floor;; limit += Step) {
        ASSERT_LT(limit, floor + 65536) << "the run never completed";
        EmptyTargets();
        RunnerOutcome outcome = RunTool({"-q", "MANY"}, "-v " + std::to_string(limit));
        SCOPED_TRACE("ulimit -v " + std::to_string(limit));
        ASSERT_TRUE(outcome.exitCode == 0 || outcome.exitCode == 1) << outcome.exitCode << outcome.out << outcome.err;
        const std::size_t copies = ExpectOnlyWholeCopies();
        if (outcome.exitCode == 0) {
            EXPECT_EQ(copies, 600u);
            break;
        }
        if (outcome.out.find("Unable To Allocate Memory") != std::string::npos) {
            stopped = true;
            EXPECT_NE(outcome.err.find("memory ran out before the run was complete"), std::string::npos) << outcome.err;
        }
    }
    EXPECT_TRUE(stopped) << "no limit ran out of memory during the run";
}

// The copies that wait to be put in place hold their files open; a system that lets a process
// open few files puts them in place sooner and the run completes.
TEST_F(RunnerLimitsTest, ALowLimitOfOpenFilesStillCompletesTheRun)
{
    ManyPairs(100);
    RunnerOutcome outcome = RunTool({"-q", "MANY"}, "-n 32");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.out, "Tervane Backup: BACKUP Complete!\n");
    EXPECT_EQ(ExpectOnlyWholeCopies(), 100u);
}

// The look ahead's folders and the directories kept open are held within what the limit of open
// files leaves; they used to take it all, and the script itself could no longer be read. Entries
// taken folder by folder, or from each folder in turn, so that every group of copies waiting to
// be put in place holds files of all thirty folders and more folders are reached than are kept.
TEST_F(RunnerLimitsTest, ThirtyFoldersToThirtyCompleteWithinSixtyFourOpenFiles)
{
    for (const bool inTurn : {false, true}) {
        SCOPED_TRACE(inTurn ? "each folder in turn" : "folder by folder");
        std::vector<Entry> entries;
        for (int i = 0; i < 30 * 30; ++i) {
            const int folder = inTurn ? i % 30 : i / 30, file = inTurn ? i / 30 : i % 30;
            const std::string name = "DIR" + std::to_string(folder);
            const std::string path = name + "/F" + std::to_string(file) + ".TXT";
            MakeDirs(DriveD() + "/" + name);
            fs::remove(DriveD() + "/" + path);
            WriteStampedFile(DriveC() + "/" + path, path, NEW);
            entries.push_back({"C:\\" + name + "\\F" + std::to_string(file) + ".TXT",
                               "D:\\" + name + "\\F" + std::to_string(file) + ".TXT"});
        }
        Script("FOLDERS", entries);

        RunnerOutcome first = RunTool({"-q", "FOLDERS"}, "-n 64");
        EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
        EXPECT_EQ(first.out, "Tervane Backup: BACKUP Complete!\n");
        EXPECT_EQ(ReadFile(DriveD() + "/DIR29/F29.TXT"), "DIR29/F29.TXT");
        EXPECT_EQ(ReadFile(DriveD() + "/DIR7/F13.TXT"), "DIR7/F13.TXT");

        RunnerOutcome again = RunTool({"-q", "FOLDERS"}, "-n 64");
        EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
        EXPECT_EQ(again.out, "Tervane Backup: All Files Up To Date - Nothing BACKED Up!\n");
    }
}

} // namespace
} // namespace testing_support
