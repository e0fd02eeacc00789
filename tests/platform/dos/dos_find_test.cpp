// SPDX-License-Identifier: GPL-3.0-or-later
// Directory searches: wildcards, the attribute mask, upper-case names in the order the files were
// made, attributes and names that no DOS path can carry.
#include "tests/support/dos_fixture.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

constexpr unsigned ORDINARY = DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE;

class DosFindTest : public DosTest {
protected:
    std::string C(const std::string& name) const { return DriveC() + "/" + name; }

    // Names found, in the order found.
    static std::vector<std::string> Find(const std::string& pattern, unsigned mask = ORDINARY)
    {
        std::vector<std::string> names;
        DosFindData found;
        for (DosError result = DosFindFirst(pattern, mask, found); result == DOS_OK; result = DosFindNext(found))
            names.push_back(found.name);
        return names;
    }

    // Files made one after another, far enough apart for any file system's clock.
    void MakeInOrder(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            WriteFile(C(name), name);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }
};

using Names = std::vector<std::string>;

TEST_F(DosFindTest, FindsInTheOrderTheFilesWereMade)
{
    MakeInOrder({"scripts/ZETA.TVS", "scripts/alpha.tvs", "scripts/Mid.Tvs"});
    EXPECT_EQ(Find("C:\\SCRIPTS\\*.TVS"), (Names{"ZETA.TVS", "ALPHA.TVS", "MID.TVS"}));
    // A rewrite in place is no new file, where the file system keeps the time a file was made.
    struct statx info {};
    if (statx(AT_FDCWD, C("scripts/ZETA.TVS").c_str(), 0, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME))
        GTEST_SKIP() << "this file system keeps no birth times; the change time stands in for them";
    WriteFile(C("scripts/ZETA.TVS"), "again");
    EXPECT_EQ(Find("C:\\SCRIPTS\\*.TVS"), (Names{"ZETA.TVS", "ALPHA.TVS", "MID.TVS"}));
}

TEST_F(DosFindTest, MatchesWildcardsWithoutRegardToCase)
{
    MakeInOrder({"w/ONE.TVS", "w/two.tvs", "w/noext", "w/three.txt", "w/.dotfile.tvs", "w/four.tvs.bak"});
    struct Case {
        const char* name;
        const char* pattern;
        Names found;
    };
    const Case cases[] = {
        {"every name", "C:\\W\\*.*", {"ONE.TVS", "TWO.TVS", "NOEXT", "THREE.TXT", ".DOTFILE.TVS", "FOUR.TVS.BAK"}},
        {"star alone", "C:\\W\\*", {"ONE.TVS", "TWO.TVS", "NOEXT", "THREE.TXT", ".DOTFILE.TVS", "FOUR.TVS.BAK"}},
        {"an extension in any case", "C:\\W\\*.TVS", {"ONE.TVS", "TWO.TVS", ".DOTFILE.TVS"}},
        {"a pattern in lower case", "c:\\w\\*.tvs", {"ONE.TVS", "TWO.TVS", ".DOTFILE.TVS"}},
        {"question marks", "C:\\W\\T??.*", {"TWO.TVS"}},
        {"a name without wildcards", "C:\\W\\THREE.TXT", {"THREE.TXT"}},
        {"nothing matches", "C:\\W\\*.DOC", {}},
        {"a directory that does not exist", "C:\\NONE\\*.*", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Find(c.pattern), c.found);
    }
}

