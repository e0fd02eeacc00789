// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt side of an auto radio button: the state checks it and clears its group, never Qt.
#include "platform/qt/control_radio.h"

#include "platform/qt/qt_view.h"
#include "platform/window/input.h"

#include <QKeyEvent>

namespace StandIn {

RadioButton::RadioButton(HWND handle, const QString& text, QWidget* parent) : QRadioButton(text, parent), handle_(handle)
{
    setAutoExclusive(false);
    setStyle(controlStyle());
}

void RadioButton::nextCheckState()
{
    // The click that follows tells the state, which checks this button and clears its group.
}

void RadioButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool back = key == Qt::Key_Up || key == Qt::Key_Left;
    if (!back && key != Qt::Key_Down && key != Qt::Key_Right)
        return QRadioButton::keyPressEvent(event);
    auto* button = qobject_cast<RadioButton*>(qtView().widgetOf(radioAfter(handle_, back)));
    if (!button)
        return;
    button->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    button->click();
}

QWidget* RadioButtonControl::make(const Window& control, QWidget* parent)
{
    return reportingClicks(new RadioButton(control.handle, toQt(control.text), parent), control.handle);
}

void RadioButtonControl::showCheck(QWidget* widget, const Window& control)
{
    static_cast<RadioButton*>(widget)->setChecked(control.checked);
}

void RadioButtonControl::showColours(QWidget* widget, const Colours& colours)
{
    // A radio button fills its background as a button does and writes its text as a label.
    applyColours(widget, colours, {QPalette::Button, QPalette::Window}, {QPalette::ButtonText, QPalette::WindowText}, true);
}

} // namespace StandIn
