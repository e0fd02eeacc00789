// SPDX-License-Identifier: GPL-3.0-or-later
// The windowing services of the Windows face (USER): window classes, dialogs from templates,
// the message loop, controls and their typed messages, message boxes, cursors, icons, help.
// The window services' state layer (platform/window/) implements them in plain C++; the Qt view
// (platform/qt/) shows that state when a program has a display. Nothing here mentions Qt.
#pragma once

#include "platform/dos.h"
#include "platform/wintypes.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Window messages that reach window and dialog procedures.

enum : UINT {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_VKEYTOITEM = 0x002E,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_CTLCOLOR = 0x0019,
    WM_USER = 0x0400,
};

// WM_CTLCOLOR: wParam is the device context, LOWORD(lParam) the control's window handle number,
// HIWORD(lParam) the kind of control being drawn.
enum : WORD {
    CTLCOLOR_MSGBOX = 0,
    CTLCOLOR_EDIT = 1,
    CTLCOLOR_LISTBOX = 2,
    CTLCOLOR_BTN = 3,
    CTLCOLOR_DLG = 4,
    CTLCOLOR_SCROLLBAR = 5,
    CTLCOLOR_STATIC = 6,
};

// WM_VKEYTOITEM: a key pressed in a list box of the LBS_WANTKEYBOARDINPUT style, sent to its
// dialog before the list box acts on it. LOWORD(wParam) is the virtual key, HIWORD(wParam) the row
// the list's caret is on (0xFFFF: none), LOWORD(lParam) the list box's window handle number. The
// answer: -2, the procedure has done all there is to do; -1, the list box does what the key does
// (DefWindowProc answers that); a row, the list box does it on that row.
enum : int {
    VK_BACK = 0x08,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
};

// Notification codes, carried in HIWORD(lParam) of WM_COMMAND; LOWORD(lParam) is the control's
// window handle number and wParam its identifier.
enum : WORD {
    BN_CLICKED = 0,
    CBN_SELCHANGE = 1,
    LBN_DBLCLK = 2,
};

// Dialog results and message box answers.
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
};

inline constexpr int LB_ERR = -1;
inline constexpr int CB_ERR = -1;

// ---------------------------------------------------------------------------------------------
// Styles.

enum : DWORD {
    WS_OVERLAPPED = 0x00000000,
    WS_POPUP = 0x80000000,
    WS_CHILD = 0x40000000,
    WS_VISIBLE = 0x10000000,
    WS_DISABLED = 0x08000000,
    WS_CAPTION = 0x00C00000,
    WS_BORDER = 0x00800000,
    WS_VSCROLL = 0x00200000,
    WS_HSCROLL = 0x00100000,
    WS_SYSMENU = 0x00080000,
    WS_THICKFRAME = 0x00040000,
    WS_GROUP = 0x00020000,       // on a child
    WS_TABSTOP = 0x00010000,     // on a child
    WS_MINIMIZEBOX = 0x00020000, // on a top-level window
    WS_MAXIMIZEBOX = 0x00010000, // on a top-level window
    WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,

    DS_SETFONT = 0x0040,

    BS_PUSHBUTTON = 0x0000,
    BS_DEFPUSHBUTTON = 0x0001,
    BS_AUTORADIOBUTTON = 0x0009,

    SS_LEFT = 0x0000,
    SS_CENTER = 0x0001,

    ES_LEFT = 0x0000,
    ES_UPPERCASE = 0x0008,
    ES_AUTOHSCROLL = 0x0080,

    LBS_NOTIFY = 0x0001,
    LBS_SORT = 0x0002,
    LBS_WANTKEYBOARDINPUT = 0x0400,

    CBS_DROPDOWNLIST = 0x0003,
    CBS_SORT = 0x0100,
};

// Class styles.
enum : UINT {
    CS_VREDRAW = 0x0001,
    CS_HREDRAW = 0x0002,
};

inline constexpr int DLGWINDOWEXTRA = 30;

// ShowWindow states.
enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_RESTORE = 9,
};

// SetWindowPos flags.
enum : UINT {
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
};

// MessageBox flags.
enum : UINT {
    MB_OK = 0x0000,
    MB_YESNO = 0x0004,
    MB_ICONSTOP = 0x0010,
    MB_ICONQUESTION = 0x0020,
    MB_ICONINFORMATION = 0x0040,
};

// WinHelp commands.
enum : UINT {
    HELP_QUIT = 2,
    HELP_INDEX = 3,
};

