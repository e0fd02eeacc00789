// SPDX-License-Identifier: GPL-3.0-or-later
// The profile functions: the effects the script files rely on, the parsed copy and its flush, the
// atomic rewrite, refusals, and damaged or huge files.
#include "tests/support/dos_fixture.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <random>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

using Entries = std::vector<std::pair<std::string, std::string>>;

// Bare names such as WEEKLY.TVS lie in the Windows directory, where Script() finds them on the
// host. Changes go to a parsed copy in memory and reach the file at a flush, so the tests set
// Get(), which sees the copy, against ReadFile(), which sees the disk. Where the file itself has
// to be read, the copy is dropped first.
class ProfileTest : public DosTest {
protected:
    std::string Script(const std::string& name = "WEEKLY.TVS") const { return WindowsDir() + "/" + name; }

    // The calls of a save, in the order the program makes them.
    static void Save(const Entries& entries, const char* file = "WEEKLY.TVS")
    {
        (void)WritePrivateProfileString("SOURCE", nullptr, nullptr, file); // either result will do
        (void)WritePrivateProfileString("TARGET", nullptr, nullptr, file);
        // SOURCE and TARGET are removed before this, so a shorter list leaves no File_ keys of a
        // longer one behind. BACKUP is not removed, and its other keys stay. The count is written
        // even for an empty list, when the two sections are not made again.
        ASSERT_TRUE(WritePrivateProfileString("BACKUP", "NumFiles", std::to_string(entries.size()).c_str(), file));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Keys count from 1: entries[0] goes to File_1 in both sections, and the shared number
            // pairs a source with its target.
            const std::string key = "File_" + std::to_string(i + 1);
            ASSERT_TRUE(WritePrivateProfileString("SOURCE", key.c_str(), entries[i].first.c_str(), file));
            ASSERT_TRUE(WritePrivateProfileString("TARGET", key.c_str(), entries[i].second.c_str(), file));
        }
    }

    static std::string Get(const char* section, const char* key, const char* file = "WEEKLY.TVS", int size = 128)
    {
        std::string value;
        GetPrivateProfileString(section, key, "<none>", value, size, file);
        return value;
    }

    // Writes the file, makes one change to it through the profile functions and gives the result.
    std::string Edited(const std::string& before, const std::function<void()>& change)
    {
        // Without this, a parsed copy left by the case before could answer in place of the file
        // about to be written.
        ProfileDiscardAll();
        WriteFile(Script("EDIT.INI"), before);
        change();
        // With section, key and value all null, the call flushes this one file, so the result read
        // next is on the disk.
        EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, "EDIT.INI"));
        return ReadFile(Script("EDIT.INI"));
    }
};

TEST_F(ProfileTest, AFirstSaveWritesTheScriptFormatByteForByte)
{
    Save({{"C:\\LETTERS\\JUNE.TXT", "A:\\JUNE.TXT"}, {"C:\\ACCOUNTS\\LEDGER.DAT", "A:\\BOOKS\\LEDGER.DAT"}});
    EXPECT_FALSE(Exists(Script())) << "written only when flushed";
    ASSERT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, "WEEKLY.TVS"));
    // Sections stand in the order in which their first key was written. The keys of SOURCE and
    // TARGET are gathered in their own sections although Save() writes them in turn.
    EXPECT_EQ(ReadFile(Script()), "[BACKUP]\r\n"
                                  "NumFiles=2\r\n"
                                  "\r\n"
                                  "[SOURCE]\r\n"
                                  "File_1=C:\\LETTERS\\JUNE.TXT\r\n"
                                  "File_2=C:\\ACCOUNTS\\LEDGER.DAT\r\n"
                                  "\r\n"
                                  "[TARGET]\r\n"
                                  "File_1=A:\\JUNE.TXT\r\n"
                                  "File_2=A:\\BOOKS\\LEDGER.DAT\r\n");
}

