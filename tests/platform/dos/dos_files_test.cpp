// SPDX-License-Identifier: GPL-3.0-or-later
// Files: open, read, write, seek, length, delete; the refusals that hold for root too; files that
// are no regular files refused without blocking; replacements of to-files.
#include "platform/dos/posix/descriptors.h"
#include "platform/dos/posix/stop.h"
#include "tests/support/dos_fixture.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <sys/resource.h>
#include <filesystem>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

class DosFileTest : public DosTest {
protected:
    std::string C(const std::string& name) const { return DriveC() + "/" + name; }

    static std::string Contents(DosHandle file)
    {
        std::string bytes(100, '\0');
        unsigned done = 0;
        EXPECT_EQ(DosSeek(file, 0), DOS_OK);
        EXPECT_EQ(DosRead(file, bytes.data(), unsigned(bytes.size()), done), DOS_OK);
        bytes.resize(done);
        return bytes;
    }

    static DosError Write(DosHandle file, const std::string& bytes)
    {
        unsigned done = 0;
        const DosError result = DosWrite(file, bytes.data(), unsigned(bytes.size()), done);
        EXPECT_EQ(done, result == DOS_OK ? bytes.size() : done);
        return result;
    }

    // The file a replacement is copied from, opened for reading; closed at the end of the test.
    DosHandle From(const std::string& name = "from.bin", mode_t mode = 0644)
    {
        WriteFile(C(name), "from");
        fs::permissions(C(name), fs::perms(mode), fs::perm_options::replace);
        DosHandle file = DOS_NO_HANDLE;
        EXPECT_EQ(DosOpen("C:\\" + name, file), DOS_OK);
        fromFiles_.push_back(file);
        return file;
    }

    void TearDown() override
    {
        for (DosHandle file : fromFiles_)
            (void)DosClose(file);
        DosTest::TearDown();
    }

private:
    std::vector<DosHandle> fromFiles_;
};

// A failed comparison names the code, as DOS numbers it, and not a dump of its bytes.
TEST(DosErrorTest, PrintsItsNameAndNumber)
{
    EXPECT_EQ(testing::PrintToString(DOS_FILE_NOT_FOUND), "DOS_FILE_NOT_FOUND (2)");
    EXPECT_EQ(testing::PrintToString(DOS_DISK_FULL), "DOS_DISK_FULL (112)");
    EXPECT_EQ(testing::PrintToString(DosError{7}), "DosError (7)");
}

// However the drive's file system ended (its daemon killed in the middle of a write or after it,
// its server gone, its device pulled out), the words say the drive went away.
TEST(DosErrorTest, TheErrnosOfADriveThatEndedSayItWentAway)
{
    for (const int error : {ENOTCONN, ECONNABORTED, ENODEV, ESTALE}) {
        SCOPED_TRACE(std::strerror(error));
        DosErrorInfo info;
        info.error = DOS_WRITE_FAULT;
        info.cause = DosCause::Host;
        info.hostError = error;
        info.dosPath = "E:\\BIG.BIN";
        info.hostPath = "/media/e/BIG.BIN";
        EXPECT_EQ(DosErrorText(info),
                  "E:\\BIG.BIN: the drive E: went away (/media/e/BIG.BIN: " + std::string(std::strerror(error)) + ")");
    }
}

