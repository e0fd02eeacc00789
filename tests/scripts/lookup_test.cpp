// SPDX-License-Identifier: GPL-3.0-or-later
// Every command that selects a script by its name in Speed Scripts selects exactly that script,
// never one whose name only begins with it. Regression: with the scripts A, AB and AC, saving A
// selected AC while the current script stayed A, so Open loaded AC and Remove asked about A with
// AC shown.
#include "tests/support/script_fixture.h"

namespace testing_support {
namespace {

class ScriptLookupTest : public ScriptTest {
protected:
    // Script files made in this order; the first one made is the one start-up selects.
    void Lay(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            WriteScriptFileInTurn(name + ".TVS", ScriptText({{"C:\\" + name + ".TXT", "D:\\" + name + ".TXT"}}));
        StartDialog();
    }

    void ExpectCurrent(const std::string& name)
    {
        EXPECT_EQ(SelectedItem(IDC_SCRIPTS), name);
        EXPECT_EQ(ScriptFileName, name + ".TVS");
    }
};

TEST_F(ScriptLookupTest, SaveSelectsTheSavedScriptItself)
{
    Lay({"AB", "A", "AC"});
    OpenStored("A");
    AddRows({{"C:\\NEW.TXT", "D:\\NEW.TXT"}});

    Click(IDC_SAVE);

    ExpectCurrent("A");
    Click(IDC_OPEN);
    EXPECT_EQ(Rows(IDC_SOURCELIST), (std::vector<std::string>{"C:\\A.TXT", "C:\\NEW.TXT"}));
}

TEST_F(ScriptLookupTest, ASaveOfferedBySwitchingSelectsTheSavedScript)
{
    Lay({"AB", "A", "AC"});
    OpenStored("A");
    AddRows({{"C:\\NEW.TXT", "D:\\NEW.TXT"}});
    Answer(IDYES);

    ChooseItem(IDC_SCRIPTS, "AC");

    ExpectBox(0, "A not saved!  Save?", MB_ICONQUESTION | MB_YESNO);
    ExpectCurrent("A");
}

TEST_F(ScriptLookupTest, ADroppedNewScriptGivesWayToTheChosenOne)
{
    Lay({"B", "BA", "BB"});
    CreateNamed("NEW");
    AddRows({{"C:\\NEW.TXT", "D:\\NEW.TXT"}});
    Answer(IDNO);

    ChooseItem(IDC_SCRIPTS, "B");

    ExpectCurrent("B");
    EXPECT_EQ(Items(IDC_SCRIPTS), (std::vector<std::string>{"B", "BA", "BB"}));
}

TEST_F(ScriptLookupTest, RemoveSelectsTheScriptThatTheCatalogueMadeCurrent)
{
    Lay({"X", "B", "BA", "BB"});
    ExpectCurrent("X");
    Answer(IDYES);

    Click(IDC_REMOVE);

    ExpectBox(0, "Remove Script - X", MB_ICONQUESTION | MB_YESNO);
    ExpectCurrent("B");
}

} // namespace
} // namespace testing_support
