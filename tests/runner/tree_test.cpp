// SPDX-License-Identifier: GPL-3.0-or-later
// tervane-run over folder and wildcard entries: a line for each file copied or failed and one for
// each entry, new files picked up, nothing removed from a target, --check and --verify file by
// file, names that no DOS path can carry, and a run killed in the middle of a tree.
#include "tests/runner/runner_fixture.h"
#include "tests/support/fuse_mount.h"

#include <csignal>
#include <functional>
#include <map>
#include <sys/stat.h>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

class RunnerTreeTest : public RunnerTest {
protected:
    void SetUp() override
    {
        RunnerTest::SetUp();
        // Names as they are on disk: long, with spaces, hidden, and two that differ only in case.
        for (const auto& [path, text] : std::vector<std::pair<std::string, std::string>>{
                 {"a.txt", "small a"}, {"A.TXT", "capital A"}, {".hidden", "hidden"},
                 {"2026/June report.doc", "june"}, {"2026/deep/x.doc", "x"}}) {
            MakeDirs(fs::path(Data() + "/" + path).parent_path());
            WriteStampedFile(Data() + "/" + path, text, NEW);
        }
        Script("TREE", {{"C:\\DATA\\", "D:\\BACKUP\\DATA\\"}, {"C:\\DATA\\2026\\*.DOC", "D:\\DOCS\\*.DOC"}});
    }

    std::string Data() const { return DriveC() + "/Data"; }
    std::string Copy() const { return DriveD() + "/BACKUP/DATA"; }
};

TEST_F(RunnerTreeTest, ALineForEachFileCopiedAndOneForEachEntry)
{
    const RunnerOutcome first = RunTool({"TREE"});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(Timeless(first.out),
              Began("TREE") + "C:\\Data\\.hidden -> D:\\BACKUP\\DATA\\.hidden  [copied]\n"
                  "C:\\Data\\2026\\June report.doc -> D:\\BACKUP\\DATA\\2026\\June report.doc  [copied]\n"
                  "C:\\Data\\2026\\deep\\x.doc -> D:\\BACKUP\\DATA\\2026\\deep\\x.doc  [copied]\n"
                  "C:\\Data\\A.TXT -> D:\\BACKUP\\DATA\\A.TXT  [copied]\n"
                  "C:\\Data\\a.txt -> D:\\BACKUP\\DATA\\a.txt  [copied]\n"
                  "C:\\DATA\\ -> D:\\BACKUP\\DATA\\  [5 copied, 0 up to date]\n"
                  "C:\\Data\\2026\\June report.doc -> D:\\DOCS\\June report.doc  [copied]\n"
                  "C:\\DATA\\2026\\*.DOC -> D:\\DOCS\\*.DOC  [1 copied, 0 up to date]\n"
                  "Tervane Backup: BACKUP Complete!\n"
                  + Totals(6, 0, 0, 31));
    for (const char* name : {"a.txt", "A.TXT", ".hidden", "2026/June report.doc", "2026/deep/x.doc"}) {
        EXPECT_EQ(ReadFile(Copy() + "/" + name), ReadFile(Data() + "/" + name)) << name;
        EXPECT_EQ(StampOf(Copy() + "/" + name), NEW) << name;
    }
    EXPECT_EQ(NamesIn(DriveD() + "/DOCS"), std::vector<std::string>{"June report.doc"}) << "no subfolder for a wildcard";

    // Up to date: one line for each entry. Then a new file, a changed one and a removed one: the
    // new and the changed are copied, and the copy of the removed one stays.
    const RunnerOutcome same = RunTool({"TREE"});
    EXPECT_EQ(same.exitCode, 0);
    EXPECT_EQ(Timeless(same.out), Began("TREE") + "C:\\DATA\\ -> D:\\BACKUP\\DATA\\  [0 copied, 5 up to date]\n"
                                                  "C:\\DATA\\2026\\*.DOC -> D:\\DOCS\\*.DOC  [0 copied, 1 up to date]\n"
                                                  "Tervane Backup: All Files Up To Date - Nothing BACKED Up!\n"
                                      + Totals(0, 6, 0, 0));
    MakeDirs(Data() + "/new folder");
    WriteStampedFile(Data() + "/new folder/made today.txt", "new", NEW);
    WriteStampedFile(Data() + "/a.txt", "small a, changed", OLD);
    fs::remove(Data() + "/.hidden");
    const RunnerOutcome check = RunTool({"--check", "TREE"});
    EXPECT_EQ(check.exitCode, 3);
    EXPECT_EQ(Timeless(check.out),
              Began("TREE", false, "Checking")
                  + "C:\\Data\\a.txt -> D:\\BACKUP\\DATA\\a.txt  [would copy]\n"
                    "C:\\Data\\new folder\\made today.txt -> D:\\BACKUP\\DATA\\new folder\\made today.txt  [would copy]\n"
                    "C:\\DATA\\ -> D:\\BACKUP\\DATA\\  [2 would copy, 3 up to date, 1 only in the target]\n"
                    "C:\\DATA\\2026\\*.DOC -> D:\\DOCS\\*.DOC  [0 would copy, 1 up to date, 0 only in the target]\n"
                    "2 of 6 pairs would be copied\n");
    const RunnerOutcome next = RunTool({"TREE"});
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_EQ(ReadFile(Copy() + "/new folder/made today.txt"), "new");
    EXPECT_EQ(ReadFile(Copy() + "/a.txt"), "small a, changed");
    EXPECT_EQ(ReadFile(Copy() + "/.hidden"), "hidden") << "nothing is removed from a target";
    EXPECT_EQ(ReadFile(Copy() + "/A.TXT"), "capital A") << "its twin in case is a file of its own";

    // A flipped byte behind equal stamps is found file by file.
    WriteStampedFile(Copy() + "/2026/deep/x.doc", "y", NEW);
    const RunnerOutcome verify = RunTool({"--verify", "--quiet", "TREE"});
    EXPECT_EQ(verify.exitCode, 1);
    EXPECT_EQ(verify.out, "C:\\Data\\2026\\deep\\x.doc -> D:\\BACKUP\\DATA\\2026\\deep\\x.doc  [the contents differ "
                          "although the stamps are equal]\n"
                          "C:\\DATA\\ -> D:\\BACKUP\\DATA\\  [4 up to date, 1 not the same, 1 only in the target]\n"
                          "C:\\DATA\\2026\\*.DOC -> D:\\DOCS\\*.DOC  [1 up to date, 0 not the same, 0 only in the target]\n"
                          "1 of 6 pairs not the same\n");

    // Restore brings back what only the copy holds, and leaves what only the source holds.
    WriteStampedFile(Data() + "/only here.txt", "kept", NEW);
    const RunnerOutcome restore = RunTool({"--restore", "TREE"});
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(ReadFile(Data() + "/.hidden"), "hidden");
    EXPECT_EQ(ReadFile(Data() + "/only here.txt"), "kept");
    EXPECT_FALSE(fs::exists(Data() + "/.tervane-versions")) << "no version the backups kept is taken for a file";
}

