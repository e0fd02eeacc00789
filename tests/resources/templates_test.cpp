// SPDX-License-Identifier: GPL-3.0-or-later
// Both dialog templates made for real: every control where the tables put it, in their Tab
// order, with its mnemonic and its accessible name; the radio buttons one group; the icon.
#include "resources/resources.h"

#include "platform/gdi.h"
#include "platform/window/state.h"
#include "resources/control_ids.h"
#include "tests/support/view_fixture.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QWidget>

#include <cstdlib>

namespace testing_support {
namespace {

// Places and sizes are in dialog units, which CheckLayout turns into pixels. The text keeps its
// mnemonic ampersand, the accessible name does not. CheckLayout leaves tabStop alone; TabStops
// reads it to build the expected Tab order.
struct ExpectedControl {
    int id;
    const char* kind; // "button", "radio", "static", "list", "combo", "edit"
    const char* text;
    int x, y, cx, cy;
    bool tabStop;
    const char* accessibleName;
};

// The tables of the two dialogs, control by control in template order.
const ExpectedControl TervaneControls[] = {
    {IDC_CREATE, "button", "Cr&eate", 84, 25, 34, 14, true, "Create"},
    {IDC_OPEN, "button", "O&pen", 84, 42, 34, 14, true, "Open"},
    {IDC_ADD, "button", "&Add", 84, 59, 17, 14, true, "Add"},
    {IDC_SUB, "button", "S&ub", 101, 59, 17, 14, true, "Sub"},
    {IDC_SAVE, "button", "&Save", 84, 76, 34, 14, true, "Save"},
    {IDC_REMOVE, "button", "&Remove", 84, 93, 34, 14, true, "Remove"},
    {IDC_HELP, "button", "&Help", 84, 110, 34, 14, true, "Help"},
    {IDC_SOURCELIST, "list", "", 8, 22, 67, 110, false, "Source Files"},
    {IDC_STATIC, "static", "Source Files", 8, 8, 69, 8, false, "Source Files"},
    {IDC_TARGETLIST, "list", "", 127, 22, 66, 110, false, "Target Path"},
    {IDC_STATIC, "static", "Options", 82, 8, 38, 8, false, "Options"},
    {IDC_STATIC, "static", "Target Path", 125, 8, 71, 8, false, "Target Path"},
    {IDC_SCRIPTS, "combo", "", 199, 22, 73, 109, true, "Speed Scripts"},
    {IDC_STATIC, "static", "Speed Scripts", 201, 8, 70, 8, false, "Speed Scripts"},
    {IDC_STATIC, "static", "Source File", 7, 140, 39, 8, false, "Source File"},
    {IDC_STATIC, "static", "Target Path", 7, 160, 40, 8, false, "Target Path"},
    {IDC_SOURCEFILE, "edit", "", 49, 138, 110, 12, true, "Source File"},
    {IDC_TARGETPATH, "edit", "", 49, 158, 110, 12, true, "Target Path"},
    {IDC_BROWSER, "list", "", 200, 39, 71, 90, false, "Files"},
    {IDC_BACKUP, "radio", "Back Up", 170, 138, 38, 12, true, "Back Up"},
    {IDC_RESTORE, "radio", "Restore", 170, 158, 37, 12, true, "Restore"},
    {IDC_RUN, "button", "&OK", 222, 137, 30, 14, true, "OK"},
    {IDC_EXIT, "button", "&Cancel", 222, 156, 30, 14, true, "Cancel"},
};

// The prompt line is empty in the template, so the edit box it names has an empty accessible name
// as well until a text is set.
const ExpectedControl InputControls[] = {
    {IDC_PROMPT, "static", "", 10, 8, 160, 10, false, ""},
    {IDC_NAME, "edit", "", 10, 20, 160, 12, true, ""},
    {IDOK, "button", "&OK", 47, 42, 40, 14, true, "OK"},
    {IDCANCEL, "button", "&Cancel", 93, 42, 40, 14, true, "Cancel"},
};

// The strings must match those in the tables above. A control of kind None gives "none", which no
// table row uses, so CheckLayout reports it as a mismatch.
const char* kindName(StandIn::ControlKind kind)
{
    switch (kind) {
    case StandIn::ControlKind::PushButton: return "button";
    case StandIn::ControlKind::RadioButton: return "radio";
    case StandIn::ControlKind::Static: return "static";
    case StandIn::ControlKind::ListBox: return "list";
    case StandIn::ControlKind::ComboBox: return "combo";
    case StandIn::ControlKind::Edit: return "edit";
    case StandIn::ControlKind::None: break;
    }
    return "none";
}

// Colours as the program gives them: grey behind buttons, labels and the dialog, black text.
HBRUSH Grey;

// The commands that reached the dialogs.
std::vector<int>& commands()
{
    // Filled by ColouringProc, which has no access to the fixture. It outlives a single test, so
    // SetUp clears it.
    static std::vector<int> received;
    return received;
}

// Serves as the window procedure of the main dialog and, through ColouringDialogProc, of the
// prompt. A command is recorded and then still passed on to DefWindowProc; a colour question is
// answered here and goes no further.
LRESULT ColouringProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        commands().push_back(int(wParam));
    if (message == WM_CTLCOLOR) {
        const WORD kind = HIWORD(DWORD(lParam));
        if (kind == CTLCOLOR_BTN || kind == CTLCOLOR_DLG || kind == CTLCOLOR_STATIC) {
            SetBkMode(HDC(wParam), TRANSPARENT);
            SetTextColor(HDC(wParam), RGB(0, 0, 0));
            return Grey.id;
        }
        // Lists, edit boxes and other kinds get no brush from here.
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

BOOL ColouringDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    // WM_CLOSE is turned into WM_NULL, which does nothing, because ColouringProc would otherwise
    // hand it to DefWindowProc, whose answer to a close is to destroy the window.
    return BOOL(ColouringProc(dialog, message == WM_CLOSE ? WM_NULL : message, wParam, lParam));
}

class TemplatesTest : public ViewTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the class below is registered for Instance() and
        // takes its icon from there.
        ViewTest::SetUp();
        commands().clear();
        // Kept outside the fixture so that ColouringProc can reach it; it must be set before a
        // dialog opens and asks for its colours.
        Grey = CreateSolidBrush(RGB(192, 192, 192));
        WNDCLASS windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = ColouringProc;
        // The dialog manager keeps its data in these extra bytes; a class named by a dialog
        // template needs them.
        windowClass.cbWndExtra = DLGWINDOWEXTRA;
        windowClass.hInstance = Instance();
        // The window gets its icon through the class; the icon test below reads it back from the
        // widget.
        windowClass.hIcon = LoadIcon(Instance(), "tervane");
        windowClass.hbrBackground = GetStockObject(LTGRAY_BRUSH);
        windowClass.lpszClassName = "tervane";
        ASSERT_NE(RegisterClass(windowClass), 0);
    }

