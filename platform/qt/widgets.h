// The Qt view: the widgets behind the stand-in's windows. The dialog window with the dialog
// keyboard handling, the list box over a model of the state's rows, and the few controls that
// need more than Qt's own widgets give. Each turns its input into the state's input entry points.
#pragma once

#include "platform/window/view_interface.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QListView>
#include <QRadioButton>
#include <QValidator>
#include <QWidget>

namespace StandIn {

// A top-level window made from a dialog template. Enter and Escape become commands, the close
// request becomes WM_CLOSE (nothing closes the window but DestroyWindow), and moving, resizing,
// minimising and activation are reported to the state.
class DialogWindow : public QWidget {
    Q_OBJECT
public:
    DialogWindow(HWND handle, QWidget* owner, Qt::WindowFlags flags);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void reportPlacement();

    HWND handle_;
};

// The rows of a list box or of a combo box's list as the state keeps them: the model copies
// nothing, and is told of each change before and after it happens.
class RowModel : public QAbstractListModel {
    Q_OBJECT
public:
    RowModel(HWND control, QObject* parent);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void beginEdit(const RowEdit& edit);
    void endEdit(const RowEdit& edit);

private:
    HWND control_;
};

// A list box scrolls sideways over the width LB_SETHORIZONTALEXTENT gives, not over the width of
// its longest row.
class ListBox : public QListView {
    Q_OBJECT
public:
    ListBox(HWND handle, QWidget* parent);
    void setHorizontalExtent(int pixels);
    RowModel* rows() const { return rows_; }
    // The selected row, or -1.
    int selectedRow() const;
    void showSelection(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyExtent();

    RowModel* rows_;
    int horizontalExtent_ = 0;
};

// An auto radio button. Its group is the run of controls that starts at a WS_GROUP control, and
// it keeps its own place in the Tab order: Qt's exclusive groups take the others out of it.
// A click or an arrow key goes to the state, which checks it and clears the rest of its group.
class RadioButton : public QRadioButton {
    Q_OBJECT
public:
    RadioButton(HWND handle, const QString& text, QWidget* parent);

protected:
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    HWND handle_;
};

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

// ES_UPPERCASE: the state's rule of typing, applied in the box as the user types or pastes, or as
// the accessibility interface sets its text.
class TypingValidator : public QValidator {
    Q_OBJECT
public:
    TypingValidator(HWND edit, QObject* parent);
    State validate(QString& input, int& position) const override;

private:
    HWND edit_;
};

void installAccessibleFactory();

} // namespace StandIn
