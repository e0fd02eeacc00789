// SPDX-License-Identifier: GPL-3.0-or-later
// Texts of controls and edit boxes, the cursor, icons, the help window and accessible names.
#include "tests/platform/qt/user_support.h"

#include "platform/startup.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace testing_support {
namespace {

// Checks the services around a dialog's controls from both sides: what the Windows-style calls
// report, and what the Qt widgets and their accessible interfaces show. Most tests start from the
// controls dialog that the fixture opens, act as the program through messages or as the user
// through Qt events, and compare the two. Some effects wait for the event loop, so the point at
// which a test lets it turn is part of what is tested. The help tests add directories under the
// test's root to the resources and look at the window that WinHelp() opens. The placement tests
// are plain geometry and need no dialog.
class ServicesTest : public UserTest {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        OpenControls();
    }

    // Reads through GetDlgItemText(), so the result is the text as the program would get it, cut
    // to 199 bytes, and empty when there is no such control.
    std::string TextOf(int id) const
    {
        std::string text;
        GetDlgItemText(Dialog(), id, text, 200);
        return text;
    }
};

TEST_F(ServicesTest, UppercaseEditRaisesWhatIsTypedOrPastedButNotWhatIsSet)
{
    // The é stays small in the expected text, while the letters c, d, o and s are raised.
    QtType(Item(ID_UPPER_EDIT), "c:\\dos\\é1");
    EXPECT_EQ(TextOf(ID_UPPER_EDIT), "C:\\DOS\\é1");
    QGuiApplication::clipboard()->setText("\\mem.exe");
    // Ctrl+V pastes at the cursor, which stands at the end after the typing, so the raised text is
    // added to what is there.
    QTest::keyClick(WidgetOf(Item(ID_UPPER_EDIT)), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(TextOf(ID_UPPER_EDIT), "C:\\DOS\\é1\\MEM.EXE");
    // Text set by the program keeps its case, even in the box that raises what the user types.
    SetDlgItemText(Dialog(), ID_UPPER_EDIT, "h:\\Report.txt");
    EXPECT_EQ(TextOf(ID_UPPER_EDIT), "h:\\Report.txt");
    QtType(Item(ID_EDIT), "Mixed Case");
    EXPECT_EQ(TextOf(ID_EDIT), "Mixed Case");
}

TEST_F(ServicesTest, TextSetInAnEditBoxIsReadBackAtOnceAndShownByTheNextTurnOfTheLoop)
{
    auto* edit = qobject_cast<QLineEdit*>(WidgetOf(Item(ID_EDIT)));
    ASSERT_TRUE(edit);
    // The loop never lets events run, so reading back must give the last text set, even if the
    // widget has not been given it yet. The widget itself is checked only after PumpMessages().
    for (int i = 0; i < 500; ++i)
        SetDlgItemText(Dialog(), ID_EDIT, "C:\\FILE" + std::to_string(i));
    EXPECT_EQ(TextOf(ID_EDIT), "C:\\FILE499");
    PumpMessages();
    EXPECT_EQ(edit->text(), "C:\\FILE499");
    // Typing goes on from the text that was set.
    SetDlgItemText(Dialog(), ID_EDIT, "AB");
    // No events are pumped between the set and the key, so the "C" has to land after "AB" and not
    // after the older text.
    QtType(Item(ID_EDIT), "C");
    EXPECT_EQ(TextOf(ID_EDIT), "ABC");
}

TEST_F(ServicesTest, TheTextObserverSeesWhatIsSetInEditBoxes)
{
    std::vector<std::tuple<HWND, int, std::string>> seen;
    // Setting a text by dialog and id or by WM_SETTEXT to the control itself reports the same
    // dialog and id. The button's text, set last, adds no entry.
    SetTextObserver([&](HWND dialog, int id, const std::string& text) { seen.emplace_back(dialog, id, text); });
    SetDlgItemText(Dialog(), ID_EDIT, "C:\\AUTOEXEC.BAT");
    SendMessage(Item(ID_UPPER_EDIT), WM_SETTEXT, "A:\\");
    SetDlgItemText(Dialog(), ID_BUTTON, "&Other");
    EXPECT_EQ(seen, (std::vector<std::tuple<HWND, int, std::string>>{{Dialog(), ID_EDIT, "C:\\AUTOEXEC.BAT"},
                                                                       {Dialog(), ID_UPPER_EDIT, "A:\\"}}));
}

TEST_F(ServicesTest, GetTextCopiesAtMostOneLessThanItsCount)
{
    SetDlgItemText(Dialog(), ID_EDIT, "abcdefghij");
    struct Case {
        int maxCount;
        // The count includes the closing null, as in Windows: the ten letters need 11, a count of
        // 10 gives nine of them, and a count of 1 leaves room for none.
        const char* text;
    } cases[] = {{30, "abcdefghij"}, {11, "abcdefghij"}, {10, "abcdefghi"}, {4, "abc"}, {1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxCount);
        std::string text;
        EXPECT_EQ(GetDlgItemText(Dialog(), ID_EDIT, text, c.maxCount), std::strlen(c.text));
        EXPECT_EQ(text, c.text);
    }
    // A character is never cut in two.
    SetDlgItemText(Dialog(), ID_EDIT, "aé");
    // In UTF-8 "aé" takes three bytes, one and two. A count of 3 leaves room for two, which would
    // split the é, so only the "a" is copied and the length is 1.
    std::string text;
    EXPECT_EQ(GetDlgItemText(Dialog(), ID_EDIT, text, 3), 1u);
    EXPECT_EQ(text, "a");
    // A control that does not exist gives nothing.
    text = "old";
    // The old content shows that a failed read empties the string rather than leaving it alone.
    EXPECT_EQ(GetDlgItemText(Dialog(), 999, text, 10), 0u);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(SetDlgItemText(Dialog(), 999, "x"));
}

TEST_F(ServicesTest, WindowTextIsTheCaptionOfADialogAndTheTextOfAControl)
{
    EXPECT_TRUE(SetWindowText(Dialog(), "New Caption"));
    std::string text;
    // The result is the length of the text, 11 for "New Caption", and not the limit of 80.
    EXPECT_EQ(GetWindowText(Dialog(), text, 80), 11);
    EXPECT_EQ(text, "New Caption");
    GetWindowText(Item(ID_BUTTON), text, 80);
    // The ampersand that marks the mnemonic belongs to the text here; accessible names leave it
    // out.
    EXPECT_EQ(text, "&First");
    SendDlgItemMessage(Dialog(), ID_COMBO, CB_ADDSTRING, "WEEKLY");
    // The combo box starts without entries, so the one just added has index 0, and its text
    // becomes the text of the control.
    SendDlgItemMessage(Dialog(), ID_COMBO, CB_SETCURSEL, 0);
    EXPECT_EQ(TextOf(ID_COMBO), "WEEKLY");
}

TEST_F(ServicesTest, TheWaitCursorShowsUntilTheArrowComesBack)
{
    // The system's cursors belong to no instance and are loaded with an empty HINSTANCE; asking
    // for one with the program's own instance gives nothing.
    const HCURSOR wait = LoadCursor(HINSTANCE(), IDC_WAIT);
    const HCURSOR arrow = LoadCursor(HINSTANCE(), IDC_ARROW);
    ASSERT_TRUE(wait);
    ASSERT_TRUE(arrow);
    EXPECT_FALSE(LoadCursor(Instance(), IDC_WAIT));
    EXPECT_EQ(CurrentCursor(), SystemCursor::Arrow);
    // SetCursor() returns the cursor that was set before, which is how the checks below follow
    // each change.
    EXPECT_EQ(SetCursor(wait), arrow);
    // CurrentCursor() follows SetCursor() at once, while Qt's override cursor may lag behind it
    // until events are processed.
    EXPECT_EQ(CurrentCursor(), SystemCursor::Wait);
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(SetCursor(wait), wait); // a second time changes nothing
    EXPECT_EQ(SetCursor(arrow), wait);
    EXPECT_EQ(CurrentCursor(), SystemCursor::Arrow);
    // The arrow shows when the event loop turns again, not in the middle of a command.
    EXPECT_TRUE(QGuiApplication::overrideCursor());
    QCoreApplication::processEvents();
    EXPECT_FALSE(QGuiApplication::overrideCursor());
}

TEST_F(ServicesTest, ACommandThatSetsBothCursorsForEachFileKeepsTheWaitCursorUp)
{
    const HCURSOR wait = LoadCursor(HINSTANCE(), IDC_WAIT);
    const HCURSOR arrow = LoadCursor(HINSTANCE(), IDC_ARROW);
    // Qt keeps override cursors on a stack, so one pushed per file would need a thousand restores.
    // Events are processed once after the loop, and the stack must be empty then.
    for (int file = 0; file < 1000; ++file) {
        SetCursor(wait);
        SetCursor(arrow);
        ASSERT_TRUE(QGuiApplication::overrideCursor());
        ASSERT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(QGuiApplication::overrideCursor()); // one arrow undoes the one wait cursor shown
    EXPECT_EQ(CurrentCursor(), SystemCursor::Arrow);
}

TEST_F(ServicesTest, EveryControlHasAnAccessibleName)
{
    // Some controls have a text of their own and others take a name from elsewhere, yet each must
    // have one. Mnemonic marks are dropped, as in "First" for "&First", while the colon of "Name:"
    // stays.
    const std::pair<int, const char*> names[] = {
        {ID_BUTTON, "First"},      {ID_LIST, "Unsorted"},     {ID_SORTED_LIST, "Sorted"}, {ID_QUIET_LIST, "Quiet"},
        {ID_COMBO, "Scripts"},     {ID_UPPER_EDIT, "Name:"},  {ID_EDIT, "Plain"},         {ID_FIRST_RADIO, "Left"},
        {ID_SECOND_RADIO, "Right"}, {ID_SORTED_COMBO, "Sorted Combo"},
    };
    for (const auto& [id, name] : names)
        EXPECT_EQ(AccessibleName(Item(id)), name) << id;
}

TEST_F(ServicesTest, AComboBoxIsNamedByItsLabelAndItsCurrentTextIsItsValue)
{
    SendDlgItemMessage(Dialog(), ID_COMBO, CB_ADDSTRING, "WEEKLY");
    SendDlgItemMessage(Dialog(), ID_COMBO, CB_SETCURSEL, 0);
    QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(WidgetOf(Item(ID_COMBO)));
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->role(), QAccessible::ComboBox);
    EXPECT_EQ(combo->text(QAccessible::Name), "Scripts");
    EXPECT_EQ(combo->text(QAccessible::Value), "WEEKLY");
    // The list is the only child, so the combo box shows a reader its current text itself, as its
    // value.
    ASSERT_EQ(combo->childCount(), 1);
    EXPECT_EQ(combo->child(0)->role(), QAccessible::List);
}

// A screen reader could not tell which entry a drop-down list showed: it had no text to read, and
// its list marked an entry only once the user had opened it.
TEST_F(ServicesTest, TheCurrentEntryOfAComboBoxCanBeReadWhateverSelectedIt)
{
    // The order gives the indexes used below: WEEKLY is 0, PHOTOS 1 and ARCHIVE 2.
    for (const char* script : {"WEEKLY", "PHOTOS", "ARCHIVE"})
        SendDlgItemMessage(Dialog(), ID_COMBO, CB_ADDSTRING, script);
    QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(WidgetOf(Item(ID_COMBO)));
    ASSERT_TRUE(combo);
    QAccessibleTextInterface* text = combo->textInterface();
    ASSERT_TRUE(text);
    // The list's accessible marks the entries its view selects.
    const QAbstractItemView* list = qobject_cast<QComboBox*>(WidgetOf(Item(ID_COMBO)))->view();
    // Asks the view's selection model directly, so the entries can be read without opening the
    // drop-down list.
    const auto selectedEntries = [list] {
        QStringList names;
        for (const QModelIndex& index : list->selectionModel()->selectedIndexes())
            names.append(index.data().toString());
        return names;
    };
    // The cases run in order, each from the state the last one left. Once the user has chosen
    // PHOTOS at index 1, deleting index 1 leaves nothing selected and moves ARCHIVE from 2 to 1,
    // so the last case selects ARCHIVE with index 1.
    const struct Case {
        const char* name;
        std::function<void()> select;
        const char* current;
    } cases[] = {
        {"Nothing yet", [] {}, ""},
        {"CB_SETCURSEL", [&] { SendDlgItemMessage(Dialog(), ID_COMBO, CB_SETCURSEL, 2); }, "ARCHIVE"},
        {"CB_SELECTSTRING", [&] { SendDlgItemMessage(Dialog(), ID_COMBO, CB_SELECTSTRING, -1, "we"); }, "WEEKLY"},
        {"The user", [&] { QtChooseItem(Item(ID_COMBO), 1); }, "PHOTOS"},
        {"Its entry removed", [&] { SendDlgItemMessage(Dialog(), ID_COMBO, CB_DELETESTRING, 1); }, ""},
        {"CB_SETCURSEL after", [&] { SendDlgItemMessage(Dialog(), ID_COMBO, CB_SETCURSEL, 1); }, "ARCHIVE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.select();
        const QString current = QString::fromUtf8(c.current);
        EXPECT_EQ(combo->text(QAccessible::Value), current);
        EXPECT_EQ(text->characterCount(), current.size());
        // An end of -1 means up to the end of the text.
        EXPECT_EQ(text->text(0, -1), current);
        // The end offset is exclusive, so 1 to 3 is two characters: "RC" of "ARCHIVE", and nothing
        // when no entry is selected.
        EXPECT_EQ(text->text(1, 3), current.mid(1, 2));
        EXPECT_EQ(selectedEntries(), current.isEmpty() ? QStringList() : QStringList{current});
    }
    // Only the user's choice notified the dialog.
    Settle();
    // Kept in a variable so that begin() and end() below belong to the same vector.
    const std::vector<Command> commands = Commands();
    // Four of the cases change the selection by message and one selects nothing; only the choice
    // made through QtChooseItem() may count.
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const Command& c) { return c.id == ID_COMBO && c.code == CBN_SELCHANGE; }),
              1);
}

