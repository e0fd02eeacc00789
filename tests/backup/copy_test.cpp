// SPDX-License-Identifier: GPL-3.0-or-later
// One file copied over another: whole and byte for byte with the from-file's stamp, or not at all.
#include "tests/backup/backup_fixture.h"

#include "backup/run_state.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

constexpr Stamp FROM_STAMP = MakeStamp(2011, 12, 13, 14, 15, 16);
constexpr Stamp OLD_STAMP = MakeStamp(1999, 1, 2, 3, 4, 6);

class CopyTest : public BackupTest {
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        buffer_.assign(COPY_BUFFER_SIZE, 0);
        CopyBuffer = buffer_.data();
    }

    void TearDown() override
    {
        CopyBuffer = nullptr;
        BackupTest::TearDown();
    }

    int Copy(const std::string& from, const std::string& to)
    {
        RunState run(Dialog(), true);
        int result = CopyOneFile(run, from, to);
        if (!CommitWaitingCopies(run))
            result = -1;
        PumpMessages();
        return result;
    }

    std::string From() const { return DriveC() + "/FROM.BIN"; }
    std::string To() const { return DriveD() + "/TO.BIN"; }

private:
    std::vector<BYTE> buffer_;
};

TEST_F(CopyTest, CopiesEveryLengthWholeWithTheFromFileStamp)
{
    // Around the chunk size of 32767 bytes, and over a to-file longer than the from-file.
    const std::size_t lengths[] = {0, 1, 32767, 32768, 65534, 70000, 100000};
    for (bool overLongerFile : {false, true}) {
        for (std::size_t length : lengths) {
            SCOPED_TRACE(std::to_string(length) + (overLongerFile ? " over a longer to-file" : " to a new file"));
            WriteFile(From(), PatternBytes(length, unsigned(length)));
            SetStamp(From(), FROM_STAMP);
            fs::remove(To());
            if (overLongerFile)
                WriteFile(To(), PatternBytes(length + 40000, 7));

            EXPECT_EQ(Copy("C:\\FROM.BIN", "D:\\TO.BIN"), 0);

            EXPECT_EQ(fs::file_size(To()), length);
            EXPECT_EQ(ReadFile(To()), ReadFile(From()));
            EXPECT_EQ(StampOf(To()), FROM_STAMP);
            EXPECT_EQ(NamesIn(DriveD()), std::vector<std::string>{"TO.BIN"}) << "no temporary file is left";
            EXPECT_EQ(CurrentCursor(), IDC_ARROW);
        }
    }
    EXPECT_TRUE(Shown().empty());
}

// A from-file that ends in zeros: the copy ends in a hole, whose length is set before the time.
// Regression: setting the length last stamped the copy with the time of the copy.
TEST_F(CopyTest, ACopyEndingInZerosCarriesTheFromFileStamp)
{
    struct Case {
        const char* name;
        std::size_t data;
        std::size_t zeros;
    } cases[] = {
        {"a last chunk of zeros", 32767, 32767},
        {"a short last chunk of zeros", 40000, 100},
        {"nothing but zeros", 0, 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(From(), PatternBytes(c.data, 3) + std::string(c.zeros, '\0'));
        SetStamp(From(), FROM_STAMP);
        WriteFile(To(), "older");
        SetStamp(To(), OLD_STAMP);

        EXPECT_EQ(Copy("C:\\FROM.BIN", "D:\\TO.BIN"), 0);

        EXPECT_EQ(ReadFile(To()), ReadFile(From()));
        EXPECT_EQ(StampOf(To()), FROM_STAMP);
    }
}

// A file of four gibibytes, nearly all holes: the copy has the same bytes, length and stamp, and
// its holes too. Regression: every hole used to be written out as zeros.
TEST_F(CopyTest, CopiesASparseFileOfFourGibibytesWithItsHoles)
{
    const std::int64_t length = 4LL << 30;
    {
        int fd = open(From().c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, length), 0);
        // Marks on both sides of the limit of a signed 32-bit count, in the middle of a transfer
        // chunk, and at the very end.
        const std::int64_t marks[] = {0, (std::int64_t(1) << 31) - 3, std::int64_t(1) << 31, 3000000000LL + 12345,
                                      length - 5};
        for (std::int64_t at : marks) {
            ASSERT_EQ(pwrite(fd, "MARK!", 5, at), 5);
        }
        close(fd);
    }
    SetStamp(From(), FROM_STAMP);

    ASSERT_EQ(Copy("C:\\FROM.BIN", "D:\\TO.BIN"), 0);

    EXPECT_EQ(std::int64_t(fs::file_size(To())), length);
    EXPECT_EQ(FirstDifference(From(), To()), -1);
    EXPECT_EQ(StampOf(To()), FROM_STAMP);
    struct stat from {}, to {};
    ASSERT_EQ(stat(From().c_str(), &from), 0);
    ASSERT_EQ(stat(To().c_str(), &to), 0);
    EXPECT_LE(std::int64_t(to.st_blocks) * 512, std::int64_t(from.st_blocks) * 512 + (1 << 20))
        << "the copy takes little more space than its source";
    fs::remove(To());
}

