// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs made from templates: the order of WM_CREATE, the controls and WM_INITDIALOG; names found
// without regard to case; the dialog keyboard handling of a window that has a class procedure;
// closing and destroying; showing and placing on the desktop.
#include "tests/platform/qt/user_support.h"

#include "platform/startup.h"

#include <QGuiApplication>
#include <QScreen>

namespace testing_support {
namespace {

class DialogTest : public UserTest {};

TEST_F(DialogTest, WmCreateComesBeforeTheControlsAndWmInitDialogAfterThem)
{
    OpenControls();
    EXPECT_EQ(recorded().controlsAtCreate, 0);
    EXPECT_TRUE(Item(ID_BUTTON));
    EXPECT_TRUE(Item(ID_SECOND_RADIO));

    // Drops what opening the first dialog recorded, so that front() below is the first message of
    // the prompt. Its dialog procedure gets WM_INITDIALOG first, with both controls already made,
    // and no WM_CREATE before it.
    recorded().messages.clear();
    HWND prompt = CreateDialog(Instance(), "prompt", Dialog(), TestDialogProc);
    ASSERT_TRUE(prompt);
    ASSERT_FALSE(recorded().messages.empty());
    EXPECT_EQ(recorded().messages.front(), UINT(WM_INITDIALOG));
    EXPECT_EQ(recorded().controlsAtInitDialog, 2);
    EXPECT_EQ(GetParent(prompt), Dialog());
    EXPECT_EQ(GetParent(GetDlgItem(prompt, IDOK)), prompt);
    EXPECT_FALSE(IsWindowVisible(prompt)); // the template is not WS_VISIBLE
}

TEST_F(DialogTest, ClassAndTemplateNamesAreFoundWithoutRegardToCase)
{
    // The name differs only by case from a class that is registered already, so RegisterClass
    // refuses it as a duplicate and returns 0.
    WNDCLASS again;
    again.lpfnWndProc = TestWindowProc;
    again.lpszClassName = "TESTCLASS";
    EXPECT_EQ(RegisterClass(again), 0);
    for (const char* name : {"controls", "CONTROLS", "Controls"}) {
        HWND dialog = CreateDialog(Instance(), name, HWND(), nullptr);
        EXPECT_TRUE(dialog) << name;
        EXPECT_EQ(FindWindow("testclass", "CONTROLS"), dialog);
        // Destroyed in each round, so that the next FindWindow can't match a dialog left over from
        // the spelling before.
        DestroyWindow(dialog);
    }
    EXPECT_FALSE(CreateDialog(Instance(), "missing", HWND(), nullptr));
}

TEST_F(DialogTest, ATemplateOfAnUnregisteredClassMakesNoWindow)
{
    // Static because the resource table keeps a pointer to the template, not a copy, and that
    // pointer must not dangle once the test body returns.
    static const DialogTemplate orphan{WS_POPUP, 0, 0, 10, 10, "", "NoSuchClass", "Orphan", 8, "Arial", {}};
    ResourceTable table = Resources();
    table.dialogs.push_back({"ORPHAN", &orphan});
    std::string error;
    // Starts the platform again with the longer table. The template can then be found by name, so
    // the CreateDialog below fails for its class and not for a missing template.
    ASSERT_TRUE(PlatformStartHeadless("tests", table, error)) << error;
    EXPECT_FALSE(CreateDialog(Instance(), "orphan", HWND(), nullptr));
    EXPECT_FALSE(FindWindow("", "Orphan"));
}

struct KeyCase {
    const char* name;
    const char* key;
    int focusId; // the control that has the focus, 0 for the edit box
    int command;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class DialogKeyTest : public DialogTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DialogKeyTest, BecomesACommandToTheClassProcedure)
{
    OpenControls();
    SetFocus(Item(GetParam().focusId ? GetParam().focusId : ID_EDIT));
    // Comes after SetFocus, so that a command caused by the change of focus isn't counted. The
    // test wants exactly one, the key's own.
    ClearCommands();
    QtKey(Dialog(), GetParam().key);
    Settle();
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].window, Dialog());
    EXPECT_EQ(Commands()[0].id, GetParam().command);
    EXPECT_EQ(Commands()[0].code, BN_CLICKED);
}

