// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of a list box or of a combo box's list as a Qt model.
#pragma once

#include "platform/window/view_interface.h"

#include <QAbstractListModel>

#include <functional>

namespace StandIn {

// The rows as the state keeps them: the model copies nothing, and is told of each change before
// and after it happens.
class RowModel : public QAbstractListModel {
    Q_OBJECT
public:
    RowModel(HWND control, QObject* parent);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void beginEdit(const RowEdit& edit);
    void endEdit(const RowEdit& edit);
    // The rows for which `cutOff` holds carry their whole text as their tooltip and accessible
    // description, for the user whose list shows only part of it.
    void showWholeTextWhere(std::function<bool(int row)> cutOff) { cutOff_ = std::move(cutOff); }

private:
    HWND control_;
    std::function<bool(int row)> cutOff_;
};

} // namespace StandIn