TEST_F(ServicesTest, RadioButtonsAreAnnouncedAsRadioButtons)
{
    // The second and third arguments are the ends of the group and the last is the button to
    // check. The right one starts checked, so pressing the left one has to change both.
    CheckRadioButton(Dialog(), ID_FIRST_RADIO, ID_SECOND_RADIO, ID_SECOND_RADIO);
    QAccessibleInterface* right = QAccessible::queryAccessibleInterface(WidgetOf(Item(ID_SECOND_RADIO)));
    ASSERT_TRUE(right);
    EXPECT_EQ(right->role(), QAccessible::RadioButton);
    EXPECT_TRUE(right->state().checkable);
    EXPECT_TRUE(right->state().checked);
    EXPECT_EQ(right->text(QAccessible::Name), "Right");
    QAccessibleInterface* left = QAccessible::queryAccessibleInterface(WidgetOf(Item(ID_FIRST_RADIO)));
    EXPECT_FALSE(left->state().checked);
    // Pressing it as a screen reader does checks it and clears the other.
    left->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(IsDlgButtonChecked(Dialog(), ID_FIRST_RADIO), 1u);
    EXPECT_EQ(IsDlgButtonChecked(Dialog(), ID_SECOND_RADIO), 0u);
}

TEST_F(ServicesTest, AccessibleNamesFollowTheTextsOfControlsAndLabels)
{
    // The names are asked for again after each change, so one remembered from when the dialog
    // opened would fail here.
    SetDlgItemText(Dialog(), ID_BUTTON, "&Second");
    EXPECT_EQ(AccessibleName(Item(ID_BUTTON)), "Second");
    // The first static of the template is the label above the unsorted list.
    SetDlgItemText(Dialog(), -1, "&Entries");
    EXPECT_EQ(AccessibleName(Item(ID_LIST)), "Entries");
}

