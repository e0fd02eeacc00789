// tervane-run, the built program: its usage, its listing, its runs and their exit codes, and a
// run killed in the middle of a copy.
#include "tests/backup/files.h"
#include "tests/support/fixture.h"
#include "tests/support/runner_process.h"
#include "tests/support/script_text.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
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

// The runner looks at every file of a script before the run; a file that the run writes is looked
// at afresh when a later entry asks about it.
TEST_F(RunnerTest, ALaterEntrySeesWhatAnEarlierOneWrote)
{
    // Before the run, B and C look up to date, and so do E and TWICE: a look taken then and not
    // taken again would skip them.
    const Stamp other = MakeStamp(2010, 1, 1, 0, 0, 0);
    WriteStampedFile(DriveC() + "/A.TXT", "the newest", NEW);
    WriteStampedFile(DriveD() + "/B.TXT", "older", OLD);
    WriteStampedFile(DriveD() + "/C.TXT", "older too", OLD);
    WriteStampedFile(DriveC() + "/E.TXT", "the other one", other);
    WriteStampedFile(DriveD() + "/TWICE.TXT", "the other one, copied before", other);
    // A chain A to B to C, and one target named by two entries.
    Script("CHAIN", {{"C:\\A.TXT", "D:\\B.TXT"},
                     {"D:\\B.TXT", "D:\\C.TXT"},
                     {"C:\\A.TXT", "D:\\TWICE.TXT"},
                     {"C:\\E.TXT", "D:\\TWICE.TXT"}});

    RunnerOutcome outcome = RunTool({"CHAIN"});

    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_EQ(ReadFile(DriveD() + "/C.TXT"), "the newest");
    EXPECT_EQ(StampOf(DriveD() + "/C.TXT"), NEW);
    EXPECT_EQ(ReadFile(DriveD() + "/TWICE.TXT"), "the other one");
    RunnerOutcome again = RunTool({"CHAIN"});
    EXPECT_TRUE(again.out.ends_with("Tervane Backup: BACKUP Complete!\n")) << "TWICE.TXT is copied each time";
    EXPECT_EQ(ReadFile(DriveD() + "/C.TXT"), "the newest");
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

// The partial files beside a to-file, by their names.
std::vector<std::string> PartialsIn(const std::string& directory)
{
    std::vector<std::string> partials;
    for (const std::string& name : NamesIn(directory))
        if (name.ends_with(".tervane-partial"))
            partials.push_back(name);
    return partials;
}

// Waits until a partial file other than those in `known` has bytes in it; gives its name.
std::optional<std::string> AwaitCopyInProgress(const std::string& directory, RunnerProcess& run,
                                               const std::vector<std::string>& known = {})
{
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < until && !run.Ended();) {
        for (const std::string& name : PartialsIn(directory)) {
            std::error_code ignored;
            if (std::find(known.begin(), known.end(), name) == known.end()
                && fs::file_size(directory + "/" + name, ignored) > 0 && !ignored)
                return name;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::nullopt;
}

class RunnerCopyTest : public RunnerTest {
protected:
    void SetUp() override
    {
        RunnerTest::SetUp();
        WriteLargeFile(Source(), 256);
        SetStamp(Source(), NEW);
        WriteStampedFile(Target(), "the older copy", OLD);
        Script("BIG", {{"C:\\BIG.BIN", "D:\\BIG.BIN"}});
    }

    std::string Source() const { return DriveC() + "/BIG.BIN"; }
    std::string Target() const { return DriveD() + "/BIG.BIN"; }

    void ExpectOlderCopy()
    {
        EXPECT_EQ(ReadFile(Target()), "the older copy");
        EXPECT_EQ(StampOf(Target()), OLD);
    }

    void ExpectNewCopy()
    {
        EXPECT_EQ(FirstDifference(Source(), Target()), -1) << "the to-file is one whole copy";
        EXPECT_EQ(StampOf(Target()), NEW);
    }
};

TEST_F(RunnerCopyTest, KilledInTheMiddleOfACopyLeavesTheOlderCopyWhole)
{
    RunnerProcess run({"BIG"}, OutPath(), ErrPath());
    ASSERT_TRUE(run.Started());
    const bool caught = AwaitCopyInProgress(DriveD(), run).has_value();
    run.Kill();
    RunnerOutcome killed = run.Wait();
    ASSERT_TRUE(caught) << "the copy was not seen in progress; exit " << killed.exitCode;
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL);
    ExpectOlderCopy();

    RunnerOutcome next = RunTool({"BIG"});
    EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_EQ(next.out, "C:\\BIG.BIN -> D:\\BIG.BIN\nTervane Backup: BACKUP Complete!\n");
    EXPECT_EQ(NamesIn(DriveD()), std::vector<std::string>{"BIG.BIN"}) << "the leftover is gone";
    ExpectNewCopy();
}

// A stop signal in the middle of a copy removes the copy at once, keeps the target as it was, and
// ends the run with 1 and a line that says so.
TEST_F(RunnerCopyTest, AStopSignalInTheMiddleOfACopyRemovesItAndEndsWithOne)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(signal));
        RunnerProcess run({"BIG"}, OutPath(), ErrPath());
        ASSERT_TRUE(run.Started());
        const bool caught = AwaitCopyInProgress(DriveD(), run).has_value();
        run.Signal(signal);
        RunnerOutcome stopped = run.Wait();
        ASSERT_TRUE(caught) << "the copy was not seen in progress; exit " << stopped.exitCode;

        EXPECT_EQ(stopped.exitCode, 1);
        EXPECT_EQ(stopped.out, "C:\\BIG.BIN -> D:\\BIG.BIN\n");
        EXPECT_EQ(stopped.err, std::string("tervane-run: stopped by SIG") + sigabbrev_np(signal)
                                   + " before the run was complete; the file being copied was left as it was\n");
        EXPECT_EQ(NamesIn(DriveD()), std::vector<std::string>{"BIG.BIN"}) << "no partial copy is left";
        ExpectOlderCopy();
    }
}