    ResourceTable Resources() override
    {
        ResourceTable table;
        // The tables hold addresses, so the templates and the icon must outlive them.
        table.dialogs = {{"TERVANE", &TervaneDialogTemplate()}, {"INPUT", &InputDialogTemplate()}};
        table.icons = {{"TERVANE", &TervaneIcon()}};
        return table;
    }

    HWND Open(const char* name)
    {
        // Only the exact lower-case "input" gets the dialog procedure. The main dialog gets none,
        // as its messages reach ColouringProc through the class "tervane". A caller who writes the
        // name in another case would open the prompt without its procedure.
        HWND dialog = CreateDialog(Instance(), name, HWND(), std::string(name) == "input" ? ColouringDialogProc : nullptr);
        EXPECT_TRUE(dialog) << name;
        ShowWindow(dialog, SW_SHOWNORMAL);
        PumpMessages();
        return dialog;
    }

    // Every control at its place and size, of its kind, with its text and accessible name.
    template <std::size_t N>
    void CheckLayout(HWND dialog, const ExpectedControl (&expected)[N])
    {
        // One base unit is 4 dialog units across and 8 down, hence the divisors below.
        const POINT units = DialogBaseUnits(dialog);
        const std::vector<StandIn::Window*> controls = StandIn::controlsOf(dialog);
        // Must stop here on a mismatch, since the loop indexes both lists up to N.
        ASSERT_EQ(controls.size(), N);
        for (std::size_t i = 0; i < N; ++i) {
            const ExpectedControl& e = expected[i];
            // Taken by position and not by id, because several labels share IDC_STATIC. This also
            // checks the template order.
            const HWND control = controls[i]->handle;
            // The running number tells apart rows whose ids are equal.
            SCOPED_TRACE(std::to_string(i + 1) + ": " + e.text + " " + std::to_string(e.id));
            EXPECT_EQ(GetDlgCtrlID(control), e.id);
            EXPECT_STREQ(kindName(controls[i]->kind), e.kind);
            std::string text;
            GetWindowText(control, text, 80);
            EXPECT_EQ(text, e.text);
            const RECT r = ControlGeometry(control);
            // Multiplied before dividing, so the fraction is dropped only once. With base units of
            // 6 by 13, the "Create" button at 84, 25 is expected at 84 * 6 / 4 = 126 and 25 * 13 /
            // 8 = 40.
            EXPECT_EQ(r.left, e.x * units.x / 4);
            EXPECT_EQ(r.top, e.y * units.y / 8);
            // Width and position are rounded separately. With a base unit of 6, the "Source File"
            // label at 7 with width 39 starts at 10 and is 58 wide, so it ends at 68, whereas
            // converting its right edge 46 directly would give 69.
            EXPECT_EQ(r.right - r.left, e.cx * units.x / 4);
            if (std::string(e.kind) == "combo") {
                // The height includes the dropped list; the closed box is one line of text.
                EXPECT_LT(r.bottom - r.top, e.cy * units.y / 8);
                EXPECT_GE(r.bottom - r.top, units.y);
            } else {
                EXPECT_EQ(r.bottom - r.top, e.cy * units.y / 8);
            }
            EXPECT_EQ(AccessibleName(control), e.accessibleName);
            EXPECT_TRUE(IsWindowVisible(control));
        }
    }