// Each refusal says what failed and then why, as the system told it where the failure was met.
TEST_F(CopyTest, RefusalsChangeNoFile)
{
    struct Case {
        const char* name;
        void (*prepare)(const std::string& from, const std::string& to);
        const char* fromPath;
        const char* toPath;
        int result;
        std::string message;
    };
    const std::string noTarget = "Unable to open target file\n\n";
    const std::string noSource = "Unable to open source file\n\n";
    const Case cases[] = {
        {"a read-only to-file", [](const std::string&, const std::string& to) { fs::permissions(to, fs::perms::owner_read); },
         "C:\\FROM.BIN", "D:\\TO.BIN", 2, noTarget + "D:\\TO.BIN is " + To() + ", which is read-only"},
        {"a to path in a missing directory", nullptr, "C:\\FROM.BIN", "D:\\NODIR\\TO.BIN", 2,
         noTarget + "D:\\NODIR\\TO.BIN: the folder " + DriveD() + "/NODIR does not exist"},
        {"a to path that is a directory", [](const std::string&, const std::string& to) {
             fs::remove(to);
             fs::create_directory(to);
         },
         "C:\\FROM.BIN", "D:\\TO.BIN", 2, noTarget + "D:\\TO.BIN is " + To() + ", a folder, not a file"},
        {"a missing from-file", nullptr, "C:\\MISSING.BIN", "D:\\TO.BIN", 1,
         noSource + "C:\\MISSING.BIN is " + DriveC() + "/MISSING.BIN: No such file or directory"},
        {"a from path that is a directory", nullptr, "C:\\", "D:\\TO.BIN", 1,
         noSource + "C:\\ is " + DriveC() + ", a folder, not a file"},
        {"a from-file that is a FIFO",
         [](const std::string& from, const std::string&) {
             fs::remove(from);
             ASSERT_EQ(mkfifo(from.c_str(), 0644), 0);
         },
         "C:\\FROM.BIN", "D:\\TO.BIN", 1, noSource + "C:\\FROM.BIN is " + From() + ", which is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(To());
        fs::remove(From());
        WriteFile(From(), PatternBytes(50000, 1));
        WriteFile(To(), "the old copy");
        SetStamp(To(), OLD_STAMP);
        if (c.prepare)
            c.prepare(From(), To());
        std::vector<std::string> names = NamesIn(DriveD());
        ClearShown();
        Answer(IDOK);

        EXPECT_EQ(Copy(c.fromPath, c.toPath), c.result);

        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_EQ(Shown()[0].text, c.message);
        EXPECT_EQ(Shown()[0].caption, "Copy File");
        EXPECT_EQ(Shown()[0].flags, UINT(MB_ICONSTOP));
        EXPECT_EQ(NamesIn(DriveD()), names);
        if (fs::is_regular_file(To())) {
            EXPECT_EQ(ReadFile(To()), "the old copy");
            EXPECT_EQ(StampOf(To()), OLD_STAMP);
        }
        if (fs::exists(To()))
            fs::permissions(To(), fs::perms::owner_all, fs::perm_options::add);
    }
}

// Overwrites the first and the last mebibyte of a file in place: its length stays.
void RewriteInPlace(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string bytes(1 << 20, 'X');
    const off_t length = lseek(fd, 0, SEEK_END);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), length - off_t(bytes.size())), ssize_t(bytes.size()));
    close(fd);
}

