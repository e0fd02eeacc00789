// SPDX-License-Identifier: GPL-3.0-or-later
// Remove: deleting the current script's file after a confirmation.
#include "tests/support/script_fixture.h"

#include <filesystem>
#include <unistd.h>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// Presses Remove in several states of the catalogue and checks which boxes appear, which script
// files stay in the Windows directory and what the list then shows. Script files are written
// before StartDialog so that the dialog lists them. The answer to a box is queued with Answer
// before the click, because the box is modal and is answered while Click is still running. A Yes
// normally deletes the file and selects what is left. A No, or a deletion the platform refuses,
// leaves both file and list item in place.
const std::vector<Entry> kStored = {{"C:\\A.TXT", "D:\\A.TXT"}};

class RemoveTest : public ScriptTest {
protected:
    // The name is the list's upper-case form without .TVS, so a script created as draft is asked
    // about as DRAFT.
    void ExpectQuestion(const std::string& name)
    {
        ExpectLastBox("Remove Script - " + name, MB_ICONQUESTION | MB_YESNO);
    }
};

TEST_F(RemoveTest, NothingToRemoveFromAnEmptyCatalogue)
{
    StartDialog();
    SetText(IDC_SOURCEFILE, "C:\\X.TXT");
    // Taken after the edit box is filled, so that the comparison below covers the click alone.
    ScriptState before = State();
    Answer(IDOK);
    Click(IDC_REMOVE);
    // A single box means that the message replaces the question: with nothing listed, no
    // confirmation is asked for.
    ASSERT_EQ(Shown().size(), 1u);
    ExpectLastBox("No Scripts To Remove!", MB_ICONINFORMATION);
    EXPECT_EQ(State(), before);
}

TEST_F(RemoveTest, NoChangesNothing)
{
    OpenWithAddedEntry(kStored);
    SetText(IDC_TARGETPATH, "D:\\");
    ScriptState before = State();
    // A successful Remove lists the browser again, so its rows are compared here to show that No
    // stops before that step too.
    std::vector<std::string> browser = Rows(IDC_BROWSER);
    Answer(IDNO);
    Click(IDC_REMOVE);
    ExpectQuestion("WEEKLY");
    EXPECT_EQ(State(), before);
    EXPECT_EQ(Rows(IDC_BROWSER), browser);
    // The file still holds the one stored entry: the added one was neither saved nor lost along
    // with the file.
    EXPECT_EQ(ScriptFile("WEEKLY.TVS"), ScriptText(kStored));
}

// An open script with unsaved changes goes without a question about saving; the edit boxes keep
// their texts.
TEST_F(RemoveTest, RemovingTheLastScriptLeavesNone)
{
    OpenWithAddedEntry(kStored);
    SetText(IDC_SOURCEFILE, "C:\\X.TXT");
    SetText(IDC_TARGETPATH, "D:\\");
    Answer(IDYES);
    Click(IDC_REMOVE);
    ASSERT_EQ(Shown().size(), 1u);
    ExpectQuestion("WEEKLY");
    EXPECT_FALSE(Exists(WindowsFile("WEEKLY.TVS")));
    // With no script file left, the list falls back to the placeholder item, and ScriptFileName is
    // still built as item plus .TVS, giving [-None-].TVS.
    EXPECT_EQ(Items(IDC_SCRIPTS), std::vector<std::string>{"[-None-]"});
    EXPECT_EQ(SelectedItem(IDC_SCRIPTS), "[-None-]");
    EXPECT_EQ(ScriptFileName, "[-None-].TVS");
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(Text(IDC_SOURCEFILE), "C:\\X.TXT");
    EXPECT_EQ(Text(IDC_TARGETPATH), "D:\\");
    ExpectFlags(0, 0);

    // Clearing the record first leaves the second click's box alone in it. Remove must recognise
    // the placeholder and not ask whether to delete a script of that name.
    ClearShown();
    Answer(IDOK);
    Click(IDC_REMOVE);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"No Scripts To Remove!"});
}

TEST_F(RemoveTest, TheBrowserIsListedAfresh)
{
    fs::create_directories(Home() + "/docs");
    fs::current_path(Home() + "/docs");
    // The restart follows the change of directory so that the program begins in docs, the
    // directory its browser lists.
    Restart();
    WriteScriptFile("WEEKLY.TVS", ScriptText(kStored));
    StartDialog();
    WriteFile(Home() + "/docs/later.txt", "made after start-up");
    // A start index of -1 searches the whole list. The file was made after StartDialog, so its
    // absence here proves that finding it later is due to a new listing made by Remove.
    ASSERT_EQ(SendMessage(Item(IDC_BROWSER), LB_FINDSTRINGEXACT, -1, "later.txt"), LB_ERR);
    Answer(IDYES);
    Click(IDC_REMOVE);
    EXPECT_NE(SendMessage(Item(IDC_BROWSER), LB_FINDSTRINGEXACT, -1, "later.txt"), LB_ERR);
}

