// SPDX-License-Identifier: GPL-3.0-or-later
// DOS paths reaching host paths, drives and their current directories, and the start-up of the
// DOS side from the settings file.
#include "tests/support/dos_fixture.h"

#include <filesystem>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

class DosPathTest : public DosTest {
protected:
    void SetUp() override
    {
        DosTest::SetUp();
        MakeDirs(DriveC() + "/DOS/util");
        WriteFile(DriveC() + "/Letters/June.txt", "june");
        WriteFile(DriveC() + "/mixed/Report.TXT", "report");
        WriteFile(DriveC() + "/twins/readme.txt", "lower");
        WriteFile(DriveC() + "/twins/README.txt", "upper");
        WriteFile(DriveC() + "/odd/plain.txt", "plain");
        WriteFile(DriveC() + "/odd/back\\slash.txt", "invisible");
        WriteFile(DriveC() + "/odd/line\nbreak.txt", "invisible");
        WriteFile(DriveC() + "/odd/bad\xff" "bytes.txt", "invisible");
        WriteFile(DriveC() + "/odd/wild?card.txt", "invisible");
        WriteFile(Root() + "/d/file.txt", "d");
        MakeDirs(Root() + "/d/SUB");
        MapDrive('D', Root() + "/d");
        MapDrive('E', Root() + "/missing");
        DosSelectDisk(2);
        ASSERT_EQ(DosChangeDirectory("C:\\DOS"), DOS_OK);
    }

    // The host path below the temporary root that a DOS path reaches, or "" when it does not.
    std::string Reached(const std::string& dosPath, bool mustExist = true)
    {
        const std::string host = DosResolve(dosPath, mustExist);
        if (host.empty())
            return "";
        if (host.rfind(Root() + "/", 0) != 0)
            return "outside: " + host;
        return host.substr(Root().size() + 1);
    }

    static std::string Position()
    {
        std::string directory;
        (void)DosCurrentDirectory(0, directory); // a failure leaves it empty, which the position shows
        return std::string(1, char('A' + DosCurrentDrive())) + ":\\" + directory;
    }
};

TEST_F(DosPathTest, ReachesTheHostPathsOfTheTable)
{
    struct Case {
        const char* name;
        const char* dosPath;
        const char* host; // "" when the path does not resolve
        bool mustExist = true;
    };
    const Case cases[] = {
        {"absolute with drive", "C:\\DOS\\UTIL", "c/DOS/util"},
        {"lower case typed", "c:\\dos\\util", "c/DOS/util"},
        {"absolute on the current drive", "\\LETTERS\\JUNE.TXT", "c/Letters/June.txt"},
        {"relative to the current directory", "UTIL", "c/DOS/util"},
        {"drive and relative name", "C:UTIL", "c/DOS/util"},
        {"relative to another drive's directory", "D:FILE.TXT", "d/file.txt"},
        {"dot", "C:\\DOS\\.\\UTIL", "c/DOS/util"},
        {"dot dot", "..", "c"},
        {"dot dot at the root stays there", "C:\\..\\..\\LETTERS", "c/Letters"},
        {"dot dot climbing from below", "..\\..\\..\\MIXED", "c/mixed"},
        {"trailing backslash", "C:\\DOS\\", "c/DOS"},
        {"trailing backslashes", "C:\\DOS\\UTIL\\\\\\", "c/DOS/util"},
        {"forward slashes", "C:/DOS/util", "c/DOS/util"},
        {"the drive's root", "C:\\", "c"},
        {"the one case-insensitive match", "C:\\MIXED\\REPORT.TXT", "c/mixed/Report.TXT"},
        {"exact match wins over a case twin", "C:\\TWINS\\readme.txt", "c/twins/readme.txt"},
        {"the other twin exactly", "C:\\TWINS\\README.txt", "c/twins/README.txt"},
        {"two twins, no exact match", "C:\\TWINS\\README.TXT", ""},
        {"missing file", "C:\\LETTERS\\JULY.TXT", ""},
        {"name holding a backslash is no name", "C:\\ODD\\BACK\\SLASH.TXT", ""},
        {"name holding a line break is invisible", "C:\\ODD\\LINE\nBREAK.TXT", ""},
        {"name holding a wildcard is invisible", "C:\\ODD\\WILD?CARD.TXT", ""},
        {"visible neighbour", "C:\\ODD\\PLAIN.TXT", "c/odd/plain.txt"},
        {"drive whose directory is missing", "E:\\", ""},
        {"below a missing drive directory", "E:\\ANY.TXT", ""},
        {"letter that is no drive", "Q:\\", ""},
        {"new file as typed", "C:\\DOS\\NEW.TXT", "c/DOS/NEW.TXT", false},
        {"new file keeps an existing one's case", "C:\\MIXED\\REPORT.TXT", "c/mixed/Report.TXT", false},
        {"new file in a missing directory", "C:\\NOWHERE\\NEW.TXT", "", false},
        {"new file named like two twins", "C:\\TWINS\\README.TXT", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Reached(c.dosPath, c.mustExist), c.host) << c.dosPath;
    }
}

