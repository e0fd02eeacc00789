// SPDX-License-Identifier: GPL-3.0-or-later
// The window services' state layer: every window, control, queued message and modal loop of the
// stand-in as plain C++ data, behind user.h, gdi.h, kernel.h and hooks.h. It draws nothing; a view
// (platform/qt/) reads this state and is told of each change (view_interface.h). Nothing here
// includes a Qt header, so the same program runs with no view at all.
#pragma once

#include "platform/hooks.h"
#include "platform/user.h"
#include "platform/window/row_texts.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace StandIn {

class View;
class RunningCopy;

enum class ControlKind { None, PushButton, RadioButton, Static, Edit, ListBox, ComboBox };

enum class WindowState { Normal, Minimized, Maximized };

// A dialog's base units in pixels: the average character width of its font and the font's height.
struct BaseUnits {
    int x = 0;
    int y = 0;
};

// What a window procedure's answer to WM_CTLCOLOR gave: the brush's colour (none for the null
// brush) and the text colour that it set in the device context, if it set one.
struct Colours {
    std::optional<COLORREF> fill;
    std::optional<COLORREF> text;
};

// The rows of a list box or of a combo box's list.
struct Rows {
    RowTexts texts;
    int selected = -1;
    int topRow = 0;           // a list box's first row in sight
    int horizontalExtent = 0; // how far a list box's rows scroll sideways, in pixels
};

// What the user may type into an edit box that the program has not limited.
inline constexpr int DefaultTextLimit = 32767;

// One window of the program: a top-level dialog or one of its controls. A window of the running
// copy of the program, found by FindWindow in a second copy, has a remote id and nothing else.
struct Window {
    HWND handle;
    bool topLevel = false;
    HWND parent; // a control's dialog, or a top-level window's owner
    DWORD style = 0;
    std::string text; // the caption of a top-level window, the text of a control
    // A top-level window's status line (empty: none), and its bar (below 0: none).
    std::string statusText;
    int statusPercent = -1;
    bool enabled = true;
    bool visible = false;
    std::optional<Colours> colours; // set when WM_CTLCOLOR gave a brush for its kind

    // Top-level windows.
    std::string className;
    WNDPROC windowProc = nullptr;
    DLGPROC dialogProc = nullptr;
    bool modal = false; // made by DialogBox
    int modalWaits = 0; // modal boxes and dialogs that this window waits for
    bool dialogEnded = false;
    int dialogResult = 0;
    bool destroying = false;
    std::vector<Window*> controls; // in template order
    WindowState state = WindowState::Normal;
    std::string fontName; // DS_SETFONT's face; empty for the toolkit's own font
    int pointSize = 0;
    BaseUnits units;
    POINT position;     // the outer frame's top-left corner on the desktop
    RECT frameMargins;  // how far the frame reaches beyond the client area on each side
    POINT clientSize;
    HICON icon;
    std::optional<COLORREF> background; // the class brush's colour
    HWND focus;                         // the control that has the focus, or had it last

    // Controls.
    ControlKind kind = ControlKind::None;
    int id = -1;
    int unitX = 0, unitY = 0, unitWidth = 0, unitHeight = 0; // the template's place, in dialog units
    RECT rect;                  // the place in pixels within the dialog's client area
    DialogItemGrowth growth;    // how a view shows it when the user makes the dialog larger
    HWND label;                 // the static that names a list, edit or combo box
    std::string templateName;   // the accessible name the template gave, if any
    int group = 0;              // which run of controls from a WS_GROUP control it belongs to
    bool checked = false;
    Rows rows;
    int textLimit = DefaultTextLimit;

    // A window of the running copy, reached over its socket.
    std::uint32_t remoteId = 0;
};

struct PlatformState {
    std::map<std::uint32_t, std::unique_ptr<Window>> windows;
    std::uint32_t nextHandle = FirstWindowHandle;
    std::vector<WNDCLASS> classes;
    std::deque<MSG> queue;
    std::vector<HWND> modalDialogs; // DialogBox loops that run now, innermost last
    ResourceTable resources;
    ModalHandler modalHandler;
    TextObserver textObserver;
    HWND activeWindow; // the top-level window that has the keyboard, if it is one of ours
    RECT desktop = DefaultDesktop;
    bool waitCursor = false;
    std::map<const IconImage*, std::uint32_t> iconHandles;
    std::vector<const IconImage*> icons; // icon n is icons[n - 1]
    View* view = nullptr;
    RunningCopy* runningCopy = nullptr;