// A descriptor closes when it goes, unless it was handed on, and its going leaves errno as the
// failure it was opened for left it; closing it at once tells the close's own result.
TEST(DescriptorTest, ClosesWhenItGoesUnlessReleasedAndLeavesErrnoAlone)
{
    const auto isOpen = [](int fd) { return fcntl(fd, F_GETFD) != -1; };
    int gone = -1, handedOn = -1;
    {
        posix::Descriptor held(open("/dev/null", O_RDONLY | O_CLOEXEC));
        posix::Descriptor released(open("/dev/null", O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(held && released);
        gone = held.get();
        handedOn = released.release();
        EXPECT_FALSE(released);
        errno = ENOSPC;
    }
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(isOpen(gone));
    EXPECT_TRUE(isOpen(handedOn));

    posix::Descriptor closing(handedOn);
    EXPECT_EQ(closing.close().number, 0);
    EXPECT_FALSE(isOpen(handedOn));
    EXPECT_EQ(closing.close().number, EBADF); // nothing is held any more
}

TEST_F(DosFileTest, ReadsWritesAndSeeksAtTheCurrentPosition)
{
    DosHandle file = DOS_NO_HANDLE;
    ASSERT_EQ(DosCreateReplacement("C:\\NOTES.TXT", From(), file), DOS_OK);
    ASSERT_EQ(Write(file, "hello world"), DOS_OK);
    std::int64_t position = -1;
    ASSERT_EQ(DosTell(file, position), DOS_OK);
    EXPECT_EQ(position, 11);
    ASSERT_EQ(DosSeek(file, 6), DOS_OK);
    std::string word(5, '\0');
    unsigned done = 0;
    ASSERT_EQ(DosRead(file, word.data(), 5, done), DOS_OK);
    EXPECT_EQ(word, "world");
    ASSERT_EQ(DosSeek(file, 3), DOS_OK);
    DosFileState state;
    ASSERT_EQ(DosGetFileState(file, state), DOS_OK);
    EXPECT_EQ(state.length, 11);
    ASSERT_EQ(DosTell(file, position), DOS_OK);
    EXPECT_EQ(position, 3) << "the length leaves the position where it was";
    // Reading at the end gives fewer bytes than asked for, and no error.
    ASSERT_EQ(DosSeek(file, 9), DOS_OK);
    ASSERT_EQ(DosRead(file, word.data(), 5, done), DOS_OK);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(DosSeek(file, -1), DOS_INVALID_FUNCTION);
    EXPECT_EQ(DosCommitReplacement(file), DOS_OK);
    EXPECT_EQ(ReadFile(C("NOTES.TXT")), "hello world");

    // Open reads a file and cannot write it.
    ASSERT_EQ(DosOpen("C:\\NOTES.TXT", file), DOS_OK);
    EXPECT_EQ(Contents(file), "hello world");
    EXPECT_EQ(Write(file, "x"), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosClose(file), DOS_OK);
    EXPECT_EQ(DosClose(file), DOS_INVALID_HANDLE);
    EXPECT_EQ(DosGetFileState(12345, state), DOS_INVALID_HANDLE);
}

TEST_F(DosFileTest, LengthsAndPositionsAreSixtyFourBit)
{
    DosHandle file = DOS_NO_HANDLE;
    ASSERT_EQ(DosCreateReplacement("C:\\BIG.BIN", From(), file), DOS_OK);
    const std::int64_t fiveGiB = std::int64_t(5) << 30;
    ASSERT_EQ(DosSeek(file, fiveGiB), DOS_OK);
    ASSERT_EQ(Write(file, "!"), DOS_OK);
    std::int64_t position = 0;
    DosFileState state;
    ASSERT_EQ(DosGetFileState(file, state), DOS_OK);
    EXPECT_EQ(state.length, fiveGiB + 1);
    ASSERT_EQ(DosTell(file, position), DOS_OK);
    EXPECT_EQ(position, fiveGiB + 1);
    DosAbandonReplacement(file);
}

TEST_F(DosFileTest, RefusesWhatCannotBeOpenedOrCreated)
{
    WriteFile(C("locked.txt"), "keep me");
    fs::permissions(C("locked.txt"), fs::perms::owner_read | fs::perms::group_read);
    MakeDirs(C("folder"));
    struct Case {
        const char* name;
        const char* path;
        DosError open;
        DosError create;
    };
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
        file = DOS_NO_HANDLE;
        EXPECT_EQ(DosCreateReplacement(c.path, From(), file), c.create);
        if (file != DOS_NO_HANDLE)
            DosAbandonReplacement(file);
    }
    EXPECT_EQ(ReadFile(C("locked.txt")), "keep me");
}

TEST_F(DosFileTest, AFifoIsRefusedAtOnce)
{
    ASSERT_EQ(mkfifo(C("pipe").c_str(), 0666), 0);
    const auto unblock = [&] {
        // Whatever blocks on the FIFO returns once the other end is opened and closed.
        const int end = open(C("pipe").c_str(), O_RDWR | O_NONBLOCK);
        if (end >= 0)
            close(end);
    };
    DosError opened{-1}, replaced{-1};
    DosHandle file = DOS_NO_HANDLE;
    EXPECT_TRUE(ReturnsPromptly([&] { opened = DosOpen("C:\\PIPE", file); }, unblock));
    EXPECT_EQ(opened, DOS_ACCESS_DENIED);
    const DosHandle from = From();
    EXPECT_TRUE(ReturnsPromptly([&] { replaced = DosCreateReplacement("C:\\PIPE", from, file); }, unblock));
    EXPECT_EQ(replaced, DOS_ACCESS_DENIED);
    unsigned attributes = 0;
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
    EXPECT_EQ(DosDelete("C:\\LOCKED.TXT"), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosDelete("C:\\FOLDER"), DOS_ACCESS_DENIED);
    EXPECT_TRUE(Exists(C("locked.txt")));
    EXPECT_TRUE(Exists(C("folder")));

    OFSTRUCT info;
    WriteFile(C("Script.TVS"), "x");
    EXPECT_GE(OpenFile("C:\\SCRIPT.TVS", info, OF_EXIST), 0);
    EXPECT_EQ(info.szPathName, "C:\\Script.TVS");
    EXPECT_GE(OpenFile("C:\\SCRIPT.TVS", info, OF_DELETE), 0);
    EXPECT_FALSE(Exists(C("Script.TVS")));
    EXPECT_EQ(OpenFile("C:\\SCRIPT.TVS", info, OF_DELETE), HFILE_ERROR);
    EXPECT_EQ(info.nErrCode, WORD(DOS_FILE_NOT_FOUND));
    EXPECT_EQ(OpenFile("C:\\SCRIPT.TVS", info, OF_EXIST), HFILE_ERROR);
}

class DosReplacementTest : public DosFileTest {
protected:
    // The partial files of `name` in the host directory `directory` of drive C:, by their names.
    std::vector<std::string> PartialsOf(const std::string& directory, const std::string& name) const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(C(directory))) {
            const std::string file = entry.path().filename().string();
            if (file.starts_with("." + name + ".") && file.ends_with(".tervane-partial"))
                found.push_back(file);
        }
        return found;
    }
};