    // Looking controls up by id works here because the rows marked as tab stops have ids of their
    // own; the labels sharing IDC_STATIC are not tab stops. The main table yields 14 stops, the
    // prompt's 3.
    template <std::size_t N>
    static std::vector<HWND> TabStops(HWND dialog, const ExpectedControl (&expected)[N])
    {
        std::vector<HWND> stops;
        for (const ExpectedControl& e : expected) {
            if (e.tabStop)
                stops.push_back(GetDlgItem(dialog, e.id));
        }
        return stops;
    }

    // Tab pressed again and again visits exactly `stops`, in order, and comes round again.
    static void CheckTabbing(HWND dialog, const std::vector<HWND>& stops)
    {
        // The list must not be empty, as front() and the modulo below both rely on it.
        SetFocus(stops.front());
        PumpMessages();
        for (std::size_t i = 1; i <= stops.size(); ++i) {
            QtKey(dialog, "Tab");
            SCOPED_TRACE("Tab " + std::to_string(i));
            // The modulo brings the last step back to the start: with the prompt's three stops the
            // expected indices are 1, 2, 0.
            EXPECT_EQ(GetDlgCtrlID(GetFocus()), GetDlgCtrlID(stops[i % stops.size()]));
        }
        // The loop ended on the first stop, so one step back must wrap round to the last.
        QtKey(dialog, "Shift+Tab");
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), GetDlgCtrlID(stops.back()));
    }
};

TEST_F(TemplatesTest, DialogFontIsEightPointArialAsLiberationSans)
{
    HWND dialog = Open("tervane");
    const QFont font = WidgetOf(dialog)->font();
    // QFontInfo reports the font really in use, whereas QFont holds the one asked for.
    EXPECT_EQ(QFontInfo(font).family(), "Liberation Sans");
    EXPECT_EQ(font.pointSize(), 8);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const POINT units = DialogBaseUnits(dialog);
    // The average letter width, rounded to the nearest whole: 52 letters measuring 338 pixels give
    // 338 / 26 = 13, then (13 + 1) / 2 = 7.
    EXPECT_EQ(units.x, (width / 26 + 1) / 2);
    EXPECT_EQ(units.y, metrics.height());
    RECT client;
    GetClientRect(dialog, client);
    // The template's size, 276 by 180 dialog units, is that of the client area, without frame and
    // caption. The client rectangle starts at 0, so right and bottom are its width and height.
    EXPECT_EQ(client.right, 276 * units.x / 4);
    EXPECT_EQ(client.bottom, 180 * units.y / 8);
}

