// SPDX-License-Identifier: GPL-3.0-or-later
// Modal boxes and dialogs: the owner receives no command until they end; Enter gives the default
// button, Escape and the close request give Cancel (No for a Yes/No box); a Yes/No box gives only
// Yes or No; the modal hook records each box and answers it as a user would.
#include "tests/platform/qt/user_support.h"

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

namespace testing_support {
namespace {

// Runs message boxes and dialogs in their own modal loops, and compares the value each returns
// with the owner's state and the commands recorded. The call that opens a box does not return
// until the box ends, so a test sets its user actions on a timer first and checks their effects
// afterwards. The tests of the hook install a handler instead, which answers each box in turn. The
// fixture opens the controls dialog, which serves as the owner, and then empties the records, so
// that what they hold later came from the test itself.
class ModalTest : public UserTest {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        OpenControls();
        ClearCommands();
        // Must come after OpenControls(), because a later test takes the first recorded message to
        // be the prompt's WM_INITDIALOG.
        recorded().messages.clear();
    }

    // Runs `during` once the modal loop that `run` starts is under way.
    template <class Run>
    auto WhileModal(std::function<void()> during, Run run)
    {
        // The timer starts before `run`, which blocks; the modal loop then fires it. `run` must
        // still be in that loop at that moment, since `during` usually refers to locals of the
        // test.
        QTimer::singleShot(30, [during] { during(); });
        return run();
    }

    // Counts by window, because commands of the prompt dialog are recorded in the same list and
    // must not be taken for the owner's.
    int CommandsToTheOwner() const
    {
        int count = 0;
        for (const Command& command : Commands())
            count += command.window == Dialog() ? 1 : 0;
        return count;
    }
};

struct BoxCase {
    const char* name;
    UINT type;
    const char* action; // "Enter", "Escape", "Close"
    int result;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BoxCase; failures then show the case's name instead of its bytes.
void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }

class MessageBoxTest : public ModalTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxTest, GivesOnlyTheAnswersOfItsButtons)
{
    const BoxCase& c = GetParam();
    // Starts as true so that the check below fails if the lambda never gets as far as reading the
    // state.
    bool ownerEnabled = true;
    const int result = WhileModal(
        [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_TRUE(qobject_cast<QMessageBox*>(box));
            ownerEnabled = IsWindowEnabled(Dialog());
            // The owner's button, clicked while the box is up, does nothing.
            QtClick(Item(ID_BUTTON));
            // Made a std::string because == on two `const char*` would compare addresses.
            if (std::string(c.action) == "Close")
                box->close();
            else
                QTest::keyClick(box, std::string(c.action) == "Enter" ? Qt::Key_Return : Qt::Key_Escape);
        },
        [&] { return MessageBox(Dialog(), "Save the script?", "Tervane Test", c.type); });
    EXPECT_EQ(result, c.result);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(Dialog()));
    // Comes before the count so that a command still on its way is counted too.
    Settle();
    EXPECT_EQ(CommandsToTheOwner(), 0);
}

