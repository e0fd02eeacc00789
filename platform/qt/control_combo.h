// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt side of a drop-down list combo box.
#pragma once

#include "platform/qt/control.h"

#include <QComboBox>

namespace StandIn {

// A drop-down list combo box over a model of the state's rows; its own class so that its
// accessible name can be its label. The selection of its list always marks the current entry.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    ComboBox(HWND handle, QWidget* parent);
    RowModel* rows() const { return rows_; }

private:
    RowModel* rows_;
};

// The template's height includes the dropped list: the box is as high as Qt makes it, and the
// list shows as many entries as the rest of that height holds.
class ComboBoxControl final : public QtControl {
public:
    QWidget* make(const Window& control, QWidget* parent) override;
    void place(QWidget* widget, const Window& control) override;
    void showSelection(QWidget* widget, const Window& control) override;
    bool showsSelection(const QWidget* widget, const Window& control) const override;
    void showColours(QWidget* widget, const Colours& colours) override;
    RowModel* rows(QWidget* widget) const override;
};

} // namespace StandIn
