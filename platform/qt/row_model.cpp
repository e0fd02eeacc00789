// SPDX-License-Identifier: GPL-3.0-or-later
// The model over a control's rows, for the list box and the combo box.
#include "platform/qt/row_model.h"

#include "platform/qt/qt_view.h"

namespace StandIn {

// Each read looks the control up again by its handle, so a control that is not found has no rows.
// An edit of the rows must run between beginEdit and endEdit of the same kind, which tell Qt's
// views.
RowModel::RowModel(HWND control, QObject* parent) : QAbstractListModel(parent), control_(control) {}

int RowModel::rowCount(const QModelIndex& parent) const
{
    const Window* control = findWindow(control_);
    return parent.isValid() || !control ? 0 : int(control->rows.texts.size());
}

QVariant RowModel::data(const QModelIndex& index, int role) const
{
    const Window* control = findWindow(control_);
    if (!control || !index.isValid() || index.row() >= int(control->rows.texts.size()))
        return {};
    // These two roles give text only for rows where cutOff_ is set and holds; other rows return an
    // empty value.
    const bool whole = role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole;
    if ((role != Qt::DisplayRole && role != Qt::EditRole && !whole) || (whole && !(cutOff_ && cutOff_(index.row()))))
        return {};
    return toQt(control->rows.texts[std::size_t(index.row())]);
}

void RowModel::beginEdit(const RowEdit& edit)
{
    switch (edit.kind) {
    // Qt takes the last row inclusively: first 2 and count 3 give rows 2 to 4.
    case RowEdit::Kind::Insert: beginInsertRows(QModelIndex(), edit.first, edit.first + edit.count - 1); break;
    case RowEdit::Kind::Remove: beginRemoveRows(QModelIndex(), edit.first, edit.first + edit.count - 1); break;
    case RowEdit::Kind::Reset: beginResetModel(); break;
    }
}

void RowModel::endEdit(const RowEdit& edit)
{
    // The rows must have changed by now, as views may read the new count during these calls.
    switch (edit.kind) {
    case RowEdit::Kind::Insert: endInsertRows(); break;
    case RowEdit::Kind::Remove: endRemoveRows(); break;
    case RowEdit::Kind::Reset: endResetModel(); break;
    }
}

} // namespace StandIn
