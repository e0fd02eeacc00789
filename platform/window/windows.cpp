// SPDX-License-Identifier: GPL-3.0-or-later
// Windows of the stand-in: the window table, window classes, dialogs made from templates, the
// modal DialogBox, and the services on windows (showing, focus, placement on the desktop).
#include "platform/window/brushes.h"
#include "platform/window/input.h"
#include "platform/window/view_interface.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace StandIn {

namespace {

// Keeps the table of windows and runs the Windows calls that create, show, focus, place and
// destroy them. The table in platform() owns each Window, and the rest of the code passes handles
// and looks them up again, above all after a window procedure has run, since it may have destroyed
// the window. State is changed first and the view, if there is one, is told afterwards; what the
// window system reports is written to the state without telling the view back. DialogBox builds on
// the same creation as CreateDialog, then waits until EndDialog has marked the dialog and destroys
// it itself.
const char* const StandardDialogClass = "dialog";

// Tells the view, if there is one, that the window changed.
void changed(const Window& window, Change change)
{
    if (View* shown = view())
        shown->windowChanged(window, change);
}

// A control that is disabled or hidden cannot keep the keyboard; it goes on to the next Tab stop,
// as Tab would take it there.
void passFocusOn(const Window& control)
{
    Window* dialog = findWindow(control.parent);
    // Only the control that holds the dialog's focus has one to hand on; disabling or hiding
    // another control leaves the focus alone.
    if (!dialog || control.topLevel || dialog->focus != control.handle)
        return;
    if (Window* next = nextTabStop(dialog->handle, &control))
        focusControl(*next);
    else
        dialog->focus = HWND();
}

HWND createDialog(std::string_view templateName, HWND owner, DLGPROC procedure, bool modal)
{
    const DialogTemplate* dialogTemplate = findDialogTemplate(templateName);
    if (!dialogTemplate) {
        warn("CreateDialog: there is no dialog template named \"%.*s\"", int(templateName.size()), templateName.data());
        return {};
    }
    // The class is looked up before a window is added, so a template with an unknown class fails
    // with nothing to undo.
    const WNDCLASS* windowClass = nullptr;
    if (!dialogTemplate->className.empty()) {
        windowClass = findClass(dialogTemplate->className);
        if (!windowClass) {
            warn("CreateDialog: the template \"%.*s\" names the window class \"%s\", which is not registered",
                 int(templateName.size()), templateName.data(), dialogTemplate->className.c_str());
            return {};
        }
    }

    // An owner given as a control stands for its dialog. A window of the running copy cannot own
    // one here, so the new dialog then has no owner.
    Window* ownerWindow = dialogOf(owner);
    if (ownerWindow && ownerWindow->remoteId)
        ownerWindow = nullptr;
    Window& dialog = addWindow(true, ownerWindow ? ownerWindow->handle : HWND());
    const HWND handle = dialog.handle;
    dialog.className = windowClass ? windowClass->lpszClassName : StandardDialogClass;
    dialog.windowProc = windowClass ? windowClass->lpfnWndProc : nullptr;
    dialog.dialogProc = procedure;
    dialog.style = dialogTemplate->style;
    dialog.text = dialogTemplate->caption;
    dialog.modal = modal;
    if (dialogTemplate->style & DS_SETFONT) {
        dialog.fontName = dialogTemplate->fontName;
        dialog.pointSize = dialogTemplate->pointSize;
    }
    // The units depend on the font set just above, and the pixel size and position below depend on
    // the units, so this order must stay.
    dialog.units = view() ? view()->measureFont(dialog.fontName, dialog.pointSize) : unmeasuredBaseUnits(dialog.pointSize);
    const RECT area = dialogUnitsToPixels(dialogTemplate->x, dialogTemplate->y, dialogTemplate->cx, dialogTemplate->cy,
                                          dialog.units);
    dialog.clientSize = POINT{area.right - area.left, area.bottom - area.top};
    // The template's position counts from the owner's client area: with that at (100, 80) and an
    // area starting at (20, 10), the dialog lands at (120, 90). Without an owner it counts from
    // the desktop's origin.
    const POINT origin = ownerWindow ? clientOrigin(*ownerWindow) : POINT{};
    dialog.position = POINT{origin.x + area.left, origin.y + area.top};
    if (windowClass) {
        dialog.icon = windowClass->hIcon;
        dialog.background = brushFill(windowClass->hbrBackground);
    }
    if (View* shown = view())
        shown->windowCreated(dialog);

    // The class's procedure sees WM_CREATE before any control exists.
    if (windowClass) {
        LRESULT created = windowClass->lpfnWndProc(handle, WM_CREATE, 0, 0);
        // The procedure may have destroyed the window, and the reference `dialog` with it, so from
        // here on the window is reached only through its handle.
        if (!findWindow(handle))
            return {};
        // An answer of -1 to WM_CREATE refuses the window, which is then taken down like one that
        // had been finished.
        if (created == -1) {
            destroyWindow(handle);
            return {};
        }
    }
    if (!createControls(*findWindow(handle), *dialogTemplate)) {
        destroyWindow(handle);
        return {};
    }

    bool focusFirstTabStop = true;
    if (procedure) {
        Window* first = nextTabStop(handle);
        // wParam carries the control that would get the focus. FALSE means that the procedure has
        // placed the focus itself, so the default below is skipped.
        focusFirstTabStop = callProcedure(handle, WM_INITDIALOG, first ? first->handle.id : 0, 0) != FALSE;
        if (!findWindow(handle))
            return {};
    }
    // The first Tab stop is asked for anew, because WM_INITDIALOG may have disabled, hidden or
    // destroyed the earlier one.
    if (Window* first = nextTabStop(handle); first && focusFirstTabStop)
        focusControl(*first, true);
    applyControlColours(*findWindow(handle));
    // Showing comes last, so that the dialog appears with its texts, focus and colours already
    // set.
    if (dialogTemplate->style & WS_VISIBLE)
        ShowWindow(handle, SW_SHOW);
    return handle;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The window table.

PlatformState& platform()
{
    // Built on the first call, so it is ready even for code that runs before main.
    static PlatformState state;
    return state;
}

View* view() { return platform().view; }

void attachView(View* shown) { platform().view = shown; }

void attachRunningCopy(RunningCopy* copy) { platform().runningCopy = copy; }

void warn(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
}

Window* findWindow(HWND handle)
{
    auto& windows = platform().windows;
    auto it = windows.find(handle.id);
    return it == windows.end() ? nullptr : it->second.get();
}

Window& addWindow(bool topLevel, HWND parent)
{
    PlatformState& state = platform();
    // A result of 0 means that no number is free. Callers get a reference and have no way to see a
    // failure, so the program stops here.
    const std::uint32_t id = freeHandle(state.windows, state.nextHandle, PlatformState::FirstWindowHandle);
    if (!id) {
        warn("The stand-in ran out of window handles: more than 65000 windows exist at once");
        std::abort();
    }
    auto window = std::make_unique<Window>();
    window->handle = HWND(id);
    window->topLevel = topLevel;
    window->parent = parent;
    // The dialog's list holds plain pointers beside the table's ownership. Moving the unique_ptr
    // into the table below does not move the Window, so they stay good until destroyWindow removes
    // them.
    if (!topLevel) {
        if (Window* dialog = findWindow(parent))
            dialog->controls.push_back(window.get());
    }
    Window& added = *window;
    state.windows[id] = std::move(window);
    return added;
}

const std::vector<Window*>& controlsOf(HWND dialog)
{
    // An unknown dialog gives this shared empty list, so callers can loop over the reference
    // without a check.
    static const std::vector<Window*> none;
    Window* window = findWindow(dialog);
    return window ? window->controls : none;
}

Window* dialogOf(HWND handle)
{
    Window* window = findWindow(handle);
    if (!window || window->topLevel)
        return window;
    return findWindow(window->parent);
}

Window* controlOf(HWND handle, ControlKind kind)
{
    Window* window = findWindow(handle);
    return window && window->kind == kind ? window : nullptr;
}

bool acceptsInput(const Window& window)
{
    const Window* dialog = window.topLevel ? &window : findWindow(window.parent);
    // A control needs both itself and its dialog enabled, and a dialog that waits for a modal one
    // takes nothing. A control whose dialog is gone takes no input either.
    return dialog && dialog->modalWaits == 0 && window.enabled && dialog->enabled && !window.remoteId;
}

void activateWindow(Window& topLevel, bool raise)
{
    platform().activeWindow = topLevel.handle;
    if (View* shown = view())
        shown->activate(topLevel, raise);
}

void focusControl(Window& control, bool asTheDialogOpens)
{
    Window* dialog = findWindow(control.parent);
    if (!dialog)
        return;
    // The focus is remembered for each dialog, even one that is not active; GetFocus decides which
    // dialog's memory counts.
    dialog->focus = control.handle;
    if (View* shown = view())
        shown->focusChanged(control, asTheDialogOpens);
}

POINT clientOrigin(const Window& topLevel)
{
    return POINT{topLevel.position.x + topLevel.frameMargins.left, topLevel.position.y + topLevel.frameMargins.top};
}

RECT frameRect(const Window& topLevel)
{
    const RECT& margins = topLevel.frameMargins;
    // The frame is added around the client size: at (10, 20) with margins 4, 30, 4, 4 and a client
    // area of 200 by 100, the right edge is 10 + 4 + 200 + 4 = 218 and the bottom 20 + 30 + 100 +
    // 4 = 154.
    return RECT{topLevel.position.x, topLevel.position.y,
                topLevel.position.x + margins.left + topLevel.clientSize.x + margins.right,
                topLevel.position.y + margins.top + topLevel.clientSize.y + margins.bottom};
}

void destroyWindow(HWND handle)
{
    Window* window = findWindow(handle);
    // A WM_DESTROY handler may ask to destroy its own window again; the flag makes that inner call
    // do nothing instead of erasing the window under the outer one.
    if (!window || window->destroying)
        return;
    PlatformState& state = platform();
    if (!window->topLevel) {
        // The view is told while the control still exists, then the dialog drops its pointer and
        // its focus, and only then is the memory freed.
        if (View* shown = view())
            shown->windowDestroyed(*window);
        if (Window* dialog = findWindow(window->parent)) {
            std::erase(dialog->controls, window);
            if (dialog->focus == handle)
                dialog->focus = HWND();
        }
        state.windows.erase(handle.id);
        return;
    }

    window->destroying = true;
    // The owned windows are gathered first, since each destruction erases entries from the map
    // being walked. Handles are kept rather than pointers, because destroying one window may
    // already have taken another with it; the call then finds nothing and returns.
    std::vector<HWND> owned;
    for (const auto& [id, other] : state.windows) {
        if (other->topLevel && other->parent == handle)
            owned.push_back(other->handle);
    }
    for (HWND other : owned)
        destroyWindow(other);
    // WM_DESTROY goes out while the controls are still in the table, so the procedure can still
    // read them. A window of the running copy has no procedure here.
    if (!window->remoteId)
        callProcedure(handle, WM_DESTROY, 0, 0);

    window = findWindow(handle);
    window->dialogEnded = true;
    forgetMessagesOf(handle);
    if (View* shown = view(); shown && !window->remoteId)
        shown->windowDestroyed(*window);
    if (state.activeWindow == handle)
        state.activeWindow = HWND();
    // The controls go without a windowDestroyed of their own: the one for their dialog covers
    // them. They must leave the table before the dialog, whose list names them.
    for (Window* control : window->controls)
        state.windows.erase(control->handle.id);
    state.windows.erase(handle.id);
}

void destroyAllWindows()
{
    std::vector<HWND> windows;
    for (const auto& [id, window] : platform().windows) {
        // Only windows without a living owner are listed; destroyWindow reaches the owned ones
        // from there.
        if (window->topLevel && !findWindow(window->parent))
            windows.push_back(window->handle);
    }
    for (HWND window : windows)
        destroyWindow(window);
    // Anything still left, such as a window made by a procedure during its WM_DESTROY, is dropped
    // here without a message.
    platform().windows.clear();
    platform().modalDialogs.clear();
    platform().activeWindow = HWND();
}

HWND findLocalWindow(std::string_view className, std::string_view title)
{
    for (const auto& [id, window] : platform().windows) {
        // Windows that stand for the running copy are passed over, so a match is always one of
        // this program's own. When several match, the one with the lowest handle wins.
        if (window->topLevel && !window->remoteId && (className.empty() || equalsNoCase(window->className, className))
            && (title.empty() || equalsNoCase(window->text, title)))
            return window->handle;
    }
    return {};
}

const WNDCLASS* findClass(std::string_view name)
{
    for (const WNDCLASS& windowClass : platform().classes) {
        if (equalsNoCase(windowClass.lpszClassName, name))
            return &windowClass;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// What the window system reports.

void windowActivated(HWND topLevel, bool active)
{
    PlatformState& state = platform();
    const Window* window = findWindow(topLevel);
    // A report that a window lost the keyboard counts only if that window is still the active one.
    // So if A gives way to B and B's report comes first, A's late one does not clear B.
    if (window && window->topLevel && active)
        state.activeWindow = topLevel;
    else if (state.activeWindow == topLevel)
        state.activeWindow = HWND();
}

void focusMovedTo(HWND control)
{
    Window* window = findWindow(control);
    if (!window || window->topLevel)
        return;
    // The fields are set directly rather than through focusControl, which would send the view's
    // own report back to it.
    if (Window* dialog = findWindow(window->parent)) {
        dialog->focus = control;
        platform().activeWindow = dialog->handle;
    }
}

void windowPlaced(HWND topLevel, POINT position, RECT frameMargins, POINT clientSize)
{
    if (Window* window = findWindow(topLevel); window && window->topLevel) {
        window->position = position;
        window->frameMargins = frameMargins;
        window->clientSize = clientSize;
    }
}

void windowStateIs(HWND topLevel, WindowState state)
{
    if (Window* window = findWindow(topLevel); window && window->topLevel)
        window->state = state;
}

} // namespace StandIn

using namespace StandIn;

// ---------------------------------------------------------------------------------------------
// Classes and dialogs.

ATOM RegisterClass(const WNDCLASS& windowClass)
{
    // An empty name, a missing procedure or a name already taken, compared without regard to case,
    // gives 0 and registers nothing.
    if (windowClass.lpszClassName.empty() || !windowClass.lpfnWndProc || findClass(windowClass.lpszClassName))
        return 0;
    platform().classes.push_back(windowClass);
    // The atom follows from the place in the list: the first class gets 0xC000, the second 0xC001.
    return ATOM(0xC000 + platform().classes.size() - 1);
}

// The procedure can be called as it is, so there is nothing to make here and nothing for
// FreeProcInstance to release.
DLGPROC MakeProcInstance(DLGPROC procedure, HINSTANCE) { return procedure; }

void FreeProcInstance(DLGPROC) {}

HWND CreateDialog(HINSTANCE, std::string_view templateName, HWND owner, DLGPROC procedure)
{
    return createDialog(templateName, owner, procedure, false);
}

int DialogBox(HINSTANCE, std::string_view templateName, HWND owner, DLGPROC procedure)
{
    PlatformState& state = platform();
    // With neither a script nor a user nothing could end the dialog, so it is refused before it is
    // made.
    if (!state.modalHandler && !view()) {
        warn("DialogBox: the dialog \"%.*s\" cannot be shown: there is no view and no modal hook",
             int(templateName.size()), templateName.data());
        return -1;
    }
    const HWND dialog = createDialog(templateName, owner, procedure, true);
    if (!dialog)
        return -1;
    const HWND ownerWindow = findWindow(dialog)->parent;
    // This is a count and not a flag because several modal windows may have the same owner; it
    // takes input again only at 0. The owner's own `enabled` is left as the program set it.
    if (Window* waiting = findWindow(ownerWindow))
        ++waiting->modalWaits;
    state.modalDialogs.push_back(dialog);

    // A modal dialog is shown even when its template lacks WS_VISIBLE.
    if (!findWindow(dialog)->visible)
        ShowWindow(dialog, SW_SHOW);
    // A dialog that was destroyed counts as ended too. It is looked up by handle each time,
    // because messages run between the checks.
    auto ended = [dialog] {
        Window* window = findWindow(dialog);
        return !window || window->dialogEnded;
    };
    if (state.modalHandler) {
        ShownModal shown;
        shown.kind = ShownModal::Kind::DialogBox;
        shown.owner = ownerWindow;
        shown.caption = findWindow(dialog)->text;
        shown.text = std::string(templateName);
        // The handler is copied because it may call SetModalHandler while it runs, which would
        // otherwise replace the function being executed.
        ModalHandler handler = state.modalHandler;
        const ModalAnswer answer = handler(shown);
        // The handler may have worked the dialog itself and ended it already; the typed text and
        // the key are then skipped.
        if (!ended()) {
            Window* self = findWindow(dialog);
            userTypeText(self->focus ? self->focus : dialog, answer.typed);
            // IDOK is played as Enter and every other result as Escape, so the dialog's own
            // procedure decides what DialogBox returns. Typing may have ended the dialog, hence
            // the second check.
            if (!ended())
                userDialogKey(dialog, answer.result == IDOK ? DialogKey::Enter : DialogKey::Escape);
            drainMessages(dialog);
        }
        if (!ended()) {
            warn("DialogBox: the dialog \"%.*s\" did not end after the scripted answer", int(templateName.size()),
                 templateName.data());
            findWindow(dialog)->dialogResult = -1;
        }
    } else {
        runModalLoop(dialog, ended);
    }

    std::erase(state.modalDialogs, dialog);
    int result = -1;
    if (Window* window = findWindow(dialog)) {
        // The result is read before the window that holds it is destroyed. A dialog that went away
        // without EndDialog leaves -1.
        result = window->dialogEnded ? window->dialogResult : -1;
        destroyWindow(dialog);
    }
    // The owner is looked up again because it may have been destroyed meanwhile. Its wait is taken
    // back before it is activated, so that it accepts input by then.
    if (Window* waiting = findWindow(ownerWindow)) {
        --waiting->modalWaits;
        if (waiting->visible)
            activateWindow(*waiting, true);
    }
    return result;
}

BOOL EndDialog(HWND dialog, int result)
{
    Window* window = findWindow(dialog);
    if (!window || !window->topLevel || window->remoteId)
        return FALSE;
    // This only marks and hides the dialog. The window stays in the table, so a procedure that
    // calls EndDialog can go on using its controls until DialogBox destroys it.
    window->dialogEnded = true;
    window->dialogResult = result;
    window->visible = false;
    changed(*window, Change::Shown);
    return TRUE;
}

BOOL DestroyWindow(HWND window)
{
    if (!findWindow(window))
        return FALSE;
    destroyWindow(window);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Windows.

HWND GetDlgItem(HWND dialog, int id)
{
    for (const Window* control : controlsOf(dialog)) {
        // Ids are compared as 16-bit words, so a control with id -1 also answers to 0xFFFF. Of
        // several controls with the same id the first in template order is found.
        if (WORD(control->id) == WORD(id))
            return control->handle;
    }
    return {};
}

int GetDlgCtrlID(HWND control)
{
    Window* window = findWindow(control);
    return window && !window->topLevel ? window->id : 0;
}

BOOL ShowWindow(HWND handle, int showState)
{
    Window* window = findWindow(handle);
    if (!window)
        return FALSE;
    if (window->remoteId) {
        RunningCopy* copy = platform().runningCopy;
        return copy && copy->showWindow(window->remoteId, showState) ? TRUE : FALSE;
    }
    // The answer is the visibility before the call, so it must be taken before the state changes.
    // For a control it also depends on its dialog being visible.
    const BOOL wasVisible = IsWindowVisible(handle);
    if (!window->topLevel) {
        window->visible = showState != SW_HIDE;
        changed(*window, Change::Shown);
        // The control is already marked hidden when its focus is passed on, so the search for the
        // next Tab stop sees the new state.
        if (!window->visible)
            passFocusOn(*window);
        return wasVisible;
    }
    bool activate = true;
    // A minimised window still counts as visible; only SW_HIDE clears this.
    window->visible = showState != SW_HIDE;
    switch (showState) {
    case SW_HIDE:
        activate = false;
        if (platform().activeWindow == handle)
            platform().activeWindow = HWND();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        window->state = WindowState::Minimized;
        activate = false;
        break;
    case SW_SHOWMAXIMIZED:
        window->state = WindowState::Maximized;
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        window->state = WindowState::Normal;
        break;
    // Other values, SW_SHOW among them, keep the normal, minimised or maximised state the window
    // had.
    default:
        break;
    }
    changed(*window, Change::Shown);
    if (activate)
        activateWindow(*window, true);
    return wasVisible;
}

HWND GetFocus()
{
    PlatformState& state = platform();
    // The active window decides first, but only if one of its controls has the focus; otherwise
    // the search goes on below.
    if (Window* active = findWindow(state.activeWindow); active && active->focus)
        return active->focus;
    // Without an active window (no view, or none of ours is active) the focus is the one the
    // innermost modal dialog, else a visible window of the program, would give.
    for (auto it = state.modalDialogs.rbegin(); it != state.modalDialogs.rend(); ++it) {
        if (Window* dialog = findWindow(*it); dialog && dialog->visible && dialog->focus)
            return dialog->focus;
    }
    for (const auto& [id, window] : state.windows) {
        if (window->topLevel && window->visible && window->focus)
            return window->focus;
    }
    return {};
}

HWND SetFocus(HWND handle)
{
    // The previous focus is read before anything changes, as GetFocus works it out from the state
    // that follows.
    const HWND previous = GetFocus();
    if (!handle) {
        // No handle takes the focus away from the active window's control. The view is given the
        // top-level window itself, which tells it that none of its controls has the focus.
        if (Window* active = findWindow(platform().activeWindow); active && active->focus) {
            active->focus = HWND();
            if (View* shown = view())
                shown->focusChanged(*active, false);
        }
        return previous;
    }
    Window* window = findWindow(handle);
    if (!window)
        return {};
    if (window->remoteId) {
        if (RunningCopy* copy = platform().runningCopy)
            copy->setFocus(window->remoteId);
        return previous;
    }
    // A top-level window is only activated; the control it remembers as its focus stays as it was.
    if (window->topLevel) {
        activateWindow(*window, true);
        return previous;
    }
    focusControl(*window);
    // A control in a hidden dialog is only remembered as its focus, without making that dialog
    // active. A visible dialog becomes active but is not raised.
    if (Window* dialog = findWindow(window->parent); dialog && dialog->visible && platform().activeWindow != dialog->handle)
        activateWindow(*dialog, false);
    return previous;
}

BOOL EnableWindow(HWND handle, BOOL enable)
{
    Window* window = findWindow(handle);
    if (!window || window->remoteId)
        return FALSE;
    // As in Windows the answer tells whether the window was disabled before, not whether the call
    // worked.
    const BOOL wasDisabled = window->enabled ? FALSE : TRUE;
    window->enabled = enable != FALSE;
    changed(*window, Change::Enabled);
    if (!window->enabled)
        passFocusOn(*window);
    return wasDisabled;
}

BOOL IsWindow(HWND handle) { return findWindow(handle) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND handle)
{
    const Window* window = findWindow(handle);
    // The state of a window in the running copy is not known here, so it is taken as visible;
    // IsWindowEnabled answers FALSE for the same window.
    if (window && window->remoteId)
        return TRUE;
    if (!window || !window->visible)
        return FALSE;
    const Window* dialog = dialogOf(handle);
    return dialog && dialog->visible ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND handle)
{
    const Window* window = findWindow(handle);
    if (!window || window->remoteId)
        return FALSE;
    const Window* dialog = dialogOf(handle);
    // A dialog that waits for a modal one reads as disabled although its own `enabled` is still
    // true. Its controls are judged by the two flags alone.
    return window->enabled && dialog && dialog->enabled && (!window->topLevel || window->modalWaits == 0) ? TRUE : FALSE;
}

BOOL IsIconic(HWND handle)
{
    const Window* window = findWindow(handle);
    return window && window->topLevel && !window->remoteId && window->state == WindowState::Minimized ? TRUE : FALSE;
}

HWND GetParent(HWND handle)
{
    Window* window = findWindow(handle);
    return window ? window->parent : HWND();
}

HWND FindWindow(std::string_view className, std::string_view windowName)
{
    // This program's own windows come first; the running copy is asked only when none matches.
    if (const HWND local = findLocalWindow(className, windowName))
        return local;
    PlatformState& state = platform();
    const std::uint32_t remoteId = state.runningCopy ? state.runningCopy->findWindow(className, windowName) : 0;
    if (!remoteId)
        return {};
    // A remote window found before keeps its handle, so repeated searches do not fill the table
    // with entries for the same window.
    for (const auto& [id, window] : state.windows) {
        if (window->remoteId == remoteId)
            return window->handle;
    }
    Window& remote = addWindow(true, HWND());
    remote.remoteId = remoteId;
    remote.className = std::string(className);
    return remote.handle;
}

// ---------------------------------------------------------------------------------------------
// The desktop.

HWND GetDesktopWindow() { return HWND(PlatformState::DesktopHandle); }

BOOL GetWindowRect(HWND handle, RECT& rect)
{
    // The desktop has a number but no entry in the table, so it must be answered before the
    // lookup.
    if (handle.id == PlatformState::DesktopHandle) {
        rect = platform().desktop;
        return TRUE;
    }
    Window* window = findWindow(handle);
    if (!window || window->remoteId)
        return FALSE;
    if (window->topLevel) {
        rect = frameRect(*window);
        return TRUE;
    }
    // A control's place counts from its dialog's client area: with that area at (14, 50), a
    // control at (5, 6) lies at (19, 56) on the desktop.
    const POINT origin = clientOrigin(*dialogOf(handle));
    rect = RECT{origin.x + window->rect.left, origin.y + window->rect.top, origin.x + window->rect.right,
                origin.y + window->rect.bottom};
    return TRUE;
}

BOOL GetClientRect(HWND handle, RECT& rect)
{
    if (handle.id == PlatformState::DesktopHandle) {
        const RECT& desktop = platform().desktop;
        rect = RECT{0, 0, desktop.right - desktop.left, desktop.bottom - desktop.top};
        return TRUE;
    }
    Window* window = findWindow(handle);
    if (!window || window->remoteId)
        return FALSE;
    // A client rectangle starts at (0, 0), so only the size matters; a control has no frame to
    // take off.
    rect = window->topLevel ? RECT{0, 0, window->clientSize.x, window->clientSize.y}
                            : RECT{0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
    return TRUE;
}

BOOL SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    Window* window = findWindow(handle);
    if (!window || window->remoteId)
        return FALSE;
    if (window->topLevel) {
        // The size is the outer size, so the frame is taken off. A window without a sizing
        // border keeps the size its template gave it.
        if (!(flags & SWP_NOSIZE) && (window->style & WS_THICKFRAME)) {
            const RECT& margins = window->frameMargins;
            // With margins of 4 on the left and right, an outer width of 208 leaves 200 for the
            // client area. A size smaller than the frame gives 0 rather than a negative one.
            window->clientSize = POINT{std::max(0, cx - margins.left - margins.right),
                                       std::max(0, cy - margins.top - margins.bottom)};
        }
        if (!(flags & SWP_NOMOVE))
            window->position = POINT{x, y};
    } else {
        RECT& rect = window->rect;
        // The size is set before the move, which carries the width and height over from the
        // rectangle, so a call that does both ends with the new size at the new place.
        if (!(flags & SWP_NOSIZE))
            rect = RECT{rect.left, rect.top, rect.left + std::max(0, cx), rect.top + std::max(0, cy)};
        if (!(flags & SWP_NOMOVE))
            rect = RECT{x, y, x + rect.right - rect.left, y + rect.bottom - rect.top};
    }
    changed(*window, Change::Placement);
    // Only an empty insertAfter, which means the top, changes the stacking; after any other window
    // the order stays as it is.
    if (!(flags & SWP_NOZORDER) && !insertAfter) {
        if (View* shown = view())
            shown->raise(*window);
    }
    return TRUE;
}