TEST_F(DosFindTest, TheMaskDecidesWhichKindsAreFound)
{
    MakeInOrder({"m/plain.tvs", "m/locked.tvs"});
    fs::permissions(C("m/locked.tvs"), fs::perms::owner_read);
    MakeDirs(C("m/folder.tvs"));
    ASSERT_EQ(mkfifo(C("m/pipe.tvs").c_str(), 0666), 0);

    EXPECT_EQ(Find("C:\\M\\*.TVS"), (Names{"PLAIN.TVS", "LOCKED.TVS"}));
    EXPECT_EQ(Find("C:\\M\\*.TVS", ORDINARY | DOS_ATTR_DIRECTORY), (Names{"PLAIN.TVS", "LOCKED.TVS", "FOLDER.TVS"}));
    EXPECT_EQ(Find("C:\\M\\*.TVS", ORDINARY | DOS_ATTR_SYSTEM), (Names{"PLAIN.TVS", "LOCKED.TVS", "PIPE.TVS"}));
    EXPECT_EQ(Find("C:\\M\\FOLDER.TVS"), Names{});
    EXPECT_EQ(Find("C:\\M\\FOLDER.TVS", DOS_ATTR_DIRECTORY), Names{"FOLDER.TVS"});

    DosFindData found;
    ASSERT_EQ(DosFindFirst("C:\\M\\LOCKED.TVS", ORDINARY, found), DOS_OK);
    EXPECT_EQ(found.attributes, unsigned(DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE));
    ASSERT_EQ(DosFindFirst("C:\\M\\PLAIN.TVS", ORDINARY, found), DOS_OK);
    EXPECT_EQ(found.attributes, unsigned(DOS_ATTR_ARCHIVE));
    EXPECT_EQ(found.size, std::string("m/plain.tvs").size());
}

// The folder of versions of replaced files is the stand-in's own, like a name no DOS path carries:
// no search, listing or path reaches it or what it holds.
TEST_F(DosFindTest, NamesNoDosPathCanCarryAreNeitherFoundNorListed)
{
    MakeInOrder({"odd/back\\slash.tvs", "odd/line\nbreak.tvs", "odd/bad\xfe.tvs", "odd/fine.tvs",
                 "odd/.tervane-versions/fine.tvs.2027-01-02T094700"});
    EXPECT_EQ(Find("C:\\ODD\\*.*"), Names{"FINE.TVS"});
    ASSERT_EQ(DosChangeDirectory("C:\\ODD"), DOS_OK);
    EXPECT_EQ(DosDirectoryRows(0x0027 | DDL_DIRECTORY, "*.*"), (Names{"fine.tvs", "[..]"}));
    unsigned attributes = 0;
    for (const char* path : {"C:\\ODD\\.TERVANE-VERSIONS", "C:\\ODD\\.tervane-versions\\FINE.TVS.2027-01-02T094700"})
        EXPECT_NE(DosGetAttributes(path, attributes), DOS_OK) << path;
    EXPECT_NE(DosChangeDirectory(".TERVANE-VERSIONS"), DOS_OK);
}