TEST_F(ServicesTest, IconsAreFoundByNameWithoutRegardToCase)
{
    // Static because the resource table holds only the image's address, which has to stay valid
    // for as long as the platform uses the table. Every pixel is 3, inside the palette of 16
    // colours.
    static const IconImage icon = [] {
        IconImage image;
        image.palette.assign(16, RGB(0, 128, 0));
        image.pixels.assign(32 * 32, 3);
        return image;
    }();
    // Its palette has the indexes 0 and 1 alone, while every pixel is 5.
    static const IconImage broken = [] {
        IconImage image;
        image.palette.assign(2, RGB(0, 0, 0));
        image.pixels.assign(32 * 32, 5);
        return image;
    }();
    // Starts from the fixture's own resources, so the restart below changes nothing but the icons.
    ResourceTable table = Resources();
    table.icons = {{"DISK", &icon}, {"BROKEN", &broken}};
    std::string error;
    ASSERT_TRUE(PlatformStartHeadless("tests", table, error)) << error;
    const HICON disk = LoadIcon(Instance(), "disk");
    EXPECT_TRUE(disk);
    // The same handle comes back whatever the case of the name, so one icon does not end up with
    // several handles.
    EXPECT_EQ(LoadIcon(Instance(), "Disk"), disk);
    EXPECT_FALSE(LoadIcon(Instance(), "none"));
    EXPECT_FALSE(LoadIcon(Instance(), "broken")); // a pixel outside its palette
}