TEST_F(ProfileTest, ASaveOverAnOlderOneKeepsOtherSectionsAndDropsOldEntries)
{
    Entries nine, three;
    for (int i = 1; i <= 9; ++i)
        nine.push_back({"C:\\OLD" + std::to_string(i) + ".TXT", "A:\\OLD" + std::to_string(i) + ".TXT"});
    for (int i = 1; i <= 3; ++i)
        three.push_back({"C:\\NEW" + std::to_string(i) + ".TXT", "A:\\NEW" + std::to_string(i) + ".TXT"});
    // This holds what the saves must keep: a key in BACKUP that Save() does not write, a section
    // with blanks round its equals sign, and a comment.
    WriteFile(Script(), "[BACKUP]\r\nNumFiles=0\r\nOwner=alice\r\n\r\n[NOTES]\r\nkept = as it was\r\n; a comment\r\n");
    Save(nine);
    // The nine entries must reach the disk first; otherwise the second save would change the copy
    // in memory and never meet an older file.
    ASSERT_TRUE(ProfileFlushAll());
    Save(three);
    ASSERT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, "WEEKLY.TVS"));
    EXPECT_EQ(ReadFile(Script()), "[BACKUP]\r\nNumFiles=3\r\nOwner=alice\r\n\r\n"
                                  "[NOTES]\r\nkept = as it was\r\n; a comment\r\n\r\n"
                                  "[SOURCE]\r\nFile_1=C:\\NEW1.TXT\r\nFile_2=C:\\NEW2.TXT\r\nFile_3=C:\\NEW3.TXT\r\n\r\n"
                                  "[TARGET]\r\nFile_1=A:\\NEW1.TXT\r\nFile_2=A:\\NEW2.TXT\r\nFile_3=A:\\NEW3.TXT\r\n");
    // Dropping the copy makes the lookups below read the file again.
    ProfileDiscardAll();
    for (const char* key : {"File_4", "File_9"}) {
        EXPECT_EQ(Get("SOURCE", key), "<none>");
        EXPECT_EQ(Get("TARGET", key), "<none>");
    }
    // With no entries both sections go and neither is made anew. The blank line that stood before
    // [SOURCE] stays, as it counts with the section above it.
    Save({});
    ASSERT_TRUE(ProfileFlushAll());
    EXPECT_EQ(ReadFile(Script()), "[BACKUP]\r\nNumFiles=0\r\nOwner=alice\r\n\r\n"
                                  "[NOTES]\r\nkept = as it was\r\n; a comment\r\n\r\n");
}

TEST_F(ProfileTest, ReadsSectionsAndKeysAsWindowsDoes)
{
    // The odd cases stand together in one file: LF and CR LF ends, a tab and blanks round the
    // equals sign, a key given twice and a section given twice. The first of a name is the one
    // that counts.
    WriteFile(Script(), "; written by hand\n[backup]\nnumfiles = 2 \n[Source]\r\n  FILE_1\t=  c:\\a.txt\r\n"
                        "File_2=x=y\r\nFile_2=second of the name\r\n\r\n[SOURCE]\r\nFile_3=second section\r\n"
                        "[TARGET]\r\nFile_1=\r\n");
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        std::string value;
    };
    const Case cases[] = {
        {"section and key in another case, blanks around", "BACKUP", "NumFiles", "2"},
        {"LF and CR LF lines alike", "SOURCE", "File_1", "c:\\a.txt"},
        {"an equals sign in the value", "source", "file_2", "x=y"},
        {"a second section of the name is not read", "SOURCE", "File_3", "<none>"},
        {"an empty value", "TARGET", "File_1", ""},
        {"a missing key", "TARGET", "File_2", "<none>"},
        {"a missing section", "OTHER", "File_1", "<none>"},
        {"a comment is no key", "BACKUP", "; written by hand", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Get(c.section, c.key), c.value);
    }
    EXPECT_EQ(Get("BACKUP", "NumFiles", "NONE.TVS"), "<none>") << "a missing file";

    // A whole section at once: the same keys and values, in file order.
    std::vector<std::pair<std::string, std::string>> entries;
    // The count is two because the second File_2 is left out and File_3 lies in the second section
    // of the name. Keys come back as spelt in the file.
    EXPECT_EQ(GetPrivateProfileSection("source", entries, "WEEKLY.TVS"), 2);
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"FILE_1", "c:\\a.txt"}, {"File_2", "x=y"}}));
    EXPECT_EQ(GetPrivateProfileSection("OTHER", entries, "WEEKLY.TVS"), 0);
    // The list held two entries from the call before, so a missing section has to clear it.
    EXPECT_TRUE(entries.empty());
}