    // Window handles travel in the low word of lParam, so they stay below 0x10000. The desktop
    // has its own number below the first.
    static constexpr std::uint32_t DesktopHandle = 1;
    static constexpr std::uint32_t FirstWindowHandle = 0x100;
    // Without a screen the desktop is the size the offscreen platform gives its screen.
    static constexpr RECT DefaultDesktop{0, 0, 800, 600};
};

PlatformState& platform();
View* view();

// Writes a line on stderr: the stand-in's way of telling the developer of a call it refused.
[[gnu::format(printf, 1, 2)]] void warn(const char* format, ...);

// ---------------------------------------------------------------------------------------------
// The window table, dialogs and the services on windows (windows.cpp).

Window* findWindow(HWND handle);
Window& addWindow(bool topLevel, HWND parent);
// The controls of a dialog in template order.
const std::vector<Window*>& controlsOf(HWND dialog);
// The top-level window that a window belongs to (itself for a top-level window).
Window* dialogOf(HWND handle);
// A control of this kind, or null.
Window* controlOf(HWND handle, ControlKind kind);
void destroyWindow(HWND handle);
void destroyAllWindows();
// A top-level window of this copy by class and title (without regard to case; empty: any).
HWND findLocalWindow(std::string_view className, std::string_view title);
const WNDCLASS* findClass(std::string_view name);
// Whether the window and, for a control, its dialog take input now.
bool acceptsInput(const Window& window);
// Makes a top-level window the one with the keyboard; the view raises it too when asked.
void activateWindow(Window& topLevel, bool raise);
// Gives a control the focus within its dialog; the view gives it as Tab does when the dialog is
// just opening.
void focusControl(Window& control, bool asTheDialogOpens = false);
// The client area's top-left corner on the desktop, and the outer frame.
POINT clientOrigin(const Window& topLevel);
RECT frameRect(const Window& topLevel);

// ---------------------------------------------------------------------------------------------
// Controls (controls.cpp).

// Makes the controls of a template inside a dialog; false when a control class is unknown.
bool createControls(Window& dialog, const DialogTemplate& dialogTemplate);
// Asks the dialog's procedure for the colours of each kind of control and of the dialog itself.
void applyControlColours(Window& dialog);
void setWindowTextOf(Window& window, std::string_view text);
std::string windowTextOf(const Window& window);
// The control that Tab reaches after `after` (null: the first one), or null.
Window* nextTabStop(HWND dialog, const Window* after = nullptr);
// The accessible name that the template or a label gives a control; nothing when the control
// is named by its own text, as the toolkit names it.
std::optional<std::string> accessibleNameOf(const Window& control);
// Dialog units to pixels: a quarter of the base unit across, an eighth of it down.
RECT dialogUnitsToPixels(int x, int y, int width, int height, BaseUnits units);
// The base units of a dialog font when no view measures one: those of an 8-point sans-serif
// face on a 96 dpi screen, in proportion to the point size (0: the toolkit's font, as 8 points).
BaseUnits unmeasuredBaseUnits(int pointSize);

// ---------------------------------------------------------------------------------------------
// Rows and check states (lists.cpp).

// Selects a row of a list box or combo box (-1: none), as the program or the user does.
void selectRow(Window& control, int row);
void setChecked(Window& button, bool checked);

// ---------------------------------------------------------------------------------------------
// Messages (loop.cpp).

void postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A control's notification to its dialog, dropped while the dialog takes no input.
void postNotification(const Window& control, WORD code);
// WM_COMMAND from the dialog keyboard handling (Enter, Escape), as from a button of that id.
void postDialogCommand(const Window& dialog, int id);
LRESULT callProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Dispatches the messages of `dialog` until `done` says so, letting the view wait for input
// meanwhile; without a view, until no message is left, as none can come.
void runModalLoop(HWND dialog, const std::function<bool()>& done);
void forgetMessagesOf(HWND window);
// Lets the view handle what is pending and dispatches the messages of `dialog` (or of every
// window when null) until nothing is left.
void drainMessages(HWND dialog);

// ---------------------------------------------------------------------------------------------
// Resources and cursors (resource_lookup.cpp).

const DialogTemplate* findDialogTemplate(std::string_view name);
// The image behind an icon handle, or null.
const IconImage* iconImage(HICON icon);
void resetResources();

// ---------------------------------------------------------------------------------------------
// Texts (text.cpp).

// Letters a to z compared without regard to case; other bytes as they are.
int compareNoCase(std::string_view a, std::string_view b);
bool equalsNoCase(std::string_view a, std::string_view b);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
// The first maxCount - 1 bytes of `text`, never cutting a character in two.
std::string truncated(std::string_view text, int maxCount);
// A control's text as a screen reader speaks it: "&" marks the next character as the mnemonic.
std::string withoutMnemonic(std::string_view text);

} // namespace StandIn