// A box with MB_OK alone has no button for refusal, so Escape and closing give IDOK there, while
// the same actions on a Yes/No box give IDNO.
INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageBoxTest,
    ::testing::Values(BoxCase{"YesNoEnterIsYes", MB_YESNO | MB_ICONQUESTION, "Enter", IDYES},
                      BoxCase{"YesNoEscapeIsNo", MB_YESNO | MB_ICONQUESTION, "Escape", IDNO},
                      BoxCase{"YesNoCloseIsNo", MB_YESNO | MB_ICONQUESTION, "Close", IDNO},
                      BoxCase{"OkEnterIsOk", MB_OK | MB_ICONINFORMATION, "Enter", IDOK},
                      BoxCase{"OkEscapeIsOk", MB_OK | MB_ICONSTOP, "Escape", IDOK},
                      BoxCase{"OkCloseIsOk", MB_OK, "Close", IDOK}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModalTest, MessageBoxShowsItsCaptionTextIconAndButtons)
{
    // Shows one box per call and returns what it looked like. The properties are copied out before
    // Escape is sent, since the box ends with that key.
    const auto shown = [](UINT type) {
        QString caption;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QTimer::singleShot(30, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        MessageBox(HWND(), "The file is gone.", "Copy File", type);
        return std::tuple{caption, text, icon, buttons};
    };
    // MB_ICONSTOP names no buttons, and MB_OK is zero, so the box has the OK button alone.
    EXPECT_EQ(shown(MB_ICONSTOP), std::tuple(QString("Copy File"), QString("The file is gone."), QMessageBox::Critical,
                                             QMessageBox::StandardButtons(QMessageBox::Ok)));
    EXPECT_EQ(std::get<2>(shown(MB_ICONINFORMATION)), QMessageBox::Information);
    EXPECT_EQ(std::get<2>(shown(MB_ICONQUESTION | MB_YESNO)), QMessageBox::Question);
    EXPECT_EQ(std::get<3>(shown(MB_ICONQUESTION | MB_YESNO)), QMessageBox::Yes | QMessageBox::No);
}

TEST_F(ModalTest, TheHookRecordsEachBoxAndGivesItsAnswer)
{
    std::vector<ShownModal> shown;
    // One answer is used up per box. IDYES fits the first; IDOK is no answer to the second, a
    // Yes/No box, which gives IDNO; IDNO is no answer to the third, which has only OK and gives
    // IDOK.
    std::vector<int> answers = {IDYES, IDOK, IDNO};
    SetModalHandler([&](const ShownModal& box) {
        shown.push_back(box);
        const int answer = answers.front();
        answers.erase(answers.begin());
        return ModalAnswer{answer, {}};
    });
    EXPECT_EQ(MessageBox(Dialog(), "Save?", "Tervane Test", MB_YESNO | MB_ICONQUESTION), IDYES);
    // An answer that the box cannot give becomes its refusal.
    EXPECT_EQ(MessageBox(Dialog(), "Overwrite?", "Tervane Test", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBox(HWND(), "Done.", "Copy File", MB_OK | MB_ICONINFORMATION), IDOK);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].kind, ShownModal::Kind::MessageBox);
    EXPECT_EQ(shown[0].owner, Dialog());
    EXPECT_EQ(shown[0].caption, "Tervane Test");
    EXPECT_EQ(shown[0].text, "Save?");
    EXPECT_EQ(shown[0].flags, UINT(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(shown[2].owner, HWND());
}

struct DialogCase {
    const char* name;
    // "Close" is told apart from the key names in the test and goes to QtClose() instead of
    // QtKey().
    const char* action; // a key for UserKey, or "Close"
    int result;
};

void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.name; }

class DialogBoxTest : public ModalTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogBoxTest, EndsWithOkOrCancelAndKeepsTheOwnerOut)
{
    const DialogCase& c = GetParam();
    bool ownerEnabled = true;
    const int result = WhileModal(
        [&] {
            const HWND prompt = FindWindow("", "Prompt");
            ASSERT_TRUE(prompt);
            ownerEnabled = IsWindowEnabled(Dialog());
            // The edit box has the focus as soon as the prompt is up, before anything is clicked
            // or typed.
            EXPECT_EQ(GetDlgCtrlID(GetFocus()), ID_PROMPT_EDIT);
            QtType(GetDlgItem(prompt, ID_PROMPT_EDIT), "weekly");
            // The click and Alt+F both aim at the same button of the owner, by mouse and by
            // mnemonic; neither may reach it while the prompt is open.
            QtClick(Item(ID_BUTTON));
            QtKey(Dialog(), "Alt+F");
            if (std::string(c.action) == "Close")
                QtClose(prompt);
            else
                QtKey(prompt, c.action);
        },
        [&] { return DialogBox(Instance(), "PROMPT", Dialog(), TestDialogProc); });
    EXPECT_EQ(result, c.result);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(Dialog()));
    EXPECT_FALSE(FindWindow("", "Prompt"));
    Settle();
    EXPECT_EQ(CommandsToTheOwner(), 0);
    ASSERT_FALSE(Commands().empty());
    // The prompt's last command carries the same id that DialogBox() returns, even when the window
    // was closed rather than a button pressed.
    EXPECT_EQ(Commands().back().id, c.result);
    EXPECT_EQ(recorded().messages.front(), UINT(WM_INITDIALOG));
    EXPECT_EQ(recorded().controlsAtInitDialog, 2); // its edit box and OK button exist by then
}

