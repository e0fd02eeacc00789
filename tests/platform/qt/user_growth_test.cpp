// SPDX-License-Identifier: GPL-3.0-or-later
// A window with a sizing border made larger than its template: it never gets smaller than the
// template, each control takes its share of what the window gains while the state keeps the
// places the template gave, the size is kept for the next start in the view's own settings file
// (and nothing there that is not a size it may have is taken), and a row that its list cuts off
// carries its whole text as its tooltip and its accessible description.
#include "tests/platform/qt/user_support.h"

#include "platform/qt/control_list.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

namespace testing_support {
namespace {

enum : int {
    ID_STAYS = 301,
    ID_GROWS = 302,
    ID_MOVES = 303,
    ID_HALF = 304,
    ID_WIDER = 305,
    ID_CORNER = 306,
};

constexpr DWORD Child = WS_CHILD | WS_VISIBLE;

const DialogTemplate& GrowingTemplate()
{
    static const DialogTemplate dialog{
        WS_OVERLAPPEDWINDOW | DS_SETFONT, 10, 10, 150, 110, "", "TestClass", "Growing", 8, "Arial",
        {
            {"BUTTON", Child | BS_PUSHBUTTON | WS_TABSTOP, "&Stays", 4, 4, 40, 14, ID_STAYS, {}, {}},
            {"LISTBOX", Child | LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_HSCROLL, "", 4, 22, 80, 60, ID_GROWS, "Grows",
             {0, 0, 100, 100}},
            {"COMBOBOX", Child | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, "", 90, 4, 50, 60, ID_MOVES, "Moves", {50, 0, 0, 0}},
            {"LISTBOX", Child | LBS_NOTIFY | WS_BORDER, "", 90, 22, 50, 60, ID_HALF, "Half", {50, 0, 50, 50}},
            {"EDIT", Child | ES_LEFT | WS_BORDER | WS_TABSTOP, "", 4, 90, 80, 12, ID_WIDER, "Wider", {0, 100, 100, 0}},
            {"BUTTON", Child | BS_PUSHBUTTON | WS_TABSTOP, "&Corner", 110, 88, 30, 14, ID_CORNER, {}, {100, 100, 0, 0}},
        }};
    return dialog;
}

QSize clientSize(HWND window)
{
    RECT client;
    GetClientRect(window, client);
    return QSize(client.right, client.bottom);
}

QRect toRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

class GrowthTest : public UserTest {
protected:
    ResourceTable Resources() override
    {
        ResourceTable table = UserTest::Resources();
        table.dialogs.push_back({"GROWING", &GrowingTemplate()});
        return table;
    }

    std::string WindowSettings() const { return Home() + "/.config/tervane/window.ini"; }

    HWND Open(bool show = true)
    {
        growing_ = CreateDialog(Instance(), "growing", HWND(), nullptr);
        EXPECT_TRUE(growing_);
        if (show) {
            ShowWindow(growing_, SW_SHOWNORMAL);
            Settle();
        }
        return growing_;
    }

    // The template's client area in pixels, as the dialog's base units make it.
    QSize TemplateSize() const
    {
        const POINT units = DialogBaseUnits(growing_);
        return QSize(150 * units.x / 4, 110 * units.y / 8);
    }

    void Resize(QSize size)
    {
        WidgetOf(growing_)->resize(size);
        Settle();
    }

    // Where the control shows, relative to its dialog's client area.
    QRect Shown(int id) const { return toRect(ControlGeometry(GetDlgItem(growing_, id))); }
    // Where the program is told it is, relative to the client area.
    QRect Told(int id) const
    {
        RECT window;
        GetWindowRect(GetDlgItem(growing_, id), window);
        RECT frame;
        GetWindowRect(growing_, frame);
        const StandIn::Window* dialog = StandIn::findWindow(growing_);
        return toRect(window).translated(-frame.left - dialog->frameMargins.left, -frame.top - dialog->frameMargins.top);
    }

