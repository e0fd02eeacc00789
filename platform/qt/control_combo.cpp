// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt side of a drop-down list combo box: a QComboBox over the state's rows.
#include "platform/qt/control_combo.h"

#include "platform/qt/qt_view.h"
#include "platform/qt/row_model.h"
#include "platform/window/input.h"

#include <QAbstractItemView>

#include <algorithm>

namespace StandIn {

ComboBox::ComboBox(HWND handle, QWidget* parent) : QComboBox(parent), rows_(new RowModel(handle, this))
{
    setModel(rows_);
    setStyle(controlStyle());
    // Qt moves its list's selection to the current entry only when the list opens; a screen
    // reader reads the selected entry of the list at any time. The list's own selection signals
    // only highlight, so this notifies nobody.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        QAbstractItemView* list = view();
        if (index < 0)
            list->selectionModel()->clear();
        else
            list->selectionModel()->setCurrentIndex(model()->index(index, modelColumn(), rootModelIndex()),
                                                    QItemSelectionModel::ClearAndSelect);
    });
}

QWidget* ComboBoxControl::make(const Window& control, QWidget* parent)
{
    const HWND handle = control.handle;
    auto* combo = new ComboBox(handle, parent);
    combo->setEditable(false);
    // Qt reports every choice the user makes; the state tells which of them is a change.
    QObject::connect(combo, &QComboBox::activated,
                     [handle](int index) { qtView().report(handle, [&] { userChooseItem(handle, index); }); });
    const int boxHeight = combo->sizeHint().height();
    const int listHeight = toQRect(control.rect).height() - boxHeight;
    combo->setMaxVisibleItems(std::max(1, listHeight / std::max(1, findWindow(control.parent)->units.y)));
    combo->resize(combo->width(), boxHeight);
    return combo;
}

void ComboBoxControl::place(QWidget* widget, const Window& control)
{
    QRect geometry = shownRect(control);
    geometry.setHeight(widget->height());
    widget->setGeometry(geometry);
}

void ComboBoxControl::showSelection(QWidget* widget, const Window& control)
{
    auto* combo = static_cast<QComboBox*>(widget);
    if (combo->currentIndex() != control.rows.selected)
        combo->setCurrentIndex(control.rows.selected);
}

bool ComboBoxControl::showsSelection(const QWidget* widget, const Window& control) const
{
    return static_cast<const QComboBox*>(widget)->currentIndex() == control.rows.selected;
}

void ComboBoxControl::showColours(QWidget* widget, const Colours& colours)
{
    applyColours(widget, colours, {QPalette::Base}, {QPalette::Text}, false);
}

RowModel* ComboBoxControl::rows(QWidget* widget) const { return static_cast<ComboBox*>(widget)->rows(); }

} // namespace StandIn
