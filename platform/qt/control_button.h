// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt side of a push button, and what it shares with a radio button.
#pragma once

#include "platform/qt/control.h"

class QAbstractButton;

namespace StandIn {

// A button of either kind: a click is the user's, and the text is the button's label.
class ButtonControl : public QtControl {
public:
    void showText(QWidget* widget, const Window& control) override;

protected:
    // The button, with its clicks going to the state.
    static QAbstractButton* reportingClicks(QAbstractButton* button, HWND handle);
};

// A push button takes no Enter of Qt's: the dialog's Enter goes to the state, which presses the
// button that has the focus or else the BS_DEFPUSHBUTTON one, drawn as the default.
class PushButtonControl final : public ButtonControl {
public:
    QWidget* make(const Window& control, QWidget* parent) override;
    void showColours(QWidget* widget, const Colours& colours) override;
};

} // namespace StandIn
