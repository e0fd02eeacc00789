// Versions of the files a run replaces: kept beside them with their bytes and times, pruned by age,
// count and room, listed and put back by tervane-run.
#include "tests/backup/files.h"
#include "tests/support/fuse_mount.h"
#include "tests/runner/runner_fixture.h"

#include <ctime>
#include <sys/stat.h>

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

    // A script whose runs replaced nothing has nothing to undo.
    Script("EMPTY", {});
    RunnerOutcome nothing = RunTool({"--undo", "EMPTY"});
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_EQ(nothing.out, "The last run of EMPTY replaced no file\n");
    EXPECT_EQ(RunTool({"--versions", "--undo", "LETTERS"}).exitCode, 2);
}

// A small disk: versions of earlier runs make room for a copy that would not fit beside them, the
// oldest first; where not even a folder for the version can be had, the copy is made and put in
// place without one, and the run says so.
TEST_F(VersionsTest, AFullDiskGivesUpVersionsAndNeverTheCopy)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a small tmpfs can be mounted only by root";
    const std::string small = Root() + "/small";
    {
        MakeDirs(small);
        TmpfsMount disk(small, "1m");
        ASSERT_TRUE(disk.Mounted());
        MapDrive('F', small);
        WriteStampedFile(small + "/BIG.BIN", PatternBytes(300000, 1), OLD);
        WriteStampedFile(DriveC() + "/BIG.BIN", PatternBytes(300000, 2), MakeStamp(2010, 1, 1, 0, 0, 0));
        Script("BIG", {{"C:\\BIG.BIN", "F:\\BIG.BIN"}});
        ASSERT_EQ(RunTool({"-q", "BIG"}).exitCode, 0);
        ASSERT_EQ(VersionsOf(small + "/BIG.BIN").size(), 1u);
        // The old copy's version, the copy and a new one of 500000 bytes do not fit in 1 MiB.
        WriteStampedFile(DriveC() + "/BIG.BIN", PatternBytes(500000, 3), NEW);
        RunnerOutcome run = RunTool({"-q", "BIG"});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(ReadFile(small + "/BIG.BIN"), PatternBytes(500000, 3));
        const std::vector<std::string> versions = VersionsOf(small + "/BIG.BIN");
        ASSERT_EQ(versions.size(), 1u) << "the oldest went";
        EXPECT_EQ(ReadFile(versions[0]), PatternBytes(300000, 2));
    }
    {
        // Three inodes: the root, the file and its copy; none for the folder of versions.
        TmpfsMount disk(small, "1m,nr_inodes=3");
        ASSERT_TRUE(disk.Mounted());
        WriteStampedFile(small + "/BIG.BIN", "old", OLD);
        RunnerOutcome run = RunTool({"-q", "BIG"});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(ReadFile(small + "/BIG.BIN"), PatternBytes(500000, 3));
        EXPECT_EQ(run.err, "tervane-run: F:\\BIG.BIN was replaced without keeping a version of it (" + small
                               + "/.tervane-versions: No space left on device)\n");
    }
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
