// One rule for input with and without a view: each action of a user, made once through the Qt
// view with real input events and once on the state alone with the hooks, leaves the same state
// and sends the same notifications.
#include "tests/platform/user_support.h"

#include <algorithm>
#include <functional>
#include <ostream>

namespace testing_support {
namespace {

// The two ways of acting as a user.
struct Driver {
    const char* name;
    // Every action takes the control itself, except key and close, which the cases give the
    // dialog.
    void (*click)(HWND);
    void (*clickRow)(HWND, int);
    void (*doubleClickRow)(HWND, int);
    void (*chooseItem)(HWND, int);
    void (*type)(HWND, const std::string&);
    // Acts on whatever has the focus, so a case sets the focus first when the control matters.
    void (*key)(HWND, const std::string&);
    void (*close)(HWND);
};

// The functions are matched to the fields by position. Several share one signature, so two swapped
// entries, such as the row click and the double click, would still compile.
const Driver RealInput{"real input", QtClick, QtClickRow, QtDoubleClickRow, QtChooseItem, QtType, QtKey, QtClose};
const Driver Hooks{"hooks", UserClick, UserClickRow, UserDoubleClickRow, UserChooseItem, UserType, UserKey, UserClose};

// What the program can see after an action.
struct Outcome {
    // Control id and notification code of each command, in order of arrival.
    std::vector<std::pair<int, WORD>> notifications;
    // Counted apart, because WM_CLOSE is a message of its own and not a command.
    int closeRequests = 0;
    std::vector<UINT> checked; // the two radio buttons
    std::vector<int> selected; // the notifying list, the quiet list, the combo box
    std::vector<std::string> texts; // the upper-case edit box, the plain one
    int focus = 0;
    // Compares every member, so a new field takes part at once; PrintTo below has to be extended
    // by hand.
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Expects an Outcome filled by Act(): it reads two checks, three selections and two texts by index
// without looking at the sizes.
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
    // The notifications that must arrive, empty for none. Selections, texts and focus have no
    // expected value here; they are only compared between the two runs.
    std::vector<std::pair<int, WORD>> notifications;
    int closeRequests = 0;
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

// Each action starts from the state that Act() sets up. Choosing combo item 2 there sends
// CBN_SELCHANGE, while choosing item 0, the one already shown, sends nothing.
const InputCase Cases[] = {
    {"ClickAPushButton", [](const Driver& d, HWND dialog) { d.click(GetDlgItem(dialog, ID_BUTTON)); },
     {{ID_BUTTON, BN_CLICKED}}},
    {"ClickARadioButton", [](const Driver& d, HWND dialog) { d.click(GetDlgItem(dialog, ID_SECOND_RADIO)); },
     {{ID_SECOND_RADIO, BN_CLICKED}}},
    {"ClickADisabledButton",
     [](const Driver& d, HWND dialog) {
         // Disabled inside the action, after Act() has set everything up, so the click is the
         // first thing to meet the disabled button.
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
         // The typed text must land at the same place of the program's text in both runs,
         // whichever driver types it.
         SetDlgItemText(dialog, ID_EDIT, "Mixed ");
         d.type(GetDlgItem(dialog, ID_EDIT), "Case");
     },
     {}},
    {"EnterOnAButton",
     [](const Driver& d, HWND dialog) {
         // Enter follows the focus: here it presses the button, and in the edit box of the next
         // case it gives IDOK.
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
    // Opens a fresh dialog in a fixed state, performs the case's action through the given driver
    // and collects what a program could see afterwards.
    Outcome Act(const Driver& driver)
    {
        SCOPED_TRACE(driver.name);
        // Keeps the dialog alive in the close box case, since its controls are read after the
        // action.
        recorded().closeDestroys = false;
        OpenControls();
        FillLists();
        CheckRadioButton(Dialog(), ID_FIRST_RADIO, ID_SECOND_RADIO, ID_FIRST_RADIO);
        // Lets the effects of the set-up finish before the records are cleared; otherwise they
        // could be counted as results of the action.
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
        // The order has to stay that of the comment on the field, as PrintTo and the comparison go
        // by position.
        outcome.selected = {SendDlgItemMessage(Dialog(), ID_LIST, LB_GETCURSEL),
                            SendDlgItemMessage(Dialog(), ID_QUIET_LIST, LB_GETCURSEL),
                            SendDlgItemMessage(Dialog(), ID_COMBO, CB_GETCURSEL)};
        for (int id : {ID_UPPER_EDIT, ID_EDIT}) {
            std::string text;
            GetDlgItemText(Dialog(), id, text, 200);
            outcome.texts.push_back(text);
        }
        // Stored as a control id, because the two runs use different dialogs and their handles
        // need not be equal.
        outcome.focus = GetDlgCtrlID(GetFocus());
        return outcome;
    }
};

TEST_P(InputPathsTest, LeavesTheSameStateWithAndWithoutAView)
{
    // Has to run before StartWithoutView(), after which the windows have no widgets that could
    // receive Qt events.
    const Outcome real = Act(RealInput);
    StartWithoutView();
    const Outcome hooks = Act(Hooks);
    // Only the real run is held against the case's expectations; the hooks are covered by having
    // to equal the real run in full.
    EXPECT_EQ(real.notifications, GetParam().notifications);
    EXPECT_EQ(real.closeRequests, GetParam().closeRequests);
    EXPECT_EQ(hooks, real);
}

INSTANTIATE_TEST_SUITE_P(Actions, InputPathsTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace testing_support