TEST_F(TemplatesTest, MainDialogHasTheTwentyThreeControlsOfItsTable)
{
    HWND dialog = Open("tervane");
    std::string caption;
    GetWindowText(dialog, caption, 80);
    EXPECT_EQ(caption, "Tervane Backup");
    CheckLayout(dialog, TervaneControls);
    // The class was registered as "tervane", so this also shows that case does not matter in
    // finding a class.
    EXPECT_EQ(FindWindow("TERVANE", "Tervane Backup"), dialog);
}

TEST_F(TemplatesTest, NamePromptHasTheFourControlsOfItsTable)
{
    HWND dialog = Open("input");
    // Has to run before the prompt text is set, because the table expects both accessible names to
    // be empty.
    CheckLayout(dialog, InputControls);
    // The prompt line names the edit box once the program has set it.
    SetDlgItemText(dialog, IDC_PROMPT, "Enter Script Name (Max 8 Chars):");
    EXPECT_EQ(AccessibleName(GetDlgItem(dialog, IDC_NAME)), "Enter Script Name (Max 8 Chars):");
}

TEST_F(TemplatesTest, TabVisitsTheTabStopsInTemplateOrderOnly)
{
    for (const char* name : {"tervane", "input"}) {
        SCOPED_TRACE(name);
        HWND dialog = Open(name);
        const std::vector<HWND> stops = std::string(name) == "tervane" ? TabStops(dialog, TervaneControls)
                                                                        : TabStops(dialog, InputControls);
        // First the computed order, then, in CheckTabbing, the order that real key presses give.
        EXPECT_EQ(TabOrder(dialog), stops);
        CheckTabbing(dialog, stops);
        // Closed before the next round, so that just one of the two dialogs is open while keys are
        // sent.
        DestroyWindow(dialog);
    }
}

TEST_F(TemplatesTest, MnemonicsPressTheirButtons)
{
    using Mnemonics = std::vector<std::pair<const char*, int>>;
    const std::pair<const char*, Mnemonics> dialogs[] = {
        {"tervane",
         {{"Alt+E", IDC_CREATE}, {"Alt+P", IDC_OPEN}, {"Alt+A", IDC_ADD}, {"Alt+U", IDC_SUB}, {"Alt+S", IDC_SAVE},
          {"Alt+R", IDC_REMOVE}, {"Alt+H", IDC_HELP}, {"Alt+O", IDC_RUN}, {"Alt+C", IDC_EXIT}}},
        {"input", {{"Alt+O", IDOK}, {"Alt+C", IDCANCEL}}},
    };
    for (const auto& [name, mnemonics] : dialogs) {
        HWND dialog = Open(name);
        for (const auto& [key, id] : mnemonics) {
            SCOPED_TRACE(std::string(name) + " " + key);
            // Drops what opening the dialog or the key before it sent, so the comparison below
            // sees this key's commands alone.
            commands().clear();
            QtKey(dialog, key);
            PumpMessages();
            // The braces make a list with the one element id. Comparing whole lists also fails on
            // a second command or on none. ColouringProc merely records and never calls EndDialog,
            // so the prompt is still open for Alt+C after Alt+O.
            EXPECT_EQ(commands(), std::vector<int>{id});
        }
        DestroyWindow(dialog);
    }
}