// A link is never followed, so that no run leaves its tree; a FIFO is never opened. Both are told.
TEST_F(RunnerTreeTest, LinksAndSpecialFilesAreLeftOutAndTold)
{
    MakeDirs(DriveC() + "/Elsewhere");
    WriteStampedFile(DriveC() + "/Elsewhere/secret.txt", "outside the tree", NEW);
    ASSERT_EQ(symlink((DriveC() + "/Elsewhere").c_str(), (Data() + "/2026/link").c_str()), 0);
    ASSERT_EQ(mkfifo((Data() + "/pipe").c_str(), 0600), 0);
    const RunnerOutcome run = RunTool({"--quiet", "TREE"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "tervane-run: C:\\Data\\2026\\link  [not copied: a symbolic link, which is never followed]\n"
                       "tervane-run: C:\\Data\\pipe  [not copied: neither a file nor a folder]\n");
    EXPECT_FALSE(fs::exists(Copy() + "/2026/link/secret.txt"));
    EXPECT_FALSE(fs::symlink_status(Copy() + "/2026/link").type() != fs::file_type::not_found) << "nor copied as a link";
    EXPECT_FALSE(fs::exists(Copy() + "/pipe"));
}

// What a run cannot copy stops it with its reason, as a pair does; what it copied before stays.
TEST_F(RunnerTreeTest, AFolderOrANameThatCannotBeCopiedStopsTheRunAndSaysWhy)
{
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string line;    // the line of what the run stopped at
        std::string outcome; // its box
        std::string reason;  // how the reason ends
    };
    const Case cases[] = {
        {"a name that a DOS path cannot carry", [&] { WriteStampedFile(Data() + "/2026/what?.doc", "?", NEW); },
         "C:\\DATA\\ -> D:\\BACKUP\\DATA\\  [not copied]", "C:\\DATA\\ - Error in Path Statement!",
         "/2026/what?.doc, a name that a DOS path cannot carry"},
        {"a file where a folder of the copy must go", [&] { WriteStampedFile(Copy() + "/2026", "in the way", NEW); },
         "C:\\Data\\2026\\June report.doc -> D:\\BACKUP\\DATA\\2026\\June report.doc  [not copied]",
         "D:\\BACKUP\\DATA\\2026\\June report.doc - Error in Path Statement!", "/BACKUP/DATA/2026 is not a folder"},
        {"its folder missing", [&] { fs::rename(Data(), DriveC() + "/gone"); }, "",
         "C:\\DATA\\ Doesn't Exist - Aborting BACKUP!", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(DriveD() + "/BACKUP");
        MakeDirs(Copy());
        if (fs::exists(DriveC() + "/gone"))
            fs::rename(DriveC() + "/gone", Data());
        fs::remove(Data() + "/2026/what?.doc");
        c.make();
        const RunnerOutcome run = RunTool({"TREE"});
        EXPECT_EQ(run.exitCode, 1);
        if (!c.line.empty()) {
            EXPECT_NE(run.out.find(c.line + "\n"), std::string::npos) << run.out;
        }
        EXPECT_NE(run.out.find("Tervane Backup: " + c.outcome + "\n"), std::string::npos) << run.out;
        EXPECT_TRUE(run.err.ends_with(c.reason + "\n")) << run.err;
    }
}

// A tree wide and deep enough that the walk looks ahead: the files of its folders looked at by
// threads, its subfolders opened before the walk reaches them. Every file is judged as a fresh
// look would judge it, whichever folder the walk is in.
TEST_F(RunnerTreeTest, AWideTreeLookedAtAheadIsJudgedFileByFile)
{
    // Its subfolders come before its files in the walk, and are opened ahead while threads still
    // look at the files.
    const std::string wide = DriveC() + "/Wide";
    MakeDirs(wide);
    for (int file = 0; file < 300; ++file)
        WriteStampedFile(wide + "/z" + std::to_string(file) + ".txt", "top " + std::to_string(file), NEW);
    for (int folder = 0; folder < 24; ++folder) {
        for (int file = 0; file < 40; ++file) {
            const std::string name = "/f" + std::to_string(folder) + "/sub/" + std::to_string(file) + ".txt";
            MakeDirs(fs::path(wide + name).parent_path());
            WriteStampedFile(wide + name, "file " + name, NEW);
        }
    }
    Script("WIDE", {{"C:\\WIDE\\", "D:\\WIDE\\"}});
    ASSERT_EQ(RunTool({"WIDE"}).exitCode, 0);
    for (int round = 0; round < 3; ++round) {
        const RunnerOutcome same = RunTool({"-q", "WIDE"});
        EXPECT_EQ(same.exitCode, 0);
        EXPECT_EQ(same.out, "Tervane Backup: All Files Up To Date - Nothing BACKED Up!\n");
    }
    // One file in the middle and one in the last folder changed, one removed from the copy.
    WriteStampedFile(wide + "/f11/sub/20.txt", "changed", OLD);
    WriteStampedFile(wide + "/f9/sub/39.txt", "changed too", OLD);
    fs::remove(DriveD() + "/WIDE/f3/sub/0.txt");
    const RunnerOutcome next = RunTool({"-q", "WIDE"});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(ReadFile(DriveD() + "/WIDE/f11/sub/20.txt"), "changed");
    EXPECT_EQ(ReadFile(DriveD() + "/WIDE/f9/sub/39.txt"), "changed too");
    EXPECT_EQ(ReadFile(DriveD() + "/WIDE/f3/sub/0.txt"), "file /f3/sub/0.txt");
    const RunnerOutcome check = RunTool({"--check", "WIDE"});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    EXPECT_NE(check.out.find("[0 would copy, 1260 up to date, 0 only in the target]"), std::string::npos) << check.out;
}

// Two names that differ only in case, to a drive that does not tell them apart (as FAT): the
// second stops the run with that reason, and the first one's copy stays as it was made; a second
// run says the same, and never puts one over the other.
TEST_F(RunnerTreeTest, CaseTwinsToADriveThatFoldsCaseStopTheRun)
{
    const std::string store = Root() + "/fat-store", mount = Root() + "/fat";
    MakeDirs(store);
    MakeDirs(mount);
    FuseMount drive(store, mount, FuseMount::Kind::FoldsCase);
    if (!drive.Mount())
        GTEST_SKIP() << FuseMount::WhyNot();
    MapDrive('F', mount);
    Script("FAT", {{"C:\\DATA\\", "F:\\DATA\\"}});
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "second run");
        const RunnerOutcome outcome = RunTool({"-q", "FAT"});
        EXPECT_EQ(outcome.exitCode, 1) << outcome.out << outcome.err;
        EXPECT_NE(outcome.out.find("C:\\Data\\a.txt -> F:\\DATA\\a.txt  [not copied]"), std::string::npos)
            << outcome.out;
        EXPECT_NE(outcome.err.find("does not tell names apart by case, and " + mount + "/DATA/A.TXT is there already"),
                  std::string::npos)
            << outcome.err;
        EXPECT_EQ(ReadFile(store + "/DATA/A.TXT"), "capital A");
        EXPECT_EQ(NamesIn(store + "/DATA"), (std::vector<std::string>{".hidden", "2026", "A.TXT"}))
            << "no version, no leftover";
    }
    drive.Unmount();
}

