// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt side of a list box.
#pragma once

#include "platform/qt/control.h"

#include <QListView>

namespace StandIn {

// A list box scrolls sideways over the width LB_SETHORIZONTALEXTENT gives, not over the width of
// its longest row. A row it cuts off at either side carries its whole text as its tooltip and
// its accessible description. Its keys go to the state first, and an arrow key selects the row
// it comes to, as a list box's caret does.
class ListBox : public QListView {
    Q_OBJECT
public:
    ListBox(HWND handle, QWidget* parent);
    void setHorizontalExtent(int pixels);
    RowModel* rows() const { return rows_; }
    // The selected row, or -1.
    int selectedRow() const;
    void showSelection(int row);
    // Whether the list shows less than the whole text of the row, sideways.
    bool cutsOff(int row) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyExtent();

    HWND handle_;
    RowModel* rows_;
    int horizontalExtent_ = 0;
};

// A list of one selected row at the most, over a model of the state's rows; a selection, a
// double click and a scroll go to the state.
class ListBoxControl final : public QtControl {
public:
    QWidget* make(const Window& control, QWidget* parent) override;
    void showSelection(QWidget* widget, const Window& control) override;
    bool showsSelection(const QWidget* widget, const Window& control) const override;
    void showExtent(QWidget* widget, const Window& control) override;
    void showColours(QWidget* widget, const Colours& colours) override;
    RowModel* rows(QWidget* widget) const override;
};

} // namespace StandIn
