// SPDX-License-Identifier: GPL-3.0-or-later
// Open: the selected script's file into the entry table.
#include "tests/support/script_fixture.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace testing_support {
namespace {

const std::vector<Entry> kStored = {{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\B.TXT", "D:\\B.TXT"}};

class OpenTest : public ScriptTest {
protected:
    // Open that refuses: one box with this text, and nothing else changes.
    void ExpectOpenRefused(const std::string& text)
    {
        ScriptState before = State();
        ClearShown();
        Answer(IDOK);
        Click(IDC_OPEN);
        ASSERT_EQ(Shown().size(), 1u);
        ExpectLastBox(text, MB_ICONINFORMATION);
        EXPECT_EQ(State(), before);
    }

    // Open that finds no file.
    void ExpectInvalidScript() { ExpectOpenRefused("Invalid Script"); }
};

TEST_F(OpenTest, OpeningTwiceGivesTheSameRows)
{
    WriteScriptFile("WEEKLY.TVS", ScriptText(kStored));
    StartDialog();
    Click(IDC_OPEN);
    EXPECT_EQ(Entries(), kStored);
    Click(IDC_OPEN);
    EXPECT_EQ(Entries(), kStored);
    EXPECT_EQ(SendMessage(Item(IDC_SOURCELIST), LB_GETCURSEL), LB_ERR);
    EXPECT_EQ(SendMessage(Item(IDC_TARGETLIST), LB_GETCURSEL), LB_ERR);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(OpenTest, OpeningAfterEditsShowsTheStoredEntriesAndStaysModified)
{
    OpenWithAddedEntry(kStored);
    SetText(IDC_SOURCEFILE, "C:\\X.TXT");
    SetText(IDC_TARGETPATH, "D:\\");
    Click(IDC_OPEN);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(Entries(), kStored);
    EXPECT_EQ(Text(IDC_SOURCEFILE), "");
    EXPECT_EQ(Text(IDC_TARGETPATH), "");
    ExpectFlags(1, 1);
}

// A count that a script cannot carry is refused, with nothing changed; read in part, it ran part of
// the script and reported the whole.
TEST_F(OpenTest, ACountOfMoreThanFourDigitsIsRefused)
{
    struct Case {
        const char* count;
        const char* named; // as the refusal names it
    };
    const Case cases[] = {{"10000", "10000"}, {"50000", "50000"}, {"100000", "100000"}, {"00021", "00021"},
                          {" +12345", "12345"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        WriteScriptFile("BIG.TVS", "[BACKUP]\r\nNumFiles=" + std::string(c.count) + "\r\n" + ScriptText(kStored).substr(22));
        StartDialog();
        ExpectOpenRefused("BIG cannot be opened: its file counts " + std::string(c.named)
                          + " entries (NumFiles), more than the 9999 a script can carry. Nothing has been changed.");
        EXPECT_EQ(ScriptOpen, 0);
    }
    // The most a script carries opens.
    WriteScriptFile("BIG.TVS", "[BACKUP]\r\nNumFiles=9999\r\n" + ScriptText(kStored).substr(22));
    StartDialog();
    Click(IDC_OPEN);
    EXPECT_EQ(SendMessage(Item(IDC_SOURCELIST), LB_GETCOUNT), 9999);
}

// The name comes from the list's selection, never from ScriptFileName.
TEST_F(OpenTest, OpensTheSelectedItem)
{
    WriteScriptFile("ALPHA.TVS", ScriptText({{"C:\\ALPHA", "D:\\ALPHA"}}));
    WriteScriptFile("BETA.TVS", ScriptText(kStored));
    StartDialog();
    SendMessage(Item(IDC_SCRIPTS), CB_SELECTSTRING, -1, "BETA");
    ScriptFileName = "ALPHA.TVS";
    Click(IDC_OPEN);
    EXPECT_EQ(Entries(), kStored);
    EXPECT_EQ(ScriptFileName, "BETA.TVS");
    EXPECT_EQ(SelectedItem(IDC_SCRIPTS), "BETA");
}

TEST_F(OpenTest, NoneIsAnInvalidScript)
{
    StartDialog();
    SetText(IDC_SOURCEFILE, "C:\\X.TXT");
    ExpectInvalidScript();
}

TEST_F(OpenTest, ANewUnsavedScriptIsAnInvalidScript)
{
    WriteScriptFile("WEEKLY.TVS", ScriptText(kStored));
    StartDialog();
    CreateNamed("fresh");
    AddRows({{"C:\\A.TXT", "D:\\A.TXT"}});
    SetText(IDC_TARGETPATH, "D:\\");
    ExpectInvalidScript();
    EXPECT_EQ(ScriptFileName, "FRESH.TVS");
    ExpectFlags(1, 1);
}

TEST_F(OpenTest, AFileDeletedMeanwhileIsAnInvalidScript)
{
    WriteScriptFile("WEEKLY.TVS", ScriptText(kStored));
    StartDialog();
    Click(IDC_OPEN);
    std::remove(WindowsFile("WEEKLY.TVS").c_str());
    ExpectInvalidScript();
}

// Whether the script exists is decided in the Windows directory alone, whatever the browser shows.
TEST_F(OpenTest, AFileOfTheSameNameInTheCurrentDirectoryIsNotAScript)
{
    WriteFile(Home() + "/docs/FRESH.TVS", ScriptText(kStored));
    std::filesystem::current_path(Home() + "/docs");
    Restart();
    StartDialog();
    ASSERT_NE(SendMessage(Item(IDC_BROWSER), LB_FINDSTRINGEXACT, -1, "FRESH.TVS"), LB_ERR);
    CreateNamed("fresh");
    ExpectInvalidScript();
}

// Regression: a path longer than 127 characters used to be cut to 127 on opening, and the run then
// wrote to a file of the cut name.
TEST_F(OpenTest, APathLongerThanAPathIsRefusedNeverCut)
{
    const std::string longest = "D:\\" + std::string(PATH_LIMIT - 3, 'N');
    WriteScriptFile("LONG.TVS", ScriptText({{"C:\\A.TXT", longest}, {"C:\\B.TXT", longest + "X"}}));
    WriteScriptFile("FITS.TVS", ScriptText({{"C:\\A.TXT", longest}}));
    StartDialog();
    ChooseItem(IDC_SCRIPTS, "LONG");
    ExpectOpenRefused("LONG cannot be opened: entry 2 holds a path longer than 127 characters, which a script "
                      "cannot carry. Nothing has been changed.");

    ChooseItem(IDC_SCRIPTS, "FITS");
    Click(IDC_OPEN);
    EXPECT_EQ(Entries(), (std::vector<Entry>{{"C:\\A.TXT", longest}}));
}

// Reading is refused by permission bits only for a user other than root.
TEST_F(OpenTest, AFileThatCannotBeReadIsRefused)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    WriteScriptFile("WEEKLY.TVS", ScriptText(kStored));
    std::filesystem::permissions(WindowsFile("WEEKLY.TVS"), std::filesystem::perms::none);
    StartDialog();
    ExpectOpenRefused("WEEKLY cannot be opened: its file in the Windows directory cannot be read. Nothing has been changed.");
}

} // namespace
} // namespace testing_support