class HelpTest : public ServicesTest {
protected:
    ResourceTable Resources() override
    {
        ResourceTable table = UserTest::Resources();
        // None of these tests puts a document in the first directory, so it is found only if the
        // search goes on to the second.
        table.helpDirectories = {Root() + "/nowhere", Root() + "/help"};
        return table;
    }
};

TEST_F(HelpTest, ShowsTheDocumentOfTheHelpFileAtItsIndexWithoutWaiting)
{
    WriteFile(Root() + "/help/tervup.html",
              "<html><head><title>Tervane Help</title></head><body><p>Top</p>"
              "<h1><a name=\"index\">Index</a></h1><p>Scripts and runs</p></body></html>");
    // The .HLP name in capitals leads to the file tervup.html in small letters: the name is
    // lowered and its extension replaced.
    EXPECT_TRUE(WinHelp(Dialog(), "TERVUP.HLP", HELP_INDEX, 0));
    HelpView help = CurrentHelp();
    EXPECT_TRUE(help.visible);
    EXPECT_EQ(help.document, Root() + "/help/tervup.html");
    EXPECT_NE(help.text.find("Scripts and runs"), std::string::npos);
    // Help is not modal: the call has returned with the window up, and the dialog can still be
    // used.
    EXPECT_TRUE(IsWindowEnabled(Dialog()));
    EXPECT_TRUE(WinHelp(Dialog(), "tervup.hlp", HELP_QUIT, 0));
    EXPECT_FALSE(CurrentHelp().visible);
}