// ---------------------------------------------------------------------------------------------
// Procedures and classes.

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASS {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    std::string lpszMenuName;
    std::string lpszClassName;
};

// Class names are compared without regard to case. Gives 0 when the class is already known.
ATOM RegisterClass(const WNDCLASS& windowClass);

// A procedure instance is the procedure itself here; the pair exists because callers use it.
DLGPROC MakeProcInstance(DLGPROC procedure, HINSTANCE instance);
void FreeProcInstance(DLGPROC procedure);

// ---------------------------------------------------------------------------------------------
// Dialog templates. The program's resources describe its dialogs with these; the stand-in builds
// the windows from them. Positions and sizes are in dialog units.

// A window opens at its template's size; one with a sizing border can then be made larger. Of
// the width and height it gains, a control moves right and down by moveX and moveY percent and
// grows wider and taller by sizeX and sizeY percent. The window's own rectangles are the ones it
// has; a control's, as GetWindowRect and GetClientRect give them, stay where the template (or
// the program) put it, since the program does not move its controls when the window grows.
struct DialogItemGrowth {
    int moveX = 0;
    int moveY = 0;
    int sizeX = 0;
    int sizeY = 0;
};

struct DialogItemTemplate {
    std::string className; // "BUTTON", "EDIT", "STATIC", "LISTBOX", "COMBOBOX" (any case)
    DWORD style = 0;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0;
    int id = -1;
    // Normally empty: the accessible name is then the control's text, or for a list, edit or
    // combo box the label that the template places above it or to its left.
    std::string accessibleName;
    // How the control follows its window when the user makes the window larger than the
    // template: none of it by default, so that it keeps its place and size.
    DialogItemGrowth growth;
};

struct DialogTemplate {
    DWORD style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string menuName;
    std::string className; // empty: the stand-in's standard dialog class
    std::string caption;
    int pointSize = 8;
    std::string fontName;
    std::vector<DialogItemTemplate> items;
};

// A 32 x 32 icon in 16 colours: each pixel an index into the palette, row by row from the top.
struct IconImage {
    int width = 32;
    int height = 32;
    std::vector<COLORREF> palette; // 16 entries
    std::vector<BYTE> pixels;      // width * height entries
    // The same design for a view that can show more than 32 x 32 in 16 colours, as a desktop's
    // window icon can: an SVG document (empty: none), and images drawn by hand in XPM for the
    // sizes at which the drawing would blur. The view uses the pixels when neither is given.
    std::string_view scalable;
    std::vector<const char* const*> drawn;
};

// What a program gives the stand-in at start-up: its resources by name (looked up without regard
// to case), and where the help engine finds the documents that stand for its help files.
struct ResourceTable {
    std::vector<std::pair<std::string, const DialogTemplate*>> dialogs;
    std::vector<std::pair<std::string, const IconImage*>> icons;
    std::vector<std::string> helpDirectories;
};

// CreateDialog builds a top-level window of the template's class (or the standard dialog class
// with `procedure`): WM_CREATE reaches the class's procedure before the controls exist, then the
// controls are made in template order and WM_INITDIALOG goes to `procedure` if there is one.
HWND CreateDialog(HINSTANCE instance, std::string_view templateName, HWND owner, DLGPROC procedure);
// Runs `procedure` (WM_INITDIALOG first) in a modal loop until EndDialog; the owner is disabled
// meanwhile. Enter gives IDOK, Escape and the close request IDCANCEL.
int DialogBox(HINSTANCE instance, std::string_view templateName, HWND owner, DLGPROC procedure);
BOOL EndDialog(HWND dialog, int result);

// ---------------------------------------------------------------------------------------------
// The message loop.

