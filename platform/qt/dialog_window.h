// The widget behind a top-level window of the stand-in.
#pragma once

#include "platform/window/view_interface.h"

#include <QWidget>

namespace StandIn {

// A top-level window made from a dialog template. Enter and Escape become commands, the close
// request becomes WM_CLOSE (nothing closes the window but DestroyWindow), and moving, resizing,
// minimising and activation are reported to the state.
class DialogWindow : public QWidget {
    Q_OBJECT
public:
    DialogWindow(HWND handle, QWidget* owner, Qt::WindowFlags flags);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void reportPlacement();

    HWND handle_;
};

} // namespace StandIn
