// The Qt widgets behind the stand-in's windows: the dialog window with the dialog keyboard
// handling, and the few controls that need more than Qt's own widgets give.
#pragma once

#include "platform/wintypes.h"

#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QValidator>
#include <QWidget>

namespace StandIn {

// A top-level window made from a dialog template. Enter and Escape become commands, and the
// close request becomes WM_CLOSE: nothing closes the window but DestroyWindow.
class DialogWindow : public QWidget {
    Q_OBJECT
public:
    DialogWindow(QWidget* owner, Qt::WindowFlags flags);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

// A list box scrolls sideways over the width LB_SETHORIZONTALEXTENT gives, not over the width of
// its longest row.
class ListBox : public QListWidget {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent);
    void setHorizontalExtent(int pixels);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyExtent();

    int horizontalExtent_ = 0;
};

// An auto radio button. Its group is the run of controls that starts at a WS_GROUP control, and
// it keeps its own place in the Tab order: Qt's exclusive groups take the others out of it.
// Clicking checks it and clears the rest of its group; the arrow keys move through the group.
class RadioButton : public QRadioButton {
    Q_OBJECT
public:
    RadioButton(const QString& text, QWidget* parent);

protected:
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A drop-down list combo box; its own class so that its accessible name can be its label. The
// selection of its list always marks the current entry.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent);
};

// ES_UPPERCASE: raises the letters a to z of what the user types or pastes.
class UpperCaseValidator : public QValidator {
    Q_OBJECT
public:
    explicit UpperCaseValidator(QObject* parent);
    State validate(QString& input, int& position) const override;
};

void installAccessibleFactory();

} // namespace StandIn
