// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt side of an edit box.
#pragma once

#include "platform/qt/control.h"

#include <QElapsedTimer>
#include <QValidator>

#include <vector>

namespace StandIn {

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

// A one-line QLineEdit. A text the program sets is given to the widget late, as drawing each one
// would cost more than the program's work; a text the user typed is the state's at once.
class EditControl final : public QtControl {
public:
    QWidget* make(const Window& control, QWidget* parent) override;
    void showText(QWidget* widget, const Window& control) override;
    void showColours(QWidget* widget, const Colours& colours) override;
    void reported(QWidget* widget, const Window& control) override;
    void showPending() override;
    void forget(HWND control) override;
    void forgetAll() override;

private:
    // Where the cursor goes when the box is given a text other than its own: to the end, as for a
    // text the program sets, or where it was, as for the user's text that the state changed.
    enum class Caret { ToTheEnd, Kept };
    void giveText(HWND edit, Caret caret = Caret::ToTheEnd);

    std::vector<HWND> pending_; // edit boxes whose text is set but not yet given to the widget
    QElapsedTimer lastRepaint_;
};

} // namespace StandIn