TEST_F(ProfileTest, CutsAValueToTheBufferSize)
{
    ASSERT_TRUE(WritePrivateProfileString("BACKUP", "NumFiles", "12345", "WEEKLY.TVS"));
    // The middle character takes two bytes in UTF-8, c3 a9, so the value is 4 bytes long.
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "a\xc3\xa9z", "WEEKLY.TVS"));
    std::string value;
    // The size counts a closing NUL: 5 leaves 4 characters of 12345, and 1 leaves none. The
    // default is cut in the same way, 4 giving "def".
    EXPECT_EQ(GetPrivateProfileString("BACKUP", "NumFiles", "", value, 5, "WEEKLY.TVS"), 4);
    EXPECT_EQ(value, "1234");
    EXPECT_EQ(GetPrivateProfileString("BACKUP", "NumFiles", "", value, 1, "WEEKLY.TVS"), 0);
    EXPECT_EQ(value, "");
    EXPECT_EQ(GetPrivateProfileString("BACKUP", "Missing", "default", value, 4, "WEEKLY.TVS"), 3);
    EXPECT_EQ(value, "def");
    // A character is never cut in two.
    EXPECT_EQ(GetPrivateProfileString("S", "K", "", value, 3, "WEEKLY.TVS"), 1);
    // A size of 3 has room for 2 bytes, the a and the first half of the next character. The half
    // is dropped, and 1 byte is left.
    EXPECT_EQ(value, "a");
}