TEST_F(DosReplacementTest, TakesTheToFilesPlaceOnlyWhenCommitted)
{
    WriteFile(C("out/report.txt"), "old contents");
    fs::permissions(C("out/report.txt"), fs::perms(0640), fs::perm_options::replace);
    const DosHandle from = From();
    DosHandle file = DOS_NO_HANDLE;
    ASSERT_EQ(DosCreateReplacement("C:\\OUT\\REPORT.TXT", from, file), DOS_OK);
    ASSERT_EQ(Write(file, "new contents"), DOS_OK);
    EXPECT_EQ(ReadFile(C("out/report.txt")), "old contents");
    EXPECT_EQ(PartialsOf("out", "report.txt").size(), 1u);
    ASSERT_EQ(DosCommitReplacement(file), DOS_OK);
    EXPECT_EQ(ReadFile(C("out/report.txt")), "new contents");
    EXPECT_EQ(ModeOf(C("out/report.txt")), mode_t(0640));
    EXPECT_TRUE(PartialsOf("out", "report.txt").empty());

    ASSERT_EQ(DosCreateReplacement("C:\\OUT\\REPORT.TXT", from, file), DOS_OK);
    ASSERT_EQ(Write(file, "abandoned"), DOS_OK);
    DosAbandonReplacement(file);
    EXPECT_EQ(ReadFile(C("out/report.txt")), "new contents");
    EXPECT_TRUE(PartialsOf("out", "report.txt").empty());

    // Closing a replacement gives it up as well.
    ASSERT_EQ(DosCreateReplacement("C:\\OUT\\REPORT.TXT", from, file), DOS_OK);
    EXPECT_NE(DosClose(file), DOS_OK);
    EXPECT_EQ(ReadFile(C("out/report.txt")), "new contents");
    EXPECT_TRUE(PartialsOf("out", "report.txt").empty());
}

TEST_F(DosReplacementTest, ANewToFileTakesTheCaseOfTheFileItCopies)
{
    WriteFile(C("in/report.txt"), "from");
    MakeDirs(C("out"));
    const mode_t old = umask(022);
    DosHandle from = DOS_NO_HANDLE;
    ASSERT_EQ(DosOpen("C:\\IN\\REPORT.TXT", from), DOS_OK);
    DosHandle file = DOS_NO_HANDLE;
    ASSERT_EQ(DosCreateReplacement("C:\\OUT\\REPORT.TXT", from, file), DOS_OK);
    ASSERT_EQ(Write(file, "from"), DOS_OK);
    ASSERT_EQ(DosCommitReplacement(file), DOS_OK);
    umask(old);
    EXPECT_EQ(ReadFile(C("out/report.txt")), "from");
    EXPECT_FALSE(Exists(C("out/REPORT.TXT")));
    EXPECT_EQ(ModeOf(C("out/report.txt")), mode_t(0644));

    // A name that differs by more than case is taken as typed.
    ASSERT_EQ(DosCreateReplacement("C:\\OUT\\COPY.TXT", from, file), DOS_OK);
    ASSERT_EQ(DosCommitReplacement(file), DOS_OK);
    EXPECT_TRUE(Exists(C("out/COPY.TXT")));
    EXPECT_EQ(DosClose(from), DOS_OK);
}

// A replacement is never open to more people than the file copied into it, and its owner may
// always replace it again.
TEST_F(DosReplacementTest, PermissionsAreAtMostTheFromFilesWithTheOwnersWrite)
{
    struct Case {
        const char* name;
        mode_t from;
        std::optional<mode_t> toFile; // the mode of the to-file replaced, if there is one
        mode_t expected;
    };
    const Case cases[] = {
        {"a new copy of a read-only file can be replaced", 0444, std::nullopt, 0644},
        {"a new copy of a private file stays private", 0600, std::nullopt, 0600},
        {"a new copy of a group file", 0660, std::nullopt, 0640}, // less the umask 022
        {"a to-file keeps its narrower bits", 0644, 0640, 0640},
        {"a private file over a public copy", 0600, 0644, 0600},
        {"a read-only file over a public copy", 0444, 0644, 0644},
    };
    const mode_t old = umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(C("to.bin"));
        if (c.toFile) {
            WriteFile(C("to.bin"), "old");
            fs::permissions(C("to.bin"), fs::perms(*c.toFile), fs::perm_options::replace);
        }
        const DosHandle from = From("from.bin", c.from);
        DosHandle file = DOS_NO_HANDLE;
        ASSERT_EQ(DosCreateReplacement("C:\\to.bin", from, file), DOS_OK);
        ASSERT_EQ(DosCommitReplacement(file), DOS_OK);
        EXPECT_EQ(ModeOf(C("to.bin")), c.expected);
        fs::permissions(C("from.bin"), fs::perms(0644), fs::perm_options::replace);
    }
    umask(old);
}

// A umask that takes even the owner's write bit: the copy keeps it all the same, or the next run
// would find its own copy read-only and could never replace it.
TEST_F(DosReplacementTest, AUmaskWithoutTheOwnersWriteStillLetsTheNextCopyReplaceIt)
{
    const mode_t old = umask(0277);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the first copy" : "the next");
        const DosHandle from = From("from.bin", 0644);
        DosHandle file = DOS_NO_HANDLE;
        ASSERT_EQ(DosCreateReplacement("C:\\to.bin", from, file), DOS_OK) << DosErrorText(DosGetExtendedError());
        ASSERT_EQ(DosCommitReplacement(file), DOS_OK);
        EXPECT_EQ(ModeOf(C("to.bin")), mode_t(0600));
    }
    umask(old);
}