// Killed in the middle of a tree: every file of the copy is its old or its new whole version, and
// the next run completes it.
TEST_F(RunnerTreeTest, KilledInTheMiddleOfATreeLeavesEveryFileOldOrNewWhole)
{
    ASSERT_EQ(RunTool({"TREE"}).exitCode, 0);
    const std::map<std::string, std::string> before = {
        {"a.txt", "small a"}, {"A.TXT", "capital A"}, {"2026/June report.doc", "june"}};
    for (const auto& [name, text] : before)
        WriteStampedFile(Data() + "/" + name, "changed " + text, OLD);
    WriteLargeFile(Data() + "/2026/big.bin", 256);
    SetStamp(Data() + "/2026/big.bin", NEW);
    RunnerProcess run({"TREE"}, OutPath(), ErrPath());
    ASSERT_TRUE(run.Started());
    const bool caught = AwaitCopyInProgress(Copy() + "/2026", run).has_value();
    run.Kill();
    RunnerOutcome killed = run.Wait();
    ASSERT_TRUE(caught) << "the copy was not seen in progress; exit " << killed.exitCode;
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL);
    for (const auto& [name, text] : before) {
        const std::string copy = ReadFile(Copy() + "/" + name);
        EXPECT_TRUE(copy == text || copy == "changed " + text) << name << " holds " << copy;
    }
    EXPECT_FALSE(fs::exists(Copy() + "/2026/big.bin")) << "a copy never shows before it is whole";

    const RunnerOutcome next = RunTool({"TREE"});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(FirstDifference(Data() + "/2026/big.bin", Copy() + "/2026/big.bin"), -1);
    EXPECT_TRUE(PartialsIn(Copy() + "/2026").empty()) << "the leftover is gone";
    for (const auto& [name, text] : before)
        EXPECT_EQ(ReadFile(Copy() + "/" + name), "changed " + text) << name;
}

