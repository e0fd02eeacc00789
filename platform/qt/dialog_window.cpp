// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog window: a top-level window's widget, which reports its placement, its state and its
// activation, places its controls as it grows, and turns Enter, Escape, F6 and the close box into
// the state's input.
#include "platform/qt/dialog_window.h"

#include "platform/qt/status_line.h"

#include "platform/qt/control.h"
#include "platform/qt/qt_view.h"
#include "platform/window/input.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include <algorithm>

namespace StandIn {

namespace {

WindowState windowStateOf(const QWidget* widget)
{
    if (widget->isMinimized())
        return WindowState::Minimized;
    return widget->isMaximized() ? WindowState::Maximized : WindowState::Normal;
}

} // namespace

DialogWindow::DialogWindow(HWND handle, QWidget* owner, Qt::WindowFlags flags, QSize templateSize)
    : QWidget(owner, flags), handle_(handle), templateSize_(templateSize)
{
}

QSize DialogWindow::growth() const
{
    // The status line under the client area is no room for the controls.
    const int client = height() - statusLineHeight(this);
    return QSize(std::max(0, width() - templateSize_.width()), std::max(0, client - templateSize_.height()));
}

void DialogWindow::placeControls()
{
    if (growth() == placedFor_)
        return;
    placedFor_ = growth();
    for (const Window* control : controlsOf(handle_)) {
        if (QWidget* widget = qtView().widgetOf(control->handle))
            qtControl(control->kind)->place(widget, *control);
    }
}

bool DialogWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
        reportPlacement();
        break;
    case QEvent::Resize:
        reportPlacement();
        placeControls();
        placeStatusLine(this);
        break;
    case QEvent::Show:
        wasShown_ = true;
        break;
    case QEvent::WindowStateChange:
        // A change the view makes is the state's already; the window system's, the user's.
        if (!qtView().applying())
            windowStateIs(handle_, windowStateOf(this));
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        windowActivated(handle_, event->type() == QEvent::WindowActivate);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void DialogWindow::statusLineChanged()
{
    reportPlacement();
    placeControls();
}

void DialogWindow::reportPlacement()
{
    // The status line is the stand-in's, under the client area: to the program it is part of the
    // frame, so that the client area keeps its size while it shows.
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const int status = statusLineHeight(this);
    windowPlaced(handle_, POINT{frame.left(), frame.top()},
                 RECT{client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                      frame.bottom() - client.bottom() + status},
                 POINT{client.width(), client.height() - status});
}

void DialogWindow::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (key == Qt::Key_F6 && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
        userNextList(handle_, modifiers == Qt::ShiftModifier);
        event->accept();
        return;
    }
    if (modifiers != Qt::NoModifier || (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape))
        return QWidget::keyPressEvent(event);
    // Enter presses the push button that has the focus: the one Qt gives the keys to.
    if (const Window* focused = windowOfWidget(focusWidget()))
        focusMovedTo(focused->handle);
    userDialogKey(handle_, key == Qt::Key_Escape ? DialogKey::Escape : DialogKey::Enter);
    event->accept();
}

void DialogWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    userClose(handle_);
}

} // namespace StandIn
