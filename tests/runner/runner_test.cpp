// SPDX-License-Identifier: GPL-3.0-or-later
// tervane-run, the built program: its usage, its listing, its runs and their exit codes, and a
// run killed in the middle of a copy.
#include "platform/dos.h"
#include "tests/backup/files.h"
#include "tests/runner/runner_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <regex>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

TEST_F(RunnerTest, VersionAndHelp)
{
    RunnerOutcome version = RunTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tervane-run 1.0.0\n");

    EXPECT_EQ(RunTool({"-V"}).out, version.out);

    RunnerOutcome help = RunTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: tervane-run [--restore] [--quiet] [--check | --verify] NAME"), std::string::npos)
        << help.out;
    for (const char* option : {"--list", "--check", "--verify", "--quiet", "Exit status"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(RunTool({"-h"}).out, help.out);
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
        {"--check with --verify", {"--check", "--verify", "ONE"}, "--check or --verify, not both"},
        {"--progress with --quiet", {"--progress", "-q", "ONE"}, "--quiet or --progress, not both"},
        {"--progress with --check", {"--check", "--progress", "ONE"}, "--progress goes with a run"},
        {"--progress with --verify", {"--progress", "--verify", "ONE"}, "--progress goes with a run"},
        {"--progress with --list", {"--progress", "--list"}, "--progress goes with a run"},
        {"a value given to an option that takes none", {"--quiet=yes", "ONE"}, "unknown option --quiet=yes"},
        {"an unknown short option among known ones", {"-qx", "ONE"}, "unknown option -x"},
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

// Options are read as command-line tools read them: short ones bundled, anywhere on the line
// before "--", after which everything is a name.
TEST_F(RunnerTest, OptionsAreReadAsCommandLineToolsReadThem)
{
    EXPECT_EQ(RunTool({"-qV"}).out, "tervane-run 1.0.0\n");
    Script("LATE", {});
    RunnerOutcome late = RunTool({"LATE", "--quiet"});
    EXPECT_EQ(late.exitCode, 0) << late.err;
    EXPECT_EQ(late.out, "Tervane Backup: No Script Entries\n");
    RunnerOutcome dashed = RunTool({"--", "-DASH"});
    EXPECT_EQ(dashed.exitCode, 2);
    EXPECT_NE(dashed.err.find("there is no script named -DASH"), std::string::npos) << dashed.err;
}

TEST_F(RunnerTest, ListsTheStoredScriptsOrSaysThereAreNone)
{
    RunnerOutcome none = RunTool({"--list"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "tervane-run: no scripts are stored (in " + WindowsDir() + ")\n");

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

// Each pair says whether it was copied; every failure goes to stderr as well, with a line that names
// the file on the host and what the system says of it.
TEST_F(RunnerTest, RunsPrintEachPairAndEachBoxAndTellTheOutcomeByExitCode)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<Entry> entries;
        int exitCode;
        std::string out;
        std::string err;
    };
    const std::string noDirectory = "tervane-run: Copy File: Unable to open target file\n"
                                    "tervane-run: Tervane Backup: D:\\NODIR\\A.TXT - Error in Path Statement!\n"
                                    "tervane-run: D:\\NODIR\\A.TXT: the folder "
        + DriveD() + "/NODIR does not exist\n";
    const Case cases[] = {
        {"a completed backup", {"run"}, {{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\B.TXT", "D:\\B.TXT"}}, 0,
         Began("RUN") + "C:\\A.TXT -> D:\\A.TXT  [copied]\nC:\\B.TXT -> D:\\B.TXT  [copied]\nTervane Backup: BACKUP Complete!\n"
             + Totals(2, 0, 0, 2),
         ""},
        {"an up-to-date backup", {"RUN"}, {{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\B.TXT", "D:\\B.TXT"}}, 0,
         Began("RUN") + "C:\\A.TXT -> D:\\A.TXT  [up to date]\nC:\\B.TXT -> D:\\B.TXT  [up to date]\n"
             "Tervane Backup: All Files Up To Date - Nothing BACKED Up!\n" + Totals(0, 2, 0, 0),
         ""},
        {"a quiet up-to-date backup", {"-q", "RUN"}, {{"C:\\A.TXT", "D:\\A.TXT"}}, 0,
         "Tervane Backup: All Files Up To Date - Nothing BACKED Up!\n", ""},
        {"a completed restore", {"--restore", "RUN"}, {{"C:\\OLD.TXT", "D:\\A.TXT"}}, 0,
         Began("RUN", true) + "C:\\OLD.TXT <- D:\\A.TXT  [copied]\nTervane Backup: RESTORE Complete!\n" + Totals(1, 0, 0, 1), ""},
        {"a missing source", {"RUN"}, {{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\NONE.TXT", "D:\\NONE.TXT"}}, 1,
         Began("RUN") + "C:\\A.TXT -> D:\\A.TXT  [up to date]\nTervane Backup: C:\\NONE.TXT Doesn't Exist - Aborting BACKUP!\n"
             + Totals(0, 1, 0, 0),
         "tervane-run: Tervane Backup: C:\\NONE.TXT Doesn't Exist - Aborting BACKUP!\n"
         "tervane-run: C:\\NONE.TXT is "
             + DriveC() + "/NONE.TXT: No such file or directory\n"},
        {"a missing target directory", {"RUN"}, {{"C:\\A.TXT", "D:\\NODIR\\A.TXT"}}, 1,
         Began("RUN") + "C:\\A.TXT -> D:\\NODIR\\A.TXT  [not copied]\nCopy File: Unable to open target file\n"
             "Tervane Backup: D:\\NODIR\\A.TXT - Error in Path Statement!\n" + Totals(0, 0, 1, 0),
         noDirectory},
        {"a quiet run that fails", {"--quiet", "RUN"}, {{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\A.TXT", "D:\\NODIR\\A.TXT"}},
         1,
         "C:\\A.TXT -> D:\\NODIR\\A.TXT  [not copied]\nCopy File: Unable to open target file\n"
         "Tervane Backup: D:\\NODIR\\A.TXT - Error in Path Statement!\n",
         noDirectory},
        {"a target on a drive that is not mapped", {"RUN"}, {{"C:\\A.TXT", "E:\\A.TXT"}}, 1,
         Began("RUN") + "C:\\A.TXT -> E:\\A.TXT  [not copied]\nCopy File: Unable to open target file\n"
             "Tervane Backup: E:\\A.TXT - Error in Path Statement!\n" + Totals(0, 0, 1, 0),
         "tervane-run: Copy File: Unable to open target file\n"
         "tervane-run: Tervane Backup: E:\\A.TXT - Error in Path Statement!\n"
         "tervane-run: E: is not mapped (see "
             + DosSettingsFile() + ")\n"},
        {"a target on a drive whose folder is missing", {"RUN"}, {{"C:\\A.TXT", "S:\\A.TXT"}}, 1,
         Began("RUN") + "C:\\A.TXT -> S:\\A.TXT  [not copied]\nCopy File: Unable to open target file\n"
             "Tervane Backup: S:\\A.TXT - Error in Path Statement!\n" + Totals(0, 0, 1, 0),
         "tervane-run: Copy File: Unable to open target file\n"
         "tervane-run: Tervane Backup: S:\\A.TXT - Error in Path Statement!\n"
         "tervane-run: S:\\A.TXT: the folder "
             + Root() + "/stick does not exist\n"},
        {"a target whose folder holds two names that differ only in case", {"RUN"}, {{"C:\\A.TXT", "D:\\DST\\TWIN.TXT"}}, 1,
         Began("RUN") + "C:\\A.TXT -> D:\\DST\\TWIN.TXT  [not copied]\nCopy File: Unable to open target file\n"
             "Tervane Backup: D:\\DST\\TWIN.TXT - Error in Path Statement!\n" + Totals(0, 0, 1, 0),
         "tervane-run: Copy File: Unable to open target file\n"
         "tervane-run: Tervane Backup: D:\\DST\\TWIN.TXT - Error in Path Statement!\n"
         "tervane-run: D:\\DST\\TWIN.TXT: the folder "
             + DriveD() + "/dst holds Twin.txt and twin.txt, which differ only in case, and none of them is written exactly so\n"},
        {"an empty script", {"RUN"}, {}, 0, Began("RUN") + "Tervane Backup: No Script Entries\n" + Totals(0, 0, 0, 0), ""},
    };
    WriteStampedFile(DriveD() + "/dst/Twin.txt", "one", OLD);
    WriteStampedFile(DriveD() + "/dst/twin.txt", "other", OLD);
    MapDrive('S', Root() + "/stick"); // a stick that is not plugged in
    WriteStampedFile(DriveC() + "/A.TXT", "a", NEW);
    WriteStampedFile(DriveC() + "/B.TXT", "b", NEW);
    WriteStampedFile(DriveC() + "/OLD.TXT", "old", OLD);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script("RUN", c.entries);

        RunnerOutcome outcome = RunTool(c.args);

        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_EQ(Timeless(outcome.out), c.out);
        EXPECT_EQ(outcome.err, c.err);
    }
    EXPECT_EQ(ReadFile(DriveD() + "/B.TXT"), "b");
    EXPECT_EQ(ReadFile(DriveC() + "/OLD.TXT"), "a") << "restored";
    EXPECT_EQ(StampOf(DriveC() + "/OLD.TXT"), NEW);
    EXPECT_NE(ReadFile(WindowsDir() + "/RUN.TVS").find("NumFiles=0"), std::string::npos)
        << "the script file is left as it was";
}

// A log tells first which script runs, which way and when, in local time, and follows the outcome
// with the totals, which count each pair by its mark; -q prints neither.
TEST_F(RunnerTest, ALogBeginsWithTheScriptAndTheTimeAndEndsWithTheTotals)
{
    const TzGuard zone("JST-9");
    WriteStampedFile(DriveC() + "/A.TXT", "hello", NEW);
    WriteStampedFile(DriveC() + "/B.TXT", "b", NEW);
    WriteStampedFile(DriveD() + "/B.TXT", "b", NEW);
    Script("TOTALS", {{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\B.TXT", "D:\\B.TXT"}, {"C:\\A.TXT", "D:\\NODIR\\A.TXT"}});
    const auto local = [](std::time_t when) {
        std::tm parts{};
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d at %H:%M:%S", localtime_r(&when, &parts));
        return std::string(text);
    };
    const std::string failure = "C:\\A.TXT -> D:\\NODIR\\A.TXT  [not copied]\nCopy File: Unable to open target file\n"
                                "Tervane Backup: D:\\NODIR\\A.TXT - Error in Path Statement!\n";

    const std::string before = local(std::time(nullptr));
    RunnerOutcome run = RunTool({"totals"});
    const std::string after = local(std::time(nullptr));

    EXPECT_EQ(run.exitCode, 1);
    const std::string first = run.out.substr(0, run.out.find('\n'));
    const std::string prefix = "Running TOTALS (backup) on ", zoneOffset = " +0900";
    ASSERT_TRUE(first.starts_with(prefix) && first.ends_with(zoneOffset)) << first;
    const std::string when = first.substr(prefix.size(), first.size() - prefix.size() - zoneOffset.size());
    EXPECT_TRUE(before <= when && when <= after) << when << " is not between " << before << " and " << after;
    EXPECT_EQ(Timeless(run.out), Began("TOTALS") + "C:\\A.TXT -> D:\\A.TXT  [copied]\nC:\\B.TXT -> D:\\B.TXT  [up to date]\n"
                                     + failure + Totals(1, 1, 1, 5));

    RunnerOutcome quiet = RunTool({"-q", "TOTALS"});
    EXPECT_EQ(quiet.exitCode, 1);
    EXPECT_EQ(quiet.out, failure);
}

// The cron line's log takes stdout and stderr both: a failure stands there once, and the reason
// after it.
TEST_F(RunnerTest, ALogOfBothOutputsHasEachFailureOnceAndInOrder)
{
    WriteStampedFile(DriveC() + "/A.TXT", "a", NEW);
    Script("LOG", {{"C:\\A.TXT", "D:\\NODIR\\A.TXT"}});
    const std::string log = Root() + "/run.log";
    const std::string command = "\"" + RunnerProgram() + "\" LOG >>\"" + log + "\" 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(Timeless(ReadFile(log)), Began("LOG") + "C:\\A.TXT -> D:\\NODIR\\A.TXT  [not copied]\nCopy File: Unable to open target file\n"
                                           "Tervane Backup: D:\\NODIR\\A.TXT - Error in Path Statement!\n" + Totals(0, 0, 1, 0)
                                           + "tervane-run: D:\\NODIR\\A.TXT: the folder " + DriveD() + "/NODIR does not exist\n");
}

// --check copies nothing and tells by its exit code whether a run would copy; it decides as a run
// does, in either direction.
TEST_F(RunnerTest, CheckTellsWhatARunWouldCopy)
{
    WriteStampedFile(DriveC() + "/A.TXT", "a", NEW);
    WriteStampedFile(DriveD() + "/A.TXT", "a", NEW);
    WriteStampedFile(DriveC() + "/B.TXT", "b", NEW);
    WriteStampedFile(DriveD() + "/B.TXT", "older b", OLD);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<Entry> entries;
        int exitCode;
        std::string out;
    };
    const Case cases[] = {
        {"all up to date", {"--check", "CHK"}, {{"C:\\A.TXT", "D:\\A.TXT"}}, 0,
         Began("CHK", false, "Checking") + "C:\\A.TXT -> D:\\A.TXT  [up to date]\nAll 1 pair up to date\n"},
        {"one to copy", {"--check", "CHK"}, {{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\B.TXT", "D:\\B.TXT"}}, 3,
         Began("CHK", false, "Checking")
             + "C:\\A.TXT -> D:\\A.TXT  [up to date]\nC:\\B.TXT -> D:\\B.TXT  [would copy]\n1 of 2 pairs would be copied\n"},
        {"quietly, in a restore", {"--restore", "-q", "--check", "CHK"},
         {{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\B.TXT", "D:\\B.TXT"}}, 3,
         "C:\\B.TXT <- D:\\B.TXT  [would copy]\n1 of 2 pairs would be copied\n"},
        {"a missing source", {"--check", "CHK"}, {{"C:\\NONE.TXT", "D:\\A.TXT"}, {"C:\\B.TXT", "D:\\B.TXT"}}, 1,
         Began("CHK", false, "Checking") + "C:\\NONE.TXT -> D:\\A.TXT  [would fail: C:\\NONE.TXT is " + DriveC()
             + "/NONE.TXT: No such file or directory]\nC:\\B.TXT -> D:\\B.TXT  [would copy]\n"
               "1 of 2 pairs would fail, 1 would be copied\n"},
        {"a restore from a missing target", {"--check", "--restore", "CHK"}, {{"C:\\A.TXT", "D:\\NONE.TXT"}}, 1,
         Began("CHK", true, "Checking") + "C:\\A.TXT <- D:\\NONE.TXT  [would fail: D:\\NONE.TXT is " + DriveD()
             + "/NONE.TXT: No such file or directory]\n1 of 1 pair would fail\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script("CHK", c.entries);

        RunnerOutcome outcome = RunTool(c.args);

        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_EQ(Timeless(outcome.out), c.out);
        EXPECT_EQ(outcome.err.empty(), c.exitCode != 1) << outcome.err;
    }
    EXPECT_EQ(ReadFile(DriveD() + "/B.TXT"), "older b") << "nothing is copied";
    EXPECT_EQ(StampOf(DriveD() + "/B.TXT"), OLD);
}

// --check names what a run would stop at, each with the reason the system gives, on stdout and
// stderr, and exits with 1; [would copy] only where a run would copy. Regression: each of these
// was [would copy], and the run then stopped.
TEST_F(RunnerTest, CheckNamesWhatARunWouldFailOn)
{
    WriteStampedFile(DriveC() + "/A.TXT", "a", NEW);
    WriteStampedFile(DriveD() + "/dst/Twin.txt", "one", OLD);
    WriteStampedFile(DriveD() + "/dst/twin.txt", "other", OLD);
    MakeDirs(DriveD() + "/FOLDER.TXT");
    MakeDirs(DriveC() + "/LETTERS");
    WriteStampedFile(DriveC() + "/SECRET.TXT", "secret", NEW);
    struct Case {
        const char* name;
        Entry entry;
        std::string mark;
    };
    const Case cases[] = {
        {"an unmapped letter", {"C:\\A.TXT", "E:\\A.TXT"}, "E: is not mapped (see " + DosSettingsFile() + ")"},
        {"a missing folder", {"C:\\A.TXT", "D:\\BOOKS\\A.TXT"},
         "D:\\BOOKS\\A.TXT: the folder " + DriveD() + "/BOOKS does not exist"},
        {"a folder in the target's place", {"C:\\A.TXT", "D:\\FOLDER.TXT"},
         "D:\\FOLDER.TXT is " + DriveD() + "/FOLDER.TXT, a folder, not a file"},
        {"a folder as the source", {"C:\\LETTERS", "D:\\LETTERS"}, "C:\\LETTERS is " + DriveC() + "/LETTERS, a folder, not a file"},
        {"two names that differ only in case", {"C:\\A.TXT", "D:\\DST\\TWIN.TXT"},
         "D:\\DST\\TWIN.TXT: the folder " + DriveD()
             + "/dst holds Twin.txt and twin.txt, which differ only in case, and none of them is written exactly so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script("CHK", {{"C:\\A.TXT", "D:\\A.TXT"}, c.entry});
        const std::string line = c.entry.source + " -> " + c.entry.target + "  [would fail: " + c.mark + "]";

        RunnerOutcome outcome = RunTool({"--check", "CHK"});

        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(Timeless(outcome.out), Began("CHK", false, "Checking") + "C:\\A.TXT -> D:\\A.TXT  [would copy]\n" + line
                                             + "\n1 of 2 pairs would fail, 1 would be copied\n");
        EXPECT_EQ(outcome.err, "tervane-run: " + line + "\n");
        // The run stops where the check said it would.
        EXPECT_EQ(RunTool({"CHK"}).exitCode, 1);
        fs::remove(DriveD() + "/A.TXT");
    }
    if (geteuid() != 0) {
        // A source that the user may not read.
        fs::permissions(DriveC() + "/SECRET.TXT", fs::perms::none);
        Script("CHK", {{"C:\\SECRET.TXT", "D:\\SECRET.TXT"}});
        RunnerOutcome outcome = RunTool({"--check", "CHK"});
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(Timeless(outcome.out), Began("CHK", false, "Checking") + "C:\\SECRET.TXT -> D:\\SECRET.TXT  [would fail: C:\\SECRET.TXT is "
                                             + DriveC() + "/SECRET.TXT: Permission denied]\n1 of 1 pair would fail\n");
        fs::permissions(DriveC() + "/SECRET.TXT", fs::perms::owner_all);
    }
}

// A folder is never a file: a run stops at it, and --check and --verify say so, whichever side of
// the pair it is on. Regression: the pair was up to date, the run "Complete", and nothing copied.
TEST_F(RunnerTest, AFolderInAPairStopsTheRunAndEveryCheck)
{
    MakeDirs(DriveC() + "/LETTERS");
    Script("DIRS", {{"C:\\LETTERS", "D:\\LETTERS"}});
    const std::string reason = "C:\\LETTERS is " + DriveC() + "/LETTERS, a folder, not a file";

    RunnerOutcome run = RunTool({"DIRS"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Timeless(run.out), Began("DIRS") + "C:\\LETTERS -> D:\\LETTERS  [not copied]\n"
                                                 "Tervane Backup: C:\\LETTERS Is Not A File - Aborting BACKUP!\n" + Totals(0, 0, 1, 0));
    EXPECT_EQ(run.err, "tervane-run: Tervane Backup: C:\\LETTERS Is Not A File - Aborting BACKUP!\ntervane-run: " + reason + "\n");
    EXPECT_FALSE(Exists(DriveD() + "/LETTERS"));
    for (const char* option : {"--check", "--verify"}) {
        SCOPED_TRACE(option);
        RunnerOutcome check = RunTool({option, "DIRS"});
        EXPECT_EQ(check.exitCode, 1);
        EXPECT_NE(check.out.find("C:\\LETTERS -> D:\\LETTERS  [would fail: " + reason + "]"), std::string::npos) << check.out;
    }
}

// A count of entries that a script cannot carry is refused where it is opened, and nothing runs.
TEST_F(RunnerTest, AScriptThatCountsMoreEntriesThanItCanCarryRunsNothing)
{
    WriteStampedFile(DriveC() + "/A.TXT", "a", NEW);
    for (const char* count : {"10000", "50000"}) {
        SCOPED_TRACE(count);
        WriteScriptFile("MANY.TVS", "[BACKUP]\r\nNumFiles=" + std::string(count) + "\r\n"
                                        + ScriptText({{"C:\\A.TXT", "D:\\A.TXT"}}).substr(22));
        RunnerOutcome outcome = RunTool({"MANY"});
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(Timeless(outcome.out), Began("MANY") + "Tervane Backup: MANY cannot be opened: its file counts " + std::string(count)
                                             + " entries (NumFiles), more than the 9999 a script can carry. Nothing has been changed.\n");
        EXPECT_NE(outcome.err.find("could not be opened"), std::string::npos) << outcome.err;
        EXPECT_FALSE(Exists(DriveD() + "/A.TXT"));
    }
}

// --verify finds a copy damaged after it was made: changed in place, its stamp put back.
TEST_F(RunnerTest, VerifyFindsACopyWhoseBytesDifferBehindEqualStamps)
{
    WriteStampedFile(DriveC() + "/A.TXT", "the letter", NEW);
    WriteStampedFile(DriveC() + "/B.TXT", PatternBytes(200000, 3), NEW);
    Script("VER", {{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\B.TXT", "D:\\B.TXT"}});
    ASSERT_EQ(RunTool({"VER"}).exitCode, 0);

    RunnerOutcome intact = RunTool({"--verify", "VER"});
    EXPECT_EQ(intact.exitCode, 0) << intact.err;
    EXPECT_EQ(Timeless(intact.out), Began("VER", false, "Verifying") + "C:\\A.TXT -> D:\\A.TXT  [up to date]\n"
                                        "C:\\B.TXT -> D:\\B.TXT  [up to date]\nAll 2 pairs up to date and the same\n");
    EXPECT_EQ(intact.err, "");

    // One byte far into the copy, the file's length and stamp as they were.
    std::string damaged = PatternBytes(200000, 3);
    damaged[150000] ^= 1;
    WriteStampedFile(DriveD() + "/B.TXT", damaged, NEW);
    for (bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "restore" : "backup");
        std::vector<std::string> args = {"--verify", "--quiet", "VER"};
        if (restore)
            args.insert(args.begin(), "--restore");
        RunnerOutcome outcome = RunTool(args);
        const std::string line = std::string("C:\\B.TXT ") + (restore ? "<-" : "->")
            + " D:\\B.TXT  [the contents differ although the stamps are equal]";
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.out, line + "\n1 of 2 pairs not the same\n");
        EXPECT_EQ(outcome.err, "tervane-run: " + line + "\n");
    }
    EXPECT_EQ(ReadFile(DriveC() + "/B.TXT"), PatternBytes(200000, 3)) << "nothing is copied";

    SetStamp(DriveD() + "/A.TXT", OLD);
    RunnerOutcome stale = RunTool({"--verify", "VER"});
    EXPECT_EQ(stale.exitCode, 1);
    EXPECT_NE(stale.out.find("C:\\A.TXT -> D:\\A.TXT  [the stamps differ: a run would copy it]"), std::string::npos)
        << stale.out;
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
    RunnerOutcome again = RunTool({"-q", "CHAIN"});
    EXPECT_TRUE(again.out.ends_with("Tervane Backup: BACKUP Complete!\n")) << "TWICE.TXT is copied each time";
    EXPECT_EQ(ReadFile(DriveD() + "/C.TXT"), "the newest");
}

// Copies wait to be put in place in groups; a pair is marked [copied] only once its copy is in
// place, and a failure after copies that wait puts them in place first.
TEST_F(RunnerTest, AFailureAfterCopiesThatWaitMarksThemOnceInPlace)
{
    WriteStampedFile(DriveC() + "/A.TXT", "a", NEW);
    WriteStampedFile(DriveC() + "/B.TXT", "b", NEW);
    WriteStampedFile(DriveC() + "/BIG.BIN", PatternBytes(300000, 2), NEW);
    WriteStampedFile(DriveC() + "/C.TXT", "c", NEW);
    Script("LIMIT", {{"C:\\A.TXT", "D:\\A.TXT"},
                     {"C:\\B.TXT", "D:\\B.TXT"},
                     {"C:\\BIG.BIN", "D:\\BIG.BIN"},
                     {"C:\\C.TXT", "D:\\C.TXT"}});
    const std::string stopped = "Copy File: Copying stopped: the target could not be written completely. "
                                "The target file was left as it was.\n";

    RunnerOutcome outcome;
    {
        const FileSizeLimit limit(100000); // the runner inherits it
        outcome = RunTool({"LIMIT"});
    }

    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(Timeless(outcome.out), Began("LIMIT") + "C:\\A.TXT -> D:\\A.TXT  [copied]\nC:\\B.TXT -> D:\\B.TXT  [copied]\n"
                                     "C:\\BIG.BIN -> D:\\BIG.BIN  [not copied]\n" + stopped
                                     + "Tervane Backup: D:\\BIG.BIN - Error in Path Statement!\n" + Totals(2, 0, 1, 2));
    EXPECT_EQ(outcome.err, "tervane-run: " + stopped + "tervane-run: Tervane Backup: D:\\BIG.BIN - Error in Path Statement!\n"
                               "tervane-run: D:\\BIG.BIN is " + DriveD() + "/BIG.BIN: File too large\n");
    EXPECT_EQ(ReadFile(DriveD() + "/B.TXT"), "b");
    EXPECT_FALSE(Exists(DriveD() + "/BIG.BIN"));
    EXPECT_FALSE(Exists(DriveD() + "/C.TXT"));
}

// A copy that lasts more than about a second shows its progress: on a terminal one line redrawn
// over its pair, never wider than the terminal (the pair cut first, then the figures at their end),
// and the pair's line then reads as it always does, also where it is wider than the terminal; in a
// log a line at each tenth, only with --progress; with -q nowhere. The tests' hook
// TERVANE_PROGRESS_AFTER_MS=0 makes every copy long enough; without it, a short copy shows nothing.
TEST_F(RunnerTest, ALongCopyShowsItsProgressOnATerminalAndInALogThatAsksForIt)
{
    const std::string folder(30, 'L');
    MakeDirs(DriveC() + "/" + folder);
    for (const std::string& from : {DriveC() + "/BIG.BIN", DriveC() + "/" + folder + "/BIG.BIN"}) {
        WriteLargeFile(from, 20);
        SetStamp(from, NEW);
    }
    WriteStampedFile(DriveC() + "/A.TXT", "a", NEW);
    const std::map<std::string, Entry> scripts = {{"BIG", {"C:\\BIG.BIN", "D:\\BIG.BIN"}},
                                                  {"DEEP", {"C:\\" + folder + "\\BIG.BIN", "D:\\DEEP.BIN"}},
                                                  {"SMALL", {"C:\\A.TXT", "D:\\A.TXT"}}};
    for (const auto& [name, entry] : scripts)
        Script(name, {entry});
    enum class Shows { Drawn, Lines, Nothing };
    struct Case {
        const char* name;
        std::vector<std::string> args; // the script's name last
        bool terminal;
        unsigned short columns;
        bool hook;
        Shows shows;
    };
    const Case cases[] = {
        {"on a terminal", {"BIG"}, true, 0, true, Shows::Drawn},
        {"on a terminal 72 columns wide", {"BIG"}, true, 72, true, Shows::Drawn},
        {"on a terminal narrower than the pair", {"DEEP"}, true, 40, true, Shows::Drawn},
        {"into a log with --progress", {"--progress", "BIG"}, false, 0, true, Shows::Lines},
        {"into a log", {"BIG"}, false, 0, true, Shows::Nothing},
        {"quietly on a terminal", {"-q", "BIG"}, true, 0, true, Shows::Nothing},
        {"a short copy on a terminal", {"SMALL"}, true, 0, false, Shows::Nothing},
    };
    const std::regex drawn("\r\x1b\\[K([^\r\n]*)");
    const std::string figuresText = R"((\d+)% (\d+) of 20971520 bytes, [0-9.]+ [kMG]?B/s(, (\d+ min )?\d+ s left)?)";
    const std::regex figures(figuresText);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* copy : {"/BIG.BIN", "/DEEP.BIN", "/A.TXT"})
            fs::remove(DriveD() + copy);
        std::optional<EnvGuard> hook;
        if (c.hook)
            hook.emplace("TERVANE_PROGRESS_AFTER_MS", "0");
        const Entry& entry = scripts.at(c.args.back());
        const std::string pair = entry.source + " -> " + entry.target;

        RunnerOutcome run = RunnerProcess(c.args, c.terminal ? "" : OutPath(), ErrPath(), {}, c.columns).Wait();

        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string outcome = "Tervane Backup: BACKUP Complete!\n";
        const std::string told = Began(c.args.back()) + pair + "  [copied]\n" + outcome
            + Totals(1, 0, 0, c.args.back() == "SMALL" ? 1 : 20 << 20);
        const std::string written = c.terminal ? run.terminal : run.out;
        std::vector<std::string> lines; // drawn over the pair's line, and not what gives it back
        for (auto it = std::sregex_iterator(written.begin(), written.end(), drawn); it != std::sregex_iterator(); ++it)
            if (std::regex_search((*it)[1].str(), std::regex(R"(\d+% \d+ of )")))
                lines.push_back((*it)[1]);
        EXPECT_EQ(lines.empty(), c.shows != Shows::Drawn) << written;
        if (c.shows != Shows::Drawn) {
            EXPECT_EQ(written.find("\x1b[K"), std::string::npos) << written;
        }
        for (const std::string& line : lines) {
            if (c.columns > 0) {
                EXPECT_LT(line.size(), c.columns) << line;
            }
            std::smatch parts;
            if (pair.size() + 2 >= c.columns && c.columns > 0) {
                EXPECT_TRUE(std::regex_search(line, parts, std::regex(R"(^\d+% \d+ of )"))) << "the figures first: " << line;
                continue;
            }
            ASSERT_TRUE(std::regex_search(line, parts, figures) && parts.suffix().str().empty()) << line;
            const std::string lead = parts.prefix().str();
            EXPECT_TRUE(lead == pair + "  " || (lead.starts_with("...") && (pair + "  ").ends_with(lead.substr(3)))) << line;
        }
        if (c.shows == Shows::Lines) {
            // Each tenth once, the last with no time left.
            std::string log = run.out;
            std::vector<int> tenths;
            const std::regex logged(R"(  C:\\BIG\.BIN -> D:\\BIG\.BIN  )" + figuresText + "\n");
            for (std::smatch parts; std::regex_search(log, parts, logged); log = parts.prefix().str() + parts.suffix().str()) {
                tenths.push_back(std::stoi(parts[1]));
                EXPECT_EQ(std::stoll(parts[2]) * 100 / (20 << 20), tenths.back()) << parts[0];
                EXPECT_EQ(parts[3].matched, tenths.back() != 100) << parts[0];
            }
            EXPECT_EQ(tenths, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
            EXPECT_EQ(Timeless(log), told);
        } else {
            EXPECT_EQ(Timeless(run.out), c.args.front() == "-q" ? outcome : told) << "the lines as they read on the screen";
        }
    }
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
    EXPECT_EQ(Timeless(next.out), Began("BIG") + "C:\\BIG.BIN -> D:\\BIG.BIN  [copied]\nTervane Backup: BACKUP Complete!\n"
                                      + Totals(1, 0, 0, 256 << 20));
    EXPECT_EQ(NamesIn(DriveD()), std::vector<std::string>{"BIG.BIN"}) << "the leftover is gone";
    ExpectNewCopy();
}

// A copy that cannot be put in place once it is whole: the pair is marked once, [not copied], on
// a terminal and in a file alike, and the reason names what went wrong. Regression: the pair was
// printed twice, first as up to date.
TEST_F(RunnerCopyTest, ACopyThatCannotBePutInPlaceIsMarkedOnce)
{
    struct Case {
        const char* name;
        bool toFolder; // the to-file becomes a folder; else the copy itself is taken away
        std::string out;
        std::string reason;
    };
    const Case cases[] = {
        {"the copy taken away", false,
         "C:\\BIG.BIN -> D:\\BIG.BIN  [not copied]\n"
         "Copy File: Copying stopped: the copy could not be stored in place of the target. The target file was left "
         "as it was.\nTervane Backup: D:\\BIG.BIN - Error in Path Statement!\n" + Totals(0, 0, 1, 0),
         "tervane-run: D:\\BIG.BIN is " + DriveD() + "/.BIG.BIN."},
        // The pair is decided again, and a folder is no file.
        {"the to-file made a folder", true,
         "C:\\BIG.BIN -> D:\\BIG.BIN  [not copied]\nTervane Backup: D:\\BIG.BIN Is Not A File - Aborting BACKUP!\n"
             + Totals(0, 0, 1, 0),
         "tervane-run: D:\\BIG.BIN is " + DriveD() + "/BIG.BIN, a folder, not a file\n"},
    };
    for (const Case& c : cases) {
        for (bool terminal : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (terminal ? ", on a terminal" : ", into a file"));
            WriteStampedFile(Target(), "the older copy", OLD);
            RunnerProcess run({"BIG"}, terminal ? "" : OutPath(), ErrPath());
            ASSERT_TRUE(run.Started());
            const std::optional<std::string> partial = AwaitCopyInProgress(DriveD(), run);
            ASSERT_TRUE(partial) << "the copy was not seen in progress";
            if (c.toFolder) {
                fs::remove(Target());
                MakeDirs(Target() + "/inside");
            } else {
                fs::remove(DriveD() + "/" + *partial);
            }

            RunnerOutcome outcome = run.Wait();

            EXPECT_EQ(outcome.exitCode, 1);
            std::string out = outcome.out;
            out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
            // A person at a terminal saw the pair while it was copied: its line says why it comes again.
            const std::string again = "C:\\BIG.BIN -> D:\\BIG.BIN  [changed meanwhile; decided again]\n";
            EXPECT_EQ(Timeless(out), Began("BIG") + (c.toFolder && terminal ? again : "") + c.out);
            EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << outcome.err;
            EXPECT_EQ(NamesIn(DriveD()), std::vector<std::string>{"BIG.BIN"}) << "no copy is left beside it";
            fs::remove_all(Target());
        }
    }
}

// Each pair is judged on its files as they are when the run reaches it, not as they were when the
// run began. The run is held still in the middle of its first, long copy while another program
// changes the files of the pairs after it. Regression: looks taken before the run held for it all,
// and the changed pairs were called up to date.
TEST_F(RunnerCopyTest, PairsAreJudgedOnTheirFilesAsTheRunReachesThem)
{
    struct Case {
        const char* name;
        bool removeSource; // the from-file of the second pair goes; else three pairs change
    };
    for (const Case c : {Case{"files changed behind the run", false}, Case{"a from-file removed behind the run", true}}) {
        SCOPED_TRACE(c.name);
        WriteStampedFile(Target(), "the older copy", OLD);
        for (char letter : std::string("234")) {
            const std::string name = std::string(1, letter) + ".TXT";
            WriteStampedFile(DriveC() + "/" + name, "source " + name, OLD);
            WriteStampedFile(DriveD() + "/" + name, "source " + name, OLD);
        }
        Script("LATE", {{"C:\\BIG.BIN", "D:\\BIG.BIN"},
                        {"C:\\2.TXT", "D:\\2.TXT"},
                        {"C:\\3.TXT", "D:\\3.TXT"},
                        {"C:\\4.TXT", "D:\\4.TXT"}});
        RunnerProcess run({"LATE"}, OutPath(), ErrPath());
        ASSERT_TRUE(AwaitCopyInProgress(DriveD(), run)) << "the first copy was not seen in progress";
        run.Signal(SIGSTOP);
        if (c.removeSource) {
            fs::remove(DriveC() + "/2.TXT");
        } else {
            fs::remove(DriveD() + "/2.TXT");
            WriteStampedFile(DriveC() + "/3.TXT", "rewritten 3.TXT", NEW);
            WriteStampedFile(DriveD() + "/4.TXT", "other bytes", MakeStamp(2023, 5, 6, 7, 8, 10));
        }
        run.Signal(SIGCONT);

        RunnerOutcome outcome = run.Wait();

        if (c.removeSource) {
            EXPECT_EQ(outcome.exitCode, 1);
            EXPECT_EQ(Timeless(outcome.out), Began("LATE") + "C:\\BIG.BIN -> D:\\BIG.BIN  [copied]\n"
                                                 "Tervane Backup: C:\\2.TXT Doesn't Exist - Aborting BACKUP!\n" + Totals(1, 0, 0, 256 << 20));
            EXPECT_EQ(ReadFile(DriveD() + "/3.TXT"), "source 3.TXT") << "untouched after the stop";
        } else {
            EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
            EXPECT_EQ(Timeless(outcome.out), Began("LATE") + "C:\\BIG.BIN -> D:\\BIG.BIN  [copied]\nC:\\2.TXT -> D:\\2.TXT  [copied]\n"
                                                 "C:\\3.TXT -> D:\\3.TXT  [copied]\nC:\\4.TXT -> D:\\4.TXT  [copied]\n"
                                                 "Tervane Backup: BACKUP Complete!\n" + Totals(4, 0, 0, (256 << 20) + 12 + 15 + 12));
            for (char letter : std::string("234")) {
                const std::string name = std::string(1, letter) + ".TXT";
                EXPECT_EQ(ReadFile(DriveD() + "/" + name), ReadFile(DriveC() + "/" + name)) << name;
                EXPECT_EQ(StampOf(DriveD() + "/" + name), StampOf(DriveC() + "/" + name)) << name;
            }
            EXPECT_EQ(RunTool({"--check", "LATE"}).exitCode, 0) << "nothing is left to copy";
        }
        ExpectNewCopy();
    }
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
        EXPECT_EQ(Timeless(stopped.out), Began("BIG") + "C:\\BIG.BIN -> D:\\BIG.BIN  [not copied]\n");
        EXPECT_EQ(stopped.err, std::string("tervane-run: stopped by SIG") + sigabbrev_np(signal)
                                   + " before the run was complete; the files not yet copied were left as they were\n");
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

        const std::string copied = Began("BIG") + "C:\\BIG.BIN -> D:\\BIG.BIN  [copied]\nTervane Backup: BACKUP Complete!\n"
            + Totals(1, 0, 0, 256 << 20);
        const RunnerOutcome one = first.Wait();
        EXPECT_EQ(one.exitCode, 0) << one.err;
        if (killSecond) {
            EXPECT_EQ(Timeless(one.out), copied);
        } else {
            // The run whose copy comes second to its place finds the other's there, and the pair up
            // to date; it never puts its own over it.
            const RunnerOutcome two = second.Wait();
            EXPECT_EQ(two.exitCode, 0) << two.err;
            const std::string upToDate = Began("BIG") + "C:\\BIG.BIN -> D:\\BIG.BIN  [up to date]\n"
                                         "Tervane Backup: All Files Up To Date - Nothing BACKED Up!\n" + Totals(0, 1, 0, 0);
            const std::string oneOut = Timeless(one.out), twoOut = Timeless(two.out);
            EXPECT_TRUE((oneOut == copied && twoOut == upToDate) || (oneOut == upToDate && twoOut == copied))
                << one.out << two.out;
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

// Two runs of one pair: the first has its copy waiting to be put in place while the from-file
// changes and a second run puts the newer copy in place; the first then finds the to-file changed,
// decides the pair again, and leaves the newer copy. Regression: it put its older copy over it, and
// both said "BACKUP Complete!".
TEST_F(RunnerTest, ARunNeverPutsAnOlderCopyOverANewerOne)
{
    WriteStampedFile(DriveC() + "/A.TXT", "version 1", OLD);
    WriteLargeFile(DriveC() + "/B.BIN", 15); // copied while the first copy waits in its group
    Script("BOTH", {{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\B.BIN", "D:\\B.BIN"}});
    Script("ONE", {{"C:\\A.TXT", "D:\\A.TXT"}});

    RunnerProcess first({"BOTH"}, OutPath(), ErrPath());
    const std::optional<std::string> waiting = AwaitCopyInProgress(DriveD(), first);
    ASSERT_TRUE(waiting) << "the first copy was not seen";
    ASSERT_TRUE(AwaitCopyInProgress(DriveD(), first, {*waiting})) << "the second copy was not seen in progress";
    first.Signal(SIGSTOP);
    ASSERT_TRUE(Exists(DriveD() + "/" + *waiting)) << "the first copy is still to be put in place";
    WriteStampedFile(DriveC() + "/A.TXT", "version 2", NEW);
    RunnerOutcome second = RunnerProcess({"ONE"}, Root() + "/second.out", Root() + "/second.err").Wait();
    EXPECT_EQ(Timeless(second.out), Began("ONE") + "C:\\A.TXT -> D:\\A.TXT  [copied]\nTervane Backup: BACKUP Complete!\n" + Totals(1, 0, 0, 9));
    first.Signal(SIGCONT);

    RunnerOutcome outcome = first.Wait();

    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(Timeless(outcome.out), Began("BOTH") + "C:\\B.BIN -> D:\\B.BIN  [copied]\nC:\\A.TXT -> D:\\A.TXT  [up to date]\n"
                                                 "Tervane Backup: BACKUP Complete!\n" + Totals(1, 1, 0, 15 << 20));
    EXPECT_EQ(ReadFile(DriveD() + "/A.TXT"), "version 2");
    EXPECT_EQ(StampOf(DriveD() + "/A.TXT"), NEW);
    EXPECT_TRUE(PartialsIn(DriveD()).empty());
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
    const std::string command = "bash -c '\"$0\" MANY | head -n 2; exit \"${PIPESTATUS[0]}\"' " + RunnerProgram();
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
        out.append(chunk, n);
    const int status = pclose(pipe);

    EXPECT_EQ(Timeless(out), Began("MANY") + entries[0].source + " -> " + entries[0].target + "  [up to date]\n");
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (int i = 790; i < 800; ++i)
        EXPECT_EQ(ReadFile(DriveD() + "/F" + std::to_string(i) + ".TXT"), "F" + std::to_string(i) + ".TXT");
}

} // namespace
} // namespace testing_support
