// The windowing side of the stand-in behind user.h and hooks.h: the table of windows that maps
// handles onto Qt widgets, the message queue, and what the qt_*.cpp files share.
#pragma once

#include "platform/hooks.h"
#include "platform/user.h"

#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QFont;

namespace StandIn {

enum class ControlKind { None, PushButton, RadioButton, Static, Edit, ListBox, ComboBox };

// One window of the program: a top-level dialog or one of its controls. A window of the running
// copy of the program, found by FindWindow in a second copy, has no widget and a remote id.
struct Window {
    HWND handle;
    QPointer<QWidget> widget;
    bool topLevel = false;
    HWND parent; // a control's dialog, or a top-level window's owner

    // Top-level windows.
    std::string className;
    WNDPROC windowProc = nullptr;
    DLGPROC dialogProc = nullptr;
    int modalWaits = 0; // modal boxes and dialogs that this window waits for
    bool dialogEnded = false;
    int dialogResult = 0;
    std::vector<Window*> controls; // a dialog's controls, in template order
    bool destroying = false;

    // Controls.
    ControlKind kind = ControlKind::None;
    int id = -1;
    DWORD style = 0;
    int templateX = 0, templateY = 0, templateWidth = 0, templateHeight = 0; // dialog units
    HWND label;              // the static that names a list, edit or combo box
    bool fixedName = false;  // the template gave the accessible name
    int comboShownIndex = -1; // the selection the user last saw, for CBN_SELCHANGE
    int group = 0;            // which run of controls from a WS_GROUP control it belongs to
    std::optional<std::string> pendingText; // an edit box's text that the widget does not show yet

    // A window of the running copy, reached over its socket.
    std::uint32_t remoteId = 0;
};

struct PlatformState {
    std::map<std::uint32_t, std::unique_ptr<Window>> windows;
    std::uint32_t nextHandle = FirstWindowHandle;
    std::vector<WNDCLASS> classes;
    std::deque<MSG> queue;
    std::vector<HWND> modalDialogs; // DialogBox loops that run now, innermost last
    std::vector<HWND> pendingTexts; // edit boxes whose text is set but not yet given to the widget
    ResourceTable resources;
    ModalHandler modalHandler;
    TextObserver textObserver;

    // Window handles travel in the low word of lParam, so they stay below 0x10000. The desktop
    // has its own number below the first.
    static constexpr std::uint32_t DesktopHandle = 1;
    static constexpr std::uint32_t FirstWindowHandle = 0x100;
};

PlatformState& platform();

// ---------------------------------------------------------------------------------------------
// The window table (qt_window.cpp).

Window* findWindow(HWND handle);
Window* windowOfWidget(const QWidget* widget);
Window& addWindow(QWidget* widget, bool topLevel, HWND parent);
void attachWidget(Window& window, QWidget* widget);
// The controls of a dialog in template order.
const std::vector<Window*>& controlsOf(HWND dialog);
// The top-level window that a window belongs to (itself for a top-level window).
Window* dialogOf(HWND handle);
void destroyWindow(HWND handle);
// A top-level window of this copy by class and title (without regard to case; empty: any).
HWND findLocalWindow(std::string_view className, std::string_view title);
void destroyAllWindows();
void raiseWindow(QWidget* widget);
// Whether the window and, for a control, its dialog take input now.
bool acceptsInput(const Window& window);

// Dialog units: a quarter of the average character width across, an eighth of the font height
// down.
struct BaseUnits {
    int x = 0;
    int y = 0;
};
BaseUnits baseUnitsOf(const QFont& font);
QRect dialogUnitsToPixels(int x, int y, int width, int height, BaseUnits units);

// ---------------------------------------------------------------------------------------------
// Controls (qt_controls.cpp).

// Makes the controls of a template inside a dialog; false when a control class is unknown.
bool createControls(Window& dialog, const DialogTemplate& dialogTemplate, BaseUnits units);
// Asks the dialog's procedure for the colours of each kind of control and of the dialog itself.
void applyControlColours(Window& dialog);
void setWindowTextOf(Window& window, std::string_view text);
std::string windowTextOf(const Window& window);
// The first control that Tab reaches, or null.
Window* firstTabStop(HWND dialog);
// Gives the edit boxes the texts set since they were last drawn. Called before each turn of an
// event loop and before anything looks at the widgets.
void showPendingTexts();

// ---------------------------------------------------------------------------------------------
// Messages (qt_loop.cpp).

void postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A control's notification to its dialog, dropped while the dialog takes no input.
void postNotification(const Window& control, WORD code);
// WM_COMMAND from the dialog keyboard handling (Enter, Escape), as from a button of that id.
void postDialogCommand(const Window& dialog, int id);
LRESULT callProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Lets Qt work until `done` says so, waiting without spinning; dispatches the queued messages
// of `dialog` meanwhile when it is not null.
void runModalLoop(HWND dialog, const std::function<bool()>& done);
void forgetMessagesOf(HWND window);
// Processes what Qt has pending and dispatches the messages of `dialog` (or of every window
// when null) until nothing is left.
void drainMessages(HWND dialog);

// ---------------------------------------------------------------------------------------------
// Application set-up, resources, cursors (qt_startup.cpp, qt_resources.cpp).

// Whether the stand-in has been started; says so on stderr when not, naming the caller.
bool requireApplication(const char* caller);
const DialogTemplate* findDialogTemplate(std::string_view name);
const WNDCLASS* findClass(std::string_view name);
QIcon iconOf(HICON icon);
void resetCursors();
void resetResources();

// Real input events, as a user makes them (qt_hooks.cpp).
void typeText(QWidget* widget, const QString& text);
void pressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers);

// ---------------------------------------------------------------------------------------------
// The help window (qt_help.cpp) and the running copy (qt_instance.cpp).

void closeHelp();
// In a second copy: asks the first one; 0 when nothing answers.
std::uint32_t remoteFindWindow(std::string_view className, std::string_view title);
bool remoteShowWindow(std::uint32_t remoteId, int showState);
bool remoteSetFocus(std::uint32_t remoteId);
// Whether a copy of the program already runs; when none does, this one starts serving the next.
// Unknown, with the reason in `problem`, when there is no private place for the socket.
enum class RunningCopy { None, Runs, Unknown };
RunningCopy detectRunningCopy(const QString& programName, std::string& problem);
// Whether the process at the other end of a local socket runs as this process's user.
bool peerIsThisUser(qintptr descriptor);
void stopRunningCopyService();

// ---------------------------------------------------------------------------------------------
// Helpers.

QString toQt(std::string_view text);
std::string fromQt(const QString& text);
// Letters a to z compared without regard to case; other bytes as they are.
int compareNoCase(std::string_view a, std::string_view b);
bool equalsNoCase(std::string_view a, std::string_view b);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
// The first maxCount - 1 bytes of `text`, never cutting a character in two.
std::string truncated(std::string_view text, int maxCount);
QString withoutMnemonic(const QString& text);

} // namespace StandIn