// Acts as another user, who belongs to `groups` only, for its lifetime (root alone can).
class ActingAs {
public:
    ActingAs(uid_t user, gid_t group, std::vector<gid_t> groups)
    {
        EXPECT_EQ(setgroups(groups.size(), groups.data()), 0);
        EXPECT_EQ(setegid(group), 0);
        EXPECT_EQ(seteuid(user), 0);
    }
    ~ActingAs()
    {
        EXPECT_EQ(seteuid(0), 0);
        EXPECT_EQ(setegid(0), 0);
        EXPECT_EQ(setgroups(0, nullptr), 0);
    }
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;
};

// A copy is its from-file's, never open to more people than it: root gives it the from-file's
// owner and group; a user gives it the from-file's group where they belong to it, and where the
// group is another, its members get no more than everybody gets of the from-file. Regression: a
// root copy took the old to-file's owner, who then read a file that only root could read, and a
// copy in a folder that hands down its group gave that group what only the from-file's had.
TEST_F(DosReplacementTest, ACopyBelongsToItsFromFilesOwnerAndGroupOrOpensToNoMore)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "owners and groups of others can be given only by root";
    constexpr uid_t Other = 1234, User = 4321;
    constexpr gid_t OtherGroup = 1234, UserGroup = 4321, FromGroup = 5555;
    struct Case {
        const char* name;
        mode_t folderMode; // of the folder the copy is made in, owned by root and OtherGroup
        bool oldCopy;      // an older copy of Other's is there
        uid_t fromOwner;
        gid_t fromGroup;
        std::optional<std::vector<gid_t>> user; // acting as User, who belongs to these groups
        uid_t owner;
        gid_t group;
        mode_t mode;
    };
    const Case cases[] = {
        {"root over another user's copy in a sticky shared folder", 01777, true, 0, 0, std::nullopt, 0, 0, 0600},
        {"root in a folder that hands down its group", 02775, false, 0, 0, std::nullopt, 0, 0, 0640},
        {"a user of the from-file's group in such a folder", 02777, false, User, FromGroup,
         std::vector<gid_t>{UserGroup, FromGroup}, User, FromGroup, 0640},
        {"a user outside the from-file's group in such a folder", 02777, false, User, FromGroup,
         std::vector<gid_t>{UserGroup}, User, OtherGroup, 0600},
    };
    const mode_t oldMask = umask(022);
    fs::permissions(Root(), fs::perms(0755));
    fs::permissions(DriveC(), fs::perms(0755));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(C("shared"));
        MakeDirs(C("shared"));
        ASSERT_EQ(chown(C("shared").c_str(), 0, OtherGroup), 0);
        ASSERT_EQ(chmod(C("shared").c_str(), c.folderMode), 0);
        const mode_t fromMode = c.oldCopy ? 0600 : 0640;
        WriteFile(C("from.txt"), "secret");
        ASSERT_EQ(chown(C("from.txt").c_str(), c.fromOwner, c.fromGroup), 0);
        ASSERT_EQ(chmod(C("from.txt").c_str(), fromMode), 0);
        if (c.oldCopy) {
            WriteFile(C("shared/COPY.TXT"), "older");
            ASSERT_EQ(chown(C("shared/COPY.TXT").c_str(), Other, OtherGroup), 0);
            ASSERT_EQ(chmod(C("shared/COPY.TXT").c_str(), 0644), 0);
        }
        {
            std::optional<ActingAs> acting;
            if (c.user)
                acting.emplace(User, UserGroup, *c.user);
            DosHandle from = DOS_NO_HANDLE, file = DOS_NO_HANDLE;
            ASSERT_EQ(DosOpen("C:\\FROM.TXT", from), DOS_OK);
            ASSERT_EQ(DosCreateReplacement("C:\\SHARED\\COPY.TXT", from, file), DOS_OK);
            ASSERT_EQ(Write(file, "secret"), DOS_OK);
            EXPECT_EQ(DosCommitReplacement(file), DOS_OK) << DosErrorText(DosGetExtendedError());
            EXPECT_EQ(DosClose(from), DOS_OK);
        }
        struct stat copy {};
        ASSERT_EQ(stat(C("shared/COPY.TXT").c_str(), &copy), 0);
        EXPECT_EQ(copy.st_uid, c.owner);
        EXPECT_EQ(copy.st_gid, c.group);
        EXPECT_EQ(copy.st_mode & 07777, c.mode);
    }
    umask(oldMask);
}

TEST_F(DosReplacementTest, LeftoversAreRemovedOnlyWhenNoLiveProcessHoldsThem)
{
    WriteFile(C("report.txt"), "old");
    // An earlier version's leftover, and one of a process that was killed: nobody holds either.
    WriteFile(C(".report.txt.tervane-partial"), "torn leftover");
    WriteFile(C(".report.txt.0badf00d.tervane-partial"), "torn leftover");
    // One that another run is writing now: it holds the lock.
    WriteFile(C(".report.txt.5ca1ab1e.tervane-partial"), "being written");
    const int live = open(C(".report.txt.5ca1ab1e.tervane-partial").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);
    // Partial files of other to-files are not this replacement's business.
    WriteFile(C(".other.txt.0badf00d.tervane-partial"), "other");

    const DosHandle from = From();
    DosHandle file = DOS_NO_HANDLE;
    ASSERT_EQ(DosCreateReplacement("C:\\REPORT.TXT", from, file), DOS_OK);
    ASSERT_EQ(Write(file, "whole"), DOS_OK);
    ASSERT_EQ(DosCommitReplacement(file), DOS_OK);
    close(live);

    EXPECT_EQ(ReadFile(C("report.txt")), "whole");
    EXPECT_EQ(PartialsOf("", "report.txt"), std::vector<std::string>{".report.txt.5ca1ab1e.tervane-partial"});
    EXPECT_EQ(ReadFile(C(".report.txt.5ca1ab1e.tervane-partial")), "being written");
    EXPECT_TRUE(Exists(C(".other.txt.0badf00d.tervane-partial")));
}