// A screen reader announced the help window as a label named Help instead of by its title.
TEST_F(HelpTest, TheHelpWindowIsAFrameCaptionedByItsDocumentWithTheTextInside)
{
    WriteFile(Root() + "/help/tervup.html",
              "<html><head><title>Tervane Help</title></head><body><p>Scripts and runs</p></body></html>");
    ASSERT_TRUE(WinHelp(Dialog(), "TERVUP.HLP", HELP_INDEX, 0));
    // Looks for the window among all the top-level ones by its title, which has to come from the
    // document's title element.
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto help = std::find_if(windows.begin(), windows.end(),
                                   [](const QWidget* w) { return w->isVisible() && w->windowTitle() == "Tervane Help"; });
    ASSERT_NE(help, windows.end());
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(*help);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name), "Tervane Help");
    bool textInside = false;
    // The text belongs to some child of the frame, so each is tried; a child without a text
    // interface is passed over.
    for (int i = 0; i < frame->childCount(); ++i) {
        if (QAccessibleTextInterface* text = frame->child(i)->textInterface())
            textInside = textInside || text->text(0, text->characterCount()).contains("Scripts and runs");
    }
    EXPECT_TRUE(textInside);
}

TEST_F(HelpTest, AMissingDocumentIsNamedInTheHelpWindow)
{
    // The call succeeds even so, and the window itself tells the user what was looked for: the
    // name as asked and the .html name made from it. The document path stays empty.
    EXPECT_TRUE(WinHelp(Dialog(), "absent.hlp", HELP_INDEX, 0));
    const HelpView help = CurrentHelp();
    EXPECT_TRUE(help.visible);
    EXPECT_EQ(help.document, "");
    EXPECT_NE(help.text.find("Cannot find"), std::string::npos);
    EXPECT_NE(help.text.find("absent.hlp"), std::string::npos);
    EXPECT_NE(help.text.find("absent.html"), std::string::npos);
}

