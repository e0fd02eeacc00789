// tervane-run, the built program: its usage, its listing, its runs and their exit codes, and a
// run killed in the middle of a copy.
#include "tests/backup/files.h"
#include "tests/support/fixture.h"
#include "tests/support/runner_process.h"
#include "tests/support/script_text.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

class RunnerTest : public PlatformTest {
protected:
    void SetUp() override
    {
        tz_.emplace("UTC");
        PlatformTest::SetUp();
        MakeDirs(DriveD());
        MapDrive('D', DriveD());
    }

    void TearDown() override
    {
        PlatformTest::TearDown();
        tz_.reset();
    }

    std::string DriveD() const { return Root() + "/d"; }

    std::string OutPath() const { return Root() + "/run.out"; }
    std::string ErrPath() const { return Root() + "/run.err"; }

    // Runs tervane-run with its output into files.
    RunnerOutcome RunTool(const std::vector<std::string>& args)
    {
        return RunnerProcess(args, OutPath(), ErrPath()).Wait();
    }

    void Script(const std::string& name, const std::vector<Entry>& entries)
    {
        WriteScriptFile(name + ".TVS", ScriptText(entries, EmptyLists::Written));
    }

private:
    std::optional<TzGuard> tz_;
};

TEST_F(RunnerTest, VersionAndHelp)
{
    RunnerOutcome version = RunTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tervane-run 1.0.0\n");

    RunnerOutcome help = RunTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: tervane-run [--restore] NAME"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--list"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    EXPECT_EQ(help.err, "");
}

TEST_F(RunnerTest, BadUsageExitsWithTwoAndSaysWhyOnStderr)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {"no arguments", {}, "no script name given"},
        {"an unknown option", {"--fast", "RUN"}, "unknown option --fast"},
        {"two names", {"ONE", "TWO"}, "one script name only"},
        {"a name with --list", {"--list", "ONE"}, "--list takes no script name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerOutcome outcome = RunTool(c.args);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("Usage: tervane-run"), std::string::npos);
    }
}