// Two programs replacing one to-file at once each write a file of their own and put only that in
// place, so the to-file is always one whole copy; the one that comes second to put its copy in
// place finds the to-file changed since it made its copy, and leaves the other's in place.
TEST_F(DosReplacementTest, TwoReplacementsOfOneToFileAtOnceNeverMixAndTheLaterCommitLeavesTheOther)
{
    WriteFile(C("report.txt"), "old");
    const DosHandle from = From();
    DosHandle first = DOS_NO_HANDLE, second = DOS_NO_HANDLE;
    ASSERT_EQ(DosCreateReplacement("C:\\REPORT.TXT", from, first), DOS_OK);
    ASSERT_EQ(Write(first, "first, whole"), DOS_OK);
    ASSERT_EQ(DosCreateReplacement("C:\\REPORT.TXT", from, second), DOS_OK);
    EXPECT_EQ(PartialsOf("", "report.txt").size(), 2u) << "the second leaves the first's file alone";
    ASSERT_EQ(Write(second, "second, whole"), DOS_OK);
    ASSERT_EQ(DosCommitReplacement(second), DOS_OK);
    EXPECT_EQ(ReadFile(C("report.txt")), "second, whole");
    EXPECT_EQ(DosCommitReplacement(first), DOS_FILE_CHANGED);
    EXPECT_EQ(ReadFile(C("report.txt")), "second, whole");
    EXPECT_TRUE(PartialsOf("", "report.txt").empty());
}

