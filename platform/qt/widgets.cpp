// The widgets of the Qt view: the dialog window, the model over a control's rows, the list box,
// the radio button, the combo box and the typing rule of ES_UPPERCASE, and the style that draws
// them as the dialogs were made to look.
#include "platform/qt/widgets.h"

#include "platform/qt/qt_view.h"
#include "platform/window/input.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace StandIn {

namespace {

// What Qt's styles draw otherwise than the dialogs the templates were made for. The label of a
// radio button begins a few pixels after its circle; Qt's wider gap would cut the end of a label
// that fits there. A drop-down list shows its entry on the colour of a list, as lists and edit
// boxes do, and only its arrow as a button.
class ControlStyle : public QProxyStyle {
public:
    explicit ControlStyle(QStyle* base) : QProxyStyle(base) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_RadioButtonLabelSpacing)
            return std::min(3, QProxyStyle::pixelMetric(metric, option, widget));
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (control != CC_ComboBox || !combo || combo->editable)
            return QProxyStyle::drawComplexControl(control, option, painter, widget);
        QStyleOptionComboBox face = *combo;
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            face.palette.setColor(group, QPalette::Button, combo->palette.color(group, QPalette::Base));
            face.palette.setColor(group, QPalette::ButtonText, combo->palette.color(group, QPalette::Text));
        }
        face.subControls &= ~SC_ComboBoxArrow;
        QProxyStyle::drawComplexControl(control, &face, painter, widget);
        if (combo->subControls & SC_ComboBoxArrow) {
            QStyleOptionComboBox arrow = *combo;
            arrow.subControls = SC_ComboBoxArrow;
            QProxyStyle::drawComplexControl(control, &arrow, painter, widget);
        }
    }
};

QStyle* controlStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new ControlStyle(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(qApp);
    }
    return style;
}

WindowState windowStateOf(const QWidget* widget)
{
    if (widget->isMinimized())
        return WindowState::Minimized;
    return widget->isMaximized() ? WindowState::Maximized : WindowState::Normal;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The dialog window.

DialogWindow::DialogWindow(HWND handle, QWidget* owner, Qt::WindowFlags flags) : QWidget(owner, flags), handle_(handle) {}

bool DialogWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        reportPlacement();
        break;
    case QEvent::WindowStateChange:
        // A change the view makes is the state's already; the window system's, the user's.
        if (!qtView().applying())
            windowStateIs(handle_, windowStateOf(this));
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        windowActivated(handle_, event->type() == QEvent::WindowActivate);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void DialogWindow::reportPlacement()
{
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    windowPlaced(handle_, POINT{frame.left(), frame.top()},
                 RECT{client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                      frame.bottom() - client.bottom()},
                 POINT{client.width(), client.height()});
}

void DialogWindow::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (modifiers != Qt::NoModifier || (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape))
        return QWidget::keyPressEvent(event);
    // Enter presses the push button that has the focus: the one Qt gives the keys to.
    if (const Window* focused = windowOfWidget(focusWidget()))
        focusMovedTo(focused->handle);
    userDialogKey(handle_, key == Qt::Key_Escape ? DialogKey::Escape : DialogKey::Enter);
    event->accept();
}

void DialogWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    userClose(handle_);
}

// ---------------------------------------------------------------------------------------------
// The rows.

RowModel::RowModel(HWND control, QObject* parent) : QAbstractListModel(parent), control_(control) {}

int RowModel::rowCount(const QModelIndex& parent) const
{
    const Window* control = findWindow(control_);
    return parent.isValid() || !control ? 0 : int(control->rows.texts.size());
}

QVariant RowModel::data(const QModelIndex& index, int role) const
{
    const Window* control = findWindow(control_);
    if (!control || !index.isValid() || index.row() >= int(control->rows.texts.size())
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return toQt(control->rows.texts[std::size_t(index.row())]);
}

void RowModel::beginEdit(const RowEdit& edit)
{
    switch (edit.kind) {
    case RowEdit::Kind::Insert: beginInsertRows(QModelIndex(), edit.first, edit.first + edit.count - 1); break;
    case RowEdit::Kind::Remove: beginRemoveRows(QModelIndex(), edit.first, edit.first + edit.count - 1); break;
    case RowEdit::Kind::Reset: beginResetModel(); break;
    }
}

void RowModel::endEdit(const RowEdit& edit)
{
    switch (edit.kind) {
    case RowEdit::Kind::Insert: endInsertRows(); break;
    case RowEdit::Kind::Remove: endRemoveRows(); break;
    case RowEdit::Kind::Reset: endResetModel(); break;
    }
}

// ---------------------------------------------------------------------------------------------
// The list box.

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

// ---------------------------------------------------------------------------------------------
// The radio button.

RadioButton::RadioButton(HWND handle, const QString& text, QWidget* parent) : QRadioButton(text, parent), handle_(handle)
{
    setAutoExclusive(false);
    setStyle(controlStyle());
}

void RadioButton::nextCheckState()
{
    // The click that follows tells the state, which checks this button and clears its group.
}

void RadioButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool back = key == Qt::Key_Up || key == Qt::Key_Left;
    if (!back && key != Qt::Key_Down && key != Qt::Key_Right)
        return QRadioButton::keyPressEvent(event);
    auto* button = qobject_cast<RadioButton*>(qtView().widgetOf(radioAfter(handle_, back)));
    if (!button)
        return;
    button->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    button->click();
}

// ---------------------------------------------------------------------------------------------
// The combo box.

ComboBox::ComboBox(HWND handle, QWidget* parent) : QComboBox(parent), rows_(new RowModel(handle, this))
{
    setModel(rows_);
    setStyle(controlStyle());
    // Qt moves its list's selection to the current entry only when the list opens; a screen
    // reader reads the selected entry of the list at any time. The list's own selection signals
    // only highlight, so this notifies nobody.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        QAbstractItemView* list = view();
        if (index < 0)
            list->selectionModel()->clear();
        else
            list->selectionModel()->setCurrentIndex(model()->index(index, modelColumn(), rootModelIndex()),
                                                    QItemSelectionModel::ClearAndSelect);
    });
}

// ---------------------------------------------------------------------------------------------
// Typing.

TypingValidator::TypingValidator(HWND edit, QObject* parent) : QValidator(parent), edit_(edit) {}

QValidator::State TypingValidator::validate(QString& input, int&) const
{
    if (const Window* edit = findWindow(edit_))
        input = toQt(typedText(*edit, fromQt(input)));
    return Acceptable;
}

} // namespace StandIn
