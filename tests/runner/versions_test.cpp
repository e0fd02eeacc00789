// SPDX-License-Identifier: GPL-3.0-or-later
// Versions of the files a run replaces: kept beside them with their bytes and times, pruned by age,
// count and room, listed and put back by tervane-run.
#include "tests/backup/files.h"
#include "tests/support/fuse_mount.h"
#include "tests/runner/runner_fixture.h"

#include <ctime>
#include <map>
#include <set>
#include <sys/file.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

class VersionsTest : public RunnerTest {
protected:
    // The versions kept beside a host file, oldest first by name.
    static std::vector<std::string> VersionsOf(const std::string& hostFile)
    {
        const fs::path file(hostFile);
        std::vector<std::string> found;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(file.parent_path() / ".tervane-versions", ignored))
            if (entry.path().filename().string().starts_with(file.filename().string() + "."))
                found.push_back(entry.path().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    // A version of `hostFile` made by hand, as a run would have named it half a day less than
    // `daysAgo` days ago (clear of the turn of a day that the settings count).
    static void OldVersion(const std::string& hostFile, int daysAgo, const std::string& bytes)
    {
        const std::time_t when = std::time(nullptr) - std::time_t(daysAgo) * 86400 + 43200;
        std::tm local {};
        localtime_r(&when, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H%M%S", &local);
        const fs::path file(hostFile);
        MakeDirs((file.parent_path() / ".tervane-versions").string());
        WriteFile((file.parent_path() / ".tervane-versions" / (file.filename().string() + "." + stamp)).string(), bytes);
    }

    // What the versions hold, in no order.
    static std::multiset<std::string> Contents(const std::vector<std::string>& paths)
    {
        std::multiset<std::string> contents;
        for (const std::string& path : paths)
            contents.insert(ReadFile(path));
        return contents;
    }

    // Runs tervane-run as though the clock said `when`, through libfaketime; false where the
    // library is missing.
    static const char* FakeTime()
    {
        for (const char* library : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
                                    "/usr/lib/aarch64-linux-gnu/faketime/libfaketimeMT.so.1"})
            if (Exists(library))
                return library;
        return nullptr;
    }
    RunnerOutcome RunAt(std::time_t when, const std::vector<std::string>& args)
    {
        const EnvGuard preload("LD_PRELOAD", std::string(FakeTime()));
        const EnvGuard offset("FAKETIME", (when >= std::time(nullptr) ? "+" : "") + std::to_string(when - std::time(nullptr)));
        const EnvGuard monotonic("FAKETIME_DONT_FAKE_MONOTONIC", std::string("1"));
        const EnvGuard files("NO_FAKE_STAT", std::string("1")); // the files' own times are the file system's
        return RunTool(args);
    }
};

// Whichever way a run goes and whichever file is newer, the file it replaces is kept whole, with
// its bytes and its time, and the next run does not see it.
TEST_F(VersionsTest, ARunKeepsTheFileItReplacesWithItsBytesAndTime)
{
    struct Case {
        const char* name;
        bool restore;
        Stamp source, target;
    };
    const Case cases[] = {
        {"a backup over an older copy", false, NEW, OLD},
        {"a backup over a newer copy", false, OLD, NEW},
        {"a restore over an older file", true, OLD, NEW},
        {"a restore over a newer file, edited since", true, NEW, OLD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = DriveC() + "/june.txt", target = DriveD() + "/june.txt";
        fs::remove_all(DriveC() + "/.tervane-versions");
        fs::remove_all(DriveD() + "/.tervane-versions");
        WriteStampedFile(source, "the source's own words", c.source);
        WriteStampedFile(target, "the target's own words", c.target);
        Script("LETTERS", {{"C:\\JUNE.TXT", "D:\\JUNE.TXT"}});

        std::vector<std::string> args{"-q", "LETTERS"};
        if (c.restore)
            args.insert(args.begin(), "--restore");
        RunnerOutcome run = RunTool(args);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.err, "");

        const std::string replaced = c.restore ? source : target;
        const std::vector<std::string> versions = VersionsOf(replaced);
        ASSERT_EQ(versions.size(), 1u);
        EXPECT_EQ(ReadFile(versions[0]), c.restore ? "the source's own words" : "the target's own words");
        EXPECT_EQ(StampOf(versions[0]), c.restore ? c.source : c.target);
        EXPECT_TRUE(VersionsOf(c.restore ? target : source).empty()) << "the file read is not replaced";
        EXPECT_EQ(RunTool(args).out, std::string("Tervane Backup: All Files Up To Date - Nothing ") +
                                         (c.restore ? "RESTORED!\n" : "BACKED Up!\n"));
    }
}

// A script whose second entry copies the file that its first entry wrote keeps both replaced
// files, each as it was.
TEST_F(VersionsTest, AChainInOneScriptKeepsEachFileItReplaced)
{
    MakeDirs(DriveD() + "/older");
    WriteStampedFile(DriveC() + "/A.TXT", "A, new", NEW);
    WriteStampedFile(DriveD() + "/A.TXT", "A, the copy before", OLD);
    WriteStampedFile(DriveD() + "/older/A.TXT", "A, the copy before that", MakeStamp(1999, 1, 1, 0, 0, 0));
    Script("CHAIN", {{"C:\\A.TXT", "D:\\A.TXT"}, {"D:\\A.TXT", "D:\\OLDER\\A.TXT"}});

    RunnerOutcome run = RunTool({"-q", "CHAIN"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(ReadFile(DriveD() + "/older/A.TXT"), "A, new");
    ASSERT_EQ(VersionsOf(DriveD() + "/A.TXT").size(), 1u);
    EXPECT_EQ(ReadFile(VersionsOf(DriveD() + "/A.TXT")[0]), "A, the copy before");
    ASSERT_EQ(VersionsOf(DriveD() + "/older/A.TXT").size(), 1u);
    EXPECT_EQ(ReadFile(VersionsOf(DriveD() + "/older/A.TXT")[0]), "A, the copy before that");
}

// At the end of a run, the versions of the folders it replaced files in go once older than the
// settings allow, and beyond their number of one file; others are left alone.
TEST_F(VersionsTest, VersionsArePrunedByAgeAndByCount)
{
    struct Case {
        const char* name;
        std::string settings;
        int keptOfFile; // of the file the run replaces, the new version included
    };
    const Case cases[] = {
        {"by default: 30 days, 10 a file", "", 10},
        {"7 days", "[Versions]\r\nDays=7\r\n", 8},
        {"3 a file", "[Versions]\r\nCount=3\r\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(DriveD() + "/.tervane-versions");
        // Twelve versions of half a day to eleven and a half days old, one too old for the
        // default, and one of another file that the run does not replace, which the rules hold
        // to all the same.
        for (int days = 1; days <= 12; ++days)
            OldVersion(DriveD() + "/june.txt", days, "version of " + std::to_string(days) + " days ago");
        OldVersion(DriveD() + "/june.txt", 40, "too old");
        OldVersion(DriveD() + "/july.txt", 400, "another file's, too old");
        OldVersion(DriveD() + "/july.txt", 1, "another file's");
        WriteSettings(c.settings);
        WriteStampedFile(DriveC() + "/june.txt", "new", NEW);
        WriteStampedFile(DriveD() + "/june.txt", "old", OLD);
        Script("LETTERS", {{"C:\\JUNE.TXT", "D:\\JUNE.TXT"}});

        RunnerOutcome run = RunTool({"-q", "LETTERS"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const std::vector<std::string> kept = VersionsOf(DriveD() + "/june.txt");
        ASSERT_EQ(int(kept.size()), c.keptOfFile);
        EXPECT_EQ(ReadFile(kept.back()), "old") << "the newest is the one the run just kept";
        for (const std::string& version : kept)
            EXPECT_NE(ReadFile(version), "too old");
        ASSERT_EQ(VersionsOf(DriveD() + "/july.txt").size(), 1u);
        EXPECT_EQ(ReadFile(VersionsOf(DriveD() + "/july.txt")[0]), "another file's");
    }
}

// A restore over a file edited since: the edit is in a version, --versions shows it, --undo
// --check says what it would do and does nothing, --undo puts it back with its time, and a second
// --undo takes the first back.
TEST_F(VersionsTest, TheRunnerListsVersionsAndUndoesTheLastRun)
{
    const std::string letter = DriveC() + "/june.txt", copy = DriveD() + "/june.txt";
    WriteStampedFile(letter, "Dear June, and today's important edit", NEW);
    WriteStampedFile(copy, "Dear June,", OLD);
    Script("LETTERS", {{"C:\\JUNE.TXT", "D:\\JUNE.TXT"}});
    ASSERT_EQ(RunTool({"-q", "--restore", "LETTERS"}).exitCode, 0);
    ASSERT_EQ(ReadFile(letter), "Dear June,");

    RunnerOutcome listed = RunTool({"--versions", "LETTERS"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    const std::vector<std::string> versions = VersionsOf(letter);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_NE(listed.out.find("C:\\JUNE.TXT -> D:\\JUNE.TXT\n  C:\\JUNE.TXT  "), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(" 37 bytes  " + versions[0] + "\n"), std::string::npos) << listed.out;
    struct stat kept {};
    ASSERT_EQ(stat(versions[0].c_str(), &kept), 0);
    EXPECT_TRUE(listed.out.ends_with("\nIn all: 1 version, " + std::to_string(kept.st_blocks * 512) + " bytes on the disk\n"))
        << listed.out;

    RunnerOutcome check = RunTool({"--undo", "--check", "LETTERS"});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.out.find("C:\\JUNE.TXT  [would put back the version of "), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("1 file would be put back\n"), std::string::npos) << check.out;
    EXPECT_EQ(ReadFile(letter), "Dear June,");

    RunnerOutcome undo = RunTool({"--undo", "LETTERS"});
    EXPECT_EQ(undo.exitCode, 0) << undo.err;
    EXPECT_NE(undo.out.find("1 file put back\n"), std::string::npos) << undo.out;
    EXPECT_EQ(ReadFile(letter), "Dear June, and today's important edit");
    EXPECT_EQ(StampOf(letter), NEW);
    EXPECT_EQ(VersionsOf(letter).size(), 2u) << "what the undo replaced is kept too";

    ASSERT_EQ(RunTool({"--undo", "LETTERS"}).exitCode, 0);
    EXPECT_EQ(ReadFile(letter), "Dear June,");

    // A script whose runs replaced nothing has nothing to undo; one that does not exist is a
    // mistake, and not a success.
    Script("EMPTY", {});
    RunnerOutcome nothing = RunTool({"--undo", "EMPTY"});
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_EQ(nothing.out, "The last run of EMPTY replaced no file\n");
    RunnerOutcome typo = RunTool({"--undo", "LETTRES"});
    EXPECT_EQ(typo.exitCode, 2);
    EXPECT_EQ(typo.out, "");
    EXPECT_NE(typo.err.find("there is no script named LETTRES"), std::string::npos) << typo.err;
    EXPECT_EQ(RunTool({"--versions", "--undo", "LETTERS"}).exitCode, 2);
}

// A copy that holds the very bytes of the file it replaces (a file only touched) keeps no version
// of it, however often it is touched; a file with any byte changed keeps one.
TEST_F(VersionsTest, AFileOnlyTouchedKeepsNoVersion)
{
    const std::string text = PatternBytes(100000, 9), zeros(300000, '\0');
    std::string lastChanged = text, firstChanged = text, zerosButOne = zeros;
    lastChanged.back() ^= 1;
    firstChanged.front() ^= 1;
    zerosButOne[250000] = 1;
    struct Case {
        const char* name;
        std::string old, now;
        bool kept;
    };
    const Case cases[] = {
        {"the same bytes", text, text, false},
        {"the same length, the last byte changed", text, lastChanged, true},
        {"the same length, the first byte changed", text, firstChanged, true},
        {"one byte longer", text, text + "!", true},
        {"both empty", "", "", false},
        {"zeros, which the copy leaves as a hole", zeros, zeros, false},
        {"zeros with one byte set", zeros, zerosButOne, true},
    };
    Script("TOUCHED", {{"C:\\T.BIN", "D:\\T.BIN"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(DriveD() + "/.tervane-versions");
        WriteStampedFile(DriveD() + "/T.BIN", c.old, OLD);
        // Three runs, the source touched before each.
        for (int touch = 0; touch < 3; ++touch) {
            WriteStampedFile(DriveC() + "/T.BIN", touch == 0 ? c.now : ReadFile(DriveC() + "/T.BIN"),
                             MakeStamp(2021 + touch, 1, 1, 0, 0, 0));
            RunnerOutcome run = RunTool({"-q", "TOUCHED"});
            ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
            EXPECT_EQ(run.err, "");
        }
        EXPECT_TRUE(ReadFile(DriveD() + "/T.BIN") == c.now);
        EXPECT_EQ(StampOf(DriveD() + "/T.BIN"), MakeStamp(2023, 1, 1, 0, 0, 0));
        const std::vector<std::string> versions = VersionsOf(DriveD() + "/T.BIN");
        ASSERT_EQ(versions.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_TRUE(ReadFile(versions[0]) == c.old);
            EXPECT_EQ(StampOf(versions[0]), OLD);
        }
    }
}

// --undo puts a file back as it was before the last run, also where that run replaced it twice:
// from the first version the run kept of it, not the last.
TEST_F(VersionsTest, AFileTheRunReplacedTwiceIsPutBackAsItWasBeforeTheRun)
{
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        bool restore;
        std::vector<std::pair<std::string, std::string>> before; // host file (under C: or D:), text
        std::string file;                                        // the file replaced twice
    };
    const Case cases[] = {
        {"two entries to one target",
         {{"C:\\A.TXT", "D:\\T.TXT"}, {"C:\\B.TXT", "D:\\T.TXT"}},
         false,
         {{"c/A.TXT", "from A"}, {"c/B.TXT", "from B"}, {"d/T.TXT", "what T held"}},
         "d/T.TXT"},
        {"one file backed up to two folders, then restored",
         {{"C:\\S.TXT", "D:\\ONE\\S.TXT"}, {"C:\\S.TXT", "D:\\TWO\\S.TXT"}},
         true,
         {{"c/S.TXT", "what S held"}, {"d/ONE/S.TXT", "the first backup"}, {"d/TWO/S.TXT", "the second backup"}},
         "c/S.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int year = 2001;
        for (const auto& [file, text] : c.before)
            WriteStampedFile(Root() + "/" + file, text, MakeStamp(year++, 1, 1, 0, 0, 0));
        const std::string replaced = Root() + "/" + c.file;
        const std::string held = ReadFile(replaced);
        const Stamp stamp = StampOf(replaced);
        Script("TWICE", c.entries);
        std::vector<std::string> args{"-q", "TWICE"};
        if (c.restore)
            args.insert(args.begin(), "--restore");
        ASSERT_EQ(RunTool(args).exitCode, 0);
        ASSERT_EQ(VersionsOf(replaced).size(), 2u);

        RunnerOutcome undo = RunTool({"--undo", "TWICE"});
        EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
        EXPECT_TRUE(undo.out.ends_with("\n1 file put back\n")) << undo.out;
        EXPECT_EQ(ReadFile(replaced), held);
        EXPECT_EQ(StampOf(replaced), stamp);
        fs::remove_all(DriveC());
        fs::remove_all(DriveD());
        MakeDirs(DriveC());
        MakeDirs(DriveD());
    }
}

// A run killed midway has its record of what it replaced up to then: --undo puts those back, and
// leaves alone what the run never reached.
TEST_F(VersionsTest, UndoAfterAKilledRunPutsBackWhatThatRunReplaced)
{
    std::vector<Entry> entries;
    for (const std::string name : {"1.TXT", "2.TXT", "3.TXT"}) {
        WriteStampedFile(DriveC() + "/" + name, "new " + name, NEW);
        WriteStampedFile(DriveD() + "/A/" + name, "old " + name, OLD);
        entries.push_back({"C:\\" + name, "D:\\A\\" + name});
    }
    WriteStampedFile(DriveC() + "/4.TXT", "new 4.TXT", NEW);
    WriteStampedFile(DriveD() + "/B/4.TXT", "old 4.TXT", OLD);
    entries.push_back({"C:\\4.TXT", "D:\\B\\4.TXT"});
    Script("KILLED", entries);

    // Every run locks a folder while it puts copies in place there: holding B's lock stops the
    // run once the copies into A are in place, for as long as the test needs.
    const int folder = open((DriveD() + "/B").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(flock(folder, LOCK_EX), 0);
    {
        RunnerProcess run({"-q", "KILLED"}, OutPath(), ErrPath());
        ASSERT_TRUE(run.Started());
        const auto inPlace = [&] { return ReadFile(DriveD() + "/A/3.TXT") == "new 3.TXT"; };
        for (auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(2);
             !inPlace() && !run.Ended() && std::chrono::steady_clock::now() < bound;)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(inPlace()) << "the copies into A were never put in place";
        run.Kill();
        EXPECT_EQ(run.Wait().exitCode, 128 + SIGKILL);
    }
    close(folder);
    EXPECT_EQ(ReadFile(DriveD() + "/B/4.TXT"), "old 4.TXT");

    RunnerOutcome undo = RunTool({"--undo", "KILLED"});
    EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_TRUE(undo.out.ends_with("\n3 files put back\n")) << undo.out;
    for (const std::string name : {"1.TXT", "2.TXT", "3.TXT"}) {
        EXPECT_EQ(ReadFile(DriveD() + "/A/" + name), "old " + name);
        EXPECT_EQ(StampOf(DriveD() + "/A/" + name), OLD);
    }
    EXPECT_EQ(ReadFile(DriveD() + "/B/4.TXT"), "old 4.TXT");
}

// Versions are ordered by when they were kept, whatever a clock said then: after a clock that ran
// a year ahead is put right, the version a run keeps counts as the newest all the same, and on
// the night the clocks go back the later version is the newer.
TEST_F(VersionsTest, AClockThatMovesNeverMakesTheNewestVersionGoFirst)
{
    if (!FakeTime())
        GTEST_SKIP() << "libfaketime (Debian's faketime) is not installed";
    const std::time_t now = std::time(nullptr), year = 365 * 86400;
    struct Case {
        const char* name;
        const char* zone;
        int count;
        std::vector<std::time_t> runs; // when the clock says each run is
    };
    const Case cases[] = {
        {"a clock a year ahead, then put right", "UTC", 2, {now + year, now + year + 600, now}},
        // 00:30 and 01:10 UTC on 2026-10-25 are 02:30 CEST and 02:10 CET in Berlin.
        {"the night the clocks go back", "Europe/Berlin", 1, {1792888200, 1792890600}},
    };
    Script("CLOCK", {{"C:\\A.TXT", "D:\\A.TXT"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TzGuard zone(c.zone);
        fs::remove_all(DriveD() + "/.tervane-versions");
        WriteSettings("[Versions]\r\nCount=" + std::to_string(c.count) + "\r\n");
        WriteStampedFile(DriveD() + "/A.TXT", "copy 0", MakeStamp(2001, 1, 1, 0, 0, 0));
        for (std::size_t run = 0; run < c.runs.size(); ++run) {
            WriteStampedFile(DriveC() + "/A.TXT", "copy " + std::to_string(run + 1), MakeStamp(2010 + int(run), 1, 1, 0, 0, 0));
            RunnerOutcome done = RunAt(c.runs[run], {"-q", "CLOCK"});
            ASSERT_EQ(done.exitCode, 0) << done.out << done.err;
        }
        // The versions left are those the last runs kept: of what A held before each.
        std::multiset<std::string> expected;
        for (std::size_t run = c.runs.size() - std::size_t(c.count); run < c.runs.size(); ++run)
            expected.insert("copy " + std::to_string(run));
        const std::vector<std::string> versions = VersionsOf(DriveD() + "/A.TXT");
        EXPECT_TRUE(Contents(versions) == expected) << ::testing::PrintToString(Contents(versions));
    }
}

// The versions in the folders a run touched take no more than their share of the drive: the
// oldest go first, but never one the run itself kept; 0 keeps none.
TEST_F(VersionsTest, VersionsTakeNoMoreThanTheirShareOfTheDrive)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a small tmpfs can be mounted only by root";
    const std::string small = Root() + "/small";
    MakeDirs(small);
    MapDrive('F', small);
    struct Case {
        const char* name;
        const char* space;
        std::vector<int> left; // the days of the versions left; 0 for this run's
    };
    // Of 4 MiB: 10 % is 419430 bytes, room for the new version of 100 kB and one of 200 kB.
    const Case cases[] = {
        {"a tenth", "10", {1, 0}},
        {"one per cent, less than the run's own version", "1%", {0}},
        {"none", "0", {3, 2, 1}},
    };
    Script("SHARE", {{"C:\\Z.BIN", "F:\\Z.BIN"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmpfsMount disk(small, "4m");
        ASSERT_TRUE(disk.Mounted());
        WriteSettings(std::string("[Versions]\r\nSpace=") + c.space + "\r\n");
        for (int days : {3, 2, 1})
            OldVersion(small + "/Z.BIN", days, PatternBytes(200000, 100 + unsigned(days)));
        WriteStampedFile(small + "/Z.BIN", PatternBytes(100000, 1), OLD);
        WriteStampedFile(DriveC() + "/Z.BIN", PatternBytes(100000, 2), NEW);

        RunnerOutcome run = RunTool({"-q", "SHARE"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        std::multiset<std::string> expected;
        for (int days : c.left)
            expected.insert(days == 0 ? PatternBytes(100000, 1) : PatternBytes(200000, 100 + unsigned(days)));
        const std::vector<std::string> versions = VersionsOf(small + "/Z.BIN");
        EXPECT_TRUE(Contents(versions) == expected) << versions.size() << " versions left";
    }
}

// A low limit of open files never costs a version: the copies waiting to go in place leave room
// for what putting them in place needs.
TEST_F(VersionsTest, ALowLimitOfOpenFilesKeepsEveryVersion)
{
    std::vector<Entry> entries;
    for (int folder = 0; folder < 30; ++folder) {
        for (int file = 0; file < 5; ++file) {
            const std::string name = "F" + std::to_string(folder) + "\\" + std::to_string(file) + ".TXT";
            const std::string host = "F" + std::to_string(folder) + "/" + std::to_string(file) + ".TXT";
            WriteStampedFile(DriveC() + "/" + host, "new " + host, NEW);
            WriteStampedFile(DriveD() + "/" + host, "old " + host, OLD);
            entries.push_back({"C:\\" + name, "D:\\" + name});
        }
    }
    Script("MANY", entries);
    RunnerOutcome run = RunTool({"-q", "MANY"}, "-n 64");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    for (int folder = 0; folder < 30; ++folder) {
        for (int file = 0; file < 5; ++file) {
            const std::string host = "F" + std::to_string(folder) + "/" + std::to_string(file) + ".TXT";
            EXPECT_EQ(ReadFile(DriveD() + "/" + host), "new " + host);
            const std::vector<std::string> versions = VersionsOf(DriveD() + "/" + host);
            ASSERT_EQ(versions.size(), 1u) << host;
            EXPECT_EQ(ReadFile(versions[0]), "old " + host);
        }
    }
}

// A copy that finds its disk full makes room by removing versions of earlier runs, the oldest
// first; never a version this run kept, nor the last one of a file: where only those would make
// room, the copy stops the run with the full disk for its reason, and every version stays whole.
TEST_F(VersionsTest, AFullDiskNeverTakesAVersionThisRunKeptNorTheLastOfAFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a small tmpfs can be mounted only by root";
    const std::string small = Root() + "/small";
    MakeDirs(small);
    MapDrive('F', small);
    WriteSettings("[Versions]\r\nSpace=100\r\n"); // what room the versions may take is another matter
    struct File {
        std::string name;
        std::size_t oldSize, newSize;           // no old file where 0
        std::map<int, std::size_t> versions;    // kept by earlier runs: days ago, size
        std::vector<int> left;                  // the days of the versions left; 0 for this run's
    };
    struct Case {
        const char* name;
        std::vector<File> files;
        int exitCode;
    };
    const Case cases[] = {
        // The version of A that the run keeps, and A's copy, leave no room for B.
        {"the version this run kept stays",
         {{"A.BIN", 1500000, 1500000, {}, {0}}, {"B.BIN", 0, 2000000, {}, {}}}, 1},
        // Even without the last version of X there would be no room for its copy.
        {"the last version of a file stays", {{"X.BIN", 1000000, 3500000, {{3, 1000000}}, {3}}}, 1},
        // The oldest version of Y goes, and the copy fits.
        {"versions of earlier runs make room, the oldest first",
         {{"Y.BIN", 500000, 1500000, {{3, 800000}, {2, 800000}, {1, 800000}}, {2, 1, 0}}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmpfsMount disk(small, "4m");
        ASSERT_TRUE(disk.Mounted());
        std::vector<Entry> entries;
        for (const File& file : c.files) {
            if (file.oldSize > 0)
                WriteStampedFile(small + "/" + file.name, PatternBytes(file.oldSize, 1), OLD);
            for (const auto& [days, size] : file.versions)
                OldVersion(small + "/" + file.name, days, PatternBytes(size, 100 + unsigned(days)));
            WriteStampedFile(DriveC() + "/" + file.name, PatternBytes(file.newSize, 2), NEW);
            entries.push_back({"C:\\" + file.name, "F:\\" + file.name});
        }
        Script("FULL", entries);

        RunnerOutcome run = RunTool({"-q", "FULL"});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        if (c.exitCode != 0) {
            EXPECT_NE(run.err.find(": No space left on device\n"), std::string::npos) << run.err;
        }
        for (const File& file : c.files) {
            std::multiset<std::string> expected;
            for (int days : file.left)
                expected.insert(days == 0 ? PatternBytes(file.oldSize, 1)
                                          : PatternBytes(file.versions.at(days), 100 + unsigned(days)));
            const std::vector<std::string> versions = VersionsOf(small + "/" + file.name);
            EXPECT_TRUE(Contents(versions) == expected) << file.name << ": " << versions.size() << " versions left";
        }
    }
}

// Where not even a folder for the version can be had, the copy is made and put in place without
// one, and the run says so: on stderr, and in its totals.
TEST_F(VersionsTest, AFileReplacedWithoutAVersionIsSaid)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a small tmpfs can be mounted only by root";
    const std::string small = Root() + "/small";
    MakeDirs(small);
    MapDrive('F', small);
    // Three inodes: the root, the file and its copy; none for the folder of versions.
    TmpfsMount disk(small, "1m,nr_inodes=3");
    ASSERT_TRUE(disk.Mounted());
    WriteStampedFile(small + "/BIG.BIN", "old", OLD);
    WriteStampedFile(DriveC() + "/BIG.BIN", PatternBytes(500000, 3), NEW);
    Script("BIG", {{"C:\\BIG.BIN", "F:\\BIG.BIN"}});
    RunnerOutcome run = RunTool({"BIG"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(ReadFile(small + "/BIG.BIN") == PatternBytes(500000, 3));
    EXPECT_EQ(run.err, "tervane-run: F:\\BIG.BIN was replaced without keeping a version of it (" + small
                           + "/.tervane-versions: No space left on device)\n");
    EXPECT_NE(run.out.find(" copied in "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(", 1 replaced without keeping a version\n"), std::string::npos) << run.out;
}

// A folder of versions that another user made in a shared folder is not used: that user could take
// away or swap what is kept there. The file is replaced all the same, and the run says so.
TEST_F(VersionsTest, AFolderOfVersionsOfAnotherUserIsNotUsed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a folder that belongs to another user";
    MakeDirs(DriveD() + "/.tervane-versions");
    fs::permissions(DriveD(), fs::perms::all | fs::perms::sticky_bit);
    ASSERT_EQ(chown((DriveD() + "/.tervane-versions").c_str(), 4242, 4242), 0);
    WriteStampedFile(DriveC() + "/A.TXT", "new", NEW);
    WriteStampedFile(DriveD() + "/A.TXT", "old", OLD);
    Script("SHARED", {{"C:\\A.TXT", "D:\\A.TXT"}});

    RunnerOutcome run = RunTool({"-q", "SHARED"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(ReadFile(DriveD() + "/A.TXT"), "new");
    EXPECT_TRUE(VersionsOf(DriveD() + "/A.TXT").empty());
    EXPECT_EQ(run.err, "tervane-run: D:\\A.TXT was replaced without keeping a version of it (" + DriveD()
                           + "/.tervane-versions: Permission denied)\n");
}

// The folder of versions is its owner's alone, however open the folder beside it is and whatever
// the umask or a default ACL would give a new folder.
TEST_F(VersionsTest, AFolderOfVersionsIsNeverOpenToOthers)
{
    struct Case {
        const char* name;
        fs::perms folder;
        mode_t umask;
        bool acl; // a default ACL that gives everybody everything
    };
    const Case cases[] = {
        {"a shared folder under umask 000", fs::perms::all | fs::perms::sticky_bit, 0, false},
        {"a group's folder under umask 002", (fs::perms::all & ~fs::perms::others_write) | fs::perms::set_gid, 002, false},
        {"a folder whose default ACL gives everybody everything", fs::perms::owner_all, 022, true},
    };
    Script("OPEN", {{"C:\\A.TXT", "D:\\A.TXT"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(DriveD() + "/.tervane-versions");
        fs::permissions(DriveD(), c.folder);
        if (c.acl) {
            // The default ACL user::rwx group::rwx other::rwx, as setfacl -d writes it.
            const std::uint32_t acl[] = {2, 0x00070001, 0xFFFFFFFF, 0x00070004, 0xFFFFFFFF, 0x00070020, 0xFFFFFFFF};
            if (setxattr(DriveD().c_str(), "system.posix_acl_default", acl, sizeof acl, 0) != 0)
                GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
        }
        WriteStampedFile(DriveC() + "/A.TXT", "new", NEW);
        WriteStampedFile(DriveD() + "/A.TXT", "old", OLD);
        const mode_t before = umask(c.umask);
        RunnerOutcome run = RunTool({"-q", "OPEN"});
        umask(before);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        ASSERT_EQ(VersionsOf(DriveD() + "/A.TXT").size(), 1u);
        EXPECT_EQ(fs::status(DriveD() + "/.tervane-versions").permissions() & (fs::perms::group_all | fs::perms::others_all),
                  fs::perms::none);
    }
}

// A folder of versions that others could write, as an earlier release made it in a shared folder
// under a loose umask, is closed to them at its next use. What another user put there is never a
// version: not counted against the owner's, not listed, not put back, and not removed either.
TEST_F(VersionsTest, AnotherUsersFilesAmongTheVersionsAreNeverVersions)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make files that belong to another user";
    const std::string folder = DriveD() + "/.tervane-versions";
    fs::permissions(DriveD(), fs::perms::all | fs::perms::sticky_bit);
    MakeDirs(folder);
    fs::permissions(folder, fs::perms::all);
    OldVersion(DriveD() + "/a.txt", 2, "mine, of two days ago");
    OldVersion(DriveD() + "/a.txt", 1, "mine, of yesterday");
    std::vector<std::string> planted;
    for (int i = 0; i < 10; ++i) {
        planted.push_back(folder + "/a.txt.2099-12-31T23590" + std::to_string(i));
        WriteFile(planted.back(), "planted");
        ASSERT_EQ(chown(planted.back().c_str(), 4242, 4242), 0);
    }
    WriteSettings("[Versions]\r\nCount=3\r\n");
    WriteStampedFile(DriveC() + "/a.txt", "new", NEW);
    WriteStampedFile(DriveD() + "/a.txt", "mine, of today", OLD);
    Script("SHARED", {{"C:\\A.TXT", "D:\\A.TXT"}});

    RunnerOutcome run = RunTool({"-q", "SHARED"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(fs::status(folder).permissions() & (fs::perms::group_write | fs::perms::others_write), fs::perms::none)
        << "others may no longer write the folder";
    std::vector<std::string> mine;
    for (const std::string& version : VersionsOf(DriveD() + "/a.txt"))
        if (std::find(planted.begin(), planted.end(), version) == planted.end())
            mine.push_back(version);
    EXPECT_TRUE(Contents(mine) == (std::multiset<std::string>{"mine, of two days ago", "mine, of yesterday", "mine, of today"}));
    for (const std::string& file : planted)
        EXPECT_TRUE(Exists(file)) << "another user's file is not the run's to remove";

    RunnerOutcome listed = RunTool({"--versions", "SHARED"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.out.find("2099"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("In all: 3 versions, "), std::string::npos) << listed.out;

    // A file put under the very name of the version the run kept is not that version.
    const auto kept = std::find_if(mine.begin(), mine.end(), [](const std::string& v) { return ReadFile(v) == "mine, of today"; });
    ASSERT_NE(kept, mine.end());
    fs::rename(planted.front(), *kept);
    RunnerOutcome undo = RunTool({"--undo", "SHARED"});
    EXPECT_EQ(undo.exitCode, 1) << undo.out;
    EXPECT_NE(undo.out.find("D:\\A.TXT  [its version is gone: " + *kept + "]"), std::string::npos) << undo.out;
    EXPECT_EQ(ReadFile(DriveD() + "/a.txt"), "new");
}

// A folder whose sync fails after a copy was renamed into it may lose that copy in a power failure:
// the run stops there and says so, as for a copy whose own data could not be synced.
TEST_F(VersionsTest, AFolderThatCannotBeSyncedStopsTheRun)
{
    const std::string store = Root() + "/failing-store", mount = Root() + "/failing";
    MakeDirs(store);
    MakeDirs(mount);
    FuseMount drive(store, mount, FuseMount::Kind::FolderSyncFails);
    if (!drive.Mount())
        GTEST_SKIP() << FuseMount::WhyNot();
    MapDrive('F', mount);
    WriteStampedFile(DriveC() + "/REPORT.TXT", "the report", NEW);
    Script("SYNC", {{"C:\\REPORT.TXT", "F:\\REPORT.TXT"}});

    RunnerOutcome run = RunTool({"SYNC"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("C:\\REPORT.TXT -> F:\\REPORT.TXT  [not copied]\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Copy File: Copying stopped: the copy is in place, but the system could not write its folder "
                           "to the disk, so it may be lost if the power fails.\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("F:\\REPORT.TXT: the folder " + mount + ": Input/output error\n"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(store + "/REPORT.TXT"), "the report");
    drive.Unmount();
}

// A copy whose flush fails is never put in place, though the flush was begun while later copies
// were made and a flush after it finds nothing left to write (the kernel reports a lost write
// once): the run stops at the first such copy, and every target stays as it was.
TEST_F(VersionsTest, ACopyWhoseFlushFailedIsNeverPutInPlace)
{
    const std::string store = Root() + "/losing-store", mount = Root() + "/losing";
    MakeDirs(store);
    MakeDirs(mount);
    FuseMount drive(store, mount, FuseMount::Kind::FileSyncFailsOnce);
    if (!drive.Mount())
        GTEST_SKIP() << FuseMount::WhyNot();
    MapDrive('F', mount);
    std::vector<Entry> entries;
    for (int i = 0; i < 80; ++i) { // more than one batch of flushes begun ahead
        const std::string name = "F" + std::to_string(i) + ".TXT";
        WriteStampedFile(DriveC() + "/" + name, "new " + name, NEW);
        WriteStampedFile(store + "/" + name, "old " + name, OLD);
        entries.push_back({"C:\\" + name, "F:\\" + name});
    }
    Script("LOSING", entries);

    RunnerOutcome run = RunTool({"LOSING"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("C:\\F0.TXT -> F:\\F0.TXT  [not copied]\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("[copied]"), std::string::npos) << run.out;
    for (int i = 0; i < 80; ++i) {
        const std::string name = "F" + std::to_string(i) + ".TXT";
        EXPECT_EQ(ReadFile(store + "/" + name), "old " + name);
    }
    drive.Unmount();
}

// Where the drive has no hard links (FAT, exFAT, many FUSE and network file systems), the file
// replaced is moved among the versions just before the copy takes its place.
TEST_F(VersionsTest, ADriveWithoutHardLinksMovesTheReplacedFileAmongTheVersions)
{
    const std::string store = Root() + "/fat-store", mount = Root() + "/fat";
    MakeDirs(store);
    MakeDirs(mount);
    FuseMount drive(store, mount, FuseMount::Kind::NoHardLinks);
    if (!drive.Mount())
        GTEST_SKIP() << FuseMount::WhyNot();
    MapDrive('F', mount);
    WriteStampedFile(store + "/REPORT.TXT", "the old report", OLD);
    WriteStampedFile(DriveC() + "/REPORT.TXT", "the new report", NEW);
    Script("FAT", {{"C:\\REPORT.TXT", "F:\\REPORT.TXT"}});

    RunnerOutcome run = RunTool({"-q", "FAT"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(store + "/REPORT.TXT"), "the new report");
    EXPECT_EQ(StampOf(store + "/REPORT.TXT"), NEW);
    const std::vector<std::string> versions = VersionsOf(store + "/REPORT.TXT");
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(ReadFile(versions[0]), "the old report");
    EXPECT_EQ(StampOf(versions[0]), OLD);
    EXPECT_EQ(fs::hard_link_count(versions[0]), 1u) << "moved, not linked";
    drive.Unmount();
}

} // namespace
} // namespace testing_support