// A file replaced inside a tree keeps its old copy as a version, beside it, which no later run
// takes for a file of the tree.
TEST_F(RunnerTreeTest, VersionsInsideATreeAreKeptAndNeverPartOfIt)
{
    ASSERT_EQ(RunTool({"TREE"}).exitCode, 0);
    WriteStampedFile(Data() + "/2026/deep/x.doc", "x, second", OLD);
    ASSERT_EQ(RunTool({"TREE"}).exitCode, 0);
    std::vector<std::string> versions = NamesIn(Copy() + "/2026/deep/.tervane-versions");
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_TRUE(versions[0].starts_with("x.doc.")) << versions[0];
    EXPECT_EQ(ReadFile(Copy() + "/2026/deep/.tervane-versions/" + versions[0]), "x");
    // --versions lists it under its entry, by the file it was.
    const RunnerOutcome listed = RunTool({"--versions", "TREE"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_NE(listed.out.find("C:\\DATA\\ -> D:\\BACKUP\\DATA\\\n  D:\\BACKUP\\DATA\\2026\\deep\\x.doc  "), std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("In all: 1 version, "), std::string::npos) << listed.out;

    const RunnerOutcome restore = RunTool({"--restore", "--check", "TREE"});
    EXPECT_EQ(restore.exitCode, 0) << restore.out;
    EXPECT_EQ(restore.out.find(".tervane-versions"), std::string::npos) << restore.out;

    // A restore keeps the file it replaces in the source's tree, whose folder the entry names in
    // another case than the disk's: --versions lists that version too, by the names on disk.
    WriteStampedFile(Copy() + "/2026/deep/x.doc", "x, from the copy", NEW);
    ASSERT_EQ(RunTool({"--restore", "TREE"}).exitCode, 0);
    ASSERT_EQ(NamesIn(Data() + "/2026/deep/.tervane-versions").size(), 1u);
    const RunnerOutcome both = RunTool({"--versions", "TREE"});
    EXPECT_EQ(both.exitCode, 0);
    EXPECT_NE(both.out.find("  C:\\Data\\2026\\deep\\x.doc  "), std::string::npos) << both.out;
    EXPECT_NE(both.out.find("In all: 2 versions, "), std::string::npos) << both.out;
}

} // namespace
} // namespace testing_support