TEST_F(DosPathTest, ReturningToADriveFindsItsDirectoryAgain)
{
    EXPECT_EQ(Position(), "C:\\DOS");
    DosSelectDisk(3);
    EXPECT_EQ(Position(), "D:\\");
    ASSERT_EQ(DosChangeDirectory("SUB"), DOS_OK);
    DosSelectDisk(2);
    EXPECT_EQ(Position(), "C:\\DOS");
    DosSelectDisk(3);
    EXPECT_EQ(Position(), "D:\\SUB");
    std::string directory;
    EXPECT_EQ(DosCurrentDirectory(3, directory), DOS_OK);
    EXPECT_EQ(directory, "DOS");
    EXPECT_EQ(DosCurrentDirectory(26, directory), DOS_INVALID_DRIVE);
}

TEST_F(DosPathTest, ChangesDirectoryAsDosDoes)
{
    struct Step {
        const char* name;
        const char* path;
        DosError result;
        const char* position; // afterwards
    };
    const Step steps[] = {
        {"relative", "UTIL", DOS_OK, "C:\\DOS\\util"},
        {"parent", "..", DOS_OK, "C:\\DOS"},
        {"parent to the root", "..", DOS_OK, "C:\\"},
        {"parent at the root stays", "..", DOS_OK, "C:\\"},
        {"absolute, any case", "\\dos\\UTIL", DOS_OK, "C:\\DOS\\util"},
        {"missing directory leaves the position", "NOWHERE", DOS_PATH_NOT_FOUND, "C:\\DOS\\util"},
        {"a file is no directory", "C:\\LETTERS\\JUNE.TXT", DOS_PATH_NOT_FOUND, "C:\\DOS\\util"},
        {"another drive's directory, not the current drive", "D:\\SUB", DOS_OK, "C:\\DOS\\util"},
        {"ambiguous name", "C:\\TWINS\\README.TXT", DOS_PATH_NOT_FOUND, "C:\\DOS\\util"},
        {"drive whose directory is missing", "E:\\", DOS_PATH_NOT_FOUND, "C:\\DOS\\util"},
    };
    DosSelectDisk(2);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(DosChangeDirectory(step.path), step.result);
        EXPECT_EQ(Position(), step.position);
    }
    std::string directory;
    (void)DosCurrentDirectory(4, directory); // a failure leaves it empty
    EXPECT_EQ(directory, "SUB");
}

TEST_F(DosPathTest, ADirectoryWithoutSearchPermissionCannotBeEntered)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may search every directory";
    fs::permissions(DriveC() + "/DOS/util", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(DosChangeDirectory("UTIL"), DOS_ACCESS_DENIED);
    EXPECT_EQ(Position(), "C:\\DOS");
}

TEST_F(DosPathTest, ACurrentDirectoryRemovedUnderneathFallsBackToWhatIsLeft)
{
    ASSERT_EQ(DosChangeDirectory("UTIL"), DOS_OK);
    fs::remove(DriveC() + "/DOS/util");
    EXPECT_EQ(Position(), "C:\\DOS");
}

TEST_F(DosPathTest, SeesChangesMadeBehindItsBack)
{
    ASSERT_EQ(Reached("C:\\MIXED\\REPORT.TXT"), "c/mixed/Report.TXT");
    // A name that matches exactly appears: it wins from now on.
    WriteFile(DriveC() + "/mixed/REPORT.TXT", "exact");
    EXPECT_EQ(Reached("C:\\MIXED\\REPORT.TXT"), "c/mixed/REPORT.TXT");
    fs::remove(DriveC() + "/mixed/REPORT.TXT");
    fs::remove(DriveC() + "/mixed/Report.TXT");
    EXPECT_EQ(Reached("C:\\MIXED\\REPORT.TXT"), "");
    // A directory replaced by another of the same name: what lies below it is the new one's.
    fs::rename(DriveC() + "/mixed", DriveC() + "/mixed.old");
    WriteFile(DriveC() + "/mixed/other.txt", "new");
    EXPECT_EQ(Reached("C:\\MIXED\\OTHER.TXT"), "c/mixed/other.txt");
    EXPECT_EQ(Reached("C:\\MIXED.OLD\\OTHER.TXT"), "");
}

