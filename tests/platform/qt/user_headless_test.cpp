// SPDX-License-Identifier: GPL-3.0-or-later
// The window services without a view: nothing is drawn, the dialogs work on the state alone,
// modal boxes go to the hook, and what cannot be shown is refused with a word on stderr.
#include "tests/platform/qt/user_support.h"

namespace testing_support {
namespace {

// Every test here starts with the controls dialog already open, no view behind it, and an empty
// command record.
class HeadlessTest : public UserTest {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        // Must come before OpenControls, so that the dialog and its controls are created with no
        // widgets; the first test checks this through WidgetOf.
        StartWithoutView();
        OpenControls();
        ClearCommands();
    }
};

TEST_F(HeadlessTest, TheDialogIsStateAloneLaidOutInTheUnmeasuredBaseUnits)
{
    EXPECT_EQ(WidgetOf(Dialog()), nullptr);
    EXPECT_EQ(WidgetOf(Item(ID_LIST)), nullptr);
    // The base units turn the template's 260 by 150 dialog units into pixels: 260 * 6 / 4 = 390
    // and 150 * 13 / 8 = 243, with the fraction dropped.
    const POINT units = DialogBaseUnits(Dialog());
    EXPECT_EQ(units.x, 6);
    EXPECT_EQ(units.y, 13);
    RECT client;
    ASSERT_TRUE(GetClientRect(Dialog(), client));
    EXPECT_EQ(client.right, 260 * 6 / 4);
    EXPECT_EQ(client.bottom, 150 * 13 / 8);
    EXPECT_TRUE(IsWindowVisible(Dialog()));
    EXPECT_EQ(GetFocus(), Item(ID_BUTTON));
    EXPECT_EQ(SendDlgItemMessage(Dialog(), ID_SORTED_LIST, LB_ADDSTRING, "b"), 0);
    // Also 0, because "A" sorts before the "b" already there; sorting needs no widget.
    EXPECT_EQ(SendDlgItemMessage(Dialog(), ID_SORTED_LIST, LB_ADDSTRING, "A"), 0);
}

TEST_F(HeadlessTest, GetMessageGivesWhatIsQueuedThenEndsTheLoop)
{
    PostMessage(Dialog(), WM_USER + 1, 7, 9);
    MSG message;
    ASSERT_TRUE(GetMessage(message, HWND(), 0, 0));
    EXPECT_EQ(message.message, UINT(WM_USER + 1));
    ::testing::internal::CaptureStderr();
    // The queue is empty now. Instead of waiting, the call returns false, fills in WM_QUIT and
    // names itself on stderr, so a message loop ends.
    EXPECT_FALSE(GetMessage(message, HWND(), 0, 0));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("GetMessage"), std::string::npos);
    EXPECT_EQ(message.message, UINT(WM_QUIT));
}

struct RefusalCase {
    const char* name;
    UINT type;
    int answer;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class HeadlessBoxTest : public HeadlessTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(HeadlessBoxTest, WithoutAHookGivesItsSafeAnswerAndSaysSo)
{
    ::testing::internal::CaptureStderr();
    // The answer depends on the buttons: a yes/no question gets IDNO, a plain OK box IDOK. The
    // title and text go to stderr joined by a colon.
    EXPECT_EQ(MessageBox(Dialog(), "Save the script?", "Tervane Test", GetParam().type), GetParam().answer);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Tervane Test: Save the script?"), std::string::npos);
    EXPECT_TRUE(IsWindowEnabled(Dialog()));
}

INSTANTIATE_TEST_SUITE_P(Boxes, HeadlessBoxTest,
                         ::testing::Values(RefusalCase{"YesNoIsNo", MB_YESNO | MB_ICONQUESTION, IDNO},
                                           RefusalCase{"OkIsOk", MB_OK | MB_ICONSTOP, IDOK}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeadlessTest, ADialogBoxWithoutAHookIsRefusedAndSaysSo)
{
    ::testing::internal::CaptureStderr();
    // -1 is the failure result and cannot be mistaken for a button's ID. The refusal must leave no
    // prompt window behind and the owner enabled.
    EXPECT_EQ(DialogBox(Instance(), "PROMPT", Dialog(), TestDialogProc), -1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("PROMPT"), std::string::npos);
    EXPECT_FALSE(FindWindow("", "Prompt"));
    EXPECT_TRUE(IsWindowEnabled(Dialog()));
}

TEST_F(HeadlessTest, TheOwnerOfAModalDialogTakesNoInput)
{
    // Starts as true so that the test also fails if the handler is never called.
    bool ownerEnabled = true;
    // Runs while the prompt is open, so the click, the double-click and the Escape all aim at a
    // disabled owner. The IDOK it returns becomes DialogBox's result.
    SetModalHandler([&](const ShownModal&) {
        ownerEnabled = IsWindowEnabled(Dialog());
        UserClick(Item(ID_BUTTON));
        UserDoubleClickRow(Item(ID_LIST), 0);
        UserKey(Dialog(), "Escape");
        return ModalAnswer{IDOK, "weekly"};
    });
    SendDlgItemMessage(Dialog(), ID_LIST, LB_ADDSTRING, "alpha");
    EXPECT_EQ(DialogBox(Instance(), "PROMPT", Dialog(), TestDialogProc), IDOK);
    // Delivers what is still queued, so that a command posted late to the owner would be caught
    // too.
    PumpMessages();
    EXPECT_FALSE(ownerEnabled);
    // Only commands sent to the owner count as failures; the prompt may have recorded its own.
    for (const Command& command : Commands())
        EXPECT_NE(command.window, Dialog()) << command.id;
    // Had the double-click got through, row 0, "alpha", would be selected.
    EXPECT_EQ(SendDlgItemMessage(Dialog(), ID_LIST, LB_GETCURSEL), LB_ERR);
}

TEST_F(HeadlessTest, HelpAndKeysBeyondTheDialogKeysNeedAView)
{
    EXPECT_FALSE(WinHelp(Dialog(), "tervup.hlp", HELP_INDEX, 0));
    EXPECT_TRUE(WinHelp(Dialog(), "tervup.hlp", HELP_QUIT, 0));
    ::testing::internal::CaptureStderr();
    // Not a key the hook can handle on the state alone, so it is named on stderr and sends no
    // command.
    UserKey(Dialog(), "Alt+F");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Alt+F"), std::string::npos);
    PumpMessages();
    EXPECT_TRUE(Commands().empty());
}

} // namespace
} // namespace testing_support