// The main dialog made larger by 120 pixels across and 80 down: how far each edge of each control
// goes, in template order. The Options buttons keep their places; the lists take the height, the
// Target Path list and the file browser half the width each, the boxes all of it; the row at the
// bottom goes down, its buttons to the right.
TEST_F(TemplatesTest, MainDialogMadeLargerGrowsItsListsAndBoxesAndKeepsTheOptionsButtonsInPlace)
{
    struct Edges {
        int left, top, right, bottom;
    };
    const Edges moves[] = {
        {0, 0, 0, 0},       // Create
        {0, 0, 0, 0},       // Open
        {0, 0, 0, 0},       // Add
        {0, 0, 0, 0},       // Sub
        {0, 0, 0, 0},       // Save
        {0, 0, 0, 0},       // Remove
        {0, 0, 0, 0},       // Help
        {0, 0, 0, 80},      // the Source Files list
        {0, 0, 0, 0},       // its label
        {0, 0, 60, 80},     // the Target Path list
        {0, 0, 0, 0},       // Options
        {0, 0, 60, 0},      // the Target Path label
        {60, 0, 60, 0},     // Speed Scripts
        {60, 0, 60, 0},     // its label
        {0, 80, 0, 80},     // the Source File label
        {0, 80, 0, 80},     // the Target Path box's label
        {0, 80, 120, 80},   // the Source File box
        {0, 80, 120, 80},   // the Target Path box
        {60, 0, 120, 80},   // the file browser
        {120, 80, 120, 80}, // Back Up
        {120, 80, 120, 80}, // Restore
        {120, 80, 120, 80}, // OK
        {120, 80, 120, 80}, // Cancel
    };
    HWND dialog = Open("tervane");
    const std::vector<StandIn::Window*> controls = StandIn::controlsOf(dialog);
    ASSERT_EQ(controls.size(), std::size(moves));
    std::vector<RECT> before;
    for (const StandIn::Window* control : controls)
        before.push_back(ControlGeometry(control->handle));
    QWidget* window = WidgetOf(dialog);
    const QSize size = window->size();
    window->resize(size + QSize(120, 80));
    PumpMessages();
    RECT client;
    GetClientRect(dialog, client);
    EXPECT_EQ(client.right, size.width() + 120);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(std::to_string(i + 1) + ": " + TervaneControls[i].text + " " + std::to_string(TervaneControls[i].id));
        const RECT now = ControlGeometry(controls[i]->handle);
        EXPECT_EQ(now.left - before[i].left, moves[i].left);
        EXPECT_EQ(now.top - before[i].top, moves[i].top);
        EXPECT_EQ(now.right - before[i].right, moves[i].right);
        EXPECT_EQ(now.bottom - before[i].bottom, moves[i].bottom);
    }
    // Nothing overlaps what it did not overlap at the template's size.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const QRect a = WidgetOf(controls[i]->handle)->geometry();
            const QRect b = WidgetOf(controls[j]->handle)->geometry();
            const QRect wasA(before[i].left, before[i].top, before[i].right - before[i].left, before[i].bottom - before[i].top);
            const QRect wasB(before[j].left, before[j].top, before[j].right - before[j].left, before[j].bottom - before[j].top);
            EXPECT_EQ(a.intersects(b), wasA.intersects(wasB)) << TervaneControls[i].text << " and " << TervaneControls[j].text;
        }
    }
}

TEST_F(TemplatesTest, BackUpAndRestoreAreOneGroup)
{
    HWND dialog = Open("tervane");
    // Gives a known start; the clicks that follow must move the mark by themselves, once in each
    // direction, so that either button is seen to clear the other.
    CheckRadioButton(dialog, IDC_BACKUP, IDC_RESTORE, IDC_BACKUP);
    QtClick(GetDlgItem(dialog, IDC_RESTORE));
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_BACKUP), 0u);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_RESTORE), 1u);
    QtClick(GetDlgItem(dialog, IDC_BACKUP));
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_BACKUP), 1u);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_RESTORE), 0u);
}

TEST_F(TemplatesTest, RadioButtonLabelsAreNotCut)
{
    HWND dialog = Open("tervane");
    for (int id : {IDC_BACKUP, IDC_RESTORE}) {
        // The cast gives null if the widget is of another class, and the next line stops the test
        // before it is used.
        auto* radio = qobject_cast<QRadioButton*>(WidgetOf(GetDlgItem(dialog, id)));
        ASSERT_TRUE(radio);
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        // The rectangle the style leaves for the label, beside the round mark; its left edge is
        // where the text begins.
        const QRect label = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
        // A label starting at 20 with a text 45 wide needs 65 pixels, so a button 64 wide would
        // fail.
        EXPECT_LE(label.left() + QFontMetrics(radio->font()).horizontalAdvance(radio->text()), radio->width())
            << radio->text().toStdString();
    }
}