TEST_F(RemoveTest, TheCatalogueSelectsWhatRemains)
{
    WriteScriptFile("BETA.TVS", ScriptText(kStored));
    WriteScriptFile("ALPHA.TVS", ScriptText(kStored));
    WriteScriptFile("GAMMA.TVS", ScriptText(kStored));
    StartDialog();
    ChooseItem(IDC_SCRIPTS, "GAMMA");
    Answer(IDYES);
    Click(IDC_REMOVE);
    ExpectQuestion("GAMMA");
    EXPECT_FALSE(Exists(WindowsFile("GAMMA.TVS")));
    EXPECT_EQ(Items(IDC_SCRIPTS), (std::vector<std::string>{"ALPHA", "BETA"}));
    // Which of the two is selected is left open. What must hold is that ScriptFileName follows the
    // selection, for example ALPHA with ALPHA.TVS.
    EXPECT_EQ(SelectedItem(IDC_SCRIPTS) + ".TVS", ScriptFileName);
}

TEST_F(RemoveTest, ANeverSavedScriptDeletesNoFile)
{
    WriteScriptFile("WEEKLY.TVS", ScriptText(kStored));
    StartDialog();
    CreateNamed("draft");
    AddRows({{"C:\\NEW.TXT", "D:\\NEW.TXT"}});
    Answer(IDYES);
    Click(IDC_REMOVE);
    ExpectQuestion("DRAFT");
    // The two are Create's name prompt and the question. A third would mean that the missing file
    // was reported as an error.
    EXPECT_EQ(Shown().size(), 2u);
    EXPECT_EQ(ScriptFile("WEEKLY.TVS"), ScriptText(kStored));
    EXPECT_EQ(Items(IDC_SCRIPTS), std::vector<std::string>{"WEEKLY"});
    EXPECT_EQ(ScriptFileName, "WEEKLY.TVS");
    ExpectFlags(0, 0);
}

// Two files whose names differ only in case are one name to DOS, which cannot tell which one to
// delete: the platform refuses, without a word, and both stay listed.
TEST_F(RemoveTest, AFileThePlatformCannotDeleteStaysListed)
{
    WriteScriptFile("weekly.tvs", ScriptText(kStored));
    WriteScriptFile("Weekly.TVS", ScriptText(kStored));
    StartDialog();
    // Both names are shown in upper case, so the list holds two equal items. The rest of the test
    // depends on this.
    ASSERT_EQ(Items(IDC_SCRIPTS), (std::vector<std::string>{"WEEKLY", "WEEKLY"}));
    Answer(IDYES);
    Click(IDC_REMOVE);
    ASSERT_EQ(Shown().size(), 1u);
    ExpectQuestion("WEEKLY");
    EXPECT_TRUE(Exists(WindowsFile("weekly.tvs")));
    EXPECT_TRUE(Exists(WindowsFile("Weekly.TVS")));
    EXPECT_EQ(Items(IDC_SCRIPTS), (std::vector<std::string>{"WEEKLY", "WEEKLY"}));
    ExpectFlags(0, 0);
}

TEST_F(RemoveTest, AFileInAWriteProtectedDirectoryStaysListed)
{
    // Root ignores the directory's permission bits, so the deletion would succeed and the checks
    // below would fail.
    if (geteuid() == 0)
        GTEST_SKIP() << "root deletes files in a write-protected directory";
    WriteScriptFile("WEEKLY.TVS", ScriptText(kStored));
    StartDialog();
    // Deleting a file needs write permission on its directory, not on the file. The bit is taken
    // away only now because WriteScriptFile needed it.
    fs::permissions(WindowsDir(), fs::perms::owner_write, fs::perm_options::remove);
    Answer(IDYES);
    Click(IDC_REMOVE);
    // Given back before the checks, so that the directory is writable again whatever they find.
    fs::permissions(WindowsDir(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_TRUE(Exists(WindowsFile("WEEKLY.TVS")));
    EXPECT_EQ(Items(IDC_SCRIPTS), std::vector<std::string>{"WEEKLY"});
    ExpectFlags(0, 0);
}

} // namespace
} // namespace testing_support