INSTANTIATE_TEST_SUITE_P(Keys, DialogBoxTest,
                         ::testing::Values(DialogCase{"EnterIsOk", "Enter", IDOK}, DialogCase{"EscapeIsCancel", "Escape", IDCANCEL},
                                           DialogCase{"CloseIsCancel", "Close", IDCANCEL},
                                           DialogCase{"MnemonicOfCancel", "Alt+C", IDCANCEL}),
                         [](const auto& info) { return std::string(info.param.name); });

// A screen reader announced every dialog as a filler, a role for a part of a window.
TEST_F(ModalTest, ADialogBoxIsAnnouncedAsADialogAndAMadeDialogAsAFrame)
{
    QAccessible::Role promptRole = QAccessible::NoRole;
    WhileModal(
        [&] {
            const HWND prompt = FindWindow("", "Prompt");
            ASSERT_TRUE(prompt);
            // Asked while the prompt is open, as its window can no longer be found once
            // DialogBox() has returned.
            promptRole = QAccessible::queryAccessibleInterface(WidgetOf(prompt))->role();
            QtKey(prompt, "Escape");
        },
        [&] { return DialogBox(Instance(), "PROMPT", Dialog(), TestDialogProc); });
    EXPECT_EQ(promptRole, QAccessible::Dialog);
    QAccessibleInterface* main = QAccessible::queryAccessibleInterface(WidgetOf(Dialog()));
    EXPECT_EQ(main->role(), QAccessible::Window);
    EXPECT_EQ(main->text(QAccessible::Name), WidgetOf(Dialog())->windowTitle());
}

// Global because a dialog procedure is a plain function and cannot capture; each run clears it
// first.
std::string PromptText;

BOOL KeepingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Reads the edit box before TestDialogProc gets the command that ends the dialog. Cancel
    // copies nothing, so PromptText then stays empty.
    if (message == WM_COMMAND && wParam == IDOK)
        GetDlgItemText(dialog, ID_PROMPT_EDIT, PromptText, 80);
    // Changes the caption during initialisation, so a hook that records "Asked Now" was called
    // after WM_INITDIALOG.
    if (message == WM_INITDIALOG)
        SetWindowText(dialog, "Asked Now");
    return TestDialogProc(dialog, message, wParam, lParam);
}

TEST_F(ModalTest, TheHookTypesIntoTheRealDialogAndPressesEnterOrEscape)
{
    std::vector<ShownModal> shown;
    // The second text must not come out anywhere: its answer is IDCANCEL, and KeepingDialogProc
    // keeps text on IDOK alone.
    std::vector<ModalAnswer> answers = {{IDOK, "Résumé 2"}, {IDCANCEL, "dropped"}};
    SetModalHandler([&](const ShownModal& box) {
        shown.push_back(box);
        const ModalAnswer answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
    PromptText.clear();
    EXPECT_EQ(DialogBox(Instance(), "prompt", Dialog(), KeepingDialogProc), IDOK);
    EXPECT_EQ(PromptText, "Résumé 2");
    PromptText.clear();
    EXPECT_EQ(DialogBox(Instance(), "prompt", Dialog(), KeepingDialogProc), IDCANCEL);
    EXPECT_EQ(PromptText, "");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, ShownModal::Kind::DialogBox);
    EXPECT_EQ(shown[0].owner, Dialog());
    EXPECT_EQ(shown[0].caption, "Asked Now");
    // For a dialog the hook's text is the template name as the caller wrote it. The small letters
    // also show that the template "PROMPT" is found in either case.
    EXPECT_EQ(shown[0].text, "prompt");
    EXPECT_TRUE(IsWindowEnabled(Dialog()));
}

TEST_F(ModalTest, ADialogBoxOfAnUnknownTemplateGivesMinusOne)
{
    EXPECT_EQ(DialogBox(Instance(), "nothing", Dialog(), TestDialogProc), -1);
    // The failed call must not leave the owner disabled, as no dialog would be there to enable it
    // again.
    EXPECT_TRUE(IsWindowEnabled(Dialog()));
}

} // namespace
} // namespace testing_support
