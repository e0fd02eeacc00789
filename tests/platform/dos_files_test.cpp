// Files: open, create, read, write, seek, length, delete; the refusals that hold for root too;
// files that are no regular files refused without blocking; replacements of to-files.
#include "tests/platform/dos_fixture.h"

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <filesystem>
#include <sys/stat.h>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// The tests act through DOS paths such as C:\NOTES.TXT and check the host's folder through C().
// Names on the host are often in lower case while the DOS path is in upper case, so the lookup
// without regard to case is exercised too. A handle has one position, shared by reads, writes and
// seeks, and the helpers below move it.
class DosFileTest : public DosTest {
protected:
    std::string C(const std::string& name) const { return DriveC() + "/" + name; }

    // Rewinds before reading, so the result does not depend on where the last read or write
    // stopped. At most 100 bytes come back, so it suits short files.
    static std::string Contents(DosHandle file)
    {
        std::string bytes(100, '\0');
        unsigned done = 0;
        EXPECT_EQ(DosSeek(file, 0), DOS_OK);
        EXPECT_EQ(DosRead(file, bytes.data(), unsigned(bytes.size()), done), DOS_OK);
        // Without the cut the string would keep its NUL padding and equal no shorter text: after
        // reading "again" it shrinks from 100 bytes to 5.
        bytes.resize(done);
        return bytes;
    }

    static int Write(DosHandle file, const std::string& bytes)
    {
        unsigned done = 0;
        const int result = DosWrite(file, bytes.data(), unsigned(bytes.size()), done);
        // A write that succeeds must have taken all the bytes. After a refusal the count is
        // compared with itself, which leaves it unchecked; the caller gets the code and judges
        // that.
        EXPECT_EQ(done, result == DOS_OK ? bytes.size() : done);
        return result;
    }
};

TEST_F(DosFileTest, ReadsWritesAndSeeksAtTheCurrentPosition)
{
    DosHandle file = DOS_NO_HANDLE;
    ASSERT_EQ(DosCreate("C:\\NOTES.TXT", file), DOS_OK);
    ASSERT_EQ(Write(file, "hello world"), DOS_OK);
    std::int64_t position = -1, length = -1;
    ASSERT_EQ(DosTell(file, position), DOS_OK);
    EXPECT_EQ(position, 11);
    ASSERT_EQ(DosSeek(file, 6), DOS_OK);
    std::string word(5, '\0');
    unsigned done = 0;
    ASSERT_EQ(DosRead(file, word.data(), 5, done), DOS_OK);
    EXPECT_EQ(word, "world");
    ASSERT_EQ(DosSeek(file, 3), DOS_OK);
    ASSERT_EQ(DosLength(file, length), DOS_OK);
    EXPECT_EQ(length, 11);
    ASSERT_EQ(DosTell(file, position), DOS_OK);
    EXPECT_EQ(position, 3) << "the length leaves the position where it was";
    // Reading at the end gives fewer bytes than asked for, and no error.
    ASSERT_EQ(DosSeek(file, 9), DOS_OK);
    // The file has 11 bytes and the position is 9, so 2 of the 5 bytes asked for are left.
    ASSERT_EQ(DosRead(file, word.data(), 5, done), DOS_OK);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(DosSeek(file, -1), DOS_INVALID_FUNCTION);
    EXPECT_EQ(DosCommit(file), DOS_OK);
    EXPECT_EQ(DosClose(file), DOS_OK);
    EXPECT_EQ(ReadFile(C("NOTES.TXT")), "hello world");

    // Create empties an existing file; open reads it and cannot write it.
    ASSERT_EQ(DosCreate("c:\\notes.txt", file), DOS_OK);
    // Nothing is read from the empty file, so the position stays at 0 and the next write begins
    // there.
    EXPECT_EQ(Contents(file), "");
    ASSERT_EQ(Write(file, "again"), DOS_OK);
    EXPECT_EQ(DosClose(file), DOS_OK);
    ASSERT_EQ(DosOpen("C:\\NOTES.TXT", file), DOS_OK);
    EXPECT_EQ(Contents(file), "again");
    EXPECT_EQ(Write(file, "x"), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosClose(file), DOS_OK);
    EXPECT_EQ(DosClose(file), DOS_INVALID_HANDLE);
    std::int64_t ignored = 0;
    EXPECT_EQ(DosLength(12345, ignored), DOS_INVALID_HANDLE);
}