// Regression: a second run of the same script, started while the first one copied, removed the
// first run's partial copy and made its own under the same name, and the first run then put the
// second's unfinished file in the target's place.
TEST_F(RunnerCopyTest, TwoRunsOfOneScriptAtOnceNeverTearTheTarget)
{
    for (bool killSecond : {false, true}) {
        SCOPED_TRACE(killSecond ? "the second run killed in the middle of its copy" : "both runs finish");
        WriteStampedFile(Target(), "the older copy", OLD);
        RunnerProcess first({"BIG"}, OutPath(), ErrPath());
        const std::optional<std::string> firstPartial = AwaitCopyInProgress(DriveD(), first);
        ASSERT_TRUE(firstPartial) << "the first copy was not seen in progress";
        RunnerProcess second({"BIG"}, Root() + "/second.out", Root() + "/second.err");
        if (killSecond) {
            const bool caught = AwaitCopyInProgress(DriveD(), second, {*firstPartial}).has_value();
            second.Kill();
            EXPECT_EQ(second.Wait().exitCode, 128 + SIGKILL);
            ASSERT_TRUE(caught) << "the second copy was not seen in progress";
        }

        const RunnerOutcome one = first.Wait();
        EXPECT_EQ(one.exitCode, 0) << one.err;
        EXPECT_EQ(one.out, "C:\\BIG.BIN -> D:\\BIG.BIN\nTervane Backup: BACKUP Complete!\n");
        if (!killSecond) {
            const RunnerOutcome two = second.Wait();
            EXPECT_EQ(two.exitCode, 0) << two.err;
            EXPECT_TRUE(two.out.ends_with("Tervane Backup: BACKUP Complete!\n")) << two.out;
            EXPECT_TRUE(PartialsIn(DriveD()).empty());
        }
        ExpectNewCopy();

        // A leftover of the killed run goes with the next copy to the same target.
        SetStamp(Source(), OLD);
        EXPECT_EQ(RunTool({"BIG"}).exitCode, 0);
        EXPECT_EQ(NamesIn(DriveD()), std::vector<std::string>{"BIG.BIN"});
        SetStamp(Source(), NEW);
    }
}

// Regression: `tervane-run NAME | head -1` died of SIGPIPE when head had gone, in the middle of
// the run.
TEST_F(RunnerTest, AClosedPipeNeverStopsARun)
{
    // Long paths, so that the pairs fill the pipe long before the run ends.
    const std::string folder(100, 'L');
    std::vector<Entry> entries;
    for (int i = 0; i < 800; ++i) {
        const std::string name = "F" + std::to_string(i) + ".TXT";
        const bool upToDate = i < 790;
        WriteStampedFile(DriveC() + "/" + folder + "/" + name, name, NEW);
        if (upToDate)
            WriteStampedFile(DriveD() + "/" + name, name, NEW);
        entries.push_back({"C:\\" + folder + "\\" + name, "D:\\" + name});
    }
    Script("MANY", entries);
    const std::string command = "bash -c '\"$0\" MANY | head -n 1; exit \"${PIPESTATUS[0]}\"' " + RunnerProgram();
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
        out.append(chunk, n);
    const int status = pclose(pipe);

    EXPECT_EQ(out, entries[0].source + " -> " + entries[0].target + "\n");
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (int i = 790; i < 800; ++i)
        EXPECT_EQ(ReadFile(DriveD() + "/F" + std::to_string(i) + ".TXT"), "F" + std::to_string(i) + ".TXT");
}

} // namespace
} // namespace testing_support
