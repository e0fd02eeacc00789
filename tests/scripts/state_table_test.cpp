// SPDX-License-Identifier: GPL-3.0-or-later
// ScriptOpen and ScriptModified, operation by operation: each changes them only as its row says,
// and the refusals and answers that change nothing leave them alone.
#include "tests/support/script_fixture.h"

#include <cstdio>

namespace testing_support {
namespace {

// Runs one dialog operation per table row and compares ScriptOpen and ScriptModified with the
// values the row expects. The test body builds the same two-script catalogue for every row, forces
// the starting flags, queues the row's answers and then calls its action. Actions are plain
// function pointers that receive the fixture, which is why the class is declared ahead of the
// struct that mentions it. The answers must be queued first, because the action's boxes are
// answered while it runs.
class StateTableTest;

// The expected flags stand apart from the starting ones, so a row can also state that an operation
// leaves them alone, as with 1, 1 before and after.
struct StateCase {
    const char* name;
    int open;
    int modified;
    // One answer for each box or prompt in the order they appear; typed is the text for a name
    // prompt. Empty where the operation is expected to show nothing.
    std::vector<ModalAnswer> answers;
    void (*act)(StateTableTest& test);
    int openAfter;
    int modifiedAfter;
    friend void PrintTo(const StateCase& c, std::ostream* out) { *out << c.name; }
};

// The actions are free functions and lambdas outside the class, so the fixture's members they call
// are made public here.
class StateTableTest : public ScriptTest, public ::testing::WithParamInterface<StateCase> {
public:
    using ScriptTest::ChooseItem;
    using ScriptTest::Click;
    using ScriptTest::SetText;
    using ScriptTest::WindowsFile;
    using ScriptTest::Item;
};

// WEEKLY (selected, one entry stored) and YEARLY; the flags set as the case starts, with an
// entry in the table when a script is open.
TEST_P(StateTableTest, ChangesTheFlagsAsItsRowSays)
{
    WriteScriptFile("WEEKLY.TVS", ScriptText({{"C:\\A.TXT", "D:\\A.TXT"}}));
    WriteScriptFile("YEARLY.TVS", ScriptText({}));
    StartDialog();
    // The actions work on the selected script, so a different selection would make the rows test
    // something else.
    ASSERT_EQ(SelectedItem(IDC_SCRIPTS), "WEEKLY");
    if (GetParam().open)
        AddRows({{"C:\\A.TXT", "D:\\A.TXT"}});
    // The flags come after AddRows because adding rows sets ScriptModified itself, which would
    // spoil a row that starts with 1, 0.
    ScriptOpen = WORD(GetParam().open);
    ScriptModified = WORD(GetParam().modified);
    for (const ModalAnswer& answer : GetParam().answers)
        Answer(answer.result, answer.typed);

    GetParam().act(*this);
    ExpectFlags(GetParam().openAfter, GetParam().modifiedAfter);
}

void ClickOpen(StateTableTest& t) { t.Click(IDC_OPEN); }
void ClickSave(StateTableTest& t) { t.Click(IDC_SAVE); }
void ClickCreate(StateTableTest& t) { t.Click(IDC_CREATE); }
void ClickRemove(StateTableTest& t) { t.Click(IDC_REMOVE); }
void ChooseYearly(StateTableTest& t) { t.ChooseItem(IDC_SCRIPTS, "YEARLY"); }

// Each row reads: name, open and modified before, answers, action, open and modified after. In
// CreateWithANameAfterYes, 1, 1 meets the offer to save, Yes is followed by the name, and the new
// script is again 1, 1. Create closes the current script even when its prompt is cancelled or left
// empty, so CreateCancelled goes from 1, 0 to 0, 0.
INSTANTIATE_TEST_SUITE_P(
    Operations, StateTableTest,
    ::testing::Values(
        StateCase{"OpenFromNothingOpen", 0, 0, {}, ClickOpen, 1, 0},
        StateCase{"OpenKeepsModified", 1, 1, {}, ClickOpen, 1, 1},
        StateCase{"OpenOfAMissingFileLeavesThem", 1, 1, {{IDOK, {}}},
                  [](StateTableTest& t) {
                      // Deleted behind the dialog's back: WEEKLY is still listed and selected, so
                      // Open tries to read it and shows the box that the queued IDOK answers.
                      std::remove(t.WindowsFile("WEEKLY.TVS").c_str());
                      t.Click(IDC_OPEN);
                  },
                  1, 1},
        StateCase{"SaveAfterWriting", 1, 1, {}, ClickSave, 1, 0},
        StateCase{"SaveRefusedLeavesThem", 1, 0, {{IDOK, {}}}, ClickSave, 1, 0},
        StateCase{"CreateWithAName", 0, 0, {{IDOK, "new"}}, ClickCreate, 1, 1},
        StateCase{"CreateWithANameAfterYes", 1, 1, {{IDYES, {}}, {IDOK, "new"}}, ClickCreate, 1, 1},
        StateCase{"CreateWithANameAfterNo", 1, 1, {{IDNO, {}}, {IDOK, "new"}}, ClickCreate, 1, 1},
        StateCase{"CreateCancelled", 1, 0, {{IDCANCEL, {}}}, ClickCreate, 0, 0},
        StateCase{"CreateWithAnEmptyName", 1, 0, {{IDOK, ""}}, ClickCreate, 0, 0},
        StateCase{"CreateNoToItsOfferThenCancel", 1, 1, {{IDNO, {}}, {IDCANCEL, {}}}, ClickCreate, 0, 0},
        StateCase{"SwitchWithoutChanges", 1, 0, {}, ChooseYearly, 0, 0},
        StateCase{"SwitchYes", 1, 1, {{IDYES, {}}}, ChooseYearly, 0, 0},
        StateCase{"SwitchNo", 1, 1, {{IDNO, {}}}, ChooseYearly, 0, 0},
        StateCase{"RemoveYes", 1, 1, {{IDYES, {}}}, ClickRemove, 0, 0},
        StateCase{"RemoveNoLeavesThem", 1, 1, {{IDNO, {}}}, ClickRemove, 1, 1},
        StateCase{"AddDone", 1, 0, {},
                  [](StateTableTest& t) {
                      // The target is just a directory, which Add accepts; a completed Add turns
                      // 1, 0 into 1, 1.
                      t.SetText(IDC_SOURCEFILE, "C:\\B.TXT");
                      t.SetText(IDC_TARGETPATH, "D:\\");
                      t.Click(IDC_ADD);
                  },
                  1, 1},
        StateCase{"SubDone", 1, 0, {},
                  [](StateTableTest& t) {
                      // Sub works on the selected row, so the one row added for an open script, at
                      // index 0, is selected first.
                      SendMessage(t.Item(IDC_SOURCELIST), LB_SETCURSEL, 0);
                      t.Click(IDC_SUB);
                  },
                  1, 1},
        StateCase{"HelpLeavesThem", 1, 1, {}, [](StateTableTest& t) { t.Click(IDC_HELP); }, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace testing_support