// The last argument makes each case's name the suffix of its test name, so names must be unique
// and hold only letters, digits and underscores. Enter depends on the focus: on the push button it
// gives ID_BUTTON, on a radio button or in a list IDOK.
INSTANTIATE_TEST_SUITE_P(Keys, DialogKeyTest,
                         ::testing::Values(KeyCase{"EscapeIsCancel", "Escape", 0, IDCANCEL},
                                           KeyCase{"EnterWithoutADefaultButtonIsOk", "Enter", 0, IDOK},
                                           KeyCase{"EnterOnAButtonPressesIt", "Enter", ID_BUTTON, ID_BUTTON},
                                           KeyCase{"SpaceOnAButtonPressesIt", "Space", ID_BUTTON, ID_BUTTON},
                                           KeyCase{"EscapeInAComboBoxIsCancel", "Escape", ID_COMBO, IDCANCEL},
                                           KeyCase{"EnterInAListIsOk", "Enter", ID_SORTED_LIST, IDOK},
                                           KeyCase{"EnterOnARadioButtonIsOk", "Enter", ID_FIRST_RADIO, IDOK}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, TheCloseBoxSendsWmCloseAndDefWindowProcDestroys)
{
    OpenControls();
    // The window procedure now takes WM_CLOSE without destroying the window, which shows that the
    // close box only asks.
    recorded().closeDestroys = false;
    QtClose(Dialog());
    Settle();
    EXPECT_EQ(std::count(recorded().messages.begin(), recorded().messages.end(), UINT(WM_CLOSE)), 1);
    EXPECT_TRUE(IsWindowVisible(Dialog())); // the procedure kept it

    recorded().closeDestroys = true;
    // The handle is taken while the dialog still exists, because a control can't be looked up by
    // its id once its dialog is gone.
    const HWND button = Item(ID_BUTTON);
    QtClose(Dialog());
    Settle();
    EXPECT_FALSE(IsWindow(Dialog()));
    EXPECT_FALSE(IsWindow(button));
    EXPECT_EQ(recorded().messages.back(), UINT(WM_DESTROY));
}

TEST_F(DialogTest, GetMessageGivesTheQueuedMessagesThenZeroForQuit)
{
    OpenControls();
    PostMessage(Dialog(), WM_USER + 1, 7, 9);
    QtClick(Item(ID_BUTTON));
    // Posted last, and it has to wait: GetMessage hands out the user message and the click's
    // WM_COMMAND first, and returns zero only when both are gone.
    PostQuitMessage(3);
    MSG message;
    ASSERT_TRUE(GetMessage(message, HWND(), 0, 0));
    EXPECT_EQ(message.message, UINT(WM_USER + 1));
    EXPECT_EQ(message.wParam, 7u);
    ASSERT_TRUE(GetMessage(message, HWND(), 0, 0));
    EXPECT_EQ(message.message, UINT(WM_COMMAND));
    // GetMessage only takes the command off the queue. This call delivers it to the procedure,
    // which is why Commands() holds it on the next line.
    EXPECT_TRUE(IsDialogMessage(Dialog(), message));
    EXPECT_EQ(Commands().back().id, ID_BUTTON);
    int exitCode = 0;
    // Looking at the quit code doesn't use it up: the GetMessage after it still returns zero with
    // 3 in wParam. That call does take it, so the second look finds nothing.
    EXPECT_TRUE(QuitMessagePosted(exitCode));
    EXPECT_EQ(exitCode, 3);
    EXPECT_FALSE(GetMessage(message, HWND(), 0, 0));
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_FALSE(QuitMessagePosted(exitCode));
}

TEST_F(DialogTest, SendMessageReachesTheProcedureAtOnce)
{
    OpenControls();
    recorded().messages.clear();
    SendMessage(Dialog(), WM_USER + 2, 0, 0);
    // Nothing pumps messages between the send and this check, so the procedure must have run
    // inside SendMessage.
    EXPECT_EQ(recorded().messages, std::vector<UINT>{WM_USER + 2});
    EXPECT_FALSE(PostMessage(HWND(0xFFFF), WM_USER, 0, 0));
}

TEST_F(DialogTest, ShowWindowMinimisesAndRestores)
{
    OpenControls();
    ShowWindow(Dialog(), SW_SHOWMINIMIZED);
    EXPECT_TRUE(IsIconic(Dialog()));
    ShowWindow(Dialog(), SW_SHOWNORMAL);
    EXPECT_FALSE(IsIconic(Dialog()));
    EXPECT_TRUE(IsWindowVisible(Dialog()));
    // ShowWindow returns whether the window was visible before the call, not whether it is now;
    // hence true while hiding it.
    EXPECT_TRUE(ShowWindow(Dialog(), SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(Dialog()));
}

TEST_F(DialogTest, TheDesktopIsTheScreenAndWindowsMoveOnIt)
{
    OpenControls();
    RECT desktop;
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), desktop));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(desktop.right - desktop.left, screen.width());
    EXPECT_EQ(desktop.bottom - desktop.top, screen.height());

    RECT client;
    ASSERT_TRUE(GetClientRect(Dialog(), client));
    // Template sizes are in quarters of the base width and eighths of the base height. With base
    // units of 8 by 16, a template of 260 by 150 gives 520 by 300 pixels. Multiplying before
    // dividing keeps the fraction: a base width of 7 gives 455, while 7 / 4 first would give 260.
    const POINT units = DialogBaseUnits(Dialog());
    EXPECT_EQ(client.right, 260 * units.x / 4);
    EXPECT_EQ(client.bottom, 150 * units.y / 8);

    // SWP_NOSIZE makes the call ignore the two zeros given as the size; the client width checked
    // at the end would change otherwise.
    ASSERT_TRUE(SetWindowPos(Dialog(), HWND(), 100, 80, 0, 0, SWP_NOSIZE));
    Settle();
    RECT window;
    GetWindowRect(Dialog(), window);
    EXPECT_EQ(window.left, 100);
    EXPECT_EQ(window.top, 80);
    GetClientRect(Dialog(), client);
    EXPECT_EQ(client.right, 260 * units.x / 4);
}

