// SPDX-License-Identifier: GPL-3.0-or-later
// The script catalogue: Speed Scripts as the script files of the Windows directory make it.
#include "tests/support/script_fixture.h"

#include <filesystem>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// Lays script files in the Windows directory, starts the dialog and checks that the items of
// IDC_SCRIPTS, its selected item and ScriptFileName agree. The files have to exist before
// StartDialog, because the tests read the list as start-up filled it; later calls of
// FillScriptList show that a refill disturbs nothing. The order in which files are made matters as
// well as their names: the list is sorted, but the selection goes to the first file made.
class CatalogueTest : public ScriptTest {
protected:
    void MakeScriptFile(const std::string& fileName) { WriteScriptFileInTurn(fileName, ScriptText({})); }
};

TEST_F(CatalogueTest, NoScriptFileListsNoneAndNamesItsFile)
{
    StartDialog();
    EXPECT_EQ(Items(IDC_SCRIPTS), std::vector<std::string>{"[-None-]"});
    EXPECT_EQ(SelectedItem(IDC_SCRIPTS), "[-None-]");
    EXPECT_EQ(ScriptFileName, "[-None-].TVS");
}

TEST_F(CatalogueTest, ListsSortedAndSelectsTheFirstFileMade)
{
    // ZETA is made first but sorts last, so a selection by list position would give ALPHA.
    MakeScriptFile("ZETA.TVS");
    MakeScriptFile("ALPHA.TVS");
    StartDialog();
    EXPECT_EQ(Items(IDC_SCRIPTS), (std::vector<std::string>{"ALPHA", "ZETA"}));
    EXPECT_EQ(SelectedItem(IDC_SCRIPTS), "ZETA");
    EXPECT_EQ(ScriptFileName, "ZETA.TVS");
}

TEST_F(CatalogueTest, ListsOrdinaryFilesOnly)
{
    MakeScriptFile("WEEKLY.TVS");
    MakeScriptFile("daily.tvs");
    MakeScriptFile("LOCKED.TVS");
    // A script without write permission is still listed; the directory named FOLDER.TVS is not.
    fs::permissions(WindowsFile("LOCKED.TVS"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    MakeDirs(WindowsFile("FOLDER.TVS"));
    MakeScriptFile("NOTES.TXT");
    StartDialog();
    EXPECT_EQ(Items(IDC_SCRIPTS), (std::vector<std::string>{"DAILY", "LOCKED", "WEEKLY"}));
    EXPECT_EQ(SelectedItem(IDC_SCRIPTS), "WEEKLY");
}

TEST_F(CatalogueTest, RefillingGivesTheSameListAndSelection)
{
    MakeScriptFile("B.TVS");
    MakeScriptFile("A.TVS");
    MakeScriptFile("C.TVS");
    StartDialog();
    std::vector<std::string> first = Items(IDC_SCRIPTS);
    FillScriptList(Dialog());
    EXPECT_EQ(Items(IDC_SCRIPTS), first);
    EXPECT_EQ(SelectedItem(IDC_SCRIPTS), "B");
    EXPECT_EQ(ScriptFileName, "B.TVS");
}

TEST_F(CatalogueTest, TouchesNeitherFlagsNorEntries)
{
    MakeScriptFile("WEEKLY.TVS");
    StartDialog();
    // Neither the row nor the typed path is in WEEKLY.TVS, so a refill that loaded the file or
    // cleared the dialog would show here.
    AddRows({{"C:\\A.TXT", "D:\\A.TXT"}});
    SetText(IDC_SOURCEFILE, "C:\\B.TXT");
    FillScriptList(Dialog());
    EXPECT_EQ(Entries(), (std::vector<Entry>{{"C:\\A.TXT", "D:\\A.TXT"}}));
    EXPECT_EQ(Text(IDC_SOURCEFILE), "C:\\B.TXT");
    ExpectFlags(1, 1);
}

// With the Windows directory at the root of a drive, the search pattern and every script path
// carry one backslash, not two.
TEST_F(CatalogueTest, WindowsDirectoryAtADriveRoot)
{
    MapDrive('W', Root() + "/w");
    MakeDirs(Root() + "/w");
    WriteSettings("[Windows]\r\nDirectory=" + Root() + "/w\r\n");
    std::string windowsDirectory;
    GetWindowsDirectory(windowsDirectory, 128);
    ASSERT_EQ(windowsDirectory, "W:\\");
    EXPECT_EQ(ScriptFilePath("WEEKLY.TVS"), "W:\\WEEKLY.TVS");

    WriteFile(Root() + "/w/WEEKLY.TVS", ScriptText({{"C:\\A.TXT", "D:\\A.TXT"}}));
    // Listing WEEKLY exercises the search pattern at the root; Open then exercises the script
    // path.
    StartDialog();
    EXPECT_EQ(Items(IDC_SCRIPTS), std::vector<std::string>{"WEEKLY"});
    Click(IDC_OPEN);
    EXPECT_EQ(Entries(), (std::vector<Entry>{{"C:\\A.TXT", "D:\\A.TXT"}}));
}

} // namespace
} // namespace testing_support
