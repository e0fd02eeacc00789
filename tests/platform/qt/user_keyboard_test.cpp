// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard in lists: F6 from list to list, the keys a list box of the LBS_WANTKEYBOARDINPUT
// style tells its dialog of (WM_VKEYTOITEM) and what the answer makes of them, the arrow keys
// that select rows, and BM_CLICK, which presses a button as a click does.
#include "tests/platform/qt/user_support.h"

#include "platform/window/state.h"

#include <optional>

namespace testing_support {
namespace {

enum : int {
    ID_PRESS = 201,
    ID_KEYED_LIST = 202,
    ID_BOX = 203,
    ID_PLAIN_LIST = 204,
    ID_HIDDEN_LIST = 205,
    ID_DISABLED_LIST = 206,
    ID_LAST_LIST = 207,
};

constexpr DWORD Child = WS_CHILD | WS_VISIBLE;
constexpr DWORD List = LBS_NOTIFY | WS_BORDER | WS_VSCROLL;

const DialogTemplate& ListsTemplate()
{
    static const DialogTemplate dialog{
        WS_OVERLAPPEDWINDOW | DS_SETFONT, 10, 10, 250, 100, "", "KeysClass", "Lists", 8, "Arial",
        {
            {"BUTTON", Child | BS_PUSHBUTTON | WS_TABSTOP, "&Press", 4, 4, 40, 14, ID_PRESS, {}, {}},
            {"LISTBOX", Child | List | LBS_WANTKEYBOARDINPUT, "", 50, 4, 40, 60, ID_KEYED_LIST, "Keyed", {}},
            {"EDIT", Child | ES_LEFT | WS_BORDER | WS_TABSTOP, "", 4, 70, 80, 12, ID_BOX, "Box", {}},
            {"LISTBOX", WS_CHILD | List, "", 140, 4, 20, 60, ID_HIDDEN_LIST, "Hidden", {}},
            {"LISTBOX", Child | List, "", 95, 4, 40, 60, ID_PLAIN_LIST, "Plain", {}},
            {"LISTBOX", Child | List | WS_DISABLED, "", 165, 4, 20, 60, ID_DISABLED_LIST, "Disabled", {}},
            {"LISTBOX", Child | List, "", 190, 4, 40, 60, ID_LAST_LIST, "Last", {}},
        }};
    return dialog;
}

struct ListKey {
    int key;
    int caret;
    HWND list;
    friend bool operator==(const ListKey&, const ListKey&) = default;
};

std::vector<ListKey> listKeys;
std::optional<LRESULT> keyAnswer; // none: DefWindowProc answers

LRESULT KeysProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_VKEYTOITEM) {
        listKeys.push_back({LOWORD(wParam), HIWORD(wParam) == 0xFFFF ? -1 : int(HIWORD(wParam)), HWND(LOWORD(DWORD(lParam)))});
        if (keyAnswer)
            return *keyAnswer;
    }
    return TestWindowProc(window, message, wParam, lParam);
}

class KeyboardTest : public UserTest {
protected:
    void SetUp() override
    {
        listKeys.clear();
        keyAnswer.reset();
        UserTest::SetUp();
    }

    ResourceTable Resources() override
    {
        ResourceTable table = UserTest::Resources();
        table.dialogs.push_back({"LISTS", &ListsTemplate()});
        return table;
    }

    void AfterRestart() override
    {
        UserTest::AfterRestart();
        WNDCLASS windowClass;
        windowClass.lpfnWndProc = KeysProc;
        windowClass.cbWndExtra = DLGWINDOWEXTRA;
        windowClass.hInstance = Instance();
        windowClass.lpszClassName = "KeysClass";
        ASSERT_NE(RegisterClass(windowClass), 0);
    }

    HWND OpenLists()
    {
        lists_ = CreateDialog(Instance(), "lists", HWND(), nullptr);
        EXPECT_TRUE(lists_);
        ShowWindow(lists_, SW_SHOWNORMAL);
        for (int id : {ID_KEYED_LIST, ID_PLAIN_LIST, ID_LAST_LIST}) {
            for (const char* row : {"alpha", "beta", "gamma"})
                SendDlgItemMessage(lists_, id, LB_ADDSTRING, row);
        }
        Settle();
        return lists_;
    }

    HWND In(int id) const { return GetDlgItem(lists_, id); }
    int Selected(int id) const { return SendDlgItemMessage(lists_, id, LB_GETCURSEL); }

    HWND lists_;
};

// F6 is pressed through the view, or through the hook without one.
class F6Test : public KeyboardTest, public ::testing::WithParamInterface<bool> {};

TEST_P(F6Test, GoesFromListToListInTemplateOrderPassingOverHiddenAndDisabledOnes)
{
    const bool viewed = GetParam();
    if (!viewed)
        StartWithoutView();
    OpenLists();
    auto press = [&](const char* key) {
        if (viewed)
            QtKey(lists_, key);
        else
            UserKey(lists_, key);
        Settle();
        return GetDlgCtrlID(GetFocus());
    };
    SetFocus(In(ID_PRESS));
    EXPECT_EQ(press("F6"), ID_KEYED_LIST);
    EXPECT_EQ(press("F6"), ID_PLAIN_LIST);
    EXPECT_EQ(press("F6"), ID_LAST_LIST);
    EXPECT_EQ(press("F6"), ID_KEYED_LIST);
    EXPECT_EQ(press("Shift+F6"), ID_LAST_LIST);
    SetFocus(In(ID_BOX));
    Settle();
    EXPECT_EQ(press("Shift+F6"), ID_LAST_LIST);
    // The lists stay out of the Tab order.
    if (viewed) {
        EXPECT_EQ(TabOrder(lists_), (std::vector<HWND>{In(ID_PRESS), In(ID_BOX)}));
    }
}

