// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt side of a static text: a QLabel.
#include "platform/qt/control_static.h"

#include "platform/qt/qt_view.h"

#include <QLabel>

namespace StandIn {

// Makes a label from the control's text and style; later calls replace only its text or colours,
// so the alignment stays as first set.
QWidget* StaticControl::make(const Window& control, QWidget* parent)
{
    auto* label = new QLabel(toQt(control.text), parent);
    // Left to detect the format, QLabel would render text that looks like HTML as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // The low four bits are one number, not flags: 0x50000001 gives 1, SS_CENTER.
    label->setAlignment(((control.style & 0x0F) == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    return label;
}

void StaticControl::showText(QWidget* widget, const Window& control)
{
    // The unchecked cast relies on the widget coming from make().
    static_cast<QLabel*>(widget)->setText(toQt(control.text));
}

void StaticControl::showColours(QWidget* widget, const Colours& colours)
{
    applyColours(widget, colours, {QPalette::Window}, {QPalette::WindowText}, true);
}

} // namespace StandIn
