// The Qt side of a list box: a QListView over the state's rows.
#include "platform/qt/control_list.h"

#include "platform/qt/qt_view.h"
#include "platform/qt/row_model.h"
#include "platform/window/input.h"

#include <QScrollBar>

#include <algorithm>

namespace StandIn {

ListBox::ListBox(HWND handle, QWidget* parent) : QListView(parent), rows_(new RowModel(handle, this)) { setModel(rows_); }

int ListBox::selectedRow() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void ListBox::showSelection(int row)
{
    if (row < 0) {
        clearSelection();
        return;
    }
    const QModelIndex index = rows_->index(row);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

void ListBox::setHorizontalExtent(int pixels)
{
    horizontalExtent_ = std::max(0, pixels);
    applyExtent();
}

void ListBox::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    applyExtent();
}

void ListBox::applyExtent()
{
    // Every row is as wide as the extent (or the list, if that is wider), so the rows scroll
    // sideways over exactly that width.
    if (horizontalExtent_ == 0 || horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
        setGridSize(QSize());
        return;
    }
    const QSize cell(std::max(horizontalExtent_, viewport()->width()), fontMetrics().height() + 2);
    if (gridSize() != cell)
        setGridSize(cell);
}

QWidget* ListBoxControl::make(const Window& control, QWidget* parent)
{
    const HWND handle = control.handle;
    const DWORD style = control.style;
    auto* list = new ListBox(handle, parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    list->setTextElideMode(Qt::ElideNone);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setVerticalScrollBarPolicy(style & WS_VSCROLL ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(style & WS_HSCROLL ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (!(style & WS_BORDER))
        list->setFrameShape(QFrame::NoFrame);
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, [list, handle] {
        if (!qtView().applying())
            qtView().report(handle, [&] { userSelectRow(handle, list->selectedRow()); });
    });
    QObject::connect(list, &QAbstractItemView::doubleClicked, [handle](const QModelIndex& index) {
        qtView().report(handle, [&] { userDoubleClickRow(handle, index.row()); });
    });
    QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, [list, handle] {
        if (const QModelIndex top = list->indexAt(QPoint(0, 0)); top.isValid())
            listScrolledTo(handle, top.row());
    });
    return list;
}

void ListBoxControl::showSelection(QWidget* widget, const Window& control)
{
    // A row the program selects comes into sight even when it was selected already.
    static_cast<ListBox*>(widget)->showSelection(control.rows.selected);
}

bool ListBoxControl::showsSelection(const QWidget* widget, const Window& control) const
{
    return static_cast<const ListBox*>(widget)->selectedRow() == control.rows.selected;
}

void ListBoxControl::showExtent(QWidget* widget, const Window& control)
{
    static_cast<ListBox*>(widget)->setHorizontalExtent(control.rows.horizontalExtent);
}

void ListBoxControl::showColours(QWidget* widget, const Colours& colours)
{
    applyColours(widget, colours, {QPalette::Base}, {QPalette::Text}, false);
}

RowModel* ListBoxControl::rows(QWidget* widget) const { return static_cast<ListBox*>(widget)->rows(); }

} // namespace StandIn