TEST_F(DosPathTest, GivesTheDosFormOfHostPaths)
{
    EXPECT_EQ(DosPathFromHost(DriveC() + "/DOS/util"), "C:\\DOS\\util");
    EXPECT_EQ(DosPathFromHost(DriveC()), "C:\\");
    EXPECT_EQ(DosPathFromHost(DriveC() + "//DOS/./util/"), "C:\\DOS\\util");
    EXPECT_EQ(DosPathFromHost(Root() + "/d/SUB"), "D:\\SUB");
    EXPECT_EQ(DosPathFromHost(Root() + "/elsewhere"), "");
    EXPECT_EQ(DosPathFromHost(DriveC() + "/odd/line\nbreak.txt"), "");
    // The drive with the longest prefix gives the path.
    MapDrive('F', DriveC() + "/DOS");
    EXPECT_EQ(DosPathFromHost(DriveC() + "/DOS/util"), "F:\\util");
}

TEST_F(DosTest, StartsAtTheHostWorkingDirectory)
{
    MakeDirs(DriveC() + "/Projects/tervane");
    fs::current_path(DriveC() + "/Projects/tervane");
    Restart();
    std::string directory;
    EXPECT_EQ(DosCurrentDrive(), 2u);
    EXPECT_EQ(DosCurrentDirectory(0, directory), DOS_OK);
    EXPECT_EQ(directory, "Projects\\tervane");
    // Other drives start at their roots.
    EXPECT_EQ(DosCurrentDirectory(8, directory), DOS_OK);
    EXPECT_EQ(directory, "");
}

TEST_F(DosTest, MakesTheWindowsDirectoryAndGivesItAsADosPath)
{
    EXPECT_TRUE(fs::is_directory(WindowsDir()));
    std::string directory;
    EXPECT_EQ(GetWindowsDirectory(directory, 128), UINT(std::string("H:\\.local\\share\\tervane").size()));
    EXPECT_EQ(directory, "H:\\.local\\share\\tervane");
    EXPECT_EQ(GetWindowsDirectory(directory, 3), UINT(std::string("H:\\.local\\share\\tervane").size()));
    EXPECT_EQ(directory, "H:");

    WriteSettings("[Windows]\r\nDirectory=" + DriveC() + "\r\n");
    GetWindowsDirectory(directory, 128);
    EXPECT_EQ(directory, "C:\\");
    WriteSettings("[Windows]\r\nDirectory=~/Scripts\r\n");
    GetWindowsDirectory(directory, 128);
    EXPECT_EQ(directory, "H:\\Scripts");
    EXPECT_TRUE(fs::is_directory(Home() + "/Scripts"));
}

TEST_F(DosTest, SettingsThatCannotWorkAreReported)
{
    struct Case {
        const char* name;
        std::string settings;
        std::string inReason;
    };
    const Case cases[] = {
        {"Windows directory on no drive", "[Windows]\r\nDirectory=" + Root() + "/elsewhere\r\n", "lies on no drive"},
        {"Windows directory too deep for a script's path",
         "[Windows]\r\nDirectory=" + DriveC() + "/" + std::string(112, 'w') + "\r\n", "lies too deep"},
        {"not a drive letter", "DRIVE=/tmp\r\n", "not a drive letter"},
        {"relative drive directory", "D=media/stick\r\n", "not an absolute path"},
        {"days of versions that are no number", "[Versions]\r\nDays=a month\r\n", "[Versions] Days=a month, which is not"},
        {"a count of versions below 0", "[Versions]\r\nCount=-1\r\n", "[Versions] Count=-1, which is not"},
        {"Windows directory that is a file",
         "[Windows]\r\nDirectory=" + DriveC() + "/file\r\n", "cannot be made"},
    };
    WriteFile(DriveC() + "/file", "a file");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(InitializeWith("[Drives]\r\nC=" + DriveC() + "\r\n" + c.settings).find(c.inReason),
                  std::string::npos);
    }
}

TEST_F(DosTest, DrivesComeFromTheSettingsFileOnly)
{
    WriteSettings("d = " + Root() + "/stick\r\nH=\r\n[Windows]\r\nDirectory=" + DriveC() + "/win\r\n");
    unsigned attributes = 0;
    // A drive whose directory is missing is still a drive, like a floppy drive without a disk.
    DosSelectDisk(3);
    EXPECT_EQ(DosCurrentDrive(), 3u);
    EXPECT_EQ(DosGetAttributes("D:\\", attributes), DOS_PATH_NOT_FOUND);
    MakeDirs(Root() + "/stick");
    EXPECT_EQ(DosGetAttributes("D:\\", attributes), DOS_OK);
    // H: was taken away; selecting it changes nothing.
    DosSelectDisk(7);
    EXPECT_EQ(DosCurrentDrive(), 3u);
    EXPECT_EQ(DosSelectDisk(2), 26u);
}

} // namespace
} // namespace testing_support
