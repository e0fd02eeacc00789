// The Qt view of the window services' state: it makes a widget for each window and control the
// state announces, shows each change, paints with the colours of WM_CTLCOLOR, turns input into
// the state's input entry points, and runs the toolkit's event loop for the message loop.
#include "platform/qt/qt_view.h"

#include "platform/qt/widgets.h"
#include "platform/window/input.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <new>

namespace StandIn {

namespace {

const char* const HandleProperty = "standInHandle";

Qt::WindowFlags windowFlagsFor(DWORD style, bool owned)
{
    Qt::WindowFlags flags = (style & WS_POPUP) || owned ? Qt::Dialog : Qt::Window;
    flags |= Qt::CustomizeWindowHint;
    if ((style & WS_CAPTION) == WS_CAPTION)
        flags |= Qt::WindowTitleHint;
    else if (!(style & WS_BORDER))
        flags |= Qt::FramelessWindowHint;
    if (style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX)
        flags |= Qt::WindowMinimizeButtonHint;
    if (style & WS_MAXIMIZEBOX)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

QColor toQColor(COLORREF colour) { return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }

QRect toQRect(const RECT& rect) { return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top); }

QFont fontOf(const std::string& fontName, int pointSize)
{
    if (fontName.empty())
        return QApplication::font();
    QFont font(toQt(fontName));
    font.setPointSize(pointSize);
    return font;
}

void setBackground(QWidget* widget, COLORREF colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, toQColor(colour));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void applyColours(QWidget* widget, const Colours& colours, std::initializer_list<QPalette::ColorRole> fillRoles,
                  std::initializer_list<QPalette::ColorRole> textRoles, bool fillsBackground)
{
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : fillRoles) {
        if (colours.fill)
            palette.setColor(role, toQColor(*colours.fill));
    }
    for (QPalette::ColorRole role : textRoles) {
        if (colours.text)
            palette.setColor(role, toQColor(*colours.text));
    }
    widget->setPalette(palette);
    if (fillsBackground)
        widget->setAutoFillBackground(colours.fill.has_value());
}

QIcon iconOf(HICON icon)
{
    const IconImage* image = iconImage(icon);
    if (!image)
        return {};
    QImage pixels(image->width, image->height, QImage::Format_RGB32);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const COLORREF colour = image->palette[image->pixels[std::size_t(y * image->width + x)]];
            pixels.setPixel(x, y, qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
        }
    }
    return QIcon(QPixmap::fromImage(pixels));
}

} // namespace

// While the view applies a change of the state, what its widgets signal is not the user's.
class QtView::Applying {
public:
    explicit Applying(QtView& view) : view_(view) { ++view_.applying_; }
    ~Applying() { --view_.applying_; }
    Applying(const Applying&) = delete;
    Applying& operator=(const Applying&) = delete;

private:
    QtView& view_;
};

QtView& qtView()
{
    static QtView view;
    return view;
}

Window* windowOfWidget(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    const QVariant id = widget->property(HandleProperty);
    if (!id.isValid())
        return nullptr;
    const HWND handle(id.toUInt());
    return qtView().widgetOf(handle) == widget ? findWindow(handle) : nullptr;
}

void raiseWindow(QWidget* widget)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        widget->raise();
}