TEST_F(CopyTest, FromFileChangedDuringTheCopyStopsIt)
{
    struct Case {
        const char* name;
        bool recent; // the from-file was written just now, so a rewrite falls in its stamp's two seconds
        void (*change)(const std::string& from);
        std::string message;
    };
    const std::string changedMessage =
        "Copying stopped: the source file changed while it was being copied. The target file was left as it was.\n\n"
        "C:\\FROM.BIN is " + From() + ", which changed while it was being copied";
    const Case cases[] = {
        {"it shrank", false, [](const std::string& from) { ASSERT_EQ(truncate(from.c_str(), 4096), 0); },
         "Copying stopped: the source file ended before the length it had when the copy began; it was made "
         "shorter while it was read. The target file was left as it was.\n\nC:\\FROM.BIN is " + From()
             + ", which changed while it was being copied"},
        {"it was written to", false, [](const std::string& from) { SetStamp(from, NEW); }, changedMessage},
        // Regression: a rewrite within the two seconds of one stamp left the stamp words as they
        // were, and a copy that matched neither version was committed as up to date.
        {"it was rewritten in place within its stamp", true, RewriteInPlace, changedMessage},
        {"it was rewritten in place and its time put back", false,
         [](const std::string& from) {
             struct stat before {};
             ASSERT_EQ(stat(from.c_str(), &before), 0);
             RewriteInPlace(from);
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, from.c_str(), times, 0), 0);
         },
         changedMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(From(), PatternBytes(64 << 20, 5));
        if (!c.recent)
            SetStamp(From(), FROM_STAMP);
        WriteFile(To(), "the old copy");
        SetStamp(To(), OLD_STAMP);
        ClearShown();
        Answer(IDOK);
        // Changes the from-file as soon as the copy has begun to write beside the to-file.
        std::atomic<bool> changed = false;
        std::thread changer([&] {
            for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                 std::chrono::steady_clock::now() < until;) {
                for (const std::string& name : NamesIn(DriveD())) {
                    std::error_code ignored;
                    if (name != "TO.BIN" && fs::file_size(DriveD() + "/" + name, ignored) > 0 && !ignored) {
                        c.change(From());
                        changed = true;
                        return;
                    }
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });

        int result = Copy("C:\\FROM.BIN", "D:\\TO.BIN");
        changer.join();

        ASSERT_TRUE(changed) << "the copy was not seen in progress";
        EXPECT_NE(result, 0);
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_EQ(Shown()[0].text, c.message);
        EXPECT_EQ(Shown()[0].caption, "Copy File");
        EXPECT_EQ(Shown()[0].flags, UINT(MB_ICONSTOP));
        EXPECT_EQ(ReadFile(To()), "the old copy");
        EXPECT_EQ(StampOf(To()), OLD_STAMP);
        EXPECT_EQ(NamesIn(DriveD()), std::vector<std::string>{"TO.BIN"}) << "no temporary file is left";
    }
}

