// SPDX-License-Identifier: GPL-3.0-or-later
// Switching: choosing another item of Speed Scripts closes the current script.
#include "tests/support/script_fixture.h"

#include <filesystem>

namespace testing_support {
namespace {

const std::vector<Entry> kStored = {{"C:\\A.TXT", "D:\\A.TXT"}};
const Entry kAdded = {"C:\\NEW.TXT", "D:\\NEW.TXT"};

class SwitchTest : public ScriptTest {
protected:
    // ALPHA and BETA stored, ALPHA opened and its edit boxes filled.
    void StartWithAlphaOpen()
    {
        WriteScriptFile("ALPHA.TVS", ScriptText(kStored));
        WriteScriptFile("BETA.TVS", ScriptText(kStored));
        StartDialog();
        OpenStored("ALPHA");
        SetText(IDC_SOURCEFILE, "C:\\X.TXT");
        SetText(IDC_TARGETPATH, "D:\\");
    }

    // What every path leaves: no script open, nothing modified, the table and boxes empty.
    void ExpectClosed(const std::string& fileName)
    {
        ExpectFlags(0, 0);
        EXPECT_TRUE(Entries().empty());
        EXPECT_EQ(Text(IDC_SOURCEFILE), "");
        EXPECT_EQ(Text(IDC_TARGETPATH), "");
        EXPECT_EQ(ScriptFileName, fileName);
        EXPECT_EQ(SelectedItem(IDC_SCRIPTS) + ".TVS", fileName);
    }
};

TEST_F(SwitchTest, WithoutChangesAsksNothing)
{
    StartWithAlphaOpen();
    ChooseItem(IDC_SCRIPTS, "BETA");
    EXPECT_TRUE(Shown().empty());
    ExpectClosed("BETA.TVS");
}

TEST_F(SwitchTest, NoKeepsTheFileAsLastSaved)
{
    StartWithAlphaOpen();
    AddRows({kAdded});
    Answer(IDNO);
    ChooseItem(IDC_SCRIPTS, "BETA");
    ASSERT_EQ(Shown().size(), 1u);
    ExpectLastBox("ALPHA not saved!  Save?", MB_ICONQUESTION | MB_YESNO);
    EXPECT_EQ(ScriptFile("ALPHA.TVS"), ScriptText(kStored));
    EXPECT_EQ(Items(IDC_SCRIPTS), (std::vector<std::string>{"ALPHA", "BETA"}));
    ExpectClosed("BETA.TVS");
}

TEST_F(SwitchTest, YesSavesAndSelectsTheSavedScript)
{
    StartWithAlphaOpen();
    AddRows({kAdded});
    Answer(IDYES);
    ChooseItem(IDC_SCRIPTS, "BETA");
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"ALPHA not saved!  Save?"});
    EXPECT_EQ(ParseSections(ScriptFile("ALPHA.TVS")), ParseSections(ScriptText({kStored[0], kAdded})));
    ExpectClosed("ALPHA.TVS");
}

// A script created and never saved leaves the list on No, and the user's choice is found again.
// Whether it has a file is decided in the Windows directory, not in the browser's directory.
TEST_F(SwitchTest, NoDropsANeverSavedScript)
{
    WriteFile(Home() + "/docs/DRAFT.TVS", ScriptText(kStored));
    std::filesystem::current_path(Home() + "/docs");
    Restart();
    StartWithAlphaOpen();
    CreateNamed("draft");
    AddRows({kAdded});
    ASSERT_EQ(Items(IDC_SCRIPTS), (std::vector<std::string>{"ALPHA", "BETA", "DRAFT"}));
    ClearShown();
    Answer(IDNO);
    ChooseItem(IDC_SCRIPTS, "BETA");
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"DRAFT not saved!  Save?"});
    EXPECT_EQ(Items(IDC_SCRIPTS), (std::vector<std::string>{"ALPHA", "BETA"}));
    EXPECT_FALSE(Exists(WindowsFile("DRAFT.TVS")));
    ExpectClosed("BETA.TVS");
}

TEST_F(SwitchTest, YesWritesANeverSavedScript)
{
    StartWithAlphaOpen();
    CreateNamed("draft");
    AddRows({kAdded});
    Answer(IDYES);
    ChooseItem(IDC_SCRIPTS, "ALPHA");
    EXPECT_EQ(ScriptFile("DRAFT.TVS"), ScriptText({kAdded}));
    EXPECT_EQ(Items(IDC_SCRIPTS), (std::vector<std::string>{"ALPHA", "BETA", "DRAFT"}));
    ExpectClosed("DRAFT.TVS");
}

// Choosing "[-None-]" beside a never-saved script and answering No leaves the empty catalogue,
// which Remove recognises.
TEST_F(SwitchTest, NoToNoneLeavesTheEmptyCatalogue)
{
    StartDialog();
    CreateNamed("draft");
    ASSERT_EQ(Items(IDC_SCRIPTS), (std::vector<std::string>{"[-None-]", "DRAFT"}));
    Answer(IDNO);
    ChooseItem(IDC_SCRIPTS, "[-None-]");
    EXPECT_EQ(Items(IDC_SCRIPTS), std::vector<std::string>{"[-None-]"});
    ExpectClosed("[-None-].TVS");
    Answer(IDOK);
    Click(IDC_REMOVE);
    EXPECT_EQ(ShownTexts().back(), "No Scripts To Remove!");
}

} // namespace
} // namespace testing_support