INSTANTIATE_TEST_SUITE_P(Doors, F6Test, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ThroughTheView" : "WithoutAView"; });

// What the dialog answers decides what the key then does in the list.
TEST_F(KeyboardTest, AKeyInAListOfTheKeyboardStyleAsksItsDialogFirst)
{
    struct Case {
        const char* name;
        const char* key;
        int selectedBefore;
        std::optional<LRESULT> answer;
        int selectedAfter;
        int virtualKey;
    };
    const Case cases[] = {
        {"left to the list", "Down", 0, std::nullopt, 1, VK_DOWN},
        {"done by the dialog", "Down", 0, LRESULT(-2), 0, VK_DOWN},
        {"on the row the dialog names", "Down", 2, LRESULT(0), 1, VK_DOWN},
        {"a row that does not exist", "Up", 2, LRESULT(7), 1, VK_UP},
        {"a key the list has no use for", "Delete", 1, std::nullopt, 1, VK_DELETE},
        {"the key that moves to the end", "End", 0, std::nullopt, 2, VK_END},
    };
    OpenLists();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendDlgItemMessage(lists_, ID_KEYED_LIST, LB_SETCURSEL, c.selectedBefore);
        listKeys.clear();
        keyAnswer = c.answer;
        QtKey(In(ID_KEYED_LIST), c.key);
        Settle();
        EXPECT_EQ(listKeys, (std::vector<ListKey>{{c.virtualKey, c.selectedBefore, In(ID_KEYED_LIST)}}));
        EXPECT_EQ(Selected(ID_KEYED_LIST), c.selectedAfter);
    }
    // A list without the style tells its dialog nothing, and does what the key does.
    listKeys.clear();
    keyAnswer = LRESULT(-2);
    SendDlgItemMessage(lists_, ID_PLAIN_LIST, LB_SETCURSEL, 0);
    QtKey(In(ID_PLAIN_LIST), "Down");
    Settle();
    EXPECT_TRUE(listKeys.empty());
    EXPECT_EQ(Selected(ID_PLAIN_LIST), 1);
}

// With no row selected (the keyboard just came to the list, or the selected row was deleted) an
// arrow selects the row the caret is on; then the caret moves, and selects where it stops.
TEST_F(KeyboardTest, AnArrowKeySelectsTheRowTheCaretIsOnAndThenMovesIt)
{
    OpenLists();
    const HWND list = In(ID_PLAIN_LIST);
    QtClickRow(list, 1);
    SendDlgItemMessage(lists_, ID_PLAIN_LIST, LB_SETCURSEL, -1);
    Settle();
    ASSERT_EQ(Selected(ID_PLAIN_LIST), -1);
    QtKey(list, "Up");
    EXPECT_EQ(Selected(ID_PLAIN_LIST), 1);
    QtKey(list, "Down");
    QtKey(list, "Down");
    EXPECT_EQ(Selected(ID_PLAIN_LIST), 2);
    SendDlgItemMessage(lists_, ID_PLAIN_LIST, LB_SETCURSEL, -1);
    QtKey(list, "End");
    EXPECT_EQ(Selected(ID_PLAIN_LIST), 2);

    // F6 brings the keyboard to a list with nothing selected: Down selects its first row.
    SendDlgItemMessage(lists_, ID_LAST_LIST, LB_SETCURSEL, -1);
    SetFocus(In(ID_BOX));
    QtKey(lists_, "F6");
    QtKey(lists_, "F6");
    QtKey(lists_, "F6");
    ASSERT_EQ(GetFocus(), In(ID_LAST_LIST));
    QtKey(In(ID_LAST_LIST), "Down");
    EXPECT_EQ(Selected(ID_LAST_LIST), 0);
}

TEST_F(KeyboardTest, BmClickSendsWhatAClickSendsAndLeavesTheKeyboardWhereItIs)
{
    OpenLists();
    SetFocus(In(ID_KEYED_LIST));
    ClearCommands();
    EXPECT_EQ(SendDlgItemMessage(lists_, ID_PRESS, BM_CLICK), 0);
    Settle();
    const std::vector<Command> commands = Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].id, ID_PRESS);
    EXPECT_EQ(commands[0].code, BN_CLICKED);
    EXPECT_EQ(commands[0].control, WORD(In(ID_PRESS).id));
    EXPECT_EQ(GetFocus(), In(ID_KEYED_LIST));

    // A disabled button is not pressed; nor is a window that is no button.
    EnableWindow(In(ID_PRESS), FALSE);
    ClearCommands();
    SendDlgItemMessage(lists_, ID_PRESS, BM_CLICK);
    SendDlgItemMessage(lists_, ID_BOX, BM_CLICK);
    Settle();
    EXPECT_TRUE(Commands().empty());
}

TEST_F(KeyboardTest, DefWindowProcLeavesAListsKeysToTheList)
{
    OpenLists();
    EXPECT_EQ(DefWindowProc(lists_, WM_VKEYTOITEM, VK_DELETE, MAKELPARAM(WORD(In(ID_KEYED_LIST).id), 0)), -1);
    EXPECT_EQ(DefWindowProc(lists_, WM_USER, 0, 0), 0);
}

} // namespace
} // namespace testing_support