    HWND growing_;
};

const int everyControl[] = {ID_STAYS, ID_GROWS, ID_MOVES, ID_HALF, ID_WIDER, ID_CORNER};

TEST_F(GrowthTest, AWindowOpensAtItsTemplatesSizeAndIsNeverMadeSmaller)
{
    Open();
    QWidget* widget = WidgetOf(growing_);
    EXPECT_EQ(clientSize(growing_), TemplateSize());
    EXPECT_EQ(widget->size(), TemplateSize());
    EXPECT_EQ(widget->minimumSize(), TemplateSize());
    Resize(TemplateSize() - QSize(40, 30));
    EXPECT_EQ(widget->size(), TemplateSize());
    EXPECT_EQ(clientSize(growing_), TemplateSize());

    // A window without a sizing border keeps its template's size.
    HWND prompt = CreateDialog(Instance(), "prompt", growing_, TestDialogProc);
    ShowWindow(prompt, SW_SHOWNORMAL);
    Settle();
    EXPECT_EQ(WidgetOf(prompt)->minimumSize(), WidgetOf(prompt)->maximumSize());
}

TEST_F(GrowthTest, EachControlTakesItsShareOfWhatTheWindowGains)
{
    struct Share {
        int id;
        QMargins gained; // how far each edge went: left, top, right, bottom
    };
    // 101 more across and 61 more down: half of 101 is 50.
    const Share shares[] = {
        {ID_STAYS, {0, 0, 0, 0}},     {ID_GROWS, {0, 0, 101, 61}},  {ID_MOVES, {50, 0, 50, 0}},
        {ID_HALF, {50, 0, 100, 30}}, {ID_WIDER, {0, 61, 101, 61}}, {ID_CORNER, {101, 61, 101, 61}},
    };
    Open();
    std::map<int, QRect> before;
    for (int id : everyControl)
        before[id] = Shown(id);
    Resize(TemplateSize() + QSize(101, 61));
    EXPECT_EQ(clientSize(growing_), TemplateSize() + QSize(101, 61));
    for (const Share& share : shares) {
        SCOPED_TRACE(share.id);
        const QRect was = before[share.id];
        const QRect now = Shown(share.id);
        EXPECT_EQ(now.left() - was.left(), share.gained.left());
        EXPECT_EQ(now.top() - was.top(), share.gained.top());
        EXPECT_EQ(now.right() - was.right(), share.gained.right());
        EXPECT_EQ(now.bottom() - was.bottom(), share.gained.bottom());
        // The program's own idea of its controls is the template's (a combo box's height holds
        // its dropped list).
        EXPECT_EQ(Told(share.id).topLeft(), was.topLeft());
        EXPECT_EQ(Told(share.id).width(), was.width());
        if (share.id != ID_MOVES) {
            EXPECT_EQ(Told(share.id).height(), was.height());
        }
    }
    // Back at the template's size, every control is at its template's place again.
    Resize(TemplateSize());
    for (int id : everyControl)
        EXPECT_EQ(Shown(id), before[id]) << id;
}

TEST_F(GrowthTest, AMaximisedWindowPlacesItsControlsAsAnyLargerWindow)
{
    Open();
    const QRect corner = Shown(ID_CORNER);
    ShowWindow(growing_, SW_SHOWMAXIMIZED);
    Settle();
    const QSize gained = WidgetOf(growing_)->size() - TemplateSize();
    ASSERT_GT(gained.width(), 0);
    ASSERT_GT(gained.height(), 0);
    EXPECT_EQ(Shown(ID_CORNER), corner.translated(gained.width(), gained.height()));
    EXPECT_EQ(Shown(ID_STAYS).topLeft(), QPoint(4 * DialogBaseUnits(growing_).x / 4, 4 * DialogBaseUnits(growing_).y / 8));
}

TEST_F(GrowthTest, TheSizeTheUserGaveIsKeptForTheNextWindowOfItsClass)
{
    const std::string driveMap = Home() + "/.config/tervane/platform.ini";
    const std::string drivesBefore = ReadFile(driveMap);
    Open();
    const QSize grown = TemplateSize() + QSize(120, 40);
    Resize(grown);
    const QRect corner = Shown(ID_CORNER);
    DestroyWindow(growing_);
    EXPECT_NE(ReadFile(WindowSettings()).find("[TestClass]"), std::string::npos);

    // Before it shows, the program sees the size, to centre the window by it.
    Open(false);
    EXPECT_EQ(clientSize(growing_), grown);
    ShowWindow(growing_, SW_SHOWNORMAL);
    Settle();
    EXPECT_EQ(WidgetOf(growing_)->size(), grown);
    EXPECT_EQ(Shown(ID_CORNER), corner);
    EXPECT_EQ(ReadFile(driveMap), drivesBefore);
}

TEST_F(GrowthTest, ALengthThatIsNoWholeNumberOrOutsideWhatTheWindowMayBeIsPassedOver)
{
    Open(false);
    const QSize least = TemplateSize();
    DestroyWindow(growing_);
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    const std::string width = std::to_string(least.width() + 30);
    const std::string height = std::to_string(least.height() + 20);
    struct Case {
        const char* name;
        std::string settings;
        QSize expected;
    };
    const Case cases[] = {
        {"both taken", "[TestClass]\nWidth=" + width + "\nHeight=" + height + "\n", least + QSize(30, 20)},
        {"words", "[TestClass]\nWidth=wide\nHeight=" + height + "\n", QSize(least.width(), least.height() + 20)},
        {"negative", "[TestClass]\nWidth=-300\nHeight=-1\n", least},
        {"smaller than the template", "[TestClass]\nWidth=10\nHeight=" + std::to_string(least.height() - 1) + "\n", least},
        {"larger than the screen", "[TestClass]\nWidth=" + std::to_string(screen.width() + 1) + "\nHeight=" + height + "\n",
         QSize(least.width(), least.height() + 20)},
        {"beyond any number", "[TestClass]\nWidth=99999999999999999999\nHeight=1e9\n", least},
        {"fractions and hexadecimal", "[TestClass]\nWidth=" + width + ".5\nHeight=0x200\n", least},
        {"another class's", "[OtherClass]\nWidth=" + width + "\nHeight=" + height + "\n", least},
        {"no text at all", std::string("\x01\xff\x00[", 4), least},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(WindowSettings(), c.settings);
        Open(false);
        EXPECT_EQ(clientSize(growing_), c.expected);
        DestroyWindow(growing_);
    }
}

class CutOffTest : public GrowthTest {
protected:
    // The row's accessible description, as a screen reader asks for it.
    std::string Description(int row) const
    {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(WidgetOf(GetDlgItem(growing_, ID_GROWS)));
        QAccessibleInterface* item = list ? list->child(row) : nullptr;
        return item ? item->text(QAccessible::Description).toStdString() : "(no row)";
    }

