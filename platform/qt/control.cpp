// SPDX-License-Identifier: GPL-3.0-or-later
// What the kinds of control share: the table that finds a control's kind, the defaults of a kind,
// its colours and the style some of them are drawn in.
#include "platform/qt/control.h"

#include "platform/qt/control_button.h"
#include "platform/qt/control_combo.h"
#include "platform/qt/control_edit.h"
#include "platform/qt/control_list.h"
#include "platform/qt/control_radio.h"
#include "platform/qt/control_static.h"
#include "platform/qt/dialog_window.h"
#include "platform/qt/qt_view.h"

#include <QApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <array>

namespace StandIn {

namespace {

PushButtonControl pushButtons;
RadioButtonControl radioButtons;
StaticControl statics;
EditControl edits;
ListBoxControl listBoxes;
ComboBoxControl comboBoxes;

const std::array<QtControl*, 6> everyKind{&pushButtons, &radioButtons, &statics, &edits, &listBoxes, &comboBoxes};

// What Qt's styles draw otherwise than the dialogs the templates were made for. The label of a
// radio button begins a few pixels after its circle; Qt's wider gap would cut the end of a label
// that fits there. A drop-down list shows its entry on the colour of a list, as lists and edit
// boxes do, and only its arrow as a button.
class ControlStyle : public QProxyStyle {
public:
    explicit ControlStyle(QStyle* base) : QProxyStyle(base) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_RadioButtonLabelSpacing)
            return std::min(3, QProxyStyle::pixelMetric(metric, option, widget));
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (control != CC_ComboBox || !combo || combo->editable)
            return QProxyStyle::drawComplexControl(control, option, painter, widget);
        QStyleOptionComboBox face = *combo;
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            face.palette.setColor(group, QPalette::Button, combo->palette.color(group, QPalette::Base));
            face.palette.setColor(group, QPalette::ButtonText, combo->palette.color(group, QPalette::Text));
        }
        face.subControls &= ~SC_ComboBoxArrow;
        QProxyStyle::drawComplexControl(control, &face, painter, widget);
        if (combo->subControls & SC_ComboBoxArrow) {
            QStyleOptionComboBox arrow = *combo;
            arrow.subControls = SC_ComboBoxArrow;
            QProxyStyle::drawComplexControl(control, &arrow, painter, widget);
        }
    }
};

} // namespace

QtControl* qtControl(ControlKind kind)
{
    switch (kind) {
    case ControlKind::PushButton: return &pushButtons;
    case ControlKind::RadioButton: return &radioButtons;
    case ControlKind::Static: return &statics;
    case ControlKind::Edit: return &edits;
    case ControlKind::ListBox: return &listBoxes;
    case ControlKind::ComboBox: return &comboBoxes;
    case ControlKind::None: break;
    }
    return nullptr;
}

std::span<QtControl* const> qtControls() { return everyKind; }

void QtControl::place(QWidget* widget, const Window& control) { widget->setGeometry(shownRect(control)); }

void QtControl::keepSelection(QWidget* widget, const Window& control)
{
    if (!showsSelection(widget, control))
        showSelection(widget, control);
}

QRect toQRect(const RECT& rect) { return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top); }

QRect shownRect(const Window& control)
{
    QRect rect = toQRect(control.rect);
    const auto* dialog = qobject_cast<const DialogWindow*>(qtView().widgetOf(control.parent));
    if (!dialog)
        return rect;
    const QSize growth = dialog->growth();
    const DialogItemGrowth& share = control.growth;
    rect.translate(growth.width() * share.moveX / 100, growth.height() * share.moveY / 100);
    rect.setSize(rect.size() + QSize(growth.width() * share.sizeX / 100, growth.height() * share.sizeY / 100));
    return rect;
}

QColor toQColor(COLORREF colour) { return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }

void applyColours(QWidget* widget, const Colours& colours, std::initializer_list<QPalette::ColorRole> fillRoles,
                  std::initializer_list<QPalette::ColorRole> textRoles, bool fillsBackground)
{
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : fillRoles) {
        if (colours.fill)
            palette.setColor(role, toQColor(*colours.fill));
    }
    // The text colour the program asks for is that of a control that takes input; a disabled
    // one keeps the style's grey, as it would under Windows, so that it looks as it is.
    for (QPalette::ColorRole role : textRoles) {
        if (colours.text) {
            palette.setColor(QPalette::Active, role, toQColor(*colours.text));
            palette.setColor(QPalette::Inactive, role, toQColor(*colours.text));
        }
    }
    widget->setPalette(palette);
    if (fillsBackground)
        widget->setAutoFillBackground(colours.fill.has_value());
}

QStyle* controlStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new ControlStyle(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(qApp);
    }
    return style;
}

} // namespace StandIn