struct MSG {
    HWND hwnd;
    UINT message = WM_NULL;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Lets the view's toolkit work, without spinning, until a message for the program is queued; gives
// 0 for WM_QUIT. Without a view nothing can queue one once the queue is empty, so it then ends the
// loop as WM_QUIT would. Pending profile writes are flushed each time it is called.
BOOL GetMessage(MSG& message, HWND window, UINT filterMin, UINT filterMax);
// Lets the view's toolkit handle what is pending (input, painting) without waiting, then gives the
// first queued message for the program, if any: what a long command calls now and then so that
// its window stays drawn and answers. WM_QUIT is left in the queue for GetMessage.
enum : UINT { PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001 };
BOOL PeekMessage(MSG& message, HWND window, UINT filterMin, UINT filterMax, UINT remove);
BOOL IsDialogMessage(HWND dialog, MSG& message);
BOOL TranslateMessage(const MSG& message);
LRESULT DispatchMessage(const MSG& message);
void PostQuitMessage(int exitCode);
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_CLOSE destroys the window; WM_VKEYTOITEM is answered -1, the list box's own handling of the
// key; anything else 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DestroyWindow(HWND window);

// ---------------------------------------------------------------------------------------------
// Windows and controls.

HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
// Copies at most maxCount - 1 characters of the control's text; gives the number copied.
UINT GetDlgItemText(HWND dialog, int id, std::string& text, int maxCount);
BOOL SetDlgItemText(HWND dialog, int id, std::string_view text);
BOOL SetWindowText(HWND window, std::string_view text);
int GetWindowText(HWND window, std::string& text, int maxCount);
BOOL ShowWindow(HWND window, int showState);
HWND SetFocus(HWND window);
HWND GetFocus();
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsWindowEnabled(HWND window);
BOOL IsIconic(HWND window);
HWND GetParent(HWND window);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
UINT IsDlgButtonChecked(HWND dialog, int id);

// Finds a top-level window by class and title (both without regard to case). In a second copy of
// a program it finds the first copy's window, and ShowWindow and SetFocus on that handle reach
// the first copy.
HWND FindWindow(std::string_view className, std::string_view windowName);

HWND GetDesktopWindow();
BOOL GetWindowRect(HWND window, RECT& rect);
BOOL GetClientRect(HWND window, RECT& rect);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);

// ---------------------------------------------------------------------------------------------
// Typed control messages. Each message is a value of its own type, so a call carries exactly the
// arguments the message takes: SendDlgItemMessage(dlg, id, LB_ADDSTRING, text) gives an int, and
// LB_GETTEXT fills a std::string. Texts compare without regard to case. A search starts at the
// entry after `start` (-1: at the top) and wraps around, so every entry is searched once.

#define TERVANE_CONTROL_MESSAGE(NAME) \
    struct NAME##_Message {};         \
    inline constexpr NAME##_Message NAME {}

TERVANE_CONTROL_MESSAGE(LB_ADDSTRING);        // (text) -> index of the new entry
TERVANE_CONTROL_MESSAGE(LB_DELETESTRING);     // (index) -> entries left, or LB_ERR
TERVANE_CONTROL_MESSAGE(LB_RESETCONTENT);     // () -> 0
TERVANE_CONTROL_MESSAGE(LB_GETCOUNT);         // () -> count
TERVANE_CONTROL_MESSAGE(LB_GETCURSEL);        // () -> selected index or LB_ERR
TERVANE_CONTROL_MESSAGE(LB_SETCURSEL);        // (index, -1 for none) -> index or LB_ERR
TERVANE_CONTROL_MESSAGE(LB_GETTEXT);          // (index, text&) -> length, or LB_ERR and text untouched
TERVANE_CONTROL_MESSAGE(LB_FINDSTRING);       // (start, prefix) -> index or LB_ERR
TERVANE_CONTROL_MESSAGE(LB_FINDSTRINGEXACT);  // (start, text) -> index or LB_ERR
TERVANE_CONTROL_MESSAGE(LB_SELECTSTRING);     // (start, prefix) -> index selected, or LB_ERR and no change
TERVANE_CONTROL_MESSAGE(LB_SETHORIZONTALEXTENT); // (pixels) -> 0
TERVANE_CONTROL_MESSAGE(LB_DIR);              // (attributes, spec) -> last index added, or LB_ERR

TERVANE_CONTROL_MESSAGE(CB_ADDSTRING);        // (text) -> index
TERVANE_CONTROL_MESSAGE(CB_DELETESTRING);     // (index) -> entries left, or CB_ERR
TERVANE_CONTROL_MESSAGE(CB_RESETCONTENT);     // () -> 0
TERVANE_CONTROL_MESSAGE(CB_GETCOUNT);         // () -> count
TERVANE_CONTROL_MESSAGE(CB_GETCURSEL);        // () -> index or CB_ERR
TERVANE_CONTROL_MESSAGE(CB_SETCURSEL);        // (index) -> index, or CB_ERR (and no selection)
TERVANE_CONTROL_MESSAGE(CB_GETLBTEXT);        // (index, text&) -> length, or CB_ERR and text untouched
TERVANE_CONTROL_MESSAGE(CB_FINDSTRING);       // (start, prefix) -> index or CB_ERR
TERVANE_CONTROL_MESSAGE(CB_FINDSTRINGEXACT);  // (start, text) -> index or CB_ERR
TERVANE_CONTROL_MESSAGE(CB_SELECTSTRING);     // (start, prefix) -> index selected, or CB_ERR and no change