TEST_F(DosFindTest, GetAttributesIsTheExistenceTest)
{
    WriteFile(C("dir/file.txt"), "x");
    struct Case {
        const char* name;
        const char* path;
        DosError result;
        unsigned attributes;
    };
    const Case cases[] = {
        {"file", "C:\\DIR\\FILE.TXT", DOS_OK, DOS_ATTR_ARCHIVE},
        {"directory", "C:\\DIR", DOS_OK, DOS_ATTR_DIRECTORY},
        {"root", "C:\\", DOS_OK, DOS_ATTR_DIRECTORY},
        {"missing file", "C:\\DIR\\NONE.TXT", DOS_FILE_NOT_FOUND, 0},
        {"missing directory", "C:\\NONE\\FILE.TXT", DOS_PATH_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned attributes = 99;
        EXPECT_EQ(DosGetAttributes(c.path, attributes), c.result);
        EXPECT_EQ(attributes, c.attributes);
    }
}

// Looks fetched ahead answer the existence test and the search by name as a fresh look would,
// until the stand-in changes a file: then that file, and any that was missing, is looked at anew.
TEST_F(DosFindTest, LooksFetchedAheadHoldUntilTheStandInChangesAFile)
{
    const auto stampOf = [](const std::string& path) {
        DosFindData found;
        return DosFindFirst(path, ORDINARY, found) == DOS_OK ? found.modified.seconds : -1;
    };
    const auto exists = [](const std::string& path) {
        unsigned attributes = 0;
        return DosGetAttributes(path, attributes) == DOS_OK;
    };
    std::vector<std::string> paths;
    for (int i = 0; i < 1000; ++i) {
        WriteFile(C("ahead/f" + std::to_string(i)), "x");
        paths.push_back("C:\\AHEAD\\F" + std::to_string(i));
    }
    paths.push_back("C:\\AHEAD\\MISSING");
    paths.push_back("C:\\NOWHERE\\F1");
    paths.push_back("C:\\AHEAD");
    const timespec first[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, C("ahead/f7").c_str(), first, 0), 0);

    DosLookAhead(paths);

    EXPECT_EQ(stampOf("C:\\AHEAD\\F7"), 1000000000);
    EXPECT_TRUE(exists("C:\\AHEAD\\F999"));
    EXPECT_TRUE(exists("C:\\AHEAD"));
    EXPECT_FALSE(exists("C:\\AHEAD\\MISSING"));
    unsigned attributes = 0;
    EXPECT_EQ(DosGetAttributes("C:\\NOWHERE\\F1", attributes), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(stampOf("C:\\AHEAD"), -1) << "a directory is no ordinary file";

    // A change the stand-in makes: the file it wrote is looked at anew.
    DosHandle from = DOS_NO_HANDLE, file = DOS_NO_HANDLE;
    ASSERT_EQ(DosOpen("C:\\AHEAD\\F1", from), DOS_OK);
    ASSERT_EQ(DosCreateReplacement("C:\\AHEAD\\F7", from, file), DOS_OK);
    ASSERT_EQ(DosSetModifiedTime(file, {1200000000, 0}), DOS_OK);
    ASSERT_EQ(DosCommitReplacement(file), DOS_OK);
    EXPECT_EQ(stampOf("C:\\AHEAD\\F7"), 1200000000);
    // A file made: every file that was missing is looked at anew.
    WriteFile(C("ahead/MISSING"), "now here");
    ASSERT_EQ(DosCreateReplacement("C:\\AHEAD\\NEW", from, file), DOS_OK);
    ASSERT_EQ(DosCommitReplacement(file), DOS_OK);
    EXPECT_TRUE(exists("C:\\AHEAD\\MISSING"));
    EXPECT_EQ(DosClose(from), DOS_OK);

    // A change of the current directory ends the look ahead: relative paths lead elsewhere now.
    DosLookAhead({"F3"});
    ASSERT_EQ(DosChangeDirectory("C:\\AHEAD"), DOS_OK);
    EXPECT_TRUE(exists("F3"));
}

// A look fetched ahead finds the file that a fresh look finds where names differ only in case:
// the exact name among its twins, the one name of another case, and none among twins.
struct CaseAheadCase {
    const char* name;
    std::vector<std::pair<std::string, std::int64_t>> files; // in the folder C:\T, with their times
    const char* asked;
    std::int64_t stamp; // of the file found, -1 for none
    friend void PrintTo(const CaseAheadCase& row, std::ostream* out) { *out << row.name; }
};

class DosFindAheadTest : public DosFindTest, public ::testing::WithParamInterface<CaseAheadCase> {};

TEST_P(DosFindAheadTest, LooksFetchedAheadMatchNamesAsAFreshLookDoes)
{
    const CaseAheadCase& row = GetParam();
    for (const auto& [name, seconds] : row.files) {
        WriteFile(C("t/" + name), name);
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, C("t/" + name).c_str(), times, 0), 0);
    }
    DosLookAhead({row.asked});
    DosFindData found;
    const DosError result = DosFindFirst(row.asked, ORDINARY, found);
    EXPECT_EQ(result == DOS_OK ? found.modified.seconds : -1, row.stamp);
    DosLookAhead({});
}

const std::vector<std::pair<std::string, std::int64_t>> Twins = {{"readme.txt", 1000000000}, {"README.txt", 1100000000}};

