// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt side of a list box: a QListView over the state's rows.
#include "platform/qt/control_list.h"

#include "platform/qt/qt_view.h"
#include "platform/qt/row_model.h"
#include "platform/window/input.h"

#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>

namespace StandIn {

namespace {

// The virtual key of a key that a list box tells its dialog of, or 0.
int virtualKeyOf(int key)
{
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

bool movesTheCaret(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown
           || key == Qt::Key_Home || key == Qt::Key_End;
}

} // namespace

ListBox::ListBox(HWND handle, QWidget* parent) : QListView(parent), handle_(handle), rows_(new RowModel(handle, this))
{
    setModel(rows_);
    rows_->showWholeTextWhere([this](int row) { return cutsOff(row); });
}

bool ListBox::cutsOff(int row) const
{
    const QModelIndex index = rows_->index(row);
    if (!index.isValid())
        return false;
    // The row's text begins a focus frame's margin into the row, as the item delegate draws it.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int left = visualRect(index).left() + margin;
    const int right = left + fontMetrics().horizontalAdvance(index.data(Qt::DisplayRole).toString());
    return left < 0 || right > viewport()->width();
}

void ListBox::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const int virtualKey = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier ? virtualKeyOf(key) : 0;
    if (virtualKey) {
        int answer = -1;
        qtView().report(handle_, [&] { answer = userListKey(handle_, virtualKey, currentIndex().row()); });
        if (answer == -2) {
            event->accept();
            return;
        }
        if (answer >= 0)
            selectionModel()->setCurrentIndex(rows_->index(answer), QItemSelectionModel::NoUpdate);
    }
    // With no row selected, as when the keyboard has just come to the list or the selected row
    // was deleted, the first arrow selects the row the caret is on; the next ones move it.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && selectedRow() < 0 && currentIndex().isValid()) {
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
    // A caret that cannot move on (Home on the first row) still selects the row it is on.
    if (movesTheCaret(key) && selectedRow() < 0 && currentIndex().isValid())
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
}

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