QString toQt(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

std::string fromQt(const QString& text) { return text.toStdString(); }

QWidget* QtView::widgetOf(HWND handle) const { return widgets_.value(handle.id).data(); }

// ---------------------------------------------------------------------------------------------
// Windows made and destroyed.

void QtView::windowCreated(const Window& window)
{
    Applying applying(*this);
    QWidget* widget = nullptr;
    if (window.topLevel) {
        QWidget* owner = widgetOf(window.parent);
        widget = new DialogWindow(window.handle, owner, windowFlagsFor(window.style, owner));
        widget->setFont(fontOf(window.fontName, window.pointSize));
        const QSize size(window.clientSize.x, window.clientSize.y);
        widget->resize(size);
        if (!(window.style & WS_THICKFRAME))
            widget->setFixedSize(size);
        widget->move(window.position.x, window.position.y);
        widget->setWindowTitle(toQt(window.text));
        if (window.modal)
            widget->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
        if (window.icon) {
            if (!icons_.contains(window.icon.id))
                icons_.insert(window.icon.id, iconOf(window.icon));
            widget->setWindowIcon(icons_.value(window.icon.id));
        }
        if (window.background)
            setBackground(widget, *window.background);
    } else {
        widget = makeControl(window, widgetOf(window.parent));
    }
    widget->setProperty(HandleProperty, window.handle.id);
    widgets_.insert(window.handle.id, widget);
}

QWidget* QtView::makeControl(const Window& control, QWidget* parent)
{
    const HWND handle = control.handle;
    const DWORD style = control.style;
    const QString text = toQt(control.text);
    QWidget* widget = nullptr;
    switch (control.kind) {
    case ControlKind::PushButton: {
        auto* button = new QPushButton(text, parent);
        button->setAutoDefault(false);
        button->setDefault((style & 0x0F) == BS_DEFPUSHBUTTON);
        widget = button;
        break;
    }
    case ControlKind::RadioButton:
        widget = new RadioButton(handle, text, parent);
        break;
    case ControlKind::Static: {
        auto* label = new QLabel(text, parent);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(((style & 0x0F) == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        widget = label;
        break;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(text, parent);
        edit->setFrame(style & WS_BORDER);
        edit->setMaxLength(control.textLimit);
        if (style & ES_UPPERCASE)
            edit->setValidator(new TypingValidator(handle, edit));
        // Every change the view does not make is the user's: typing and pasting, and what
        // dictation, an on-screen keyboard or a screen reader puts in through the accessibility
        // interface, which sets the text without the signal of an edit. Typing gives both
        // signals; this one alone tells the state, once.
        QObject::connect(edit, &QLineEdit::textChanged, [this, handle](const QString& text) {
            if (!applying())
                report(handle, [&] { userEditText(handle, fromQt(text)); });
        });
        widget = edit;
        break;
    }
    case ControlKind::ListBox: {
        auto* list = new ListBox(handle, parent);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setUniformItemSizes(true);
        list->setTextElideMode(Qt::ElideNone);
        list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setVerticalScrollBarPolicy(style & WS_VSCROLL ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        list->setHorizontalScrollBarPolicy(style & WS_HSCROLL ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        if (!(style & WS_BORDER))
            list->setFrameShape(QFrame::NoFrame);
        QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, [this, list, handle] {
            if (!applying())
                report(handle, [&] { userSelectRow(handle, list->selectedRow()); });
        });
        QObject::connect(list, &QAbstractItemView::doubleClicked, [this, handle](const QModelIndex& index) {
            report(handle, [&] { userDoubleClickRow(handle, index.row()); });
        });
        QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, [list, handle] {
            if (const QModelIndex top = list->indexAt(QPoint(0, 0)); top.isValid())
                listScrolledTo(handle, top.row());
        });
        widget = list;
        break;
    }
    case ControlKind::ComboBox: {
        auto* combo = new ComboBox(handle, parent);
        combo->setEditable(false);
        // Qt reports every choice the user makes; the state tells which of them is a change.
        QObject::connect(combo, &QComboBox::activated,
                         [this, handle](int index) { report(handle, [&] { userChooseItem(handle, index); }); });
        widget = combo;
        break;
    }
    case ControlKind::None:
        break;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QObject::connect(button, &QAbstractButton::clicked, [this, handle] { report(handle, [&] { userClickButton(handle); }); });

    const Window* dialog = findWindow(control.parent);
    QRect geometry = toQRect(control.rect);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // The template's height includes the dropped list; the box is as high as Qt makes it.
        const int boxHeight = combo->sizeHint().height();
        combo->setMaxVisibleItems(std::max(1, (geometry.height() - boxHeight) / std::max(1, dialog->units.y)));
        geometry.setHeight(boxHeight);
    }
    widget->setGeometry(geometry);
    widget->setFocusPolicy(control.kind == ControlKind::Static ? Qt::NoFocus
                           : (style & WS_TABSTOP)              ? Qt::StrongFocus
                                                               : Qt::ClickFocus);
    widget->setEnabled(control.enabled);
    widget->setVisible(control.visible);
    return widget;
}

void QtView::controlsCreated(const Window& dialog)
{
    Applying applying(*this);
    QWidget* previous = nullptr;
    for (const Window* control : dialog.controls) {
        QWidget* widget = widgetOf(control->handle);
        if (auto* label = qobject_cast<QLabel*>(widgetOf(control->label)))
            label->setBuddy(widget);
        if (std::optional<std::string> name = accessibleNameOf(*control))
            widget->setAccessibleName(toQt(*name));
        if (!(control->style & WS_TABSTOP))
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

void QtView::windowDestroyed(const Window& window)
{
    Applying applying(*this);
    std::vector<HWND> gone{window.handle};
    for (const Window* control : window.controls)
        gone.push_back(control->handle);
    QWidget* widget = widgetOf(window.handle);
    for (HWND handle : gone) {
        widgets_.remove(handle.id);
        std::erase(pendingTexts_, handle);
    }
    delete widget;
}

// ---------------------------------------------------------------------------------------------
// Changes.

void QtView::windowChanged(const Window& window, Change change)
{
    QWidget* widget = widgetOf(window.handle);
    // What the user did to the control that reports it shows already.
    if (!widget || (window.handle == reporting_ && (change == Change::Selection || change == Change::Text)))
        return;
    Applying applying(*this);
    switch (change) {
    case Change::Text:
        showText(window);
        break;
    case Change::Check:
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setChecked(window.checked);
        break;
    case Change::Selection:
        showSelection(window);
        break;
    case Change::Extent:
        if (auto* list = qobject_cast<ListBox*>(widget))
            list->setHorizontalExtent(window.rows.horizontalExtent);
        break;
    case Change::Enabled:
        widget->setEnabled(window.enabled);
        break;
    case Change::Shown:
        if (window.topLevel)
            showState(window);
        else
            widget->setVisible(window.visible);
        break;
    case Change::Placement:
        if (window.topLevel) {
            widget->resize(window.clientSize.x, window.clientSize.y);
            widget->move(window.position.x, window.position.y);
        } else {
            QRect geometry = toQRect(window.rect);
            if (qobject_cast<QComboBox*>(widget))
                geometry.setHeight(widget->height());
            widget->setGeometry(geometry);
        }
        break;
    case Change::Colours:
        showColours(window);
        break;
    case Change::Name:
        if (std::optional<std::string> name = accessibleNameOf(window))
            widget->setAccessibleName(toQt(*name));
        break;
    }
}

void QtView::showText(const Window& window)
{
    QWidget* widget = widgetOf(window.handle);
    if (window.topLevel) {
        widget->setWindowTitle(toQt(window.text));
        return;
    }
    switch (window.kind) {
    case ControlKind::PushButton:
    case ControlKind::RadioButton:
        static_cast<QAbstractButton*>(widget)->setText(toQt(window.text));
        break;
    case ControlKind::Static:
        static_cast<QLabel*>(widget)->setText(toQt(window.text));
        break;
    case ControlKind::Edit: {
        // Laying out the text costs more than a command that sets it for each of thousands of
        // files can afford; the widget gets the last text before the event loop's next turn, and
        // a visible one is drawn at once as often as the eye can follow.
        constexpr qint64 Interval = 40;
        if (std::find(pendingTexts_.begin(), pendingTexts_.end(), window.handle) == pendingTexts_.end())
            pendingTexts_.push_back(window.handle);
        if (widget->isVisible() && (!lastRepaint_.isValid() || lastRepaint_.elapsed() >= Interval)) {
            giveText(window.handle);
            widget->repaint();
            lastRepaint_.restart();
        }
        break;
    }
    case ControlKind::ListBox:
    case ControlKind::ComboBox:
    case ControlKind::None:
        break;
    }
}

void QtView::giveText(HWND handle, Caret caret)
{
    std::erase(pendingTexts_, handle);
    const Window* edit = findWindow(handle);
    auto* widget = qobject_cast<QLineEdit*>(widgetOf(handle));
    if (!edit || !widget)
        return;
    const QString text = toQt(edit->text);
    if (widget->text() == text)
        return;
    // ES_UPPERCASE raises what the user types, not what the program sets.
    Applying applying(*this);
    const int position = widget->cursorPosition();
    const QValidator* validator = widget->validator();
    widget->setValidator(nullptr);
    widget->setText(text);
    widget->setValidator(validator);
    if (caret == Caret::Kept)
        widget->setCursorPosition(std::min(position, int(text.size())));
}

void QtView::showPendingTexts()
{
    std::vector<HWND> pending;
    pending.swap(pendingTexts_);
    for (HWND handle : pending)
        giveText(handle);
}

template <class Report>
void QtView::report(HWND control, Report report)
{
    const HWND outer = reporting_;
    reporting_ = control;
    try {
        report();
    } catch (const DosMemoryShort&) {
        endForWantOfMemory(true); // never through Qt's frames, which are not built for it
    } catch (const std::bad_alloc&) {
        endForWantOfMemory(false);
    }
    reporting_ = outer;
    const Window* window = findWindow(control);
    if (!window)
        return;
    if (window->kind == ControlKind::Edit)
        giveText(control, Caret::Kept);
    else if (!showsSelection(*window))
        showSelection(*window);
}

bool QtView::showsSelection(const Window& control) const
{
    if (auto* list = qobject_cast<ListBox*>(widgetOf(control.handle)))
        return list->selectedRow() == control.rows.selected;
    auto* combo = qobject_cast<QComboBox*>(widgetOf(control.handle));
    return !combo || combo->currentIndex() == control.rows.selected;
}

void QtView::showSelection(const Window& control)
{
    Applying applying(*this);
    const int selected = control.rows.selected;
    // A row the program selects comes into sight even when it was selected already.
    if (auto* list = qobject_cast<ListBox*>(widgetOf(control.handle)))
        list->showSelection(selected);
    else if (auto* combo = qobject_cast<QComboBox*>(widgetOf(control.handle)); combo && combo->currentIndex() != selected)
        combo->setCurrentIndex(selected);
}

void QtView::showState(const Window& topLevel)
{
    QWidget* widget = widgetOf(topLevel.handle);
    if (!topLevel.visible) {
        widget->hide();
        return;
    }
    switch (topLevel.state) {
    case WindowState::Minimized: widget->showMinimized(); break;
    case WindowState::Maximized: widget->showMaximized(); break;
    case WindowState::Normal: widget->showNormal(); break;
    }
}

void QtView::showColours(const Window& window)
{
    QWidget* widget = widgetOf(window.handle);
    const Colours& colours = *window.colours;
    if (window.topLevel) {
        applyColours(widget, colours, {QPalette::Window}, {QPalette::WindowText}, true);
        return;
    }
    switch (window.kind) {
    case ControlKind::PushButton:
        applyColours(widget, colours, {QPalette::Button}, {QPalette::ButtonText}, false);
        break;
    case ControlKind::RadioButton:
        // A radio button fills its background as a button does and writes its text as a label.
        applyColours(widget, colours, {QPalette::Button, QPalette::Window}, {QPalette::ButtonText, QPalette::WindowText}, true);
        break;
    case ControlKind::Static:
        applyColours(widget, colours, {QPalette::Window}, {QPalette::WindowText}, true);
        break;
    case ControlKind::Edit:
    case ControlKind::ListBox:
    case ControlKind::ComboBox:
        applyColours(widget, colours, {QPalette::Base}, {QPalette::Text}, false);
        break;
    case ControlKind::None:
        break;
    }
}

RowModel* QtView::rowsOf(HWND control) const
{
    if (auto* list = qobject_cast<ListBox*>(widgetOf(control)))
        return list->rows();
    auto* combo = qobject_cast<ComboBox*>(widgetOf(control));
    return combo ? combo->rows() : nullptr;
}

void QtView::rowsChanging(const Window& control, const RowEdit& edit)
{
    ++applying_;
    if (RowModel* rows = rowsOf(control.handle))
        rows->beginEdit(edit);
}

void QtView::rowsChanged(const Window& control, const RowEdit& edit)
{
    if (RowModel* rows = rowsOf(control.handle)) {
        rows->endEdit(edit);
        // Qt selects the first entry put into an empty combo box, and a neighbour of a removed
        // selected row or entry; the state selects neither.
        if (!showsSelection(control))
            showSelection(control);
    }
    --applying_;
}

void QtView::focusChanged(const Window& window, bool first)
{
    QWidget* widget = widgetOf(window.handle);
    if (!widget)
        return;
    if (window.topLevel) {
        if (QWidget* focused = widget->focusWidget())
            focused->clearFocus();
        return;
    }
    widget->setFocus(first ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

void QtView::activate(const Window& topLevel, bool raiseIt)
{
    QWidget* widget = widgetOf(topLevel.handle);
    if (!widget)
        return;
    if (!raiseIt) {
        widget->activateWindow();
        return;
    }
    raiseWindow(widget);
    // QWidget::activateWindow does nothing for a dialog whose owner is active, as Qt counts it
    // active with its owner; the dialog itself is to have the keyboard.
    if (QWindow* window = widget->windowHandle())
        window->requestActivate();
    else
        widget->activateWindow();
}

void QtView::raise(const Window& window)
{
    if (QWidget* widget = widgetOf(window.handle))
        raiseWindow(widget);
}

// ---------------------------------------------------------------------------------------------
// The cursor, fonts, boxes and help.

void QtView::cursorChanged(bool wait)
{
    if (wait && !waitShown_) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        waitShown_ = true;
        showWaitCursorNow();
    } else if (!wait && waitShown_ && !arrowPending_) {
        // The arrow comes back when the event loop next turns, which is when the user can act
        // again. A command that sets the wait cursor for each of thousands of files and the
        // arrow after each keeps the wait cursor up, steady, without a turn of the loop per file.
        arrowPending_ = true;
        QTimer::singleShot(0, [this] {
            arrowPending_ = false;
            if (!platform().waitCursor && waitShown_) {
                QGuiApplication::restoreOverrideCursor();
                waitShown_ = false;
            }
        });
    }
}

void QtView::showWaitCursorNow()
{
    // A long command gives the event loop no turn; the window system is told of the new cursor
    // at once so that it shows while the command works.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        showPendingTexts();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

BaseUnits QtView::measureFont(const std::string& fontName, int pointSize)
{
    const QFontMetrics metrics(fontOf(fontName, pointSize));
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(width / 26 + 1) / 2, metrics.height()};
}

int QtView::messageBox(const Window* owner, std::string_view text, std::string_view caption, UINT type)
{
    showPendingTexts();
    return showMessageBox(owner ? widgetOf(owner->handle) : nullptr, text, caption, type);
}

BOOL QtView::winHelp(const Window* owner, std::string_view helpFile, UINT command)
{
    return showHelp(owner ? widgetOf(owner->handle) : nullptr, helpFile, command);
}

// ---------------------------------------------------------------------------------------------
// The event loop.

void QtView::waitForInput()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    showPendingTexts();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void QtView::processPending()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    showPendingTexts();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtView::wake()
{
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

void QtView::reset()
{
    closeHelp();
    stopRunningCopyService();
    if (waitShown_)
        QGuiApplication::restoreOverrideCursor();
    waitShown_ = arrowPending_ = false;
    icons_.clear();
    pendingTexts_.clear();
}

} // namespace StandIn