// The copy carries the from-file's time itself, not the time that its stamp words stand for.
// Regression: a file stamped in the hour that the end of summer time repeats got a copy an hour
// off, since the words do not say which of the two hours they mean.
TEST_F(CopyTest, TheCopyCarriesTheExactTimeOfTheFromFile)
{
    const TzGuard berlin("Europe/Berlin");
    struct Case {
        const char* name;
        timespec time;
    };
    const Case cases[] = {
        {"02:30 CEST on 2025-10-26, the first of the two 02:30", {1761438600, 0}},
        {"02:30 CET on 2025-10-26, the second", {1761442200, 0}},
        {"an odd second and a fraction", {1700000001, 987654321}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(From(), "stamped");
        const timespec times[2] = {c.time, c.time};
        ASSERT_EQ(utimensat(AT_FDCWD, From().c_str(), times, 0), 0);
        fs::remove(To());

        ASSERT_EQ(Copy("C:\\FROM.BIN", "D:\\TO.BIN"), 0);

        struct stat to {};
        ASSERT_EQ(stat(To().c_str(), &to), 0);
        EXPECT_EQ(to.st_mtim.tv_sec, c.time.tv_sec);
        EXPECT_EQ(to.st_mtim.tv_nsec, c.time.tv_nsec);
        EXPECT_EQ(StampOf(To()), StampOf(From()));
    }
}

TEST_F(CopyTest, ReplacedFileKeepsItsPermissionBitsButNeverOpensToMore)
{
    struct Case {
        const char* name;
        fs::perms from;
        fs::perms to;
        fs::perms expected;
    };
    const Case cases[] = {
        {"a to-file with narrower bits keeps them", fs::perms(0644), fs::perms(0640), fs::perms(0640)},
        // Regression: a private file that took a public one's place was copied into a public copy.
        {"a private from-file over a public copy", fs::perms(0600), fs::perms(0644), fs::perms(0600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(From(), "new bytes");
        fs::permissions(From(), c.from);
        WriteFile(To(), "old bytes");
        fs::permissions(To(), c.to);

        ASSERT_EQ(Copy("C:\\FROM.BIN", "D:\\TO.BIN"), 0);

        EXPECT_EQ(ReadFile(To()), "new bytes");
        EXPECT_EQ(fs::status(To()).permissions(), c.expected);
    }
}

// Regression: a copy of a read-only file was read-only, so every later backup of it failed with
// "Unable to open target file".
TEST_F(CopyTest, ACopyOfAReadOnlyFileCanBeReplacedLater)
{
    WriteFile(From(), "first");
    fs::permissions(From(), fs::perms(0444));
    ASSERT_EQ(Copy("C:\\FROM.BIN", "D:\\TO.BIN"), 0);
    EXPECT_TRUE((fs::status(To()).permissions() & fs::perms::owner_write) != fs::perms::none);

    fs::permissions(From(), fs::perms(0644));
    WriteFile(From(), "second");
    SetStamp(From(), NEW);
    fs::permissions(From(), fs::perms(0444));
    ASSERT_EQ(Copy("C:\\FROM.BIN", "D:\\TO.BIN"), 0);
    EXPECT_EQ(ReadFile(To()), "second");
    EXPECT_EQ(StampOf(To()), NEW);
    EXPECT_TRUE(Shown().empty());
}

// Regression: a to-file that was a symbolic link used to be replaced by a plain file, so the file
// the link points to never received the copy and the link was gone.
TEST_F(CopyTest, ToFileThatIsALinkReplacesTheFileItPointsTo)
{
    WriteFile(From(), "new bytes");
    WriteFile(Root() + "/dotfiles/to.bin", "old bytes");
    fs::create_symlink("../dotfiles/to.bin", To());

    ASSERT_EQ(Copy("C:\\FROM.BIN", "D:\\TO.BIN"), 0);

    EXPECT_TRUE(fs::is_symlink(To()));
    EXPECT_EQ(ReadFile(Root() + "/dotfiles/to.bin"), "new bytes");
    EXPECT_EQ(StampOf(Root() + "/dotfiles/to.bin"), StampOf(From()));
    EXPECT_EQ(NamesIn(Root() + "/dotfiles"), std::vector<std::string>{"to.bin"}) << "no temporary file is left";
}

// A link that another user planted in a directory that others can write is never followed, so a
// copy cannot be sent outside every drive; a link of the user's own there, or one in a directory
// nobody else can write, is followed as before. Only root can make another user's link.
TEST_F(CopyTest, ALinkPlantedByAnotherUserIsNotFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a link that belongs to another user";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::string victim = Root() + "/victim/secret.txt";
    WriteFile(victim, "not to be touched");
    fs::permissions(Root() + "/victim", fs::perms(0755));
    // The link in a directory that everybody may write, as /tmp is; made by `nobody` or by root.
    const auto plant = [&](const std::string& link, const std::string& target, bool byNobody) {
        fs::remove_all(link);
        MakeDirs(link.substr(0, link.rfind('/')));
        fs::permissions(link.substr(0, link.rfind('/')), fs::perms(01777));
        fs::create_symlink(target, link);
        if (byNobody) {
            ASSERT_EQ(lchown(link.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
    };
    struct Case {
        const char* name;
        std::string link;
        std::string target;
        bool plantedByOthers;
        const char* from;
        const char* to;
        int result;
    };
    const Case cases[] = {
        {"a planted to-file", DriveD() + "/SHARED/TO.BIN", victim, true, "C:\\FROM.BIN", "D:\\SHARED\\TO.BIN", 2},
        {"a planted directory on the way", DriveD() + "/SHARED/SUB", Root() + "/victim", true, "C:\\FROM.BIN",
         "D:\\SHARED\\SUB\\SECRET.TXT", 2},
        {"a planted from-file", DriveC() + "/SHARED/FROM.BIN", victim, true, "C:\\SHARED\\FROM.BIN", "D:\\TO.BIN", 1},
        {"the user's own link in a shared directory", DriveD() + "/SHARED/TO.BIN", victim, false, "C:\\FROM.BIN",
         "D:\\SHARED\\TO.BIN", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(victim, "not to be touched");
        WriteFile(From(), "copied");
        fs::remove(To());
        plant(c.link, c.target, c.plantedByOthers);
        ClearShown();
        if (c.result != 0)
            Answer(IDOK);

        EXPECT_EQ(Copy(c.from, c.to), c.result);

        if (c.result == 0) {
            EXPECT_EQ(ReadFile(victim), "copied");
            EXPECT_TRUE(Shown().empty());
            continue;
        }
        EXPECT_EQ(ReadFile(victim), "not to be touched");
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_EQ(Shown()[0].text, std::string(c.result == 1 ? "Unable to open source file" : "Unable to open target file")
                                       + "\n\n" + (c.result == 1 ? c.from : c.to) + ": " + c.link
                                       + " is a symbolic link of another user in a folder that others can write, "
                                         "and is not followed");
        EXPECT_FALSE(Exists(To()));
        EXPECT_EQ(NamesIn(Root() + "/victim"), std::vector<std::string>{"secret.txt"});
    }
    // A directory copied into before and swapped for a planted link since is not used again.
    WriteFile(victim, "not to be touched");
    fs::remove_all(DriveD() + "/SHARED");
    MakeDirs(DriveD() + "/SHARED/SUB");
    fs::permissions(DriveD() + "/SHARED", fs::perms(01777));
    ASSERT_EQ(Copy("C:\\FROM.BIN", "D:\\SHARED\\SUB\\SECRET.TXT"), 0);
    plant(DriveD() + "/SHARED/SUB", Root() + "/victim", true);
    Answer(IDOK);
    EXPECT_EQ(Copy("C:\\FROM.BIN", "D:\\SHARED\\SUB\\SECRET.TXT"), 2);
    EXPECT_EQ(ReadFile(victim), "not to be touched");

    // Where nobody else can write, another user's link is followed.
    plant(DriveD() + "/SHARED/TO.BIN", victim, true);
    fs::permissions(DriveD() + "/SHARED", fs::perms(0755));
    EXPECT_EQ(Copy("C:\\FROM.BIN", "D:\\SHARED\\TO.BIN"), 0);
    EXPECT_EQ(ReadFile(victim), "copied");
}

TEST_F(CopyTest, NewCopyOfAPrivateFileStaysPrivate)
{
    WriteFile(From(), "secret");
    fs::permissions(From(), fs::perms(0600));

    ASSERT_EQ(Copy("C:\\FROM.BIN", "D:\\TO.BIN"), 0);

    EXPECT_EQ(fs::status(To()).permissions() & fs::perms(0077), fs::perms::none);
}

TEST_F(CopyTest, NewToFileTakesTheCaseOfTheFromFileName)
{
    WriteFile(DriveC() + "/report.txt", "report");

    ASSERT_EQ(Copy("C:\\REPORT.TXT", "D:\\REPORT.TXT"), 0);

    EXPECT_EQ(NamesIn(DriveD()), std::vector<std::string>{"report.txt"});
}

// A file system that is full before the copy is whole.
using FullDiskTest = WithFullDisk<CopyTest>;

TEST_F(FullDiskTest, FullFileSystemStopsTheCopyAndKeepsTheOldToFile)
{
    if (!Full())
        GTEST_SKIP() << "a small tmpfs can be mounted only by root";
    std::string old = PatternBytes(300000, 3);
    WriteFile(Small() + "/TO.BIN", old);
    SetStamp(Small() + "/TO.BIN", OLD_STAMP);
    WriteFile(From(), PatternBytes(2 << 20, 4));
    Answer(IDOK);

    EXPECT_NE(Copy("C:\\FROM.BIN", "F:\\TO.BIN"), 0);

    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].caption, "Copy File");
    EXPECT_EQ(Shown()[0].flags, UINT(MB_ICONSTOP));
    EXPECT_NE(Shown()[0].text.find("left as it was"), std::string::npos) << Shown()[0].text;
    EXPECT_EQ(ReadFile(Small() + "/TO.BIN"), old);
    EXPECT_EQ(StampOf(Small() + "/TO.BIN"), OLD_STAMP);
    EXPECT_EQ(NamesIn(Small()), std::vector<std::string>{"TO.BIN"}) << "no temporary file is left";
}

} // namespace
} // namespace testing_support