TEST_F(ProfileTest, EditsOnlyWhatTheCallNames)
{
    struct Case {
        const char* name;
        std::string before;
        std::function<void()> change;
        std::string after;
    };
    // The lambda keeps the pointers and runs later, inside Edited(). That works because the
    // arguments are string literals, which live as long as the program; a pointer into a temporary
    // string would dangle by then.
    const auto set = [](const char* section, const char* key, const char* value) {
        return [=] { EXPECT_TRUE(WritePrivateProfileString(section, key, value, "EDIT.INI")); };
    };
    // An edit that changes something writes all line ends as CR LF, while the text of the other
    // lines stays, blanks included. The last row changes nothing, so the file is not rewritten and
    // keeps its LF ends.
    const Case cases[] = {
        {"a value is replaced on its own line", "[A]\r\nx=1\r\ny=2\r\n", set("A", "x", "9"), "[A]\r\nx=9\r\ny=2\r\n"},
        {"a new key goes after the last key of its section", "[A]\r\nx=1\r\n; note\r\n\r\n[B]\r\nz=1\r\n",
         set("a", "y", "2"), "[A]\r\nx=1\r\ny=2\r\n; note\r\n\r\n[B]\r\nz=1\r\n"},
        {"a new section goes at the end after a blank line", "[A]\r\nx=1\r\n", set("B", "k", "v"),
         "[A]\r\nx=1\r\n\r\n[B]\r\nk=v\r\n"},
        {"a blank line already there is not doubled", "[A]\r\nx=1\r\n\r\n", set("B", "k", "v"),
         "[A]\r\nx=1\r\n\r\n[B]\r\nk=v\r\n"},
        {"a section is removed whole",
         "[A]\r\nx=1\r\n\r\n[B]\r\n; about B\r\nk=v\r\nw=u\r\n\r\n[C]\r\nq=1\r\n",
         [] { EXPECT_TRUE(WritePrivateProfileString("b", nullptr, nullptr, "EDIT.INI")); },
         "[A]\r\nx=1\r\n\r\n[C]\r\nq=1\r\n"},
        {"every section of the name is removed", "[S]\r\na=1\r\n[s]\r\nb=2\r\n[T]\r\nc=3\r\n",
         [] { EXPECT_TRUE(WritePrivateProfileString("S", nullptr, nullptr, "EDIT.INI")); }, "[T]\r\nc=3\r\n"},
        {"LF lines are written with CR LF, other lines kept", "; top\n[A]\nx = 1 \njunk line\n",
         set("A", "y", "2"), "; top\r\n[A]\r\nx = 1 \r\ny=2\r\njunk line\r\n"},
        {"a key is removed with no value", "[A]\r\nx=1\r\ny=2\r\n",
         [] { EXPECT_TRUE(WritePrivateProfileString("A", "X", nullptr, "EDIT.INI")); }, "[A]\r\ny=2\r\n"},
        {"the same value leaves the file as it was", "[A]\nx=1\n", set("A", "x", "1"), "[A]\nx=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Edited(c.before, c.change), c.after);
    }
}

// Found by fuzzing: the parsed copy gave the blanks around a value written a moment before,
// where the same value read from the file has none.
TEST_F(ProfileTest, AValueWrittenWithBlanksReadsWithoutThemBeforeAndAfterTheFlush)
{
    ASSERT_TRUE(WritePrivateProfileString("BACKUP", "NumFiles", " 7 ", "WEEKLY.TVS"));
    // The copy has to give the value trimmed, as a parse of the file would, so that the answer
    // does not depend on whether a flush came in between.
    EXPECT_EQ(Get("BACKUP", "NumFiles"), "7");
    ASSERT_TRUE(ProfileFlushAll());
    EXPECT_EQ(Get("BACKUP", "NumFiles"), "7");
}

TEST_F(ProfileTest, RefusesWhatWouldNotReadBack)
{
    // A good value goes in first, so that the end of the test can show that no refused call
    // touched it.
    Save({{"C:\\A.TXT", "A:\\A.TXT"}});
    // Written as it is, this value would put a [TARGET] line of its own into the file.
    EXPECT_FALSE(WritePrivateProfileString("SOURCE", "File_1", "C:\\B.TXT\r\n[TARGET]", "WEEKLY.TVS"));
    EXPECT_FALSE(WritePrivateProfileString("SOURCE", "File_1", "line\nbreak", "WEEKLY.TVS"));
    // A line splits at its first equals sign, so File=1=x would read back as the key File with the
    // value 1=x.
    EXPECT_FALSE(WritePrivateProfileString("SOURCE", "File=1", "x", "WEEKLY.TVS"));
    EXPECT_FALSE(WritePrivateProfileString("SOURCE]", "File_1", "x", "WEEKLY.TVS"));
    EXPECT_FALSE(WritePrivateProfileString("SOURCE", "", "x", "WEEKLY.TVS"));
    EXPECT_EQ(Get("SOURCE", "File_1"), "C:\\A.TXT");
}

TEST_F(ProfileTest, ReadsSeeTheCopyAndTheMessageLoopFlushesIt)
{
    ASSERT_TRUE(WritePrivateProfileString("BACKUP", "NumFiles", "1", "WEEKLY.TVS"));
    EXPECT_EQ(Get("backup", "numfiles"), "1");
    // There is no file yet, so the answer above can have come from the copy alone.
    EXPECT_FALSE(Exists(Script()));
    EXPECT_TRUE(ProfileFlushAll());
    EXPECT_EQ(ReadFile(Script()), "[BACKUP]\r\nNumFiles=1\r\n");
    // After a flush the file is read afresh, so a change made by another program is seen.
    WriteFile(Script(), "[BACKUP]\r\nNumFiles=7\r\n");
    EXPECT_EQ(Get("BACKUP", "NumFiles"), "7");
    // A file in any case is the same file.
    EXPECT_EQ(Get("BACKUP", "NumFiles", "weekly.tvs"), "7");

    ASSERT_TRUE(WritePrivateProfileString("BACKUP", "NumFiles", "8", "WEEKLY.TVS"));
    DiscardPrivateProfile("WEEKLY.TVS");
    // The 8 went with the copy, so the value is read from the file again, and the flush after it
    // has nothing to write.
    EXPECT_EQ(Get("BACKUP", "NumFiles"), "7");
    EXPECT_TRUE(ProfileFlushAll());
    EXPECT_EQ(ReadFile(Script()), "[BACKUP]\r\nNumFiles=7\r\n");
}

TEST_F(ProfileTest, AProfileNamedByAPathLiesThere)
{
    WriteFile(DriveC() + "/conf/app.ini", "[Main]\r\nName=old\r\n");
    ASSERT_TRUE(WritePrivateProfileString("MAIN", "Name", "new", "C:\\CONF\\APP.INI"));
    EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, "C:\\CONF\\APP.INI"));
    // The section keeps its spelling [Main], though the call named it MAIN.
    EXPECT_EQ(ReadFile(DriveC() + "/conf/app.ini"), "[Main]\r\nName=new\r\n");
    // With no folder to hold the file, the write is refused at once and not at a later flush.
    EXPECT_FALSE(WritePrivateProfileString("MAIN", "Name", "x", "C:\\NOWHERE\\APP.INI"));
}