INSTANTIATE_TEST_SUITE_P(
    CaseAhead, DosFindAheadTest,
    ::testing::Values(CaseAheadCase{"TheExactNameAmongTwins", Twins, "C:\\T\\README.txt", 1100000000},
                      CaseAheadCase{"TheOtherTwinExactly", Twins, "C:\\T\\readme.txt", 1000000000},
                      CaseAheadCase{"TwinsAndNoExactName", Twins, "C:\\T\\README.TXT", -1},
                      CaseAheadCase{"TheOneNameOfAnotherCase", {{"Notes.Txt", 1300000000}}, "C:\\T\\NOTES.TXT", 1300000000},
                      CaseAheadCase{"ANameWhoseCaseMatchesNoOther", {{"Notes.Txt", 1300000000}}, "C:\\T\\NOTE.TXT", -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DosFindTest, AResetEndsOpenSearches)
{
    MakeInOrder({"r/a.txt", "r/b.txt"});
    DosFindData found;
    ASSERT_EQ(DosFindFirst("C:\\R\\*.*", ORDINARY, found), DOS_OK);
    Restart();
    EXPECT_EQ(DosFindNext(found), DOS_NO_MORE_FILES);
}

class DosListingTest : public DosTest {
protected:
    void SetUp() override
    {
        DosTest::SetUp();
        WriteFile(DriveC() + "/DOS/Report.TXT", "r");
        WriteFile(DriveC() + "/DOS/locked.txt", "l");
        fs::permissions(DriveC() + "/DOS/locked.txt", fs::perms::owner_read);
        ASSERT_EQ(mkfifo((DriveC() + "/DOS/pipe").c_str(), 0666), 0);
        MakeDirs(DriveC() + "/DOS/Util");
        MakeDirs(DriveC() + "/DOS/old.dir");
        // Rows these would give are read as something else: a directory or drive, drive X.
        WriteFile(DriveC() + "/DOS/[draft].txt", "unlisted");
        MakeDirs(DriveC() + "/DOS/-x-");
        MapDrive('E', Root() + "/no-disk");
        DosSelectDisk(2);
        ASSERT_EQ(DosChangeDirectory("\\DOS"), DOS_OK);
    }
};

TEST_F(DosListingTest, GivesTheRowsEachAttributeWordAsksFor)
{
    const Names files = {"Report.TXT", "locked.txt", "pipe"};
    const Names directories = {"[..]", "[Util]", "[old.dir]"};
    const Names drives = {"[-c-]", "[-e-]", "[-h-]"};
    const auto sorted = [](Names rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    const auto join = [&](std::initializer_list<Names> parts) {
        Names all;
        for (const Names& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return sorted(all);
    };
    struct Case {
        const char* name;
        unsigned word;
        Names rows;
    };
    const Case cases[] = {
        {"full listing", 0x4037, join({files, directories, drives})},
        {"files of every attribute", 0x0027, sorted(files)},
        {"subdirectories alone", 0x8010, sorted(directories)},
        {"drives alone", 0xC000, drives},
        {"plain read-write files alone", 0x0000, Names{"Report.TXT"}},
        {"read-only files alone", 0x8001, Names{"locked.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sorted(DosDirectoryRows(c.word, "*.*")), c.rows);
    }
    EXPECT_EQ(sorted(DosDirectoryRows(0x0027, "*.txt")), (Names{"Report.TXT", "locked.txt"}));
}

TEST_F(DosListingTest, HasNoParentRowAtARootAndOnlyDrivesWithoutADisk)
{
    ASSERT_EQ(DosChangeDirectory(".."), DOS_OK);
    EXPECT_EQ(DosDirectoryRows(0x8010, "*.*"), Names{"[DOS]"});
    DosSelectDisk(4);
    EXPECT_EQ(DosDirectoryRows(0x4037, "*.*"), (Names{"[-c-]", "[-e-]", "[-h-]"}));
    EXPECT_EQ(DosDirectoryRows(0x0027, "*.*"), Names{});
    EXPECT_EQ(DosDirectoryRows(0x8010, "*.*"), Names{});
}

} // namespace
} // namespace testing_support
