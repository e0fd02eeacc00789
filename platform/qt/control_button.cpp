// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt side of a push button: a QPushButton whose clicks go to the state.
#include "platform/qt/control_button.h"

#include "platform/qt/qt_view.h"
#include "platform/window/input.h"

#include <QPushButton>

namespace StandIn {

void ButtonControl::showText(QWidget* widget, const Window& control)
{
    static_cast<QAbstractButton*>(widget)->setText(toQt(control.text));
}

QAbstractButton* ButtonControl::reportingClicks(QAbstractButton* button, HWND handle)
{
    // Qt emits clicked for a mouse or keyboard press but not for setChecked, so a check set from
    // code does not come back as input.
    QObject::connect(button, &QAbstractButton::clicked,
                     [handle] { qtView().report(handle, [&] { userClickButton(handle); }); });
    return button;
}

QWidget* PushButtonControl::make(const Window& control, QWidget* parent)
{
    auto* button = new QPushButton(toQt(control.text), parent);
    button->setAutoDefault(false);
    // The low four bits are one number, not flags, hence the whole comparison: a type of 9 shares
    // bit 0 with BS_DEFPUSHBUTTON (1) but is not equal to it.
    button->setDefault((control.style & 0x0F) == BS_DEFPUSHBUTTON);
    return reportingClicks(button, control.handle);
}

void PushButtonControl::showColours(QWidget* widget, const Colours& colours)
{
    // The fill only recolours the button's face; the widget's auto-fill setting stays untouched.
    applyColours(widget, colours, {QPalette::Button}, {QPalette::ButtonText}, false);
}

} // namespace StandIn
