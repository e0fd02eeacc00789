// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt side of an edit box: a QLineEdit that is given the state's text before the event loop's
// next turn, and tells the state of every change the view does not make.
#include "platform/qt/control_edit.h"

#include "platform/qt/qt_view.h"
#include "platform/window/input.h"

#include <QLineEdit>

#include <algorithm>

namespace StandIn {

TypingValidator::TypingValidator(HWND edit, QObject* parent) : QValidator(parent), edit_(edit) {}

QValidator::State TypingValidator::validate(QString& input, int&) const
{
    if (const Window* edit = findWindow(edit_))
        input = toQt(typedText(*edit, fromQt(input)));
    return Acceptable;
}

QWidget* EditControl::make(const Window& control, QWidget* parent)
{
    const HWND handle = control.handle;
    auto* edit = new QLineEdit(toQt(control.text), parent);
    edit->setFrame(control.style & WS_BORDER);
    edit->setMaxLength(control.textLimit);
    if (control.style & ES_UPPERCASE)
        edit->setValidator(new TypingValidator(handle, edit));
    // Every change the view does not make is the user's: typing and pasting, and what
    // dictation, an on-screen keyboard or a screen reader puts in through the accessibility
    // interface, which sets the text without the signal of an edit. Typing gives both
    // signals; this one alone tells the state, once.
    QObject::connect(edit, &QLineEdit::textChanged, [handle](const QString& text) {
        if (!qtView().applying())
            qtView().report(handle, [&] { userEditText(handle, fromQt(text)); });
    });
    return edit;
}

void EditControl::showText(QWidget* widget, const Window& control)
{
    // Laying out the text costs more than a command that sets it for each of thousands of
    // files can afford; the widget gets the last text before the event loop's next turn, and
    // a visible one is drawn at once as often as the eye can follow.
    constexpr qint64 Interval = 40;
    if (std::find(pending_.begin(), pending_.end(), control.handle) == pending_.end())
        pending_.push_back(control.handle);
    if (widget->isVisible() && (!lastRepaint_.isValid() || lastRepaint_.elapsed() >= Interval)) {
        giveText(control.handle);
        widget->repaint();
        lastRepaint_.restart();
    }
}

void EditControl::showColours(QWidget* widget, const Colours& colours)
{
    applyColours(widget, colours, {QPalette::Base}, {QPalette::Text}, false);
}

void EditControl::reported(QWidget*, const Window& control) { giveText(control.handle, Caret::Kept); }

void EditControl::giveText(HWND handle, Caret caret)
{
    std::erase(pending_, handle);
    const Window* edit = findWindow(handle);
    auto* widget = qobject_cast<QLineEdit*>(qtView().widgetOf(handle));
    if (!edit || !widget)
        return;
    const QString text = toQt(edit->text);
    if (widget->text() == text)
        return;
    // ES_UPPERCASE raises what the user types, not what the program sets.
    const int position = widget->cursorPosition();
    const QValidator* validator = widget->validator();
    widget->setValidator(nullptr);
    widget->setText(text);
    widget->setValidator(validator);
    if (caret == Caret::Kept)
        widget->setCursorPosition(std::min(position, int(text.size())));
}

void EditControl::showPending()
{
    std::vector<HWND> pending;
    pending.swap(pending_);
    for (HWND handle : pending)
        giveText(handle);
}

void EditControl::forget(HWND control) { std::erase(pending_, control); }

void EditControl::forgetAll() { pending_.clear(); }

} // namespace StandIn
