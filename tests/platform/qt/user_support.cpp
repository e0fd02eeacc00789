// SPDX-License-Identifier: GPL-3.0-or-later
// The recording window procedure, dialog procedure and templates of the windowing tests.
#include "tests/platform/qt/user_support.h"

#include "platform/gdi.h"

#include <QTest>

namespace testing_support {

namespace {

// Both procedures log each message in the one shared Recorded before answering it, so a test can
// act first and then read what arrived. SetUp empties that log, and AfterRestart registers the
// class that the controls template names, which has to happen before OpenControls creates the
// dialog. OpenControls keeps the handle that FillLists sends its rows to.
constexpr DWORD Child = WS_CHILD | WS_VISIBLE;

// Says how many of six ids exist as children right now. The ids come from both templates, so a
// full count is below six: four for the controls template, two (the edit box and OK) for the
// prompt.
int countControls(HWND window)
{
    int count = 0;
    for (int id : {int(ID_BUTTON), int(ID_LIST), int(ID_COMBO), int(ID_UPPER_EDIT), int(ID_PROMPT_EDIT), int(IDOK)})
        count += GetDlgItem(window, id) ? 1 : 0;
    return count;
}

LRESULT answerColour(WPARAM wParam, LPARAM lParam)
{
    // The kind sits in the high word and is logged before any decision, so kinds answered with 0,
    // such as list boxes, are recorded too.
    const WORD kind = HIWORD(DWORD(lParam));
    recorded().colourKinds.push_back(kind);
    if (!recorded().colourBrush || (kind != CTLCOLOR_BTN && kind != CTLCOLOR_STATIC  && kind != CTLCOLOR_DLG))
        return 0;
    SetBkMode(HDC(wParam), TRANSPARENT);
    SetTextColor(HDC(wParam), RGB(0, 0, 128));
    return recorded().colourBrush.id;
}

void record(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    recorded().messages.push_back(message);
    // The 16-bit packing: the id is all of wParam, the notification code the high word of lParam,
    // the control the low word. An lParam of 0x00010066 gives code 1 and control 0x66.
    if (message == WM_COMMAND)
        recorded().commands.push_back({window, int(wParam), HIWORD(DWORD(lParam)), LOWORD(DWORD(lParam))});
}

} // namespace

Recorded& recorded()
{
    static Recorded state;
    return state;
}

LRESULT TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    record(window, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        recorded().controlsAtCreate = countControls(window);
        return 0;
    case WM_CTLCOLOR:
        return answerColour(wParam, lParam);
    case WM_CLOSE:
        // Returning here keeps the message from DefWindowProc, whose answer to WM_CLOSE is to
        // destroy the window.
        if (!recorded().closeDestroys)
            return 0;
        break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

BOOL TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    record(dialog, message, wParam, lParam);
    switch (message) {
    case WM_INITDIALOG:
        recorded().controlsAtInitDialog = countControls(dialog);
        return TRUE;
    case WM_CTLCOLOR:
        return BOOL(answerColour(wParam, lParam));
    case WM_COMMAND:
        // The id becomes the dialog's result, so a caller can tell OK from Cancel. Other commands
        // are logged but reported as unhandled.
        if (wParam == IDOK || wParam == IDCANCEL) {
            EndDialog(dialog, int(wParam));
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

const DialogTemplate& ControlsTemplate()
{
    // Static because Resources hands out its address. Positions and sizes are dialog units, scaled
    // by the 8-point font. Only the first radio button has WS_GROUP, which puts the second in its
    // group.
    static const DialogTemplate dialog{
        WS_OVERLAPPEDWINDOW | DS_SETFONT, 10, 10, 260, 150, "", "TestClass", "Controls", 8, "Arial",
        {
            {"BUTTON", Child | BS_PUSHBUTTON | WS_TABSTOP, "&First", 4, 4, 40, 14, ID_BUTTON, {}, {}},
            {"STATIC", Child | SS_CENTER | WS_GROUP, "Unsorted", 50, 4, 60, 8, -1, {}, {}},
            {"LISTBOX", Child | LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_HSCROLL, "", 50, 14, 60, 60, ID_LIST, {}, {}},
            {"LISTBOX", Child | LBS_NOTIFY | LBS_SORT | WS_BORDER | WS_VSCROLL | WS_TABSTOP, "", 114, 14, 60, 60, ID_SORTED_LIST, "Sorted", {}},
            {"LISTBOX", Child | WS_BORDER, "", 178, 14, 60, 60, ID_QUIET_LIST, "Quiet", {}},
            {"STATIC", Child | SS_LEFT | WS_GROUP, "Scripts", 4, 70, 70, 8, -1, {}, {}},
            {"COMBOBOX", Child | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, "", 4, 80, 70, 60, ID_COMBO, {}, {}},
            {"COMBOBOX", Child | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP, "", 80, 80, 70, 60, ID_SORTED_COMBO, "Sorted Combo", {}},
            {"STATIC", Child | SS_LEFT | WS_GROUP, "&Name:", 4, 102, 30, 8, -1, {}, {}},
            {"EDIT", Child | ES_LEFT | ES_UPPERCASE | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, "", 36, 100, 100, 12, ID_UPPER_EDIT, {}, {}},
            {"EDIT", Child | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER, "", 36, 116, 100, 12, ID_EDIT, "Plain", {}},
            {"BUTTON", Child | BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, "&Left", 150, 100, 40, 12, ID_FIRST_RADIO, {}, {}},
            {"BUTTON", Child | BS_AUTORADIOBUTTON | WS_TABSTOP, "&Right", 150, 116, 40, 12, ID_SECOND_RADIO, {}, {}},
        }};
    return dialog;
}

const DialogTemplate& PromptTemplate()
{
    // The buttons use IDOK and IDCANCEL, the two ids on which TestDialogProc ends the dialog.
    static const DialogTemplate dialog{
        WS_POPUP | WS_CAPTION | DS_SETFONT, 40, 40, 180, 64, "", "", "Prompt", 8, "Arial",
        {
            {"STATIC", Child | SS_LEFT | WS_GROUP, "Your name:", 10, 8, 160, 10, ID_PROMPT_TEXT, {}, {}},
            {"EDIT", Child | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, "", 10, 20, 160, 12, ID_PROMPT_EDIT, {}, {}},
            {"BUTTON", Child | BS_DEFPUSHBUTTON | WS_TABSTOP, "&OK", 47, 42, 40, 14, IDOK, {}, {}},
            {"BUTTON", Child | BS_PUSHBUTTON | WS_TABSTOP, "&Cancel", 93, 42, 40, 14, IDCANCEL, {}, {}},
        }};
    return dialog;
}

void UserTest::SetUp()
{
    // Assigning a fresh value also puts both control counts back to -1, meaning not yet seen. It
    // comes before the base set-up so that whatever is recorded during that survives.
    recorded() = Recorded{};
    recorded().colourBrush = GetStockObject(LTGRAY_BRUSH);
    ViewTest::SetUp();
}

HINSTANCE UserTest::Start(const ResourceTable& resources, std::string& error)
{
    return withView_ ? ViewTest::Start(resources, error) : PlatformTest::Start(resources, error);
}

void UserTest::AfterRestart()
{
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = TestWindowProc;
    // The class serves a dialog template, and dialogs keep their own data in these extra window
    // bytes.
    windowClass.cbWndExtra = DLGWINDOWEXTRA;
    windowClass.hInstance = Instance();
    windowClass.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
    windowClass.lpszClassName = "TestClass";
    ASSERT_NE(RegisterClass(windowClass), 0);
}

void UserTest::StartWithoutView()
{
    // Set before the restart because Start reads it to choose the base fixture.
    withView_ = false;
    Restart();
}

ResourceTable UserTest::Resources()
{
    ResourceTable table;
    table.dialogs = {{"CONTROLS", &ControlsTemplate()}, {"PROMPT", &PromptTemplate()}};
    return table;
}

HWND UserTest::OpenControls()
{
    // With no dialog procedure given, messages go to TestWindowProc through the class. The
    // lower-case name relies on a lookup that ignores case.
    dialog_ = CreateDialog(Instance(), "controls", HWND(), nullptr);
    EXPECT_TRUE(dialog_);
    ShowWindow(dialog_, SW_SHOWNORMAL);
    Settle();
    return dialog_;
}

void UserTest::FillLists()
{
    // Needs OpenControls first, since the rows go to the dialog it stored.
    for (const char* row : {"alpha", "beta", "gamma"}) {
        SendDlgItemMessage(dialog_, ID_LIST, LB_ADDSTRING, row);
        SendDlgItemMessage(dialog_, ID_QUIET_LIST, LB_ADDSTRING, row);
        SendDlgItemMessage(dialog_, ID_COMBO, CB_ADDSTRING, row);
    }
    SendDlgItemMessage(dialog_, ID_COMBO, CB_SETCURSEL, 0);
}

void UserTest::Settle()
{
    // The wait runs Qt's event loop first; pumping before it would leave messages queued meanwhile
    // undelivered.
    QTest::qWait(20);
    PumpMessages();
}

} // namespace testing_support
