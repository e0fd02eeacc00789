// SPDX-License-Identifier: GPL-3.0-or-later
// The name prompt: what it gives back in InputName, and how it opens.
#include "tests/support/program_fixture.h"

#include "platform/gdi.h"

namespace testing_support {
namespace {

// Opens the name prompt over the running main dialog and checks what it leaves in InputName and
// how it looks while open. Caption and prompt line travel to it through the globals DialogTitle
// and DialogPrompt, and the typed name comes back through InputName. SetUp fills all three before
// each test. An answer or a modal handler must be in place before RunPrompt, which does not return
// until the prompt has closed.
class PromptTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        StartDialog();
        DialogTitle = "Script Create";
        DialogPrompt = "Enter Script Name (Max 8 Chars):";
        // A leftover value, so that an empty InputName afterwards proves that the prompt cleared
        // it.
        InputName = "stale";
    }

    void RunPrompt()
    {
        DLGPROC procedure = MakeProcInstance(WINPUTDLGPROC, Instance());
        // The result is 0 for OK and Cancel alike, so a caller can tell them apart only by
        // InputName, and an empty name accepted with OK looks the same as a cancel.
        EXPECT_EQ(DialogBox(Instance(), "input", Dialog(), procedure), 0);
        FreeProcInstance(procedure);
    }
};

struct PromptCase {
    const char* name;
    std::string typed;
    int result;
    std::string inputName;
    friend void PrintTo(const PromptCase& c, std::ostream* out) { *out << c.name; }
};

class PromptAnswerTest : public PromptTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PromptAnswerTest, GivesTheTextAsTyped)
{
    Answer(GetParam().result, GetParam().typed);
    RunPrompt();
    EXPECT_EQ(InputName, GetParam().inputName);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].kind, ShownModal::Kind::DialogBox);
    EXPECT_EQ(Shown()[0].caption, "Script Create");
    // Owned by the main dialog, the prompt is modal to it.
    EXPECT_EQ(Shown()[0].owner, Dialog());
}

// The text is not trimmed, upper-cased or cut to the 8 characters the prompt mentions; the limit
// is 29. Of the 40 characters typed in the last case, the 26 letters and the digits 012 remain.
INSTANTIATE_TEST_SUITE_P(
    Answers, PromptAnswerTest,
    ::testing::Values(PromptCase{"Ok", "weekly.bak", IDOK, "weekly.bak"},
                      PromptCase{"OkKeepsCaseDotsAndBlanks", "My Script. x", IDOK, "My Script. x"},
                      PromptCase{"OkEmpty", "", IDOK, ""},
                      PromptCase{"CancelDropsWhatWasTyped", "weekly", IDCANCEL, ""},
                      PromptCase{"FortyCharactersGiveTheFirst29", "abcdefghijklmnopqrstuvwxyz0123456789ABCD", IDOK,
                                 "abcdefghijklmnopqrstuvwxyz012"}),
    [](const auto& info) { return std::string(info.param.name); });

// How the prompt looks while it is open: caption and prompt line from the caller, the caret in
// the empty edit box, grey where the main dialog is grey.
TEST_F(PromptTest, OpensWithTheCallersTextsAndAnEmptyBox)
{
    // The checks sit inside the handler, so without this flag the test would pass if the prompt
    // never opened.
    bool seen = false;
    SetModalHandler([&](const ShownModal&) {
        seen = true;
        PumpMessages(); // lets the dialog's activation arrive, as it would on a desktop
        HWND focus = GetFocus();
        EXPECT_EQ(GetDlgCtrlID(focus), IDC_NAME);
        // The prompt's window is reached through the focused edit box, since DialogBox hands out
        // no handle while it is running.
        HWND prompt = GetParent(focus);
        std::string text;
        GetWindowText(prompt, text, 80);
        EXPECT_EQ(text, "Script Create");
        GetDlgItemText(prompt, IDC_PROMPT, text, 80);
        EXPECT_EQ(text, "Enter Script Name (Max 8 Chars):");
        GetDlgItemText(prompt, IDC_NAME, text, 80);
        EXPECT_EQ(text, "");

        EXPECT_EQ(BrushColour(PromptBrush), RGB(192, 192, 192));
        // Walks the seven control kinds from 0 to 6. Buttons, the dialog and static text get the
        // grey brush; for the others, such as the edit box, FALSE leaves the default colours.
        for (WORD kind = CTLCOLOR_MSGBOX; kind <= CTLCOLOR_STATIC; ++kind) {
            SCOPED_TRACE(kind);
            bool grey = kind == CTLCOLOR_BTN || kind == CTLCOLOR_DLG || kind == CTLCOLOR_STATIC;
            // The message is sent straight to the dialog procedure, with the control kind in the
            // high word of the last argument, where WM_CTLCOLOR carries it.
            EXPECT_EQ(WINPUTDLGPROC(prompt, WM_CTLCOLOR, 0, MAKELPARAM(0, kind)), grey ? BOOL(PromptBrush.id) : FALSE);
        }
        return ModalAnswer{IDCANCEL, {}};
    });
    RunPrompt();
    EXPECT_TRUE(seen);
    EXPECT_EQ(InputName, "");
}

} // namespace
} // namespace testing_support