TEST_F(RunnerTest, ListsTheStoredScriptsOrSaysThereAreNone)
{
    RunnerOutcome none = RunTool({"--list"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("no scripts"), std::string::npos) << none.err;

    Script("ZETA", {});
    Script("ALPHA", {});
    RunnerOutcome two = RunTool({"--list"});
    EXPECT_EQ(two.exitCode, 0);
    EXPECT_EQ(two.out, "ALPHA\nZETA\n");
}

TEST_F(RunnerTest, ScriptThatDoesNotExistExitsWithTwo)
{
    for (bool stored : {false, true}) {
        if (stored)
            Script("WEEKLY", {});
        for (const char* name : {"NOPE", "WEEK", "[-None-]"}) {
            SCOPED_TRACE(std::string(name) + (stored ? " beside WEEKLY" : " with no scripts"));
            RunnerOutcome outcome = RunTool({name});
            EXPECT_EQ(outcome.exitCode, 2);
            EXPECT_NE(outcome.err.find("no script named"), std::string::npos) << outcome.err;
            EXPECT_EQ(outcome.out, "");
        }
    }
}

TEST_F(RunnerTest, RunsPrintEachPairAndEachBoxAndTellTheOutcomeByExitCode)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<Entry> entries;
        int exitCode;
        const char* out;
    };
    const Case cases[] = {
        {"a completed backup", {"run"}, {{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\B.TXT", "D:\\B.TXT"}}, 0,
         "C:\\A.TXT -> D:\\A.TXT\nC:\\B.TXT -> D:\\B.TXT\nTervane Backup: BACKUP Complete!\n"},
        {"an up-to-date backup", {"RUN"}, {{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\B.TXT", "D:\\B.TXT"}}, 0,
         "C:\\A.TXT -> D:\\A.TXT\nC:\\B.TXT -> D:\\B.TXT\nTervane Backup: All Files Up To Date - Nothing BACKED Up!\n"},
        {"a completed restore", {"--restore", "RUN"}, {{"C:\\OLD.TXT", "D:\\A.TXT"}}, 0,
         "C:\\OLD.TXT <- D:\\A.TXT\nTervane Backup: RESTORE Complete!\n"},
        {"a missing source", {"RUN"}, {{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\NONE.TXT", "D:\\NONE.TXT"}}, 1,
         "C:\\A.TXT -> D:\\A.TXT\nTervane Backup: C:\\NONE.TXT Doesn't Exist - Aborting BACKUP!\n"},
        {"a missing target directory", {"RUN"}, {{"C:\\A.TXT", "D:\\NODIR\\A.TXT"}}, 1,
         "C:\\A.TXT -> D:\\NODIR\\A.TXT\nCopy File: Unable to open target file\n"
         "Tervane Backup: D:\\NODIR\\A.TXT - Error in Path Statement!\n"},
        {"an empty script", {"RUN"}, {}, 0, "Tervane Backup: No Script Entries\n"},
    };
    WriteStampedFile(DriveC() + "/A.TXT", "a", NEW);
    WriteStampedFile(DriveC() + "/B.TXT", "b", NEW);
    WriteStampedFile(DriveC() + "/OLD.TXT", "old", OLD);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script("RUN", c.entries);

        RunnerOutcome outcome = RunTool(c.args);

        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(outcome.err, "");
    }
    EXPECT_EQ(ReadFile(DriveD() + "/B.TXT"), "b");
    EXPECT_EQ(ReadFile(DriveC() + "/OLD.TXT"), "a") << "restored";
    EXPECT_EQ(StampOf(DriveC() + "/OLD.TXT"), NEW);
    EXPECT_NE(ReadFile(WindowsDir() + "/RUN.TVS").find("NumFiles=0"), std::string::npos)
        << "the script file is left as it was";
}

// Data that shows where a copy stopped: every mebibyte carries its number.
void WriteLargeFile(const std::string& hostPath, std::size_t mebibytes)
{
    std::string block = PatternBytes(1 << 20, 11);
    int fd = open(hostPath.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    for (std::size_t i = 0; i < mebibytes; ++i) {
        std::memcpy(block.data(), &i, sizeof i);
        ASSERT_EQ(write(fd, block.data(), block.size()), ssize_t(block.size()));
    }
    close(fd);
}

TEST_F(RunnerTest, KilledInTheMiddleOfACopyLeavesTheOlderCopyWhole)
{
    std::string source = DriveC() + "/BIG.BIN";
    std::string target = DriveD() + "/BIG.BIN";
    WriteLargeFile(source, 512);
    SetStamp(source, NEW);
    WriteStampedFile(target, "the older copy", OLD);
    Script("BIG", {{"C:\\BIG.BIN", "D:\\BIG.BIN"}});

    RunnerProcess run({"BIG"}, OutPath(), ErrPath());
    ASSERT_TRUE(run.Started());
    // Waits until the copy has begun to write beside the target, then kills it.
    bool caught = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !caught && std::chrono::steady_clock::now() < until;) {
        for (const std::string& name : NamesIn(DriveD())) {
            std::error_code ignored;
            if (name != "BIG.BIN" && fs::file_size(DriveD() + "/" + name, ignored) > 0 && !ignored) {
                caught = true;
                break;
            }
        }
        if (!caught)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    run.Kill();
    RunnerOutcome killed = run.Wait();
    ASSERT_TRUE(caught) << "the copy was not seen in progress; exit " << killed.exitCode;
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL);

    EXPECT_EQ(ReadFile(target), "the older copy");
    EXPECT_EQ(StampOf(target), OLD);

    RunnerOutcome next = RunTool({"BIG"});
    EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_EQ(next.out, "C:\\BIG.BIN -> D:\\BIG.BIN\nTervane Backup: BACKUP Complete!\n");
    EXPECT_EQ(NamesIn(DriveD()), std::vector<std::string>{"BIG.BIN"}) << "the leftover is gone";
    EXPECT_EQ(FirstDifference(source, target), -1);
    EXPECT_EQ(StampOf(target), NEW);
}

} // namespace
} // namespace testing_support
