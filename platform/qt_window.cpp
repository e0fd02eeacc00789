// Windows of the stand-in: the window table, window classes, dialogs made from templates, the
// modal DialogBox, and the services on windows (showing, focus, placement on the desktop).
#include "platform/gdi_private.h"
#include "platform/qt_private.h"
#include "platform/qt_widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace StandIn {

namespace {

// attachWidget stores the handle number on the widget under this name and windowOfWidget reads it
// back, so an event that arrives at a Qt widget can be led to its Window entry.
const char* const HandleProperty = "standInHandle";
const char* const StandardDialogClass = "dialog";

// CustomizeWindowHint switches off Qt's default decorations, so a window gets just the title, menu
// and buttons that its style bits ask for.
Qt::WindowFlags windowFlagsFor(DWORD style, bool owned)
{
    Qt::WindowFlags flags = (style & WS_POPUP) || owned ? Qt::Dialog : Qt::Window;
    flags |= Qt::CustomizeWindowHint;
    // WS_CAPTION is more than one bit and contains WS_BORDER, so the whole mask is compared. A
    // style with WS_BORDER alone gets neither a title nor the frameless hint.
    if ((style & WS_CAPTION) == WS_CAPTION)
        flags |= Qt::WindowTitleHint;
    else if (!(style & WS_BORDER))
        flags |= Qt::FramelessWindowHint;
    if (style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX)
        flags |= Qt::WindowMinimizeButtonHint;
    if (style & WS_MAXIMIZEBOX)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

void setBackground(QWidget* widget, COLORREF colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// A control's handle leads to the widget of its dialog. An entry with a remoteId gives null, so a
// dialog created with such an owner is made unowned.
QWidget* topLevelWidgetOf(HWND handle)
{
    Window* window = dialogOf(handle);
    return window && !window->remoteId ? window->widget.data() : nullptr;
}

void activate(QWidget* widget)
{
    raiseWindow(widget);
    // QWidget::activateWindow does nothing for a dialog whose owner is active, as Qt counts it
    // active with its owner; the dialog itself is to have the keyboard.
    if (QWindow* window = widget->windowHandle())
        window->requestActivate();
    else
        widget->activateWindow();
}

// The steps that can fail for want of a template or class come before the widget is made, so those
// returns leave nothing to undo. From WM_CREATE on, the program's procedures run and may destroy
// the dialog. After that point the code keeps only the handle and looks the Window up again.
HWND createDialog(std::string_view templateName, HWND owner, DLGPROC procedure, bool modal)
{
    const DialogTemplate* dialogTemplate = findDialogTemplate(templateName);
    if (!dialogTemplate) {
        qWarning("CreateDialog: there is no dialog template named \"%.*s\"", int(templateName.size()), templateName.data());
        return {};
    }
    const WNDCLASS* windowClass = nullptr;
    if (!dialogTemplate->className.empty()) {
        windowClass = findClass(dialogTemplate->className);
        if (!windowClass) {
            qWarning("CreateDialog: the template \"%.*s\" names the window class \"%s\", which is not registered",
                     int(templateName.size()), templateName.data(), dialogTemplate->className.c_str());
            return {};
        }
    }

    QWidget* ownerWidget = topLevelWidgetOf(owner);
    auto* widget = new DialogWindow(ownerWidget, windowFlagsFor(dialogTemplate->style, ownerWidget));
    // The owner passed in may be a control. The parent recorded is its dialog, because
    // destroyWindow and DialogBox look for the owner under the top-level handle.
    Window& dialog = addWindow(widget, true, ownerWidget ? dialogOf(owner)->handle : HWND());
    const HWND handle = dialog.handle;
    dialog.className = windowClass ? windowClass->lpszClassName : StandardDialogClass;
    dialog.windowProc = windowClass ? windowClass->lpfnWndProc : nullptr;
    dialog.dialogProc = procedure;
    dialog.style = dialogTemplate->style;

    QFont font = QApplication::font();
    if (dialogTemplate->style & DS_SETFONT) {
        font = QFont(toQt(dialogTemplate->fontName));
        font.setPointSize(dialogTemplate->pointSize);
    }
    widget->setFont(font);
    // The units come from the font just set on the dialog, and createControls is given the same
    // ones, so the dialog and its controls scale together.
    const BaseUnits units = baseUnitsOf(font);
    const QRect area = dialogUnitsToPixels(dialogTemplate->x, dialogTemplate->y, dialogTemplate->cx,
                                           dialogTemplate->cy, units);
    widget->resize(area.size());
    if (!(dialogTemplate->style & WS_THICKFRAME))
        widget->setFixedSize(area.size());
    // The template's position counts from the top left of the owner's client area, or from the
    // screen's origin when there is no owner.
    widget->move((ownerWidget ? ownerWidget->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0)) + area.topLeft());
    widget->setWindowTitle(toQt(dialogTemplate->caption));
    // WindowModal blocks input to the owner and the windows above it. Without an owner there is no
    // such chain, so the dialog blocks the whole application.
    if (modal)
        widget->setWindowModality(ownerWidget ? Qt::WindowModal : Qt::ApplicationModal);
    if (windowClass) {
        if (windowClass->hIcon)
            widget->setWindowIcon(iconOf(windowClass->hIcon));
        if (std::optional<COLORREF> fill = brushFill(windowClass->hbrBackground))
            setBackground(widget, *fill);
    }

    // The class's procedure sees WM_CREATE before any control exists.
    if (windowClass) {
        // The procedure may call DestroyWindow on its own window, so the handle is checked before
        // the result is. A result of -1 refuses the creation, and the half-made dialog is taken
        // down again.
        LRESULT created = windowClass->lpfnWndProc(handle, WM_CREATE, 0, 0);
        if (!findWindow(handle))
            return {};
        if (created == -1) {
            destroyWindow(handle);
            return {};
        }
    }
    if (!createControls(*findWindow(handle), *dialogTemplate, units)) {
        destroyWindow(handle);
        return {};
    }

    bool focusFirstTabStop = true;
    if (procedure) {
        Window* first = firstTabStop(handle);
        // WM_INITDIALOG carries the handle of the first tab stop, or 0 if there is none. An answer
        // of FALSE means that the procedure has placed the focus itself, and the default focus
        // below is then left out.
        focusFirstTabStop = callProcedure(handle, WM_INITDIALOG, first ? first->handle.id : 0, 0) != FALSE;
        if (!findWindow(handle))
            return {};
    }
    // The first tab stop is looked up afresh, as the procedure may have changed the controls while
    // it handled WM_INITDIALOG.
    if (Window* first = firstTabStop(handle); first && focusFirstTabStop)
        first->widget->setFocus(Qt::TabFocusReason);
    applyControlColours(*findWindow(handle));
    // A template without WS_VISIBLE stays hidden here. CreateDialog leaves showing it to the
    // program, while DialogBox shows it before it waits.
    if (dialogTemplate->style & WS_VISIBLE)
        ShowWindow(handle, SW_SHOW);
    return handle;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The window table.

PlatformState& platform()
{
    static PlatformState state;
    return state;
}

// The pointer is good only until the entry is erased, so callers look the handle up again after
// running program code. Number 0 is never in the table, because addWindow stops the program rather
// than use it.
Window* findWindow(HWND handle)
{
    auto& windows = platform().windows;
    auto it = windows.find(handle.id);
    return it == windows.end() ? nullptr : it->second.get();
}

Window* windowOfWidget(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    QVariant id = widget->property(HandleProperty);
    if (!id.isValid())
        return nullptr;
    Window* window = findWindow(HWND(id.toUInt()));
    // The number on the widget is not enough: the entry may have been given another widget by
    // attachWidget since. Only the widget that the entry now holds counts as its window.
    return window && window->widget == widget ? window : nullptr;
}

// The table owns each Window through a unique_ptr, so the returned reference and the raw pointers
// in a dialog's controls stay good until that entry is erased. Controls are appended as they are
// added, which gives the order that GetDlgItem and the search for the default button follow.
Window& addWindow(QWidget* widget, bool topLevel, HWND parent)
{
    PlatformState& state = platform();
    const std::uint32_t id = freeHandle(state.windows, state.nextHandle, PlatformState::FirstWindowHandle);
    if (!id)
        qFatal("The stand-in ran out of window handles: more than 65000 windows exist at once");
    auto window = std::make_unique<Window>();
    window->handle = HWND(id);
    window->widget = widget;
    window->topLevel = topLevel;
    window->parent = parent;
    attachWidget(*window, widget);
    if (!topLevel) {
        if (Window* dialog = findWindow(parent))
            dialog->controls.push_back(window.get());
    }
    Window& added = *window;
    state.windows[id] = std::move(window);
    return added;
}

void attachWidget(Window& window, QWidget* widget)
{
    window.widget = widget;
    if (widget)
        widget->setProperty(HandleProperty, window.handle.id);
}

// This is the dialog's own list, not a copy. Destroying a control takes it out of the list, so a
// loop over it must not do that. An unknown handle gives an empty list.
const std::vector<Window*>& controlsOf(HWND dialog)
{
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

// A dialog that waits for a modal one has a modalWaits above zero and takes no input, though its
// widget stays enabled. A control needs both itself and its dialog to be enabled.
bool acceptsInput(const Window& window)
{
    const Window* dialog = window.topLevel ? &window : findWindow(window.parent);
    return dialog && dialog->modalWaits == 0 && window.widget && window.widget->isEnabled()
        && dialog->widget && dialog->widget->isEnabled();
}

// A dialog goes down in a fixed order: the windows it owns, WM_DESTROY to its procedure, the
// entries of its controls, its widget, and last its own entry. The procedure can therefore still
// read its controls during WM_DESTROY. If A owns B and B owns C, C is gone before B gets
// WM_DESTROY, and B before A.
void destroyWindow(HWND handle)
{
    Window* window = findWindow(handle);
    if (!window || window->destroying)
        return;
    PlatformState& state = platform();
    if (!window->topLevel) {
        // The dialog's list holds a plain pointer to this entry, so it must be removed before the
        // entry is freed.
        if (Window* dialog = findWindow(window->parent))
            std::erase(dialog->controls, window);
        delete window->widget.data();
        state.windows.erase(handle.id);
        return;
    }

    // A procedure that calls DestroyWindow again from WM_DESTROY comes back here and returns at
    // once because of this flag.
    window->destroying = true;
    // The handles are gathered first, since each recursive call erases entries from the map that
    // this loop walks.
    std::vector<HWND> owned;
    for (const auto& [id, other] : state.windows) {
        if (other->topLevel && other->parent == handle)
            owned.push_back(other->handle);
    }
    for (HWND other : owned)
        destroyWindow(other);
    // An entry made for a remote window has no widget and gets no WM_DESTROY; only the entry is
    // dropped.
    if (window->widget)
        callProcedure(handle, WM_DESTROY, 0, 0);

    window = findWindow(handle);
    window->dialogEnded = true;
    forgetMessagesOf(handle);
    // With the controls' entries gone before the widget is deleted, windowOfWidget finds nothing
    // for them while Qt takes the widgets apart.
    for (Window* control : window->controls)
        state.windows.erase(control->handle.id);
    delete window->widget.data();
    state.windows.erase(handle.id);
}

void destroyAllWindows()
{
    std::vector<HWND> windows;
    for (const auto& [id, window] : platform().windows) {
        // Only windows without a living owner are listed, as destroyWindow takes the owned ones
        // along. A handle that has gone in the meantime is passed over there.
        if (window->topLevel && !findWindow(window->parent))
            windows.push_back(window->handle);
    }
    for (HWND window : windows)
        destroyWindow(window);
    platform().windows.clear();
    platform().modalDialogs.clear();
}

void raiseWindow(QWidget* widget)
{
    // The offscreen platform has no stacking order, and says so for every raise.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        widget->raise();
}

// The horizontal unit is the average width of the 52 letters, rounded to the nearest pixel.
// Dividing by 26 gives twice the average, and adding 1 before halving rounds it: 338 pixels give
// 13, then 14 / 2 = 7.
BaseUnits baseUnitsOf(const QFont& font)
{
    QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(width / 26 + 1) / 2, metrics.height()};
}

// A horizontal dialog unit is a quarter of units.x and a vertical one an eighth of units.y.
// Multiplying first keeps the precision: with units of 7 by 16, a 50 by 14 button becomes 350 / 4
// = 87 by 224 / 8 = 28 pixels.
QRect dialogUnitsToPixels(int x, int y, int width, int height, BaseUnits units)
{
    return QRect(x * units.x / 4, y * units.y / 8, width * units.x / 4, height * units.y / 8);
}

// ---------------------------------------------------------------------------------------------
// The dialog window.

DialogWindow::DialogWindow(QWidget* owner, Qt::WindowFlags flags) : QWidget(owner, flags) {}

// Qt passes a key up to the dialog when the focused control has not accepted it.
void DialogWindow::keyPressEvent(QKeyEvent* event)
{
    Window* self = windowOfWidget(this);
    // The Enter key of the number pad carries KeypadModifier, which is taken out so that it works
    // like Return. With Shift, Ctrl or Alt held the key goes to Qt's own handling.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!self || modifiers != Qt::NoModifier)
        return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Enter presses the push button that has the focus, else the default push button, else
        // it stands for OK.
        int id = IDOK;
        if (Window* focused = windowOfWidget(focusWidget()); focused && focused->kind == ControlKind::PushButton) {
            id = focused->id;
        } else {
            for (Window* control : controlsOf(self->handle)) {
                // Only the low four bits of the style are compared, so the other flags of the
                // button do not matter. The first default button in the list wins.
                if (control->kind == ControlKind::PushButton && (control->style & 0x0F) == BS_DEFPUSHBUTTON) {
                    id = control->id;
                    break;
                }
            }
        }
        postDialogCommand(*self, id);
        event->accept();
        return;
    }
    case Qt::Key_Escape:
        postDialogCommand(*self, IDCANCEL);
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// The event is ignored in every case, so Qt leaves the window open and the program decides what
// WM_CLOSE does. While the window waits for a modal dialog or is disabled, the request is dropped.
void DialogWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (Window* self = windowOfWidget(this); self && acceptsInput(*self))
        postMessage(self->handle, WM_CLOSE, 0, 0);
}

} // namespace StandIn

using namespace StandIn;

// ---------------------------------------------------------------------------------------------
// Classes and dialogs.

const WNDCLASS* StandIn::findClass(std::string_view name)
{
    // The pointer leads into platform().classes, not to a copy. createDialog uses it for the last
    // time when it sends WM_CREATE.
    for (const WNDCLASS& windowClass : platform().classes) {
        if (equalsNoCase(windowClass.lpszClassName, name))
            return &windowClass;
    }
    return nullptr;
}

// An empty name, a missing procedure or a name already registered in any case gives 0. The first
// class gets 0xC000 + 1 - 1 = 0xC000 and the second 0xC001.
ATOM RegisterClass(const WNDCLASS& windowClass)
{
    if (windowClass.lpszClassName.empty() || !windowClass.lpfnWndProc || findClass(windowClass.lpszClassName))
        return 0;
    platform().classes.push_back(windowClass);
    return ATOM(0xC000 + platform().classes.size() - 1);
}

// A procedure needs no wrapping here, so it is its own instance and FreeProcInstance has nothing
// to release.
DLGPROC MakeProcInstance(DLGPROC procedure, HINSTANCE) { return procedure; }

void FreeProcInstance(DLGPROC) {}

HWND CreateDialog(HINSTANCE, std::string_view templateName, HWND owner, DLGPROC procedure)
{
    if (!requireApplication("CreateDialog"))
        return {};
    return createDialog(templateName, owner, procedure, false);
}

// Returns what EndDialog was given, or -1 if the dialog could not be made or was destroyed before
// its result could be read.
int DialogBox(HINSTANCE, std::string_view templateName, HWND owner, DLGPROC procedure)
{
    if (!requireApplication("DialogBox"))
        return -1;
    const HWND dialog = createDialog(templateName, owner, procedure, true);
    if (!dialog)
        return -1;
    PlatformState& state = platform();
    // The owner's handle is kept now, since the dialog's entry is gone by the time the owner is
    // released.
    const HWND ownerWindow = findWindow(dialog)->parent;
    if (Window* waiting = findWindow(ownerWindow))
        ++waiting->modalWaits;
    state.modalDialogs.push_back(dialog);

    Window* self = findWindow(dialog);
    if (!self->widget->isVisible())
        ShowWindow(dialog, SW_SHOW);
    // The handle is looked up at each call, as the dialog may have been destroyed instead of
    // ended.
    auto ended = [dialog] {
        Window* window = findWindow(dialog);
        return !window || window->dialogEnded;
    };
    if (state.modalHandler) {
        ShownModal shown;
        shown.kind = ShownModal::Kind::DialogBox;
        shown.owner = ownerWindow;
        shown.caption = fromQt(self->widget->windowTitle());
        shown.text = std::string(templateName);
        // The handler is copied before the call, so it may replace state.modalHandler while it
        // runs.
        ModalHandler handler = state.modalHandler;
        const ModalAnswer answer = handler(shown);
        if (!ended()) {
            showPendingTexts();
            QWidget* widget = findWindow(dialog)->widget;
            // The answer goes to the control that has the focus in the dialog, or to the dialog
            // itself if none has.
            QWidget* target = widget->focusWidget() ? widget->focusWidget() : widget;
            typeText(target, toQt(answer.typed));
            // Typing can already end the dialog, so the key is sent only if it is still up. IDOK
            // becomes Return and every other result Escape, which take the same way through
            // keyPressEvent as a user's keys.
            if (!ended())
                pressKey(target, answer.result == IDOK ? Qt::Key_Return : Qt::Key_Escape, Qt::NoModifier);
            drainMessages(dialog);
        }
        if (!ended()) {
            qWarning("DialogBox: the dialog \"%.*s\" did not end after the scripted answer", int(templateName.size()),
                     templateName.data());
            // A dialog still open after the answer would leave the caller waiting for good, so it
            // is given -1 and destroyed below.
            findWindow(dialog)->dialogResult = -1;
        }
    } else {
        runModalLoop(dialog, ended);
    }

    std::erase(state.modalDialogs, dialog);
    int result = -1;
    // The result must be read before destroyWindow, which frees the Window that holds it.
    if (Window* window = findWindow(dialog)) {
        result = window->dialogResult;
        destroyWindow(dialog);
    }
    // The owner may itself have been destroyed while the dialog was up. Its count is lowered
    // before it is activated, so that it accepts input by the time it has the keyboard.
    if (Window* waiting = findWindow(ownerWindow)) {
        --waiting->modalWaits;
        if (waiting->widget && waiting->widget->isVisible())
            activate(waiting->widget);
    }
    return result;
}

// Only marks and hides the dialog. The entry stays so that DialogBox can read the result and then
// destroy it; a dialog from CreateDialog stays hidden until DestroyWindow. A control's handle
// gives FALSE.
BOOL EndDialog(HWND dialog, int result)
{
    Window* window = findWindow(dialog);
    if (!window || !window->topLevel || !window->widget)
        return FALSE;
    window->dialogEnded = true;
    window->dialogResult = result;
    window->widget->hide();
    return TRUE;
}

// The answer is TRUE also when the destruction of the window is already under way.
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
    // Ids are compared as 16-bit values, so -1 and 65535 name the same control. Of controls that
    // share an id, the first in the list is found.
    for (const Window* control : controlsOf(dialog)) {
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

// The result tells whether the window was visible before, not whether the call worked. For a
// control every state but SW_HIDE simply shows it.
BOOL ShowWindow(HWND handle, int showState)
{
    Window* window = findWindow(handle);
    if (!window)
        return FALSE;
    if (window->remoteId)
        return remoteShowWindow(window->remoteId, showState) ? TRUE : FALSE;
    QWidget* widget = window->widget;
    if (!widget)
        return FALSE;
    showPendingTexts();
    const BOOL wasVisible = widget->isVisible() ? TRUE : FALSE;
    if (!window->topLevel) {
        widget->setVisible(showState != SW_HIDE);
        return wasVisible;
    }
    switch (showState) {
    case SW_HIDE:
        widget->hide();
        break;
    // A minimized window is not activated, unlike in the other states that show it.
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        widget->showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        widget->showMaximized();
        activate(widget);
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        widget->showNormal();
        activate(widget);
        break;
    default:
        widget->show();
        activate(widget);
        break;
    }
    return wasVisible;
}

HWND GetFocus()
{
    QWidget* focused = QApplication::focusWidget();
    if (!focused) {
        // Without an active window (no window system, or none of ours is active) the focus is
        // the one the innermost modal dialog, else a visible window of the program, would give.
        PlatformState& state = platform();
        // Modal dialogs are appended as they open, so walking backwards asks the innermost first.
        // QWidget::focusWidget gives the child that would have the focus even while its window is
        // inactive.
        for (auto it = state.modalDialogs.rbegin(); it != state.modalDialogs.rend() && !focused; ++it) {
            if (Window* dialog = findWindow(*it); dialog && dialog->widget && dialog->widget->isVisible())
                focused = dialog->widget->focusWidget();
        }
        for (auto it = state.windows.begin(); it != state.windows.end() && !focused; ++it) {
            const Window& window = *it->second;
            if (window.topLevel && window.widget && window.widget->isVisible())
                focused = window.widget->focusWidget();
        }
    }
    // A focused widget that carries no handle of ours, or no focus at all, gives the null handle.
    Window* window = windowOfWidget(focused);
    return window ? window->handle : HWND();
}

// Returns the window that had the focus before. An unknown handle, or one whose widget is gone,
// gives the null handle and leaves the focus alone.
HWND SetFocus(HWND handle)
{
    const HWND previous = GetFocus();
    if (!handle) {
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        return previous;
    }
    Window* window = findWindow(handle);
    if (!window)
        return {};
    if (window->remoteId) {
        remoteSetFocus(window->remoteId);
        return previous;
    }
    QWidget* widget = window->widget;
    if (!widget)
        return {};
    if (window->topLevel) {
        activate(widget);
        return previous;
    }
    widget->setFocus(Qt::OtherFocusReason);
    // Qt gives a control the keyboard only in the active window, so a visible but inactive window
    // is activated too.
    if (QWidget* top = widget->window(); top->isVisible() && !top->isActiveWindow())
        top->activateWindow();
    return previous;
}

// The result is the former state, turned round: TRUE if the window was disabled before the call.
BOOL EnableWindow(HWND handle, BOOL enable)
{
    Window* window = findWindow(handle);
    if (!window || !window->widget)
        return FALSE;
    const BOOL wasDisabled = window->widget->isEnabled() ? FALSE : TRUE;
    window->widget->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL IsWindow(HWND handle) { return findWindow(handle) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND handle)
{
    // A remote window has no widget to ask and is reported as visible.
    Window* window = findWindow(handle);
    if (window && window->remoteId)
        return TRUE;
    return window && window->widget && window->widget->isVisible() ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND handle)
{
    Window* window = findWindow(handle);
    if (!window || !window->widget)
        return FALSE;
    // A dialog that waits for a modal one is reported as disabled, though Qt still counts its
    // widget as enabled.
    return window->widget->isEnabled() && (!window->topLevel || window->modalWaits == 0) ? TRUE : FALSE;
}

BOOL IsIconic(HWND handle)
{
    Window* window = findWindow(handle);
    return window && window->topLevel && window->widget && window->widget->isMinimized() ? TRUE : FALSE;
}

HWND GetParent(HWND handle)
{
    Window* window = findWindow(handle);
    return window ? window->parent : HWND();
}

// An empty class name or title matches anything. Remote entries are skipped, so FindWindow asks
// for those windows anew each time.
HWND StandIn::findLocalWindow(std::string_view className, std::string_view title)
{
    for (const auto& [id, window] : platform().windows) {
        if (window->topLevel && !window->remoteId && window->widget
            && (className.empty() || equalsNoCase(window->className, className))
            && (title.empty() || equalsNoCase(fromQt(window->widget->windowTitle()), title)))
            return window->handle;
    }
    return {};
}

HWND FindWindow(std::string_view className, std::string_view windowName)
{
    if (const HWND local = findLocalWindow(className, windowName))
        return local;
    PlatformState& state = platform();
    const std::uint32_t remoteId = remoteFindWindow(className, windowName);
    if (!remoteId)
        return {};
    // A remote window found before keeps its handle, so repeated searches neither fill the table
    // nor give two handles for one window.
    for (const auto& [id, window] : state.windows) {
        if (window->remoteId == remoteId)
            return window->handle;
    }
    // The entry has no widget. Functions that need one fail on it, while ShowWindow, SetFocus and
    // IsWindowVisible test remoteId first.
    Window& remote = addWindow(nullptr, true, HWND());
    remote.remoteId = remoteId;
    remote.className = std::string(className);
    return remote.handle;
}

// ---------------------------------------------------------------------------------------------
// The desktop.

namespace {

// A RECT's right and bottom lie just outside the area, but QRect::right() is the last pixel
// inside. For left 10 and width 100, QRect gives 109 and the RECT needs 110.
RECT toRect(const QRect& rect) { return RECT{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()}; }

QRect screenGeometry()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace

HWND GetDesktopWindow() { return HWND(PlatformState::DesktopHandle); }

BOOL GetWindowRect(HWND handle, RECT& rect)
{
    if (handle.id == PlatformState::DesktopHandle) {
        rect = toRect(screenGeometry());
        return TRUE;
    }
    Window* window = findWindow(handle);
    if (!window || !window->widget)
        return FALSE;
    QWidget* widget = window->widget;
    // A top-level window is measured with its frame. A control's position in Qt is relative to its
    // parent, so it is mapped to the screen.
    rect = window->topLevel ? toRect(widget->frameGeometry())
                            : toRect(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
    return TRUE;
}

BOOL GetClientRect(HWND handle, RECT& rect)
{
    if (handle.id == PlatformState::DesktopHandle) {
        rect = toRect(QRect(QPoint(0, 0), screenGeometry().size()));
        return TRUE;
    }
    Window* window = findWindow(handle);
    if (!window || !window->widget)
        return FALSE;
    rect = toRect(QRect(QPoint(0, 0), window->widget->size()));
    return TRUE;
}

BOOL SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    Window* window = findWindow(handle);
    if (!window || !window->widget)
        return FALSE;
    QWidget* widget = window->widget;
    if (!(flags & SWP_NOSIZE)) {
        // The size is the outer size for a top-level window, so the frame is taken off.
        const QSize frame = window->topLevel ? widget->frameGeometry().size() - widget->size() : QSize(0, 0);
        // For an outer size of 300 by 200 and a frame that adds 8 by 30, the widget becomes 292 by
        // 170. A size smaller than the frame gives 0, not a negative number.
        widget->resize(std::max(0, cx - frame.width()), std::max(0, cy - frame.height()));
    }
    if (!(flags & SWP_NOMOVE))
        widget->move(x, y);
    // Only a null insertAfter, which means the top, changes the stacking; any other window named
    // there leaves it as it is.
    if (!(flags & SWP_NOZORDER) && !insertAfter)
        raiseWindow(widget);
    return TRUE;
}