TEST_F(TemplatesTest, IconIsThirtyTwoSquareInSixteenColoursAndShowsOnTheWindow)
{
    const IconImage& icon = TervaneIcon();
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 32);
    ASSERT_EQ(icon.palette.size(), 16u);
    ASSERT_EQ(icon.pixels.size(), 32u * 32u);
    for (BYTE pixel : icon.pixels)
        ASSERT_LT(pixel, 16);
    HWND dialog = Open("tervane");
    const QIcon shown = WidgetOf(dialog)->windowIcon();
    ASSERT_FALSE(shown.isNull());
    // The window shows the scalable drawing, and the hand-drawn image at 16, on a transparent ground.
    const struct {
        int size, x, y;
        QRgb pixel;
    } cases[] = {
        {32, 0, 0, 0},
        {32, 3, 20, qRgb(0, 0, 160)},
        {16, 0, 0, 0},
        {16, 1, 8, qRgb(0, 0, 160)},
        {16, 8, 11, qRgb(0, 224, 0)},
    };
    for (const auto& c : cases) {
        const QImage image = shown.pixmap(c.size, c.size).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.width(), c.size);
        EXPECT_EQ(image.pixel(c.x, c.y), c.pixel) << c.size << " at " << c.x << ", " << c.y;
    }
}

// A window made when memory has run out, as the box that says so, takes the icon as it was drawn
// for the first window: drawing it again would want memory and threads that may be gone.
TEST_F(TemplatesTest, TheIconIsDrawnOnceForEveryWindowThatShowsIt)
{
    HWND dialog = Open("tervane");
    const QIcon shown = WidgetOf(dialog)->windowIcon();
    for (int size : {16, 32, 256})
        EXPECT_EQ(shown.pixmap(size, size).cacheKey(), shown.pixmap(size, size).cacheKey()) << size;
}

// Not a check: pictures of both dialogs, with a few rows, for a person to look at.
TEST_F(TemplatesTest, RendersBothDialogsForAPersonToLookAt)
{
    const char* build = std::getenv("TERVANE_BUILD_DIR");
    // Without the variable the pictures go below the current directory.
    const std::string directory = std::string(build ? build : ".") + "/screenshots";
    HWND main = Open("tervane");
    for (const char* row : {"C:\\AUTOEXEC.BAT", "C:\\CONFIG.SYS", "H:\\LETTERS\\MAY.TXT"}) {
        SendDlgItemMessage(main, IDC_SOURCELIST, LB_ADDSTRING, row);
        // Adds one target for each source row, so both lists end up with three rows.
        SendDlgItemMessage(main, IDC_TARGETLIST, LB_ADDSTRING, "A:\\BACKUP");
    }
    for (const char* row : {"[..]", "[DOS]", "[WINDOWS]", "AUTOEXEC.BAT", "CONFIG.SYS", "[-a-]", "[-c-]", "[-h-]"})
        SendDlgItemMessage(main, IDC_BROWSER, LB_ADDSTRING, row);
    SendDlgItemMessage(main, IDC_SCRIPTS, CB_ADDSTRING, "WEEKLY");
    // The entry must have been added before index 0 can be selected.
    SendDlgItemMessage(main, IDC_SCRIPTS, CB_SETCURSEL, 0);
    SetDlgItemText(main, IDC_SOURCEFILE, "C:\\CONFIG.SYS");
    SetDlgItemText(main, IDC_TARGETPATH, "A:\\BACKUP");
    CheckRadioButton(main, IDC_BACKUP, IDC_RESTORE, IDC_BACKUP);
    // Dispatches what the calls above queued before the picture is taken.
    PumpMessages();
    EXPECT_TRUE(SaveWindowImage(main, directory + "/tervane.png"));

    HWND input = Open("input");
    SetWindowText(input, "Script Create");
    SetDlgItemText(input, IDC_PROMPT, "Enter Script Name (Max 8 Chars):");
    PumpMessages();
    EXPECT_TRUE(SaveWindowImage(input, directory + "/input.png"));
    // Looks for the files themselves, besides the results SaveWindowImage returned.
    EXPECT_TRUE(Exists(directory + "/tervane.png"));
    EXPECT_TRUE(Exists(directory + "/input.png"));
}

} // namespace
} // namespace testing_support
