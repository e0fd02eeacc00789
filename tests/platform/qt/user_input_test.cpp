// SPDX-License-Identifier: GPL-3.0-or-later
// One rule for input with and without a view: each action of a user, made once through the Qt
// view with real input events and once on the state alone with the hooks, leaves the same state
// and sends the same notifications. Text put in through the accessibility interface follows the
// rule of typing too.
#include "tests/platform/qt/user_support.h"

#include <QAccessible>
#include <QLineEdit>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>

namespace testing_support {
namespace {

// The two ways of acting as a user.
struct Driver {
    const char* name;
    void (*click)(HWND);
    void (*clickRow)(HWND, int);
    void (*doubleClickRow)(HWND, int);
    void (*chooseItem)(HWND, int);
    void (*type)(HWND, const std::string&);
    void (*key)(HWND, const std::string&);
    void (*close)(HWND);
};

const Driver RealInput{"real input", QtClick, QtClickRow, QtDoubleClickRow, QtChooseItem, QtType, QtKey, QtClose};
const Driver Hooks{"hooks", UserClick, UserClickRow, UserDoubleClickRow, UserChooseItem, UserType, UserKey, UserClose};

// What the program can see after an action.
struct Outcome {
    std::vector<std::pair<int, WORD>> notifications;
    int closeRequests = 0;
    std::vector<UINT> checked; // the two radio buttons
    std::vector<int> selected; // the notifying list, the quiet list, the combo box
    std::vector<std::string> texts; // the upper-case edit box, the plain one
    int focus = 0;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

void PrintTo(const Outcome& o, std::ostream* out)
{
    *out << "notifications";
    for (const auto& [id, code] : o.notifications)
        *out << " " << id << "/" << code;
    *out << "; close requests " << o.closeRequests << "; checked " << o.checked[0] << o.checked[1] << "; selected "
         << o.selected[0] << " " << o.selected[1] << " " << o.selected[2] << "; texts \"" << o.texts[0] << "\" \""
         << o.texts[1] << "\"; focus " << o.focus;
}

struct InputCase {
    const char* name;
    std::function<void(const Driver&, HWND dialog)> act;
    std::vector<std::pair<int, WORD>> notifications;
    int closeRequests = 0;
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

const InputCase Cases[] = {
    {"ClickAPushButton", [](const Driver& d, HWND dialog) { d.click(GetDlgItem(dialog, ID_BUTTON)); },
     {{ID_BUTTON, BN_CLICKED}}},
    {"ClickARadioButton", [](const Driver& d, HWND dialog) { d.click(GetDlgItem(dialog, ID_SECOND_RADIO)); },
     {{ID_SECOND_RADIO, BN_CLICKED}}},
    {"ClickADisabledButton",
     [](const Driver& d, HWND dialog) {
         EnableWindow(GetDlgItem(dialog, ID_BUTTON), FALSE);
         d.click(GetDlgItem(dialog, ID_BUTTON));
     },
     {}},
    {"ClickARow", [](const Driver& d, HWND dialog) { d.clickRow(GetDlgItem(dialog, ID_LIST), 2); }, {}},
    {"DoubleClickARowOfANotifyingList", [](const Driver& d, HWND dialog) { d.doubleClickRow(GetDlgItem(dialog, ID_LIST), 1); },
     {{ID_LIST, LBN_DBLCLK}}},
    {"DoubleClickARowOfAQuietList",
     [](const Driver& d, HWND dialog) { d.doubleClickRow(GetDlgItem(dialog, ID_QUIET_LIST), 1); }, {}},
    {"ChooseAnotherItem", [](const Driver& d, HWND dialog) { d.chooseItem(GetDlgItem(dialog, ID_COMBO), 2); },
     {{ID_COMBO, CBN_SELCHANGE}}},
    {"ChooseTheItemShown", [](const Driver& d, HWND dialog) { d.chooseItem(GetDlgItem(dialog, ID_COMBO), 0); }, {}},
    {"TypeIntoAnUpperCaseEditBox",
     [](const Driver& d, HWND dialog) { d.type(GetDlgItem(dialog, ID_UPPER_EDIT), "c:\\dos\\é1"); }, {}},
    {"TypeAfterTheTextTheProgramSet",
     [](const Driver& d, HWND dialog) {
         SetDlgItemText(dialog, ID_EDIT, "Mixed ");
         d.type(GetDlgItem(dialog, ID_EDIT), "Case");
     },
     {}},
    {"EnterOnAButton",
     [](const Driver& d, HWND dialog) {
         SetFocus(GetDlgItem(dialog, ID_BUTTON));
         d.key(dialog, "Enter");
     },
     {{ID_BUTTON, BN_CLICKED}}},
    {"EnterInAnEditBox",
     [](const Driver& d, HWND dialog) {
         SetFocus(GetDlgItem(dialog, ID_EDIT));
         d.key(dialog, "Enter");
     },
     {{IDOK, BN_CLICKED}}},
    {"Escape", [](const Driver& d, HWND dialog) { d.key(dialog, "Escape"); }, {{IDCANCEL, BN_CLICKED}}},
    {"TheCloseBox", [](const Driver& d, HWND dialog) { d.close(dialog); }, {}, 1},
};

class InputPathsTest : public UserTest, public ::testing::WithParamInterface<InputCase> {
protected:
    Outcome Act(const Driver& driver)
    {
        SCOPED_TRACE(driver.name);
        recorded().closeDestroys = false;
        OpenControls();
        FillLists();
        CheckRadioButton(Dialog(), ID_FIRST_RADIO, ID_SECOND_RADIO, ID_FIRST_RADIO);
        Settle();
        ClearCommands();
        recorded().messages.clear();

        GetParam().act(driver, Dialog());
        Settle();
        Outcome outcome;
        for (const Command& command : Commands())
            outcome.notifications.emplace_back(command.id, command.code);
        outcome.closeRequests = int(std::count(recorded().messages.begin(), recorded().messages.end(), UINT(WM_CLOSE)));
        outcome.checked = {IsDlgButtonChecked(Dialog(), ID_FIRST_RADIO), IsDlgButtonChecked(Dialog(), ID_SECOND_RADIO)};
        outcome.selected = {SendDlgItemMessage(Dialog(), ID_LIST, LB_GETCURSEL),
                            SendDlgItemMessage(Dialog(), ID_QUIET_LIST, LB_GETCURSEL),
                            SendDlgItemMessage(Dialog(), ID_COMBO, CB_GETCURSEL)};
        for (int id : {ID_UPPER_EDIT, ID_EDIT}) {
            std::string text;
            GetDlgItemText(Dialog(), id, text, 200);
            outcome.texts.push_back(text);
        }
        outcome.focus = GetDlgCtrlID(GetFocus());
        return outcome;
    }
};

TEST_P(InputPathsTest, LeavesTheSameStateWithAndWithoutAView)
{
    const Outcome real = Act(RealInput);
    StartWithoutView();
    const Outcome hooks = Act(Hooks);
    EXPECT_EQ(real.notifications, GetParam().notifications);
    EXPECT_EQ(real.closeRequests, GetParam().closeRequests);
    EXPECT_EQ(hooks, real);
}

INSTANTIATE_TEST_SUITE_P(Actions, InputPathsTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

using StandIn::DefaultTextLimit;
using StandIn::fromQt;

// The text of an edit box as the program reads it, and as its widget shows it.
std::pair<std::string, std::string> textsOf(HWND edit, const QLineEdit* widget)
{
    std::string text;
    GetWindowText(edit, text, DefaultTextLimit + 1);
    return {text, fromQt(widget->text())};
}

// What dictation, an on-screen keyboard or a screen reader's script does to an edit box, through
// the interfaces that Qt's AT-SPI bridge calls: SetTextContents replaces the whole text, and a
// box's value can be set where no editable text is offered.
struct AccessibleTextCase {
    const char* name;
    int edit;
    std::string before; // set by the program
    std::function<void(QAccessibleInterface*)> act;
    std::string after; // what the program reads, and the box shows
    bool enabled = true;
};

void PrintTo(const AccessibleTextCase& c, std::ostream* out) { *out << c.name; }

void replaceAll(QAccessibleInterface* box, const QString& text)
{
    box->editableTextInterface()->replaceText(0, box->textInterface()->characterCount(), text);
}

std::string repeated(const char* text, int count)
{
    std::string all;
    for (int i = 0; i < count; ++i)
        all += text;
    return all;
}

const AccessibleTextCase AccessibleTextCases[] = {
    {"ReplaceThePlainText", ID_EDIT, "old", [](QAccessibleInterface* box) { replaceAll(box, "Mixed Case"); },
     "Mixed Case"},
    {"ReplaceTheTextOfAnUpperCaseBox", ID_UPPER_EDIT, "",
     [](QAccessibleInterface* box) { replaceAll(box, QString::fromUtf8("c:\\dos\\é1")); }, "C:\\DOS\\é1"},
    {"InsertIntoTheMiddle", ID_UPPER_EDIT, "C:\\DOS",
     [](QAccessibleInterface* box) { box->editableTextInterface()->insertText(3, "tools\\"); }, "C:\\TOOLS\\DOS"},
    {"DeleteARange", ID_UPPER_EDIT, "c:\\tools\\dos",
     [](QAccessibleInterface* box) { box->editableTextInterface()->deleteText(3, 9); }, "C:\\DOS"},
    {"DeleteEverything", ID_EDIT, "gone",
     [](QAccessibleInterface* box) { box->editableTextInterface()->deleteText(0, 4); }, ""},
    {"SetTheValue", ID_UPPER_EDIT, "",
     [](QAccessibleInterface* box) { box->setText(QAccessible::Value, "h:\\report.txt"); }, "H:\\REPORT.TXT"},
    // The limit counts bytes; the widget's own maximum counts characters.
    {"TheLimitCutsAWholeCharacter", ID_EDIT, "",
     [](QAccessibleInterface* box) { replaceAll(box, QString::fromUtf8(repeated("é", DefaultTextLimit))); },
     repeated("é", DefaultTextLimit / 2)},
    {"ADisabledBoxKeepsItsText", ID_EDIT, "kept", [](QAccessibleInterface* box) { replaceAll(box, "other"); }, "kept",
     false},
};

class AccessibleTextTest : public UserTest, public ::testing::WithParamInterface<AccessibleTextCase> {};

// Text put into an edit box through the accessibility interface showed in the box, but the program
// never saw it: only typing reached the state.
TEST_P(AccessibleTextTest, ReachesTheProgramAsTypedTextDoes)
{
    const AccessibleTextCase& c = GetParam();
    OpenControls();
    SetDlgItemText(Dialog(), c.edit, c.before);
    EnableWindow(Item(c.edit), c.enabled);
    Settle();
    ClearCommands();
    auto* widget = qobject_cast<QLineEdit*>(WidgetOf(Item(c.edit)));
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(widget);
    ASSERT_TRUE(box && box->editableTextInterface() && box->textInterface());

    c.act(box);
    Settle();
    EXPECT_EQ(textsOf(Item(c.edit), widget), std::pair(c.after, c.after));
    EXPECT_TRUE(Commands().empty());
}

INSTANTIATE_TEST_SUITE_P(Edits, AccessibleTextTest, ::testing::ValuesIn(AccessibleTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Typing in the middle of a box whose text the state raises or cuts. Where the view gave the box
// the state's cut text, the cursor went to the end, away from where the user was typing.
struct CursorCase {
    const char* name;
    int edit;
    std::string before; // set by the program
    int position;       // where the user puts the cursor
    const char* typed;
    std::string after;
};

void PrintTo(const CursorCase& c, std::ostream* out) { *out << c.name; }

const CursorCase CursorCases[] = {
    {"RaisedInAnUpperCaseBox", ID_UPPER_EDIT, "C:\\DOS", 3, "tools\\", "C:\\TOOLS\\DOS"},
    // The second letter makes the text one byte too long, and the state cuts its last character.
    {"CutAtTheLimit", ID_EDIT, repeated("é", DefaultTextLimit / 2), 0, "ab",
     "ab" + repeated("é", DefaultTextLimit / 2 - 1)},
};

class TypingCursorTest : public UserTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(TypingCursorTest, StaysAfterWhatWasTyped)
{
    const CursorCase& c = GetParam();
    OpenControls();
    SetDlgItemText(Dialog(), c.edit, c.before);
    Settle();
    auto* widget = qobject_cast<QLineEdit*>(WidgetOf(Item(c.edit)));
    ASSERT_TRUE(widget);
    widget->setFocus(Qt::MouseFocusReason);
    widget->setCursorPosition(c.position);

    QtType(Item(c.edit), c.typed);
    EXPECT_EQ(textsOf(Item(c.edit), widget), std::pair(c.after, c.after));
    EXPECT_EQ(widget->cursorPosition(), c.position + int(std::strlen(c.typed)));
}

INSTANTIATE_TEST_SUITE_P(Edits, TypingCursorTest, ::testing::ValuesIn(CursorCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace testing_support