// Gives null when no help window is visible; a window that exists but is hidden does not count.
QMainWindow* ShownHelpWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<QMainWindow*>(widget); window && window->objectName() == "help" && window->isVisible())
            return window;
    }
    return nullptr;
}

// The help window opened at the screen's top-left corner, over the dialog that asked for it.
TEST_F(HelpTest, TheHelpWindowOpensBesideTheDialogNotOverIt)
{
    // The dialog goes to the top-left corner, where help used to open and where there is room to
    // its right. With these flags the zero size and the empty window handle are ignored.
    ASSERT_TRUE(SetWindowPos(Dialog(), HWND(), 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    Settle();
    ASSERT_TRUE(WinHelp(Dialog(), "tervup.hlp", HELP_INDEX, 0));
    QMainWindow* help = ShownHelpWindow();
    ASSERT_TRUE(help);
    // frameGeometry() includes the title bar and borders, so the frames must not overlap either.
    const QRect dialog = WidgetOf(Dialog())->frameGeometry();
    const QRect shown = help->frameGeometry();
    EXPECT_FALSE(shown.intersects(dialog)) << "dialog " << dialog.x() << "," << dialog.y() << " help " << shown.x() << ","
                                           << shown.y();
    // QRect::right() is the last column inside the rectangle, so a help window that touches the
    // dialog's edge still passes.
    EXPECT_GT(shown.left(), dialog.right());
    EXPECT_TRUE(help->screen()->availableGeometry().contains(shown));
}

struct ClosingKey {
    const char* name;
    QKeyCombination keys;
};
void PrintTo(const ClosingKey& c, std::ostream* out) { *out << c.name; }

class HelpKeyTest : public HelpTest, public ::testing::WithParamInterface<ClosingKey> {};

TEST_P(HelpKeyTest, AKeyClosesTheHelpWindow)
{
    ASSERT_TRUE(WinHelp(Dialog(), "tervup.hlp", HELP_INDEX, 0));
    QMainWindow* help = ShownHelpWindow();
    ASSERT_TRUE(help);
    // Qt runs a window's shortcuts only while that window is active, so it is made active before
    // the key is sent.
    QApplication::setActiveWindow(help);
    QTest::keyClick(help->centralWidget(), GetParam().keys.key(), GetParam().keys.keyboardModifiers());
    EXPECT_FALSE(CurrentHelp().visible);
    // Help opens it again, and in its place beside the dialog.
    ASSERT_TRUE(WinHelp(Dialog(), "tervup.hlp", HELP_INDEX, 0));
    EXPECT_TRUE(CurrentHelp().visible);
}

INSTANTIATE_TEST_SUITE_P(Keys, HelpKeyTest,
                         ::testing::Values(ClosingKey{"Escape", QKeyCombination(Qt::Key_Escape)},
                                           ClosingKey{"CtrlW", QKeyCombination(Qt::ControlModifier, Qt::Key_W)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The rectangles are written as x, y, width and height; `wanted` is the size asked for, which the
// result may cut down.
struct PlaceCase {
    const char* name;
    QRect owner;
    QSize wanted;
    QRect expected;
};
void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class PlaceBesideTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceBesideTest, PlacesTheWindowBesideTheOwner)
{
    const QRect screen(0, 0, 1280, 1024);
    // The cases below fix the order of choice: right at full size, then left, then the wider side
    // narrowed, and only then below or above.
    const QRect place = StandIn::placeBeside(GetParam().owner, GetParam().wanted, screen);
    EXPECT_EQ(place, GetParam().expected) << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
    // Holds for each case, whatever had to be moved or cut to get there.
    EXPECT_TRUE(screen.contains(place));
}

// On a screen of 1280 by 1024, an owner at 100 and 400 wide ends at 500, so 640 more fit on its
// right. One at 700 leaves 180 there, so the window goes to 700 - 640 = 60. The raised one gets y
// = 1024 - 480 = 544. The centred owner has 440 free on the left and 424 on the right, so the left
// wins; with 432 on both, the right does. In the last case 324 remain below an owner that ends at
// 700, against 200 above, so the height becomes 324.
INSTANTIATE_TEST_SUITE_P(
    Places, PlaceBesideTest,
    ::testing::Values(
        PlaceCase{"RightAtFullSize", {100, 200, 400, 300}, {640, 480}, {500, 200, 640, 480}},
        PlaceCase{"LeftWhereTheRightHasNoRoom", {700, 200, 400, 300}, {640, 480}, {60, 200, 640, 480}},
        // Moved up to stay on the screen, still beside the owner.
        PlaceCase{"RaisedToStayOnTheScreen", {100, 800, 400, 200}, {640, 480}, {500, 544, 640, 480}},
        // A centred owner leaves too little room on either side: the wider side, narrowed.
        PlaceCase{"NarrowedOnTheSideWithMoreRoom", {440, 400, 416, 290}, {642, 500}, {0, 400, 440, 500}},
        PlaceCase{"NarrowedOnTheRightOnATie", {432, 400, 416, 290}, {642, 500}, {848, 400, 432, 500}},
        // Too narrow a room beside it: below, made lower.
        PlaceCase{"BelowAWideOwner", {100, 100, 1000, 400}, {640, 480}, {100, 500, 640, 480}},
        PlaceCase{"AboveAWideOwnerLowOnTheScreen", {100, 600, 1000, 400}, {640, 480}, {100, 120, 640, 480}},
        PlaceCase{"LowerBelowWhereRoomIsShort", {100, 200, 1000, 500}, {640, 480}, {100, 700, 640, 324}}),
    [](const auto& info) { return std::string(info.param.name); });

// A message box's width came from its text and allowed its caption 50 pixels besides, so that
// openbox showed "Terva...ckup" in its title bar.
struct CaptionCase {
    const char* name;
    const char* caption;
};
void PrintTo(const CaptionCase& c, std::ostream* out) { *out << c.name; }

class MessageBoxCaptionTest : public ServicesTest, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(MessageBoxCaptionTest, TheBoxIsWideEnoughForItsCaption)
{
    // Both start at 0, so the first check below fails if the timer never finds the box.
    int width = 0;
    int needed = 0;
    QTimer::singleShot(30, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        // Measured while the box is up, because the Escape that follows ends it and lets
        // MessageBox() return.
        width = box->width();
        needed = StandIn::messageBoxWidthFor(box->windowTitle());
        QTest::keyClick(box, Qt::Key_Escape);
    });
    MessageBox(Dialog(), "Done.", GetParam().caption, MB_OK | MB_ICONINFORMATION);
    // Measures the caption in the font Qt uses for the title bars of its subwindows, not in the
    // font of the box's text.
    const int caption = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(GetParam().caption);
    // Room for a window manager's buttons and frame beside the caption, which Qt's own 50 pixels are not.
    EXPECT_GE(needed, caption + 100);
    // The first check holds the helper's figure to the caption, this one holds the real box to the
    // helper's figure.
    EXPECT_GE(width, needed);
}

// The box's text is the short "Done." each time, so the caption is what calls for the width.
INSTANTIATE_TEST_SUITE_P(Captions, MessageBoxCaptionTest,
                         ::testing::Values(CaptionCase{"Program", "Tervane Backup"}, CaptionCase{"Copy", "Copy File"},
                                           CaptionCase{"Long", "Remove Script and All Its Entries From The List"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace testing_support
