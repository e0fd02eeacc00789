// SPDX-License-Identifier: GPL-3.0-or-later
// The widget behind a top-level window of the stand-in.
#pragma once

#include "platform/window/view_interface.h"

#include <QSize>
#include <QWidget>

namespace StandIn {

// A top-level window made from a dialog template. Enter and Escape become commands, F6 goes from
// list to list, the close request becomes WM_CLOSE (nothing closes the window but DestroyWindow),
// and moving, resizing, minimising and activation are reported to the state. A window with a
// sizing border can be made larger than its template, never smaller; its controls then follow
// it as the template's growth says.
class DialogWindow : public QWidget {
    Q_OBJECT
public:
    DialogWindow(HWND handle, QWidget* owner, Qt::WindowFlags flags, QSize templateSize);
    // How much wider and taller than its template the window is now.
    QSize growth() const;
    // Whether the window has been on the screen, so that its size is the user's.
    bool wasShown() const { return wasShown_; }
    // The status line came, changed its height or went: the controls and the size the state knows
    // follow it, whether the window could grow or not (a maximised one keeps its size).
    void statusLineChanged();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void reportPlacement();
    void placeControls();

    HWND handle_;
    QSize templateSize_;
    QSize placedFor_; // the growth the controls were last placed for
    bool wasShown_ = false;
};

} // namespace StandIn
