// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt side of an auto radio button.
#pragma once

#include "platform/qt/control_button.h"

#include <QRadioButton>

namespace StandIn {

// An auto radio button. Its group is the run of controls that starts at a WS_GROUP control, and
// it keeps its own place in the Tab order: Qt's exclusive groups take the others out of it.
// A click or an arrow key goes to the state, which checks it and clears the rest of its group.
class RadioButton : public QRadioButton {
    Q_OBJECT
public:
    RadioButton(HWND handle, const QString& text, QWidget* parent);

protected:
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    HWND handle_;
};

class RadioButtonControl final : public ButtonControl {
public:
    QWidget* make(const Window& control, QWidget* parent) override;
    void showCheck(QWidget* widget, const Window& control) override;
    void showColours(QWidget* widget, const Colours& colours) override;
};

} // namespace StandIn