// Just before its rename a replacement is checked against the files it was made from: a to-file
// or a from-file that changed since (written, made, removed, replaced) leaves the replacement out,
// and the commit stops there, the ones after it still open.
TEST_F(DosReplacementTest, AReplacementWhoseFilesChangedSinceItWasMadeIsLeftOut)
{
    struct Case {
        const char* name;
        const char* to;
        bool fromChanged; // then neither copy of the group is the from-file's any more
        std::function<void()> change;
    };
    const Case cases[] = {
        {"the to-file rewritten", "OLD.TXT", false, [this] { WriteFile(C("OLD.TXT"), "rewritten"); }},
        {"the to-file removed", "OLD.TXT", false, [this] { fs::remove(C("OLD.TXT")); }},
        {"a to-file made where there was none", "NEW.TXT", false, [this] { WriteFile(C("NEW.TXT"), "made"); }},
        {"the from-file rewritten", "OLD.TXT", true, [this] { WriteFile(C("from.bin"), "other bytes"); }},
        {"another file renamed over the from-file", "OLD.TXT", true,
         [this] {
             WriteFile(C("moved"), "from");
             fs::rename(C("moved"), C("from.bin"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(C("NEW.TXT"));
        WriteFile(C("OLD.TXT"), "old");
        WriteFile(C("KEPT.TXT"), "old");
        const DosHandle from = From();
        std::vector<DosHandle> handles(2, DOS_NO_HANDLE);
        ASSERT_EQ(DosCreateReplacement(std::string("C:\\") + c.to, from, handles[0]), DOS_OK);
        ASSERT_EQ(DosCreateReplacement("C:\\KEPT.TXT", from, handles[1]), DOS_OK);
        ASSERT_EQ(Write(handles[0], "copy"), DOS_OK);
        ASSERT_EQ(Write(handles[1], "copy"), DOS_OK);
        c.change();
        const std::string changed = Exists(C(c.to)) ? ReadFile(C(c.to)) : "(none)";

        std::size_t committed = 99;
        EXPECT_EQ(DosCommitReplacements(handles, committed), DOS_FILE_CHANGED);
        EXPECT_EQ(committed, 0u);
        EXPECT_EQ(ReadFile(C("KEPT.TXT")), "old") << "the one after it waits";
        EXPECT_EQ(DosCommitReplacement(handles[1]), c.fromChanged ? DOS_FILE_CHANGED : DOS_OK);
        EXPECT_EQ(ReadFile(C("KEPT.TXT")), c.fromChanged ? "old" : "copy");
        EXPECT_EQ(Exists(C(c.to)) ? ReadFile(C(c.to)) : "(none)", changed) << "left as the other program made it";
        EXPECT_TRUE(PartialsOf("", c.to).empty());
        WriteFile(C("from.bin"), "from");
    }
}

TEST_F(DosReplacementTest, AFailedCommitLeavesTheToFileAsItWas)
{
    const DosHandle from = From();
    DosHandle file = DOS_NO_HANDLE;
    ASSERT_EQ(DosCreateReplacement("C:\\REPORT.TXT", from, file), DOS_OK);
    ASSERT_EQ(Write(file, "never seen"), DOS_OK);
    // Something else takes the to-file's name meanwhile; a file cannot be renamed over it.
    MakeDirs(C("REPORT.TXT/inside"));
    EXPECT_NE(DosCommitReplacement(file), DOS_OK);
    EXPECT_TRUE(fs::is_directory(C("REPORT.TXT/inside")));
    EXPECT_TRUE(PartialsOf("", "REPORT.TXT").empty());

    // A directory under a partial file's name is no leftover: it stays, and is no hindrance.
    WriteFile(C("other.txt"), "kept");
    MakeDirs(C(".other.txt.tervane-partial"));
    ASSERT_EQ(DosCreateReplacement("C:\\OTHER.TXT", from, file), DOS_OK);
    ASSERT_EQ(Write(file, "new"), DOS_OK);
    ASSERT_EQ(DosCommitReplacement(file), DOS_OK);
    EXPECT_EQ(ReadFile(C("other.txt")), "new");
    EXPECT_TRUE(fs::is_directory(C(".other.txt.tervane-partial")));
}

// Replacements committed together go in place in their order; one that fails stops there, and
// it and those after it are gone, their to-files as they were.
TEST_F(DosReplacementTest, ReplacementsCommittedTogetherStopAtTheFirstThatFails)
{
    const DosHandle from = From();
    std::vector<DosHandle> handles;
    for (const char* name : {"ONE.TXT", "TWO.TXT", "THREE.TXT", "FOUR.TXT"}) {
        WriteFile(C(name), std::string("old ") + name);
        DosHandle file = DOS_NO_HANDLE;
        ASSERT_EQ(DosCreateReplacement(std::string("C:\\") + name, from, file), DOS_OK);
        ASSERT_EQ(Write(file, std::string("new ") + name), DOS_OK);
        DosStartWriteBack(file);
        handles.push_back(file);
    }
    // The third's file is taken away: it can no longer be put in place.
    const std::vector<std::string> partials = PartialsOf("", "THREE.TXT");
    ASSERT_EQ(partials.size(), 1u);
    fs::remove(C(partials[0]));

    std::size_t committed = 99;
    EXPECT_NE(DosCommitReplacements(handles, committed), DOS_OK);

    EXPECT_EQ(committed, 2u);
    EXPECT_EQ(ReadFile(C("ONE.TXT")), "new ONE.TXT");
    EXPECT_EQ(ReadFile(C("TWO.TXT")), "new TWO.TXT");
    EXPECT_EQ(ReadFile(C("THREE.TXT")), "old THREE.TXT");
    EXPECT_EQ(ReadFile(C("FOUR.TXT")), "old FOUR.TXT");
    for (const char* name : {"ONE.TXT", "TWO.TXT", "THREE.TXT", "FOUR.TXT"})
        EXPECT_TRUE(PartialsOf("", name).empty()) << name;
}

// What a later look must wait for: an open replacement of the file, however its path names it.
TEST_F(DosReplacementTest, TellsWhetherAReplacementIsToTakeAFilesPlace)
{
    WriteFile(C("DIR/REPORT.TXT"), "old");
    fs::create_directory_symlink(C("DIR"), C("LINK"));
    EXPECT_FALSE(DosReplacing("C:\\DIR\\REPORT.TXT")) << "none is open";
    const DosHandle from = From();
    DosHandle file = DOS_NO_HANDLE;
    ASSERT_EQ(DosCreateReplacement("C:\\DIR\\REPORT.TXT", from, file), DOS_OK);

    EXPECT_TRUE(DosReplacing("C:\\DIR\\REPORT.TXT"));
    EXPECT_TRUE(DosReplacing("c:\\dir\\report.txt"));
    EXPECT_TRUE(DosReplacing("C:\\LINK\\REPORT.TXT"));
    EXPECT_FALSE(DosReplacing("C:\\DIR\\OTHER.TXT"));
    EXPECT_FALSE(DosReplacing("C:\\REPORT.TXT"));
    DosAbandonReplacement(file);
    EXPECT_FALSE(DosReplacing("C:\\DIR\\REPORT.TXT"));
}

// A stop signal taken by a thread that does not block the stop signals (one the toolkit started)
// is handled by the thread that makes and removes the partial files, once that thread lets it
// in. Regression: the handler ran at once on the other thread, while the list could be changing.
TEST_F(DosReplacementTest, AStopSignalTakenByAnotherThreadWaitsUntilTheListIsWhole)
{
    // The handlers are this test's only: the signals' old actions come back at its end.
    struct sigaction before[6] {};
    const int signals[] = {SIGTERM, SIGINT, SIGHUP, SIGABRT, SIGSEGV, SIGBUS};
    for (int i = 0; i < 6; ++i)
        sigaction(signals[i], nullptr, &before[i]);
    DosStopOnSignals("test", true);
    const DosHandle from = From();
    DosHandle file = DOS_NO_HANDLE;
    ASSERT_EQ(DosCreateReplacement("C:\\REPORT.TXT", from, file), DOS_OK);
    std::promise<void> blocked;
    std::thread other([&blocked] {
        blocked.get_future().wait();
        pthread_kill(pthread_self(), SIGTERM);
    });
    {
        const posix::StopSignalsBlocked during; // as while the list changes
        blocked.set_value();
        other.join();
        EXPECT_EQ(DosStopRequested(), 0);
        EXPECT_EQ(PartialsOf("", "REPORT.TXT").size(), 1u);
    }
    EXPECT_EQ(DosStopRequested(), SIGTERM);
    EXPECT_TRUE(PartialsOf("", "REPORT.TXT").empty()) << "removed by the handler";
    DosAbandonReplacement(file);
    posix::resetStop();
    for (int i = 0; i < 6; ++i)
        sigaction(signals[i], &before[i], nullptr);
}

int GrowTheStackWithoutEnd(int depth)
{
    volatile char frame[4096];
    frame[0] = char(depth);
    if (depth == INT_MAX) // never: a bound the compiler cannot see through
        return 0;
    return GrowTheStackWithoutEnd(depth + 1) + frame[0];
}

// A library that gives up or goes on with memory it did not get (an abort, a fault, a stack that
// cannot grow) ends the program with 1 and a word on stderr, and what was being written goes
// with it: no partial file is left beside the file it was to replace.
TEST_F(DosReplacementTest, AnAbortOrAFaultEndsWithOneAndLeavesNoPartialFile)
{
    struct Case {
        const char* what;
        void (*fault)();
        const char* said;
    };
    const Case cases[] = {
        {"an abort", [] { std::abort(); }, "SIGABRT"},
        {"a write through a null pointer", [] { *static_cast<volatile int*>(nullptr) = 1; }, "SIGSEGV"},
        {"a stack that cannot grow", [] { (void)GrowTheStackWithoutEnd(0); }, "SIGSEGV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int said[2];
        ASSERT_EQ(pipe(said), 0);
        const DosHandle from = From();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(said[1], STDERR_FILENO);
            DosStopOnSignals("test", false);
            DosHandle file = DOS_NO_HANDLE;
            if (DosCreateReplacement("C:\\REPORT.TXT", from, file) != DOS_OK || PartialsOf("", "REPORT.TXT").size() != 1)
                _exit(3);
            c.fault();
            _exit(4);
        }
        close(said[1]);
        std::string text;
        char buffer[256];
        for (ssize_t got; (got = read(said[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, std::size_t(got));
        close(said[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(text.find(c.said), std::string::npos) << text;
        EXPECT_NE(text.find("the files not yet copied were left as they were"), std::string::npos) << text;
        EXPECT_TRUE(PartialsOf("", "REPORT.TXT").empty());
        DosClose(from);
    }
}

TEST_F(DosReplacementTest, AWriteTheDiskRefusesReportsAFullDiskAndLeavesTheToFile)
{
    WriteFile(C("report.txt"), "old");
    const DosHandle from = From();
    DosHandle file = DOS_NO_HANDLE;
    ASSERT_EQ(DosCreateReplacement("C:\\REPORT.TXT", from, file), DOS_OK);
    // A file-size limit refuses the write as a full disk or a FAT file system's limit would.
    const std::string bytes(10000, 'x');
    unsigned done = 0;
    DosError result = DOS_OK;
    {
        const FileSizeLimit limit(4096);
        result = DosWrite(file, bytes.data(), unsigned(bytes.size()), done);
    }
    EXPECT_EQ(result, DOS_DISK_FULL);
    EXPECT_LT(done, bytes.size());
    DosAbandonReplacement(file);
    EXPECT_EQ(ReadFile(C("report.txt")), "old");
    EXPECT_TRUE(PartialsOf("", "report.txt").empty());
}

// A replacement written in passes of every size, two of them in turn, with seeks back over what
// was just written: each ends with exactly the bytes written last at every offset, and its length
// and its bytes read through its handle are those written so far, at every moment.
TEST_F(DosReplacementTest, WritesInAnyOrderEndAsWritten)
{
    std::string source(3 * (1 << 20) + 5, '\0');
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = char('a' + i * 7 % 26);
    WriteFile(C("big.bin"), source);
    DosHandle from = DOS_NO_HANDLE;
    ASSERT_EQ(DosOpen("C:\\BIG.BIN", from), DOS_OK);
    struct Case {
        const char* name;
        std::size_t pass;
        bool inTurn;   // a pass to the other replacement after each pass
        bool rewrite;  // each pass written twice: the second time after a seek back, in capitals
    };
    const Case cases[] = {
        {"passes of 32767 bytes", 32767, false, false},
        {"passes of one byte less than a mebibyte", (1 << 20) - 1, false, false},
        {"passes of two mebibytes", 2 << 20, false, false},
        {"two replacements in turn", 32767, true, false},
        {"every pass written again after a seek back", 50000, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DosHandle first = DOS_NO_HANDLE, second = DOS_NO_HANDLE;
        ASSERT_EQ(DosCreateReplacement("C:\\FIRST.BIN", from, first), DOS_OK);
        ASSERT_EQ(DosCreateReplacement("C:\\SECOND.BIN", from, second), DOS_OK);
        std::string expected = source;
        for (std::size_t at = 0; at < source.size(); at += c.pass) {
            const std::size_t count = std::min(c.pass, source.size() - at);
            for (DosHandle file : c.inTurn ? std::vector{first, second} : std::vector{first}) {
                ASSERT_EQ(DosSeek(file, std::int64_t(at)), DOS_OK);
                ASSERT_EQ(Write(file, source.substr(at, count)), DOS_OK);
                if (c.rewrite) {
                    std::string upper = source.substr(at, count);
                    for (char& letter : upper)
                        letter = char(letter - 'a' + 'A');
                    ASSERT_EQ(DosSeek(file, std::int64_t(at)), DOS_OK);
                    ASSERT_EQ(Write(file, upper), DOS_OK);
                    expected.replace(at, count, upper);
                }
            }
            DosFileState state;
            ASSERT_EQ(DosGetFileState(first, state), DOS_OK);
            ASSERT_EQ(state.length, std::int64_t(at + count));
            std::string back(count, '\0');
            unsigned done = 0;
            ASSERT_EQ(DosSeek(first, std::int64_t(at)), DOS_OK);
            ASSERT_EQ(DosRead(first, back.data(), unsigned(count), done), DOS_OK);
            ASSERT_EQ(done, count);
            ASSERT_TRUE(back == expected.substr(at, count));
        }
        ASSERT_EQ(DosCommitReplacement(first), DOS_OK);
        EXPECT_TRUE(ReadFile(C("FIRST.BIN")) == expected);
        if (c.inTurn) {
            ASSERT_EQ(DosCommitReplacement(second), DOS_OK);
            EXPECT_TRUE(ReadFile(C("SECOND.BIN")) == expected);
        } else {
            DosAbandonReplacement(second);
        }
    }
    (void)DosClose(from);
}

// A disk that fills in the middle of a copy is the failure of a write, whichever pass it falls in,
// also the last: never of what comes after the last write.
TEST_F(DosReplacementTest, ADiskThatFillsIsTheFailureOfAWrite)
{
    const std::string source(3 * (1 << 20) + 12345, 'x');
    WriteFile(C("big.bin"), source);
    DosHandle from = DOS_NO_HANDLE;
    ASSERT_EQ(DosOpen("C:\\BIG.BIN", from), DOS_OK);
    for (const std::uint64_t room : {std::uint64_t(40000), std::uint64_t(2 << 20), source.size() - 1}) {
        SCOPED_TRACE(room);
        DosHandle file = DOS_NO_HANDLE;
        ASSERT_EQ(DosCreateReplacement("C:\\TO.BIN", from, file), DOS_OK);
        DosError result = DOS_OK;
        {
            const FileSizeLimit limit(room);
            unsigned done = 0;
            for (std::size_t at = 0; at < source.size() && result == DOS_OK; at += 32767) {
                const unsigned count = unsigned(std::min<std::size_t>(32767, source.size() - at));
                result = DosWrite(file, source.data() + at, count, done);
            }
            EXPECT_EQ(result, DOS_DISK_FULL);
        }
        EXPECT_EQ(DosCommitReplacement(file), DOS_DISK_FULL) << "a replacement that failed is never put in place";
        EXPECT_FALSE(fs::exists(C("TO.BIN")));
    }
    (void)DosClose(from);
}

TEST_F(DosReplacementTest, TimesSetBeforeTheCommitStay)
{
    const DosHandle from = From();
    DosHandle file = DOS_NO_HANDLE;
    ASSERT_EQ(DosCreateReplacement("C:\\STAMPED.TXT", from, file), DOS_OK);
    ASSERT_EQ(Write(file, std::string(100000, 'x')), DOS_OK);
    const WORD date = WORD(3 | (2 << 5) | (21 << 9)), time = WORD(3 | (5 << 5) | (4 << 11));
    ASSERT_EQ(DosSetModifiedTime(file, {DosTimeFromStamp(date, time), 0}), DOS_OK);
    ASSERT_EQ(DosCommitReplacement(file), DOS_OK);
    DosFindData found;
    ASSERT_EQ(DosFindFirst("C:\\STAMPED.TXT", DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE, found), DOS_OK);
    EXPECT_EQ(found.date, date);
    EXPECT_EQ(found.time, time);
    EXPECT_EQ(found.size, 100000u);

    // A time to the nanosecond, as the file copied from has it.
    const DosFileTime exact{1700000000, 123456789};
    ASSERT_EQ(DosCreateReplacement("C:\\EXACT.TXT", from, file), DOS_OK);
    ASSERT_EQ(DosSetModifiedTime(file, exact), DOS_OK);
    ASSERT_EQ(DosCommitReplacement(file), DOS_OK);
    ASSERT_EQ(DosFindFirst("C:\\EXACT.TXT", DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE, found), DOS_OK);
    EXPECT_EQ(found.modified, exact);
}

// Zeros written into a replacement beyond what has been written leave a hole; the file has the
// same bytes and length all the same.
TEST_F(DosReplacementTest, ZerosBecomeHoles)
{
    const DosHandle from = From();
    const std::string zeros(1 << 20, '\0');
    struct Case {
        const char* name;
        std::vector<std::pair<std::int64_t, std::string>> writes; // offset and bytes, in order
        std::string expected;
    };
    const Case cases[] = {
        {"a hole in the middle", {{0, "head"}, {4, zeros}, {4 + (1 << 20), "tail"}},
         "head" + zeros + "tail"},
        {"a hole at the end", {{0, "head"}, {4, zeros}}, "head" + zeros},
        {"zeros written back over data are written", {{0, "data"}, {0, std::string(4, '\0')}},
         std::string(4, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DosHandle file = DOS_NO_HANDLE;
        ASSERT_EQ(DosCreateReplacement("C:\\SPARSE.BIN", from, file), DOS_OK);
        for (const auto& [offset, bytes] : c.writes) {
            ASSERT_EQ(DosSeek(file, offset), DOS_OK);
            ASSERT_EQ(Write(file, bytes), DOS_OK);
        }
        ASSERT_EQ(DosCommitReplacement(file), DOS_OK);
        EXPECT_EQ(ReadFile(C("SPARSE.BIN")) == c.expected, true);
        EXPECT_EQ(fs::file_size(C("SPARSE.BIN")), c.expected.size());
        struct stat info {};
        ASSERT_EQ(stat(C("SPARSE.BIN").c_str(), &info), 0);
        EXPECT_LT(info.st_blocks * 512, 256 * 1024) << "the megabyte of zeros takes no space";
    }
}

} // namespace
} // namespace testing_support