TEST_F(DosFileTest, LengthsAndPositionsAreSixtyFourBit)
{
    DosHandle file = DOS_NO_HANDLE;
    ASSERT_EQ(DosCreate("C:\\BIG.BIN", file), DOS_OK);
    // 5 GiB is 5368709120, more than 32 bits can hold; cut to 32 bits it would come out as
    // 1073741824. The seek goes past the end of the empty file, and the one byte written there
    // makes the length 5 GiB + 1. The gap takes no disk space where the file system keeps holes.
    const std::int64_t fiveGiB = std::int64_t(5) << 30;
    ASSERT_EQ(DosSeek(file, fiveGiB), DOS_OK);
    ASSERT_EQ(Write(file, "!"), DOS_OK);
    std::int64_t length = 0, position = 0;
    ASSERT_EQ(DosLength(file, length), DOS_OK);
    EXPECT_EQ(length, fiveGiB + 1);
    ASSERT_EQ(DosTell(file, position), DOS_OK);
    EXPECT_EQ(position, fiveGiB + 1);
    EXPECT_EQ(DosClose(file), DOS_OK);
}

TEST_F(DosFileTest, RefusesWhatCannotBeOpenedOrCreated)
{
    WriteFile(C("locked.txt"), "keep me");
    // No write bit is left for anyone. Root could write such a file all the same, so the refusal
    // expected below has to come from a look at the mode and not from the kernel.
    fs::permissions(C("locked.txt"), fs::perms::owner_read | fs::perms::group_read);
    MakeDirs(C("folder"));
    struct Case {
        const char* name;
        const char* path;
        int open;
        int create;
    };
    // Order matters within a row, since open, create and replacement run on the same path one
    // after another. For the missing file, open fails first, create then makes it, and the
    // replacement meets a file that exists and still gives the code in the create column.
    const Case cases[] = {
        {"read-only file, also for root", "C:\\LOCKED.TXT", DOS_OK, DOS_ACCESS_DENIED},
        {"directory", "C:\\FOLDER", DOS_ACCESS_DENIED, DOS_ACCESS_DENIED},
        {"missing file", "C:\\MISSING.TXT", DOS_FILE_NOT_FOUND, DOS_OK},
        {"missing directory", "C:\\NOWHERE\\FILE.TXT", DOS_PATH_NOT_FOUND, DOS_PATH_NOT_FOUND},
        {"trailing backslash", "C:\\NEW\\", DOS_FILE_NOT_FOUND, DOS_ACCESS_DENIED},
        {"letter that is no drive", "Q:\\FILE.TXT", DOS_INVALID_DRIVE, DOS_INVALID_DRIVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DosHandle file = DOS_NO_HANDLE;
        EXPECT_EQ(DosOpen(c.path, file), c.open);
        if (file != DOS_NO_HANDLE) {
            EXPECT_EQ(DosClose(file), DOS_OK);
        }
        // Reset before the next call, so a handle closed above is not taken for one that a refused
        // call gave out.
        file = DOS_NO_HANDLE;
        EXPECT_EQ(DosCreate(c.path, file), c.create);
        if (file != DOS_NO_HANDLE) {
            EXPECT_EQ(DosClose(file), DOS_OK);
        }
        file = DOS_NO_HANDLE;
        EXPECT_EQ(DosCreateReplacement(c.path, "", file), c.create);
        if (file != DOS_NO_HANDLE)
            DosAbandonReplacement(file);
    }
    // The refused create and replacement must not have emptied the file on their way to the
    // refusal.
    EXPECT_EQ(ReadFile(C("locked.txt")), "keep me");
}

TEST_F(DosFileTest, AFifoIsRefusedAtOnce)
{
    ASSERT_EQ(mkfifo(C("pipe").c_str(), 0666), 0);
    // Opened for both directions, a FIFO is ready on Linux without waiting for a partner, so this
    // way out cannot block itself.
    const auto unblock = [&] {
        // Whatever blocks on the FIFO returns once the other end is opened and closed.
        const int end = open(C("pipe").c_str(), O_RDWR | O_NONBLOCK);
        if (end >= 0)
            close(end);
    };
    int opened = -1, created = -1, replaced = -1;
    DosHandle file = DOS_NO_HANDLE;
    EXPECT_TRUE(ReturnsPromptly([&] { opened = DosOpen("C:\\PIPE", file); }, unblock));
    EXPECT_EQ(opened, DOS_ACCESS_DENIED);
    EXPECT_TRUE(ReturnsPromptly([&] { created = DosCreate("C:\\PIPE", file); }, unblock));
    EXPECT_EQ(created, DOS_ACCESS_DENIED);
    EXPECT_TRUE(ReturnsPromptly([&] { replaced = DosCreateReplacement("C:\\PIPE", "", file); }, unblock));
    EXPECT_EQ(replaced, DOS_ACCESS_DENIED);
    unsigned attributes = 0;
    // The FIFO shows as a system file, and the search below, whose mask leaves that attribute out,
    // does not find it.
    EXPECT_EQ(DosGetAttributes("C:\\PIPE", attributes), DOS_OK);
    EXPECT_EQ(attributes, unsigned(DOS_ATTR_SYSTEM));
    DosFindData found;
    EXPECT_NE(DosFindFirst("C:\\PIPE", DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE, found), DOS_OK);
    EXPECT_TRUE(fs::is_fifo(C("pipe")));
}

TEST_F(DosFileTest, DeletesFilesOnly)
{
    WriteFile(C("old.txt"), "old");
    WriteFile(C("locked.txt"), "locked");
    fs::permissions(C("locked.txt"), fs::perms::owner_read);
    MakeDirs(C("folder"));
    EXPECT_EQ(DosDelete("C:\\OLD.TXT"), DOS_OK);
    EXPECT_FALSE(Exists(C("old.txt")));
    EXPECT_EQ(DosDelete("C:\\OLD.TXT"), DOS_FILE_NOT_FOUND);
    // POSIX asks for write permission on the folder, not on the file, to remove an entry. The
    // file's own mode therefore has to be checked before the removal.
    EXPECT_EQ(DosDelete("C:\\LOCKED.TXT"), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosDelete("C:\\FOLDER"), DOS_ACCESS_DENIED);
    EXPECT_TRUE(Exists(C("locked.txt")));
    EXPECT_TRUE(Exists(C("folder")));

    OFSTRUCT info;
    WriteFile(C("Script.TVS"), "x");
    EXPECT_GE(OpenFile("C:\\SCRIPT.TVS", info, OF_EXIST), 0);
    // The path comes back in the case of the host's entry, not as typed in the call.
    EXPECT_EQ(info.szPathName, "C:\\Script.TVS");
    EXPECT_GE(OpenFile("C:\\SCRIPT.TVS", info, OF_DELETE), 0);
    EXPECT_FALSE(Exists(C("Script.TVS")));
    EXPECT_EQ(OpenFile("C:\\SCRIPT.TVS", info, OF_DELETE), HFILE_ERROR);
    EXPECT_EQ(info.nErrCode, WORD(DOS_FILE_NOT_FOUND));
    EXPECT_EQ(OpenFile("C:\\SCRIPT.TVS", info, OF_EXIST), HFILE_ERROR);
}

class DosReplacementTest : public DosFileTest {
protected:
    // The dot goes before the whole name given, so this fits files in the root of the drive. For
    // out/report.txt it would give .out/report.txt.tervane-partial, so partial files in folders
    // are spelt out in the tests.
    std::string Partial(const std::string& name) const { return C("." + name + ".tervane-partial"); }
};

TEST_F(DosReplacementTest, TakesTheToFilesPlaceOnlyWhenCommitted)
{
    WriteFile(C("out/report.txt"), "old contents");
    // A new file under a umask of 022 would get 0644, so finding 0640 after the commit shows that
    // the mode was carried over from the old file.
    fs::permissions(C("out/report.txt"), fs::perms(0640), fs::perm_options::replace);
    DosHandle file = DOS_NO_HANDLE;
    ASSERT_EQ(DosCreateReplacement("C:\\OUT\\REPORT.TXT", "", file), DOS_OK);
    ASSERT_EQ(Write(file, "new contents"), DOS_OK);
    // Writes go to the partial file beside it, so until the commit a reader of the to-file sees
    // the old contents whole.
    EXPECT_EQ(ReadFile(C("out/report.txt")), "old contents");
    EXPECT_TRUE(Exists(C("out/.report.txt.tervane-partial")));
    ASSERT_EQ(DosCommitReplacement(file), DOS_OK);
    EXPECT_EQ(ReadFile(C("out/report.txt")), "new contents");
    EXPECT_EQ(ModeOf(C("out/report.txt")), mode_t(0640));
    EXPECT_FALSE(Exists(C("out/.report.txt.tervane-partial")));

    ASSERT_EQ(DosCreateReplacement("C:\\OUT\\REPORT.TXT", "", file), DOS_OK);
    ASSERT_EQ(Write(file, "abandoned"), DOS_OK);
    DosAbandonReplacement(file);
    EXPECT_EQ(ReadFile(C("out/report.txt")), "new contents");
    EXPECT_FALSE(Exists(C("out/.report.txt.tervane-partial")));

    // Closing a replacement gives it up as well.
    ASSERT_EQ(DosCreateReplacement("C:\\OUT\\REPORT.TXT", "", file), DOS_OK);
    // The close reports an error although it cleans up, so a caller cannot mistake it for a
    // commit.
    EXPECT_NE(DosClose(file), DOS_OK);
    EXPECT_EQ(ReadFile(C("out/report.txt")), "new contents");
    EXPECT_FALSE(Exists(C("out/.report.txt.tervane-partial")));
}

TEST_F(DosReplacementTest, ANewToFileTakesTheCaseOfTheFileItCopies)
{
    WriteFile(C("in/report.txt"), "from");
    MakeDirs(C("out"));
    // With this mask a new file gets 0666 less 022, that is 0644, whoever runs the test. The mask
    // belongs to the whole process, so it is put back right after the commit.
    const mode_t old = umask(022);
    DosHandle file = DOS_NO_HANDLE;
    ASSERT_EQ(DosCreateReplacement("C:\\OUT\\REPORT.TXT", "C:\\IN\\REPORT.TXT", file), DOS_OK);
    ASSERT_EQ(Write(file, "from"), DOS_OK);
    ASSERT_EQ(DosCommitReplacement(file), DOS_OK);
    umask(old);
    EXPECT_EQ(ReadFile(C("out/report.txt")), "from");
    EXPECT_FALSE(Exists(C("out/REPORT.TXT")));
    EXPECT_EQ(ModeOf(C("out/report.txt")), mode_t(0644));

    // A name that differs by more than case is taken as typed.
    ASSERT_EQ(DosCreateReplacement("C:\\OUT\\COPY.TXT", "C:\\IN\\REPORT.TXT", file), DOS_OK);
    ASSERT_EQ(DosCommitReplacement(file), DOS_OK);
    EXPECT_TRUE(Exists(C("out/COPY.TXT")));
}

TEST_F(DosReplacementTest, ALeftoverOfAKilledCopyIsRemovedFirst)
{
    WriteFile(C("report.txt"), "old");
    // At 13 bytes it is longer than the 5 of "whole", so a leftover reopened without being emptied
    // would show in the result as a tail.
    WriteFile(Partial("report.txt"), "torn leftover");
    DosHandle file = DOS_NO_HANDLE;
    ASSERT_EQ(DosCreateReplacement("C:\\REPORT.TXT", "", file), DOS_OK);
    ASSERT_EQ(Write(file, "whole"), DOS_OK);
    ASSERT_EQ(DosCommitReplacement(file), DOS_OK);
    EXPECT_EQ(ReadFile(C("report.txt")), "whole");
    EXPECT_FALSE(Exists(Partial("report.txt")));
}

TEST_F(DosReplacementTest, AFailedCommitLeavesTheToFileAsItWas)
{
    DosHandle file = DOS_NO_HANDLE;
    // There is no to-file yet, so the name is taken as typed and the partial file's name is in
    // upper case too.
    ASSERT_EQ(DosCreateReplacement("C:\\REPORT.TXT", "", file), DOS_OK);
    ASSERT_EQ(Write(file, "never seen"), DOS_OK);
    // Something else takes the to-file's name meanwhile; a file cannot be renamed over it.
    MakeDirs(C("REPORT.TXT/inside"));
    // POSIX rename refuses to put a file over a directory. The commit has to report that and still
    // remove its partial file.
    EXPECT_NE(DosCommitReplacement(file), DOS_OK);
    EXPECT_TRUE(fs::is_directory(C("REPORT.TXT/inside")));
    EXPECT_FALSE(Exists(Partial("REPORT.TXT")));

    // A partial name that is taken by a directory makes the replacement fail at once.
    WriteFile(C("other.txt"), "kept");
    MakeDirs(Partial("other.txt"));
    EXPECT_EQ(DosCreateReplacement("C:\\OTHER.TXT", "", file), DOS_ACCESS_DENIED);
    EXPECT_EQ(ReadFile(C("other.txt")), "kept");
}

TEST_F(DosReplacementTest, AWriteTheDiskRefusesReportsAFullDiskAndLeavesTheToFile)
{
    WriteFile(C("report.txt"), "old");
    DosHandle file = DOS_NO_HANDLE;
    ASSERT_EQ(DosCreateReplacement("C:\\REPORT.TXT", "", file), DOS_OK);
    // A file-size limit refuses the write as a full disk or a FAT file system's limit would.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Just the soft limit is lowered. A process without privileges can raise it again up to the
    // hard limit, but could not restore a lowered hard limit.
    const rlimit small{4096, old.rlim_max};
    // By default this signal ends the process. Ignored, the write over the limit fails with an
    // error that can be reported as DOS_DISK_FULL.
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string bytes(10000, 'x');
    unsigned done = 0;
    const int result = DosWrite(file, bytes.data(), unsigned(bytes.size()), done);
    // Limit and signal go back before the checks, so that other files the process writes, such as
    // a test log, are not cut short.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(result, DOS_DISK_FULL);
    // Up to 4096 of the 10000 bytes may have gone in before the refusal, so the count is bounded
    // and not fixed.
    EXPECT_LT(done, bytes.size());
    DosAbandonReplacement(file);
    EXPECT_EQ(ReadFile(C("report.txt")), "old");
    EXPECT_FALSE(Exists(Partial("report.txt")));
}

TEST_F(DosReplacementTest, AStampSetBeforeTheCommitStays)
{
    DosHandle file = DOS_NO_HANDLE;
    ASSERT_EQ(DosCreateReplacement("C:\\STAMPED.TXT", "", file), DOS_OK);
    ASSERT_EQ(Write(file, std::string(100000, 'x')), DOS_OK);
    // Packed as DOS does: day, month from bit 5, years since 1980 from bit 9; halved seconds,
    // minutes from bit 5, hours from bit 11. The date is 3 + 64 + 10752 = 10819, and the time 3 +
    // 160 + 8192 = 8355 stands for 04:05:06. Odd seconds could not be held.
    const WORD date = WORD(3 | (2 << 5) | (21 << 9)), time = WORD(3 | (5 << 5) | (4 << 11));
    // Stamped after the last write, since a write sets the modification time to the present; the
    // commit must then keep the stamp.
    ASSERT_EQ(DosSetFileTime(file, date, time), DOS_OK);
    ASSERT_EQ(DosCommitReplacement(file), DOS_OK);
    DosFindData found;
    ASSERT_EQ(DosFindFirst("C:\\STAMPED.TXT", DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE, found), DOS_OK);
    EXPECT_EQ(found.date, date);
    EXPECT_EQ(found.time, time);
    EXPECT_EQ(found.size, 100000u);
}

} // namespace
} // namespace testing_support