// Starts with an old file on the disk and a newer save over it in memory. A test makes the flush
// fail in its own way and then calls ExpectNothingLost().
class ProfileFlushFailureTest : public ProfileTest {
protected:
    void SetUp() override
    {
        ProfileTest::SetUp();
        WriteFile(Script(), kOld);
        // Left unflushed, so the flush in the test has changes it must write.
        Save({{"C:\\NEW.TXT", "A:\\NEW.TXT"}});
    }

    // What follows a flush that failed: the old file whole, the copy and its changes dropped.
    void ExpectNothingLost()
    {
        EXPECT_EQ(ReadFile(Script()), kOld);
        // The old name comes back because the failed flush dropped the copy and the file is read
        // again.
        EXPECT_EQ(Get("SOURCE", "File_1"), "C:\\OLD.TXT");
        // This flush succeeds because no changes are left to write, even where the size limit is
        // still in force.
        EXPECT_TRUE(ProfileFlushAll());
        EXPECT_EQ(ReadFile(Script()), kOld);
    }

    // Initialised with the object, so it is ready when SetUp() runs.
    const std::string kOld = "[BACKUP]\r\nNumFiles=1\r\n\r\n[SOURCE]\r\nFile_1=C:\\OLD.TXT\r\n\r\n[TARGET]\r\nFile_1=A:\\OLD.TXT\r\n";
};

TEST_F(ProfileFlushFailureTest, WhereTheNewFileCannotBeWrittenReportsAndKeepsTheOldFile)
{
    // A limit on the size of files stops the write whoever runs the test, as a full disk would.
    const FileSizeLimit limit(16);
    // The BACKUP section with its one key takes 22 bytes, more than the limit of 16, so the new
    // file cannot be written whole.
    EXPECT_FALSE(WritePrivateProfileString(nullptr, nullptr, nullptr, "WEEKLY.TVS"));
    ExpectNothingLost();
}

