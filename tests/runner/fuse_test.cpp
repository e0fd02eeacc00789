// SPDX-License-Identifier: GPL-3.0-or-later
// tervane-run onto a drive that is a FUSE mount (bindfs over a folder), as USB drives driven in user
// space and mounts of remote storage are. Skipped where FUSE cannot be mounted.
#include "tests/backup/files.h"
#include "tests/runner/runner_fixture.h"
#include "tests/support/fuse_mount.h"

#include <filesystem>
#include <sys/stat.h>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

using RunnerFuseTest = FuseDriveTest<RunnerTest>;

// The copies' times used to be dropped by the file system behind the mount (a modification time
// set without the access time): every to-file carried the time of its copy, --verify found the
// stamps different, and every run copied every file again.
TEST_F(RunnerFuseTest, CopiesKeepTheirStampsAndTheNextRunIsUpToDate)
{
    std::vector<Entry> entries;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "F" + std::to_string(i) + ".TXT";
        WriteStampedFile(DriveC() + "/" + name, "contents of " + name, NEW);
        entries.push_back({"C:\\" + name, "E:\\" + name});
    }
    Script("FUSE", entries);

    RunnerOutcome first = RunTool({"-q", "FUSE"});
    EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_EQ(first.out, "Tervane Backup: BACKUP Complete!\n");
    EXPECT_EQ(StampOf(Store() + "/F19.TXT"), NEW) << "the stamp on the store behind the mount";

    RunnerOutcome again = RunTool({"-q", "FUSE"});
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(again.out, "Tervane Backup: All Files Up To Date - Nothing BACKED Up!\n");
    RunnerOutcome verify = RunTool({"-q", "--verify", "FUSE"});
    EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
}

// A to-file rewritten behind the mount, as another machine would on a share, and a run started at
// once: the run used to trust what the kernel still held of the file and call it up to date.
TEST_F(RunnerFuseTest, AChangeBehindTheMountIsSeenAtOnce)
{
    WriteStampedFile(DriveC() + "/LEDGER.DAT", "the ledger", NEW);
    Script("SHARE", {{"C:\\LEDGER.DAT", "E:\\LEDGER.DAT"}});
    ASSERT_EQ(RunTool({"-q", "SHARE"}).exitCode, 0);
    struct stat seen {};
    ASSERT_EQ(stat((Mount() + "/LEDGER.DAT").c_str(), &seen), 0); // what the kernel now holds

    WriteStampedFile(Store() + "/LEDGER.DAT", "another machine's bytes", OLD);
    RunnerOutcome outcome = RunTool({"SHARE"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_EQ(Timeless(outcome.out), Began("SHARE") + "C:\\LEDGER.DAT -> E:\\LEDGER.DAT  [copied]\nTervane Backup: BACKUP Complete!\n"
                                         + Totals(1, 0, 0, 10));
    EXPECT_EQ(ReadFile(Store() + "/LEDGER.DAT"), "the ledger");
}

// A copy over an older one on the mount keeps the older as a version, and --undo, run at once
// while the kernel still holds what it saw of the files, puts it back.
TEST_F(RunnerFuseTest, AVersionOnTheMountIsKeptAndPutBack)
{
    WriteStampedFile(DriveC() + "/JUNE.TXT", "the new letter", NEW);
    WriteStampedFile(Store() + "/JUNE.TXT", "the old letter", OLD);
    Script("LETTERS", {{"C:\\JUNE.TXT", "E:\\JUNE.TXT"}});
    RunnerOutcome run = RunTool({"-q", "LETTERS"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_EQ(ReadFile(Store() + "/JUNE.TXT"), "the new letter");

    RunnerOutcome undo = RunTool({"--undo", "LETTERS"});
    EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_EQ(ReadFile(Store() + "/JUNE.TXT"), "the old letter");
    EXPECT_EQ(StampOf(Store() + "/JUNE.TXT"), OLD);
}

// The FUSE daemon ends in the middle of a copy, as a mount goes away when its stick is pulled or
// its server stops: the run stops, saying the drive went away, and the to-file is as it was; with
// the mount back, the next run completes and leaves no partial copy. The reason used to guess at
// a full disk.
TEST_F(RunnerFuseTest, AMountThatGoesAwayMidCopyIsAClearStop)
{
    WriteLargeFile(DriveC() + "/BIG.BIN", 400);
    WriteStampedFile(Store() + "/BIG.BIN", "the older copy", OLD);
    Script("BIG", {{"C:\\BIG.BIN", "E:\\BIG.BIN"}});

    RunnerProcess run({"BIG"}, OutPath(), ErrPath());
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(AwaitCopyInProgress(Store(), run).has_value()) << "the copy was not seen in progress";
    ASSERT_TRUE(mount_.EndDaemon());
    RunnerOutcome stopped = run.Wait();
    EXPECT_EQ(stopped.exitCode, 1) << stopped.out << stopped.err;
    EXPECT_NE(stopped.err.find("the drive E: went away"), std::string::npos) << stopped.err;
    EXPECT_EQ(ReadFile(Store() + "/BIG.BIN"), "the older copy");

    ASSERT_TRUE(mount_.Mount());
    RunnerOutcome next = RunTool({"-q", "BIG"});
    EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_EQ(NamesIn(Store()), std::vector<std::string>{"BIG.BIN"}) << "no partial copy is left";
    EXPECT_EQ(fs::file_size(Store() + "/BIG.BIN"), 400u << 20);
}

} // namespace
} // namespace testing_support