TERVANE_CONTROL_MESSAGE(BM_GETCHECK);         // () -> 1 when checked, else 0
TERVANE_CONTROL_MESSAGE(BM_SETCHECK);         // (0 or 1) -> 0
TERVANE_CONTROL_MESSAGE(BM_CLICK);            // () -> 0: as a click, with the focus left where it is

TERVANE_CONTROL_MESSAGE(WM_SETTEXT);          // (text) -> TRUE
TERVANE_CONTROL_MESSAGE(WM_GETTEXT);          // (maxCount, text&) -> characters copied

#undef TERVANE_CONTROL_MESSAGE

int SendMessage(HWND control, LB_ADDSTRING_Message, std::string_view text);
int SendMessage(HWND control, LB_DELETESTRING_Message, int index);
int SendMessage(HWND control, LB_RESETCONTENT_Message);
int SendMessage(HWND control, LB_GETCOUNT_Message);
int SendMessage(HWND control, LB_GETCURSEL_Message);
int SendMessage(HWND control, LB_SETCURSEL_Message, int index);
int SendMessage(HWND control, LB_GETTEXT_Message, int index, std::string& text);
int SendMessage(HWND control, LB_FINDSTRING_Message, int start, std::string_view prefix);
int SendMessage(HWND control, LB_FINDSTRINGEXACT_Message, int start, std::string_view text);
int SendMessage(HWND control, LB_SELECTSTRING_Message, int start, std::string_view prefix);
int SendMessage(HWND control, LB_SETHORIZONTALEXTENT_Message, int pixels);
int SendMessage(HWND control, LB_DIR_Message, UINT attributes, std::string_view spec);

int SendMessage(HWND control, CB_ADDSTRING_Message, std::string_view text);
int SendMessage(HWND control, CB_DELETESTRING_Message, int index);
int SendMessage(HWND control, CB_RESETCONTENT_Message);
int SendMessage(HWND control, CB_GETCOUNT_Message);
int SendMessage(HWND control, CB_GETCURSEL_Message);
int SendMessage(HWND control, CB_SETCURSEL_Message, int index);
int SendMessage(HWND control, CB_GETLBTEXT_Message, int index, std::string& text);
int SendMessage(HWND control, CB_FINDSTRING_Message, int start, std::string_view prefix);
int SendMessage(HWND control, CB_FINDSTRINGEXACT_Message, int start, std::string_view text);
int SendMessage(HWND control, CB_SELECTSTRING_Message, int start, std::string_view prefix);

int SendMessage(HWND control, BM_GETCHECK_Message);
int SendMessage(HWND control, BM_SETCHECK_Message, int check);
int SendMessage(HWND control, BM_CLICK_Message);

int SendMessage(HWND window, WM_SETTEXT_Message, std::string_view text);
int SendMessage(HWND window, WM_GETTEXT_Message, int maxCount, std::string& text);

template <class Message, class... Args>
auto SendDlgItemMessage(HWND dialog, int id, Message message, Args&&... args)
{
    return SendMessage(GetDlgItem(dialog, id), message, std::forward<Args>(args)...);
}

// ---------------------------------------------------------------------------------------------
// Message boxes, cursors, icons, help.

// Modal to its owner; gives IDOK, or IDYES or IDNO for MB_YESNO.
int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type);

enum class SystemCursor { Arrow, Wait };
inline constexpr SystemCursor IDC_ARROW = SystemCursor::Arrow;
inline constexpr SystemCursor IDC_WAIT = SystemCursor::Wait;

// The instance must be null: only the system cursors are known.
HCURSOR LoadCursor(HINSTANCE instance, SystemCursor cursor);
// Shows the cursor over every window of the program; gives the one shown before.
HCURSOR SetCursor(HCURSOR cursor);

HICON LoadIcon(HINSTANCE instance, std::string_view name);

// Shows the document that stands for `helpFile` in the help engine's window; does not wait.
BOOL WinHelp(HWND owner, std::string_view helpFile, UINT command, DWORD data);