TEST_F(DialogTest, OnlyTabStopsTakeTheFocusByTab)
{
    OpenControls();
    const std::vector<HWND> expected = {Item(ID_BUTTON),     Item(ID_SORTED_LIST), Item(ID_COMBO),        Item(ID_SORTED_COMBO),
                                        Item(ID_UPPER_EDIT), Item(ID_FIRST_RADIO), Item(ID_SECOND_RADIO)};
    EXPECT_EQ(TabOrder(Dialog()), expected);
    SetFocus(Item(ID_BUTTON));
    // The focus starts on entry 0, so Tab number i must land on entry i. The seventh gives 7 % 7 =
    // 0, which checks that the order wraps round to the first button.
    for (std::size_t i = 1; i <= expected.size(); ++i) {
        QtKey(Dialog(), "Tab");
        EXPECT_EQ(GetFocus(), expected[i % expected.size()]) << "Tab " << i;
    }
    // A list without a tab stop still takes the focus when clicked.
    QtClickRow(Item(ID_LIST), 0);
    SendDlgItemMessage(Dialog(), ID_LIST, LB_ADDSTRING, "row");
    QtClickRow(Item(ID_LIST), 0);
    EXPECT_EQ(GetFocus(), Item(ID_LIST));
}

TEST_F(DialogTest, DestroyWindowForgetsTheWindowItsControlsAndTheirMessages)
{
    OpenControls();
    const HWND button = Item(ID_BUTTON);
    // Leaves a WM_COMMAND waiting in the queue, since no messages are pumped before the dialog is
    // destroyed.
    QtClick(button);
    EXPECT_TRUE(DestroyWindow(Dialog()));
    EXPECT_FALSE(DestroyWindow(Dialog()));
    EXPECT_FALSE(IsWindow(button));
    // Cleared after the destruction and before pumping, so that a command found below could only
    // be the queued click delivered late.
    ClearCommands();
    PumpMessages();
    EXPECT_TRUE(Commands().empty());
}

} // namespace
} // namespace testing_support
