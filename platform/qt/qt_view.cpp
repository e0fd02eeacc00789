// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt view of the window services' state: it makes a widget for each window and control the
// state announces, shows each change, paints with the colours of WM_CTLCOLOR, turns input into
// the state's input entry points, and runs the toolkit's event loop for the message loop.
#include "platform/qt/qt_view.h"

#include "platform/qt/status_line.h"

#include "platform/qt/control.h"
#include "platform/qt/dialog_window.h"
#include "platform/qt/icon_image.h"
#include "platform/qt/row_model.h"
#include "platform/window/input.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <vector>

namespace StandIn {

namespace {

const char* const HandleProperty = "standInHandle";

Qt::WindowFlags windowFlagsFor(DWORD style, bool owned)
{
    Qt::WindowFlags flags = (style & WS_POPUP) || owned ? Qt::Dialog : Qt::Window;
    flags |= Qt::CustomizeWindowHint;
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

QFont fontOf(const std::string& fontName, int pointSize)
{
    if (fontName.empty())
        return QApplication::font();
    QFont font(toQt(fontName));
    font.setPointSize(pointSize);
    return font;
}

void setBackground(QWidget* widget, COLORREF colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, toQColor(colour));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QIcon iconOf(HICON icon)
{
    const IconImage* image = iconImage(icon);
    return image ? windowIconOf(*image) : QIcon();
}

} // namespace

// While the view applies a change of the state, what its widgets signal is not the user's.
class QtView::Applying {
public:
    explicit Applying(QtView& view) : view_(view) { ++view_.applying_; }
    ~Applying() { --view_.applying_; }
    Applying(const Applying&) = delete;
    Applying& operator=(const Applying&) = delete;

private:
    QtView& view_;
};

QtView& qtView()
{
    static QtView view;
    return view;
}

Window* windowOfWidget(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    const QVariant id = widget->property(HandleProperty);
    if (!id.isValid())
        return nullptr;
    const HWND handle(id.toUInt());
    return qtView().widgetOf(handle) == widget ? findWindow(handle) : nullptr;
}

void raiseWindow(QWidget* widget)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        widget->raise();
}

QString toQt(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

std::string fromQt(const QString& text) { return text.toStdString(); }

QWidget* QtView::widgetOf(HWND handle) const { return widgets_.value(handle.id).data(); }

// ---------------------------------------------------------------------------------------------
// Windows made and destroyed.

void QtView::windowCreated(const Window& window)
{
    Applying applying(*this);
    QWidget* widget = nullptr;
    if (window.topLevel) {
        QWidget* owner = widgetOf(window.parent);
        const QSize size(window.clientSize.x, window.clientSize.y);
        widget = new DialogWindow(window.handle, owner, windowFlagsFor(window.style, owner), size);
        widget->setFont(fontOf(window.fontName, window.pointSize));
        if (window.style & WS_THICKFRAME) {
            // It opens at the size the user last gave it, within the screen's free area, and can
            // be made larger than its template but not smaller, which would hide controls.
            widget->setMinimumSize(size);
            const QScreen* screen = QGuiApplication::primaryScreen();
            const QSize most = screen ? screen->availableGeometry().size() : size;
            const QSize remembered = rememberedSize(window.className, size, most);
            widget->resize(remembered);
            // The program centres and places its window by this size, before the window shows.
            if (remembered != size)
                windowPlaced(window.handle, window.position, window.frameMargins, POINT{remembered.width(), remembered.height()});
        } else {
            widget->resize(size);
            widget->setFixedSize(size);
        }
        widget->move(window.position.x, window.position.y);
        widget->setWindowTitle(toQt(window.text));
        if (window.modal)
            widget->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
        if (window.icon) {
            if (!icons_.contains(window.icon.id))
                icons_.insert(window.icon.id, iconOf(window.icon));
            widget->setWindowIcon(icons_.value(window.icon.id));
        }
        if (window.background)
            setBackground(widget, *window.background);
    } else {
        widget = makeControl(window, widgetOf(window.parent));
    }
    widget->setProperty(HandleProperty, window.handle.id);
    widgets_.insert(window.handle.id, widget);
}

QWidget* QtView::makeControl(const Window& control, QWidget* parent)
{
    QtControl* kind = qtControl(control.kind);
    QWidget* widget = kind->make(control, parent);
    kind->place(widget, control);
    widget->setFocusPolicy(!kind->takesFocus()               ? Qt::NoFocus
                           : (control.style & WS_TABSTOP) ? Qt::StrongFocus
                                                          : Qt::ClickFocus);
    widget->setEnabled(control.enabled);
    widget->setVisible(control.visible);
    return widget;
}

void QtView::controlsCreated(const Window& dialog)
{
    Applying applying(*this);
    QWidget* previous = nullptr;
    for (const Window* control : dialog.controls) {
        QWidget* widget = widgetOf(control->handle);
        if (auto* label = qobject_cast<QLabel*>(widgetOf(control->label)))
            label->setBuddy(widget);
        if (std::optional<std::string> name = accessibleNameOf(*control))
            widget->setAccessibleName(toQt(*name));
        if (!(control->style & WS_TABSTOP))
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

void QtView::windowDestroyed(const Window& window)
{
    Applying applying(*this);
    std::vector<HWND> gone{window.handle};
    for (const Window* control : window.controls)
        gone.push_back(control->handle);
    QWidget* widget = widgetOf(window.handle);
    if (const auto* dialog = qobject_cast<const DialogWindow*>(widget); dialog && dialog->wasShown() && (window.style & WS_THICKFRAME))
        rememberSize(window.className, dialog->normalGeometry().size());
    for (HWND handle : gone) {
        widgets_.remove(handle.id);
        for (QtControl* kind : qtControls())
            kind->forget(handle);
    }
    delete widget;
}

// ---------------------------------------------------------------------------------------------
// Changes.

void QtView::windowChanged(const Window& window, Change change)
{
    QWidget* widget = widgetOf(window.handle);
    // What the user did to the control that reports it shows already.
    if (!widget || (window.handle == reporting_ && (change == Change::Selection || change == Change::Text)))
        return;
    Applying applying(*this);
    QtControl* kind = qtControl(window.kind);
    switch (change) {
    case Change::Text:
        if (window.topLevel)
            widget->setWindowTitle(toQt(window.text));
        else
            kind->showText(widget, window);
        break;
    case Change::Check:
        if (kind)
            kind->showCheck(widget, window);
        break;
    case Change::Selection:
        if (kind)
            kind->showSelection(widget, window);
        break;
    case Change::Extent:
        if (kind)
            kind->showExtent(widget, window);
        break;
    case Change::Enabled:
        widget->setEnabled(window.enabled);
        break;
    case Change::Shown:
        if (window.topLevel)
            showState(window);
        else
            widget->setVisible(window.visible);
        break;
    case Change::Placement:
        if (window.topLevel) {
            widget->resize(window.clientSize.x, window.clientSize.y);
            widget->move(window.position.x, window.position.y);
        } else {
            kind->place(widget, window);
        }
        break;
    case Change::Colours:
        if (window.topLevel)
            applyColours(widget, *window.colours, {QPalette::Window}, {QPalette::WindowText}, true);
        else
            kind->showColours(widget, *window.colours);
        break;
    case Change::Name:
        if (std::optional<std::string> name = accessibleNameOf(window))
            widget->setAccessibleName(toQt(*name));
        break;
    case Change::Status:
        if (window.topLevel) {
            showStatusLine(widget, window);
            if (auto* dialog = qobject_cast<DialogWindow*>(widget))
                dialog->statusLineChanged();
        }
        break;
    }
}

void QtView::showPendingTexts()
{
    Applying applying(*this);
    for (QtControl* kind : qtControls())
        kind->showPending();
}

void QtView::showReported(HWND control)
{
    const Window* window = findWindow(control);
    QWidget* widget = widgetOf(control);
    if (!window || !widget)
        return;
    Applying applying(*this);
    qtControl(window->kind)->reported(widget, *window);
}

void QtView::showState(const Window& topLevel)
{
    QWidget* widget = widgetOf(topLevel.handle);
    if (!topLevel.visible) {
        widget->hide();
        return;
    }
    switch (topLevel.state) {
    case WindowState::Minimized: widget->showMinimized(); break;
    case WindowState::Maximized: widget->showMaximized(); break;
    case WindowState::Normal: widget->showNormal(); break;
    }
}

RowModel* QtView::rowsOf(const Window& control) const
{
    QtControl* kind = qtControl(control.kind);
    QWidget* widget = widgetOf(control.handle);
    return kind && widget ? kind->rows(widget) : nullptr;
}

void QtView::rowsChanging(const Window& control, const RowEdit& edit)
{
    ++applying_;
    if (RowModel* rows = rowsOf(control))
        rows->beginEdit(edit);
}

void QtView::rowsChanged(const Window& control, const RowEdit& edit)
{
    if (RowModel* rows = rowsOf(control)) {
        rows->endEdit(edit);
        // Qt selects the first entry put into an empty combo box, and a neighbour of a removed
        // selected row or entry; the state selects neither.
        qtControl(control.kind)->keepSelection(widgetOf(control.handle), control);
    }
    --applying_;
}

void QtView::focusChanged(const Window& window, bool first)
{
    QWidget* widget = widgetOf(window.handle);
    if (!widget)
        return;
    if (window.topLevel) {
        if (QWidget* focused = widget->focusWidget())
            focused->clearFocus();
        return;
    }
    widget->setFocus(first ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

void QtView::activate(const Window& topLevel, bool raiseIt)
{
    QWidget* widget = widgetOf(topLevel.handle);
    if (!widget)
        return;
    if (!raiseIt) {
        widget->activateWindow();
        return;
    }
    raiseWindow(widget);
    // QWidget::activateWindow does nothing for a dialog whose owner is active, as Qt counts it
    // active with its owner; the dialog itself is to have the keyboard.
    if (QWindow* window = widget->windowHandle())
        window->requestActivate();
    else
        widget->activateWindow();
}

void QtView::raise(const Window& window)
{
    if (QWidget* widget = widgetOf(window.handle))
        raiseWindow(widget);
}

// ---------------------------------------------------------------------------------------------
// The cursor, fonts, boxes and help.

void QtView::cursorChanged(bool wait)
{
    if (wait && !waitShown_) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        waitShown_ = true;
        showWaitCursorNow();
    } else if (!wait && waitShown_ && !arrowPending_) {
        // The arrow comes back when the event loop next turns, which is when the user can act
        // again. A command that sets the wait cursor for each of thousands of files and the
        // arrow after each keeps the wait cursor up, steady, without a turn of the loop per file.
        arrowPending_ = true;
        QTimer::singleShot(0, [this] {
            arrowPending_ = false;
            if (!platform().waitCursor && waitShown_) {
                QGuiApplication::restoreOverrideCursor();
                waitShown_ = false;
            }
        });
    }
}

void QtView::showWaitCursorNow()
{
    // A long command gives the event loop no turn; the window system is told of the new cursor
    // at once so that it shows while the command works.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        showPendingTexts();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

BaseUnits QtView::measureFont(const std::string& fontName, int pointSize)
{
    const QFontMetrics metrics(fontOf(fontName, pointSize));
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(width / 26 + 1) / 2, metrics.height()};
}

int QtView::messageBox(const Window* owner, std::string_view text, std::string_view caption, UINT type)
{
    showPendingTexts();
    return showMessageBox(owner ? widgetOf(owner->handle) : nullptr, text, caption, type);
}

BOOL QtView::winHelp(const Window* owner, std::string_view helpFile, UINT command)
{
    return showHelp(owner ? widgetOf(owner->handle) : nullptr, helpFile, command);
}

// ---------------------------------------------------------------------------------------------
// The event loop.

void QtView::waitForInput()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    showPendingTexts();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void QtView::processPending()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    showPendingTexts();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtView::wake()
{
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

void QtView::reset()
{
    closeHelp();
    stopRunningCopyService();
    if (waitShown_)
        QGuiApplication::restoreOverrideCursor();
    waitShown_ = arrowPending_ = false;
    icons_.clear();
    for (QtControl* kind : qtControls())
        kind->forgetAll();
}

} // namespace StandIn