    // The tooltip shown with the mouse held over the row, or nothing.
    std::string Tooltip(int row) const
    {
        auto* list = qobject_cast<StandIn::ListBox*>(WidgetOf(GetDlgItem(growing_, ID_GROWS)));
        QToolTip::hideText();
        (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000);
        const QRect rect = list->visualRect(list->model()->index(row, 0)).intersected(list->viewport()->rect());
        QHelpEvent help(QEvent::ToolTip, rect.center(), list->viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    }
};

TEST_F(CutOffTest, ARowItsListCutsOffCarriesItsWholeTextAsTooltipAndDescription)
{
    const std::string longRow = "H:\\LETTERS\\TO THE BANK\\ABOUT THE ACCOUNT\\SECOND REMINDER.TXT";
    Open();
    SendDlgItemMessage(growing_, ID_GROWS, LB_ADDSTRING, "H:\\A.TXT");
    SendDlgItemMessage(growing_, ID_GROWS, LB_ADDSTRING, longRow);
    Settle();
    EXPECT_EQ(Description(0), "");
    EXPECT_EQ(Tooltip(0), "");
    EXPECT_EQ(Description(1), longRow);
    EXPECT_EQ(Tooltip(1), longRow);

    // A list grown wide enough shows the row whole.
    Resize(TemplateSize() + QSize(600, 0));
    EXPECT_EQ(Description(1), "");
    EXPECT_EQ(Tooltip(1), "");

    // Scrolled sideways, a list cuts off the beginning of its rows.
    Resize(TemplateSize());
    SendDlgItemMessage(growing_, ID_GROWS, LB_SETHORIZONTALEXTENT, 2000);
    Settle();
    auto* list = qobject_cast<StandIn::ListBox*>(WidgetOf(GetDlgItem(growing_, ID_GROWS)));
    list->horizontalScrollBar()->setValue(30);
    Settle();
    EXPECT_EQ(Description(0), "H:\\A.TXT");
    EXPECT_EQ(Tooltip(0), "H:\\A.TXT");
}

} // namespace
} // namespace testing_support