TEST_F(ProfileFlushFailureTest, InAWindowsDirectoryWithoutWriteBitReportsAndKeepsTheOldFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into any directory";
    // The script itself keeps its write bit; what is barred is making a file beside it. The flush
    // needs that, as it writes a new file to take the old one's place.
    fs::permissions(WindowsDir(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(WritePrivateProfileString(nullptr, nullptr, nullptr, "WEEKLY.TVS"));
    ExpectNothingLost();
    // Put back so that entries of the directory can be made and removed again after the test.
    fs::permissions(WindowsDir(), fs::perms::owner_all);
}

TEST_F(ProfileFlushFailureTest, FromTheMessageLoopReportsAndKeepsTheOldFile)
{
    {
        const FileSizeLimit limit(16);
        EXPECT_FALSE(ProfileFlushAll());
    }
    // The limit's object is gone with its block. A change still held in memory would now reach the
    // file at the second flush and be noticed.
    ExpectNothingLost();
}

TEST_F(ProfileTest, AFileThatCannotBeReadOrWrittenIsNeverOverwritten)
{
    WriteFile(Script("LOCKED.TVS"), "[BACKUP]\r\nNumFiles=1\r\n");
    fs::permissions(Script("LOCKED.TVS"), fs::perms::owner_read);
    // Refused at the write and not at the flush, so the copy takes on no change that cannot be
    // saved: the read below gives 1, and the flush has nothing to do.
    EXPECT_FALSE(WritePrivateProfileString("BACKUP", "NumFiles", "2", "LOCKED.TVS"));
    EXPECT_EQ(Get("BACKUP", "NumFiles", "LOCKED.TVS"), "1");
    EXPECT_TRUE(ProfileFlushAll());
    EXPECT_EQ(ReadFile(Script("LOCKED.TVS")), "[BACKUP]\r\nNumFiles=1\r\n");

    // The Windows directory replaced by a file: nothing can be made in it.
    fs::rename(WindowsDir(), WindowsDir() + ".kept");
    // The path of the Windows directory now leads to a plain file, so nothing below it can be
    // opened or made, whatever the user's rights.
    WriteFile(WindowsDir(), "not a directory");
    EXPECT_FALSE(WritePrivateProfileString("BACKUP", "NumFiles", "1", "FRESH.TVS"));
    EXPECT_EQ(Get("BACKUP", "NumFiles", "FRESH.TVS"), "<none>");
}

TEST_F(ProfileTest, DamagedAndHugeFilesNeitherCrashNorHang)
{
    // Random bytes, NULs among them: whatever lines they make are kept, and keys still work.
    std::mt19937 random(7);
    std::string noise(65536, '\0');
    // The generator has a fixed seed and gives the same bytes on each run, so a failure can be
    // repeated. The cast keeps the low 8 bits of each number.
    for (char& c : noise)
        c = char(random());
    WriteFile(Script("NOISE.INI"), noise);
    EXPECT_EQ(Get("NOSUCH", "Key", "NOISE.INI"), "<none>");
    ASSERT_TRUE(WritePrivateProfileString("TERVANE CHECK", "Key", "value", "NOISE.INI"));
    ASSERT_TRUE(ProfileFlushAll());
    EXPECT_EQ(Get("TERVANE CHECK", "Key", "NOISE.INI"), "value");
    // The lines are kept, a section is added and bare LF ends grow to CR LF, so the file may get
    // longer but not shorter.
    EXPECT_GE(ReadFile(Script("NOISE.INI")).size(), noise.size());

    // Lines of 100,000 characters.
    const std::string longValue(100000, 'v');
    WriteFile(Script("LONG.INI"), "[S]\r\n" + std::string(100000, 'k') + "=1\r\nKey=" + longValue + "\r\n");
    // A size of 200000 has room for all 100000 characters; the next call cuts the same value to
    // 127.
    EXPECT_EQ(Get("S", "Key", "LONG.INI", 200000), longValue);
    EXPECT_EQ(Get("S", "Key", "LONG.INI", 128), std::string(127, 'v'));

    // A 100 MB file reads like any other.
    {
        // The stream closes at the end of this block, so everything is written out before the
        // read.
        std::ofstream huge(Script("BIG.INI"), std::ios::binary);
        // The text is 16 bytes and the line ends 1 MiB; written 100 times, that makes 104859200
        // bytes, below the limit of 256 MiB. The section repeats as well, and the first one
        // answers.
        const std::string block = "[S]\r\nKey=value\r\n" + std::string(1 << 20, '\n');
        for (int i = 0; i < 100; ++i)
            huge << block;
    }
    EXPECT_EQ(Get("S", "Key", "BIG.INI"), "value");

    // A file over 256 MiB is no profile: it reads as nothing and is never rewritten.
    WriteFile(Script("HUGE.INI"), "[S]\r\nKey=value\r\n");
    // Extends the file to 257 MiB, 269484032 bytes, which is 1 MiB over the limit of 268435456.
    // The added part reads as zeros and takes no space where the file system keeps holes.
    ASSERT_EQ(truncate(Script("HUGE.INI").c_str(), off_t(257) << 20), 0);
    const auto size = fs::file_size(Script("HUGE.INI"));
    EXPECT_EQ(Get("S", "Key", "HUGE.INI"), "<none>");
    EXPECT_FALSE(WritePrivateProfileString("S", "Key", "new", "HUGE.INI"));
    EXPECT_TRUE(ProfileFlushAll());
    EXPECT_EQ(fs::file_size(Script("HUGE.INI")), size);

    // Millions of blank lines below the limit are one run of lines, not millions of them.
    WriteFile(Script("BLANK.INI"), "[S]\r\nKey=value\r\n" + std::string(4 << 20, '\n'));
    EXPECT_EQ(Get("S", "Key", "BLANK.INI"), "value");
    // The new key goes in right after Key, ahead of the 4194304 blank lines, and the flush has to
    // write all of those out again.
    ASSERT_TRUE(WritePrivateProfileString("S", "Other", "x", "BLANK.INI"));
    ASSERT_TRUE(ProfileFlushAll());
    EXPECT_EQ(Get("S", "Other", "BLANK.INI"), "x");
}

} // namespace
} // namespace testing_support
