// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' own reach into the Qt view: its start, real input events through QTest, and queries
// of what the widgets show.
#include "tests/support/view_fixture.h"

#include "platform/qt/control_combo.h"
#include "platform/qt/control_list.h"
#include "platform/startup.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPixmap>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>

#include <algorithm>

using namespace StandIn;

namespace testing_support {

HINSTANCE ViewTest::Start(const ResourceTable& resources, std::string& error)
{
    return PlatformStartWithView("tervane-tests", resources, error);
}

QWidget* ViewTest::WidgetOf(HWND window) { return qtView().widgetOf(window); }

} // namespace testing_support

namespace {

// What the user sees, and so what a hook acts on, includes every text set so far.
QWidget* widgetOf(HWND handle)
{
    qtView().showPendingTexts();
    return qtView().widgetOf(handle);
}

template <class Widget>
Widget* controlWidget(HWND handle, ControlKind kind)
{
    return controlOf(handle, kind) ? qobject_cast<Widget*>(widgetOf(handle)) : nullptr;
}

void moveMouse(QWidget* widget, QPoint position)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(position), QPointF(widget->mapToGlobal(position)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// The list box, when the row exists.
ListBox* listWithRow(HWND list, int row)
{
    ListBox* box = controlWidget<ListBox>(list, ControlKind::ListBox);
    return box && row >= 0 && row < box->model()->rowCount() ? box : nullptr;
}

// The middle of the part of a row that the list shows.
QPoint rowPoint(ListBox* list, int row)
{
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    return list->visualRect(index).intersected(list->viewport()->rect()).center();
}

bool anyButtonDown(QWidget* window)
{
    const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
    return std::any_of(buttons.begin(), buttons.end(), [](const QAbstractButton* button) { return button->isDown(); });
}

// "Enter", "Escape", "Tab", "Alt+E", "F4": the key and its modifiers.
QKeyCombination keyNamed(const std::string& name)
{
    QString text = toQt(name);
    text.replace(QStringLiteral("Escape"), QStringLiteral("Esc"), Qt::CaseInsensitive);
    if (text.compare(QStringLiteral("Enter"), Qt::CaseInsensitive) == 0)
        text = QStringLiteral("Return");
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    return sequence.isEmpty() ? QKeyCombination() : sequence[0];
}

void typeText(QWidget* widget, const QString& text)
{
    for (const uint codePoint : text.toUcs4()) {
        const QString character = QString::fromUcs4(reinterpret_cast<const char32_t*>(&codePoint), 1);
        if (codePoint >= 0x20 && codePoint < 0x7F) {
            QTest::keyClick(widget, char(codePoint));
            continue;
        }
        // QTest knows keys for ASCII only; other characters come as text without a key.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
        QApplication::sendEvent(widget, &release);
    }
}

} // namespace

void QtClick(HWND control)
{
    QWidget* widget = widgetOf(control);
    if (!widget)
        return;
    QPoint at = widget->rect().center();
    if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
        // A radio button takes clicks on its circle and its text, not on the empty rest.
        QStyleOptionButton option;
        option.initFrom(radio);
        at = radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio).center();
    }
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

void QtDoubleClickRow(HWND list, int row)
{
    ListBox* box = listWithRow(list, row);
    if (!box)
        return;
    // The window system gives press, release, double-click, release; QTest's double-click on a
    // widget is the third of these alone.
    QWidget* viewport = box->viewport();
    const QPoint at = rowPoint(box, row);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
}

void QtClickRow(HWND list, int row)
{
    if (ListBox* box = listWithRow(list, row))
        QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(box, row));
}

void QtChooseItem(HWND combo, int index)
{
    ComboBox* box = controlWidget<ComboBox>(combo, ControlKind::ComboBox);
    if (!box || index < 0 || index >= box->count())
        return;
    QTest::mouseClick(box, Qt::LeftButton);
    QAbstractItemView* view = box->view();
    if (!view->isVisible())
        return;
    const QModelIndex item = box->model()->index(index, box->modelColumn(), box->rootModelIndex());
    view->scrollTo(item);
    const QPoint at = view->visualRect(item).center();
    QWidget* viewport = view->viewport();
    // The popup ignores a release close to where it was opened, taking it for the end of the
    // opening click; a user's pointer travels to the item first.
    moveMouse(viewport, QPoint(viewport->width() + 40, viewport->height() + 40));
    moveMouse(viewport, at);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
}

void QtChooseItemByKey(HWND combo, bool down)
{
    if (ComboBox* box = controlWidget<ComboBox>(combo, ControlKind::ComboBox))
        QTest::keyClick(box, down ? Qt::Key_Down : Qt::Key_Up);
}

void QtType(HWND control, const std::string& text)
{
    QWidget* widget = widgetOf(control);
    if (!widget)
        return;
    widget->setFocus(Qt::MouseFocusReason);
    typeText(widget, toQt(text));
}

void QtKey(HWND window, const std::string& key)
{
    qtView().showPendingTexts();
    Window* found = findWindow(window);
    Window* top = dialogOf(window);
    QWidget* topWidget = top ? qtView().widgetOf(top->handle) : nullptr;
    if (!found || !topWidget)
        return;
    if (topWidget->isVisible() && !topWidget->isActiveWindow()) {
        topWidget->activateWindow();
        (void)QTest::qWaitForWindowActive(topWidget, 1000); // without a window manager it may stay inactive
    }
    QWidget* target = QApplication::activePopupWidget();
    if (!target)
        target = found->topLevel ? (topWidget->focusWidget() ? topWidget->focusWidget() : topWidget)
                                 : qtView().widgetOf(window);
    const QKeyCombination combination = keyNamed(key);
    if (combination.key() == Qt::Key(0))
        return;
    QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    // A mnemonic presses its button with a short animation; the click comes at its end.
    (void)QTest::qWaitFor([topWidget] { return !anyButtonDown(topWidget); }, 1000);
}

void QtClose(HWND window)
{
    qtView().showPendingTexts();
    if (Window* top = dialogOf(window)) {
        if (QWidget* widget = qtView().widgetOf(top->handle))
            widget->close();
    }
}

bool SaveWindowImage(HWND window, const std::string& pngPath)
{
    QWidget* widget = widgetOf(window);
    if (!widget)
        return false;
    const QString path = toQt(pngPath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return widget->grab().save(path, "PNG");
}

RECT ControlGeometry(HWND control)
{
    QWidget* widget = widgetOf(control);
    if (!widget)
        return {};
    const QRect geometry = widget->geometry();
    return RECT{geometry.left(), geometry.top(), geometry.left() + geometry.width(), geometry.top() + geometry.height()};
}

std::string AccessibleName(HWND control)
{
    QWidget* widget = widgetOf(control);
    QAccessibleInterface* accessible = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return accessible ? fromQt(accessible->text(QAccessible::Name)) : std::string();
}

std::vector<HWND> TabOrder(HWND dialog)
{
    std::vector<HWND> order;
    Window* window = findWindow(dialog);
    QWidget* top = window && window->topLevel ? qtView().widgetOf(dialog) : nullptr;
    if (!top)
        return order;
    for (QWidget* widget = top->nextInFocusChain(); widget && widget != top; widget = widget->nextInFocusChain()) {
        Window* control = windowOfWidget(widget);
        if (control && control->parent == dialog && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled()
            && widget->isVisibleTo(top))
            order.push_back(control->handle);
    }
    return order;
}

HelpView CurrentHelp() { return currentHelp(); }
