// The controls of a dialog on Qt widgets: making them from a template, their colours from
// WM_CTLCOLOR, their texts, and the typed LB_, CB_ and BM_ messages. The contents live in the
// widgets; the stand-in keeps no copy.
#include "platform/dos.h"
#include "platform/gdi_private.h"
#include "platform/qt_private.h"
#include "platform/qt_widgets.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QStyleOption>
#include <QStyleFactory>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <numeric>

namespace StandIn {

// ---------------------------------------------------------------------------------------------
// The widgets of our own.

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {}

// A negative extent is kept as 0, which applyExtent reads as no extent at all. The field is set
// first because applyExtent takes its width from there.
void ListBox::setHorizontalExtent(int pixels)
{
    horizontalExtent_ = std::max(0, pixels);
    applyExtent();
}

// The width of a cell depends on the width of the viewport, so each resize has to work it out
// again.
void ListBox::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    applyExtent();
}

void ListBox::applyExtent()
{
    // Every row is as wide as the extent (or the list, if that is wider), so the rows scroll
    // sideways over exactly that width.
    if (horizontalExtent_ == 0 || horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
        // An invalid size switches the grid off, and the rows go back to the sizes their own texts
        // ask for.
        setGridSize(QSize());
        return;
    }
    // An extent of 300 in a viewport 200 pixels wide gives cells of 300, so 100 pixels are left to
    // scroll. In a viewport of 400 the cells are 400 wide and there is nothing to scroll.
    const QSize cell(std::max(horizontalExtent_, viewport()->width()), fontMetrics().height() + 2);
    // Setting the grid lays the rows out again, which can show or hide a scroll bar, resize the
    // viewport and lead back here. Leaving an equal size alone ends that circle.
    if (gridSize() != cell)
        setGridSize(cell);
}

namespace {

// What Qt's styles draw otherwise than the dialogs the templates were made for. The label of a
// radio button begins a few pixels after its circle; Qt's wider gap would cut the end of a label
// that fits there. A drop-down list shows its entry on the colour of a list, as lists and edit
// boxes do, and only its arrow as a button.
class ControlStyle : public QProxyStyle {
public:
    // A proxy style takes ownership of its base, so the base must be an instance that nobody else
    // holds.
    explicit ControlStyle(QStyle* base) : QProxyStyle(base) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // The smaller value wins: a base style with a gap of 6 is cut to 3, and one with a gap of
        // 2 keeps its 2.
        if (metric == PM_RadioButtonLabelSpacing)
            return std::min(3, QProxyStyle::pixelMetric(metric, option, widget));
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        // The cast gives null for an option that is not a combo box's. Those controls, and combo
        // boxes that can be edited, are drawn by the base style unchanged.
        if (control != CC_ComboBox || !combo || combo->editable)
            return QProxyStyle::drawComplexControl(control, option, painter, widget);
        // The option belongs to the caller and is const, and the arrow drawn further down needs
        // the palette as it was, so the new colours go into a copy.
        QStyleOptionComboBox face = *combo;
        // A widget is drawn from the group that fits its state. With one group left out, the box
        // would fall back to the button colour when it is disabled or its window is inactive.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            face.palette.setColor(group, QPalette::Button, combo->palette.color(group, QPalette::Base));
            face.palette.setColor(group, QPalette::ButtonText, combo->palette.color(group, QPalette::Text));
        }
        // The drawing takes two passes: first the box without its arrow in the list's colours,
        // then the arrow alone from the untouched option. In a single pass the arrow would take on
        // the list's colours too.
        face.subControls &= ~SC_ComboBoxArrow;
        QProxyStyle::drawComplexControl(control, &face, painter, widget);
        if (combo->subControls & SC_ComboBoxArrow) {
            QStyleOptionComboBox arrow = *combo;
            arrow.subControls = SC_ComboBoxArrow;
            QProxyStyle::drawComplexControl(control, &arrow, painter, widget);
        }
    }
};

// One style object serves the radio buttons and combo boxes. The guarded pointer turns null when
// the application deletes the style, so a later call makes a new one instead of returning a dead
// object.
QStyle* controlStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        // The factory makes a second instance of the application's style by its name. Handing over
        // QApplication::style() itself would give the application's own style away to the proxy.
        style = new ControlStyle(QStyleFactory::create(QApplication::style()->name()));
        // QWidget::setStyle does not take ownership, so the application object is made the owner
        // that deletes the style.
        style->setParent(qApp);
    }
    return style;
}

} // namespace

RadioButton::RadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent)
{
    // Qt would treat all auto-exclusive radio buttons of one parent as a single group. A dialog
    // can hold several groups, told apart by Window::group, and the click handler set in
    // makeWidget keeps each of them exclusive.
    setAutoExclusive(false);
    setStyle(controlStyle());
}

// Outside an exclusive group Qt's own version would toggle, so a click on the checked button would
// clear it and leave its group with none checked. The clicked signal comes after this, and its
// handler clears the others.
void RadioButton::nextCheckState() { setChecked(true); }

void RadioButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool back = key == Qt::Key_Up || key == Qt::Key_Left;
    Window* self = windowOfWidget(this);
    // Keys other than the arrows, and a button that has no window entry, get Qt's own handling.
    if (!self || (!back && key != Qt::Key_Down && key != Qt::Key_Right))
        return QRadioButton::keyPressEvent(event);
    std::vector<Window*> group;
    for (Window* control : controlsOf(self->parent)) {
        // Disabled buttons are left out, so the arrows step over them. The order is that of
        // controlsOf, not the position on the screen.
        if (control->kind == ControlKind::RadioButton && control->group == self->group && control->widget->isEnabled())
            group.push_back(control);
    }
    const auto at = std::find(group.begin(), group.end(), self);
    // The group is a ring. With three buttons, going back from the first gives (0 + 2) % 3 = 2,
    // the last, and going on from the last gives (2 + 1) % 3 = 0. Adding size - 1 instead of
    // subtracting 1 keeps the unsigned sum from wrapping below zero.
    const std::size_t next = (std::size_t(at - group.begin()) + (back ? group.size() - 1 : 1)) % group.size();
    auto* button = static_cast<RadioButton*>(group[next]->widget.data());
    button->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    // A click by program takes the same way as one by mouse: nextCheckState checks the button,
    // then the clicked handler clears the rest of the group and posts BN_CLICKED.
    button->click();
}

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent)
{
    setStyle(controlStyle());
    // Qt moves its list's selection to the current entry only when the list opens; a screen
    // reader reads the selected entry of the list at any time. The list's own selection signals
    // only highlight, so this notifies nobody.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        QAbstractItemView* list = view();
        // An index of -1 means that no entry is current, as after CB_RESETCONTENT. The list is
        // then left with neither a selected nor a current row.
        if (index < 0)
            list->selectionModel()->clear();
        else
            list->selectionModel()->setCurrentIndex(model()->index(index, modelColumn(), rootModelIndex()),
                                                    QItemSelectionModel::ClearAndSelect);
    });
}

UpperCaseValidator::UpperCaseValidator(QObject* parent) : QValidator(parent) {}

// The line edit takes over what is written into the input, so the text is changed in place. No
// input is refused, and as the length stays the same the cursor position needs no change.
QValidator::State UpperCaseValidator::validate(QString& input, int&) const
{
    for (QChar& c : input) {
        // Just the 26 ASCII letters are raised: 'd' is 0x64, less 0x61 plus 0x41 gives 0x44, 'D'.
        // A letter such as 'ä' stays as typed.
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return Acceptable;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Making controls.

ControlKind kindOf(const DialogItemTemplate& item)
{
    // The low four bits of a button's style hold its type. Types other than BS_AUTORADIOBUTTON
    // become push buttons, check boxes included.
    if (equalsNoCase(item.className, "BUTTON"))
        return (item.style & 0x0F) == BS_AUTORADIOBUTTON ? ControlKind::RadioButton : ControlKind::PushButton;
    if (equalsNoCase(item.className, "STATIC"))
        return ControlKind::Static;
    if (equalsNoCase(item.className, "EDIT"))
        return ControlKind::Edit;
    if (equalsNoCase(item.className, "LISTBOX"))
        return ControlKind::ListBox;
    if (equalsNoCase(item.className, "COMBOBOX"))
        return ControlKind::ComboBox;
    // None makes createControls give up on the template.
    return ControlKind::None;
}

// The signal handlers capture the handle and not a Window pointer. They look the window up when
// the signal comes, so a signal for a control whose entry is gone does nothing. The parent widget
// owns the new widget; null comes back for ControlKind::None.
QWidget* makeWidget(ControlKind kind, const DialogItemTemplate& item, QWidget* parent, HWND handle)
{
    const QString text = toQt(item.text);
    switch (kind) {
    case ControlKind::PushButton: {
        auto* button = new QPushButton(text, parent);
        // With auto-default on, a button could become the default one by taking the focus. Here
        // the template's BS_DEFPUSHBUTTON decides.
        button->setAutoDefault(false);
        button->setDefault((item.style & 0x0F) == BS_DEFPUSHBUTTON);
        QObject::connect(button, &QAbstractButton::clicked, [handle] {
            if (Window* control = findWindow(handle))
                postNotification(*control, BN_CLICKED);
        });
        return button;
    }
    case ControlKind::RadioButton: {
        auto* radio = new RadioButton(text, parent);
        // Qt emits clicked for a click, by the user or through click(), but not for setChecked.
        // Clearing the other buttons below therefore posts no notifications of its own, and
        // neither do BM_SETCHECK and CheckRadioButton.
        QObject::connect(radio, &QAbstractButton::clicked, [handle] {
            Window* control = findWindow(handle);
            if (!control)
                return;
            // An auto radio button clears every other button of its group when it is clicked.
            for (Window* other : controlsOf(control->parent)) {
                if (other != control && other->kind == ControlKind::RadioButton && other->group == control->group)
                    static_cast<QAbstractButton*>(other->widget.data())->setChecked(false);
            }
            postNotification(*control, BN_CLICKED);
        });
        return radio;
    }
    case ControlKind::Static: {
        auto* label = new QLabel(text, parent);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(((item.style & 0x0F) == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        return label;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(text, parent);
        edit->setFrame(item.style & WS_BORDER);
        // The validator is a child of the edit box and is deleted with it. giveText takes it off
        // for a moment, which does not delete it.
        if (item.style & ES_UPPERCASE)
            edit->setValidator(new UpperCaseValidator(edit));
        return edit;
    }
    case ControlKind::ListBox: {
        auto* list = new ListBox(parent);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        // Qt measures one row and takes the others to be the same size, which spares it from
        // measuring each row of a long list.
        list->setUniformItemSizes(true);
        list->setTextElideMode(Qt::ElideNone);
        list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setVerticalScrollBarPolicy(item.style & WS_VSCROLL ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        list->setHorizontalScrollBarPolicy(item.style & WS_HSCROLL ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        if (!(item.style & WS_BORDER))
            list->setFrameShape(QFrame::NoFrame);
        // Without LBS_NOTIFY the list is silent. With it, a double click is reported; a mere
        // change of the selection posts nothing.
        if (item.style & LBS_NOTIFY) {
            QObject::connect(list, &QListWidget::itemDoubleClicked, [handle] {
                if (Window* control = findWindow(handle))
                    postNotification(*control, LBN_DBLCLK);
            });
        }
        return list;
    }
    case ControlKind::ComboBox: {
        auto* combo = new ComboBox(parent);
        combo->setEditable(false);
        // Qt reports every choice the user makes; only a change of the selection is one.
        QObject::connect(combo, &QComboBox::activated, [handle](int index) {
            Window* control = findWindow(handle);
            // comboShownIndex is the selection the user last saw, whether the user or the program
            // made it. If it is 2, choosing entry 2 again posts nothing, while choosing entry 4
            // stores 4 and posts once. It is stored before the notification is posted.
            if (!control || index == control->comboShownIndex)
                return;
            control->comboShownIndex = index;
            postNotification(*control, CBN_SELCHANGE);
        });
        return combo;
    }
    case ControlKind::None:
        break;
    }
    return nullptr;
}

// Edges in dialog units, with right and bottom just past the control. Two rectangles that merely
// touch therefore do not overlap in the strict comparisons of labelFor.
struct UnitRect {
    int left, top, right, bottom;
};

// A combo box 60 units high in the template counts as 14 here. With its full height, statics
// beside the space for the dropped list would seem to stand on its row.
UnitRect unitRectOf(const Window& control)
{
    // A combo box's height includes its dropped list; the box itself is one line high.
    const int height = control.kind == ControlKind::ComboBox ? std::min(control.templateHeight, 14) : control.templateHeight;
    return {control.templateX, control.templateY, control.templateX + control.templateWidth, control.templateY + height};
}

// The static that the template places directly to the left of a control on the same row, or
// directly above it with nothing between, whichever is nearer.
Window* labelFor(const Window& control, const std::vector<Window*>& controls)
{
    constexpr int Slack = 2;   // dialog units a label may reach into its control
    constexpr int MostGap = 16; // farther than two lines of text is no longer a label
    const UnitRect c = unitRectOf(control);
    Window* best = nullptr;
    int bestGap = INT_MAX;
    for (Window* candidate : controls) {
        if (candidate->kind != ControlKind::Static)
            continue;
        const UnitRect s = unitRectOf(*candidate);
        // Sharing any part of the height is enough for the same row. An edit box at left 60 with
        // top 20 and bottom 32 shares a row with a static from 22 to 30; if that static ends at
        // 55, its gap is 5. A static directly above that ends at 18 has a gap of 2 and is chosen
        // instead.
        const bool sameRow = s.top < c.bottom && c.top < s.bottom;
        const bool sameColumn = s.left < c.right && c.left < s.right;
        int gap = INT_MAX;
        if (sameRow && s.right <= c.left + Slack) {
            // A label that reaches into its control gives a negative gap, down to -2, and so beats
            // one that stops short of it.
            gap = c.left - s.right;
        } else if (sameColumn && s.bottom <= c.top + Slack) {
            // Of two statics stacked above a control, this rules out the upper one. If the upper
            // ends at 10 and the lower runs from 10 to 18 over a control that starts at 20, the
            // lower lies within 8 and 22 and blocks the upper.
            const bool blocked = std::any_of(controls.begin(), controls.end(), [&](const Window* other) {
                if (other == candidate || other == &control)
                    return false;
                const UnitRect o = unitRectOf(*other);
                return o.left < c.right && c.left < o.right && o.top >= s.bottom - Slack && o.bottom <= c.top + Slack;
            });
            if (!blocked)
                gap = c.top - s.bottom;
        }
        // A static that fits neither way still has INT_MAX here and fails the first test. The
        // strict comparison lets the earlier of two equally near statics win.
        if (gap <= MostGap && gap < bestGap) {
            best = candidate;
            bestGap = gap;
        }
    }
    return best;
}

// This runs when the dialog is made and again when a static's text is set, so the accessible name
// of a control follows its label. Names given by the template itself are fixed and stay.
void nameControlsLabelledBy(const Window& label)
{
    const QString name = withoutMnemonic(static_cast<QLabel*>(label.widget.data())->text());
    for (Window* control : controlsOf(label.parent)) {
        if (control->label == label.handle && !control->fixedName && control->widget)
            control->widget->setAccessibleName(name);
    }
}

void nameControls(const std::vector<Window*>& controls, const DialogTemplate& dialogTemplate)
{
    // The controls and the template's items run in step, because createControls adds exactly one
    // control for each item and stops at the first it cannot make.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        Window& control = *controls[i];
        if (!dialogTemplate.items[i].accessibleName.empty()) {
            control.fixedName = true;
            control.widget->setAccessibleName(toQt(dialogTemplate.items[i].accessibleName));
            continue;
        }
        // Buttons carry their own text as a name and need no label.
        if (control.kind != ControlKind::ListBox && control.kind != ControlKind::Edit && control.kind != ControlKind::ComboBox)
            continue;
        if (Window* label = labelFor(control, controls)) {
            control.label = label->handle;
            // As a buddy, the control gets the focus when the mnemonic of the label is pressed. If
            // one static is nearest to two controls, both are named by it, but its mnemonic goes
            // to the later one.
            static_cast<QLabel*>(label->widget.data())->setBuddy(control.widget);
        }
    }
    // Naming waits until the links above are made, since nameControlsLabelledBy finds its controls
    // through them.
    for (Window* control : controls) {
        if (control->kind == ControlKind::Static)
            nameControlsLabelledBy(*control);
    }
}

// ---------------------------------------------------------------------------------------------
// Colours.

WORD colourTypeOf(ControlKind kind)
{
    switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::RadioButton: return CTLCOLOR_BTN;
    case ControlKind::Static: return CTLCOLOR_STATIC;
    case ControlKind::Edit: return CTLCOLOR_EDIT;
    case ControlKind::ListBox:
    case ControlKind::ComboBox:
    case ControlKind::None: break;
    }
    // Combo boxes are asked about as list boxes, so one answer colours both kinds.
    return CTLCOLOR_LISTBOX;
}

// The answer to one WM_CTLCOLOR. An empty member leaves the palette's colour as it is.
struct Colours {
    std::optional<COLORREF> fill;
    std::optional<COLORREF> text;
};

QColor toQColor(COLORREF colour) { return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }

// Asks the dialog's procedure once; nothing when it leaves the colours to the platform.
std::optional<Colours> askColours(HWND dialog, HWND control, WORD type)
{
    const HDC dc = createRecordingContext();
    // The procedure answers in two ways: the brush for the background comes back in the low word
    // of the result, and the text colour is left in the device context. A brush of 0 means that it
    // sets no colours, and then the text colour is not looked at either.
    const LRESULT result = callProcedure(dialog, WM_CTLCOLOR, dc.id, MAKELPARAM(WORD(control.id), type));
    std::optional<Colours> colours;
    if (const HBRUSH brush(LOWORD(DWORD(result))); brush) {
        colours = Colours{brushFill(brush), std::nullopt};
        if (const DeviceContextState* state = recordingContext(dc))
            colours->text = state->textColour;
    }
    // The state of the context is read above, before the context is given back.
    releaseRecordingContext(dc);
    return colours;
}

void applyColours(QWidget* widget, const Colours& colours, std::initializer_list<QPalette::ColorRole> fillRoles,
                  std::initializer_list<QPalette::ColorRole> textRoles, bool fillsBackground)
{
    // Starting from the palette the widget has now keeps the roles that are not named in the call.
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
    // A child widget normally lets its parent show through, so a fill in the palette has no effect
    // on a label or radio button until the background is filled too.
    if (fillsBackground)
        widget->setAutoFillBackground(colours.fill.has_value());
}

void applyColours(Window& control, const Colours& colours)
{
    QWidget* widget = control.widget;
    switch (control.kind) {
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
        // For a combo box these two roles reach the screen through ControlStyle, which paints the
        // box with Base and Text in place of the button colours.
        applyColours(widget, colours, {QPalette::Base}, {QPalette::Text}, false);
        break;
    case ControlKind::None:
        break;
    }
}

// The kind stored with a window tells which widget class makeWidget made for it. Checking it here
// is what makes the static casts in listOf and comboOf valid; a wrong kind, an unknown handle or a
// missing widget gives null.
Window* controlOf(HWND handle, ControlKind kind)
{
    Window* window = findWindow(handle);
    return window && window->kind == kind && window->widget ? window : nullptr;
}

ListBox* listOf(HWND handle)
{
    Window* window = controlOf(handle, ControlKind::ListBox);
    return window ? static_cast<ListBox*>(window->widget.data()) : nullptr;
}

ComboBox* comboOf(HWND handle)
{
    Window* window = controlOf(handle, ControlKind::ComboBox);
    return window ? static_cast<ComboBox*>(window->widget.data()) : nullptr;
}

// One timer is shared by all edit boxes, so the limit on immediate drawing holds for them together
// and not for each.
QElapsedTimer& lastRepaint()
{
    static QElapsedTimer timer;
    return timer;
}

} // namespace

// Makes the controls in template order, then chains the Tab order and gives the names, which both
// need the complete set. An unknown class ends it with false, and the controls made before that
// point are not taken back here.
bool createControls(Window& dialog, const DialogTemplate& dialogTemplate, BaseUnits units)
{
    std::vector<Window*> controls;
    int group = 0;
    for (std::size_t i = 0; i < dialogTemplate.items.size(); ++i) {
        const DialogItemTemplate& item = dialogTemplate.items[i];
        // Items before the first WS_GROUP belong to group 0, and the style on the very first item
        // opens nothing new. With the style on items 0 and 3, items 0 to 2 are group 0 and those
        // from 3 on are group 1.
        if (i > 0 && (item.style & WS_GROUP))
            ++group;
        const ControlKind kind = kindOf(item);
        if (kind == ControlKind::None) {
            qWarning("CreateDialog: the control class \"%s\" is not known", item.className.c_str());
            return false;
        }
        // The entry comes before the widget because the widget's signal handlers capture its
        // handle. Pointers to these entries are collected while more are added, so addWindow must
        // leave earlier entries where they are.
        Window& control = addWindow(nullptr, false, dialog.handle);
        QWidget* widget = makeWidget(kind, item, dialog.widget, control.handle);
        attachWidget(control, widget);
        control.kind = kind;
        control.id = item.id;
        control.style = item.style;
        control.templateX = item.x;
        control.templateY = item.y;
        control.templateWidth = item.cx;
        control.templateHeight = item.cy;

        QRect geometry = dialogUnitsToPixels(item.x, item.y, item.cx, item.cy, units);
        if (kind == ControlKind::ComboBox) {
            // The template's height includes the dropped list; the box is as high as Qt makes it.
            auto* combo = static_cast<QComboBox*>(widget);
            const int boxHeight = combo->sizeHint().height();
            // A template height of 100 pixels with a box of 24 and a unit height of 16 leaves (100
            // - 24) / 16 = 4 rows for the list. The two limits of 1 guard against dividing by zero
            // and against a list with no rows.
            combo->setMaxVisibleItems(std::max(1, (geometry.height() - boxHeight) / std::max(1, units.y)));
            geometry.setHeight(boxHeight);
        }
        widget->setGeometry(geometry);
        // A control without WS_TABSTOP can still be focused with the mouse, but Tab passes it by.
        widget->setFocusPolicy(kind == ControlKind::Static ? Qt::NoFocus
                               : (item.style & WS_TABSTOP) ? Qt::StrongFocus
                                                           : Qt::ClickFocus);
        widget->setEnabled(!(item.style & WS_DISABLED));
        widget->setVisible(item.style & WS_VISIBLE);
        control.group = group;
        controls.push_back(&control);
    }

    // Qt sets the Tab order pair by pair, so each tab stop is linked to the one before it. Both
    // widgets of a pair must exist, hence the loop of its own.
    QWidget* previous = nullptr;
    for (Window* control : controls) {
        if (!(control->style & WS_TABSTOP))
            continue;
        if (previous)
            QWidget::setTabOrder(previous, control->widget);
        previous = control->widget;
    }
    nameControls(controls, dialogTemplate);
    return true;
}

Window* firstTabStop(HWND dialog)
{
    for (Window* control : controlsOf(dialog)) {
        // Until the dialog is shown none of its controls is visible. Asking for isHidden instead
        // tells which ones were hidden explicitly, so this also works before the first show.
        if ((control->style & WS_TABSTOP) && control->widget && !control->widget->isHidden() && control->widget->isEnabled())
            return control;
    }
    return nullptr;
}

void applyControlColours(Window& dialog)
{
    const HWND handle = dialog.handle;
    if (std::optional<Colours> colours = askColours(handle, handle, CTLCOLOR_DLG)) {
        // The procedure has run in between, so the dialog is looked up again by its handle.
        if (Window* self = findWindow(handle); self && self->widget)
            applyColours(self->widget, *colours, {QPalette::Window}, {QPalette::WindowText}, true);
    }
    // The procedure is asked once for each colour type, with the first control of that type, and
    // its answer goes to all controls of the type. Three push buttons and two radio buttons make
    // one CTLCOLOR_BTN question.
    std::vector<WORD> asked;
    for (Window* control : controlsOf(handle)) {
        const WORD type = colourTypeOf(control->kind);
        if (std::find(asked.begin(), asked.end(), type) != asked.end())
            continue;
        // The type is noted before the answer is known, so a type whose colours are left to the
        // platform is not asked about again either.
        asked.push_back(type);
        const std::optional<Colours> colours = askColours(handle, control->handle, type);
        if (!colours)
            continue;
        for (Window* other : controlsOf(handle)) {
            if (colourTypeOf(other->kind) == type)
                applyColours(*other, *colours);
        }
    }
}

namespace {

// The caller must have checked that a pending text and a widget are there. QLineEdit runs its
// validator over text set by program as well, so the validator is taken off around setText and
// then put back.
void giveText(Window& edit)
{
    // ES_UPPERCASE raises what the user types, not what the program sets.
    auto* widget = static_cast<QLineEdit*>(edit.widget.data());
    const QValidator* validator = widget->validator();
    widget->setValidator(nullptr);
    widget->setText(toQt(*edit.pendingText));
    widget->setValidator(validator);
    // From here on windowTextOf reads the widget again.
    edit.pendingText.reset();
}

} // namespace

void showPendingTexts()
{
    std::vector<HWND> pending;
    // Swapping the list out empties the shared one first, so a text set while these are shown is
    // queued anew and does not disturb the loop.
    pending.swap(platform().pendingTexts);
    for (HWND handle : pending) {
        // A box that setWindowTextOf has already drawn is still in the list but has no pending
        // text any more, and is passed over.
        if (Window* edit = findWindow(handle); edit && edit->pendingText && edit->widget)
            giveText(*edit);
    }
}

void setWindowTextOf(Window& window, std::string_view text)
{
    QWidget* widget = window.widget;
    if (!widget)
        return;
    if (window.topLevel) {
        widget->setWindowTitle(toQt(text));
        return;
    }
    switch (window.kind) {
    case ControlKind::PushButton:
    case ControlKind::RadioButton:
        static_cast<QAbstractButton*>(widget)->setText(toQt(text));
        break;
    case ControlKind::Static:
        static_cast<QLabel*>(widget)->setText(toQt(text));
        // The controls that this static labels take its new text as their accessible name.
        nameControlsLabelledBy(window);
        break;
    case ControlKind::Edit: {
        // Laying out the text costs more than a command that sets it for each of thousands of
        // files can afford; the widget gets the last text before the event loop's next turn, and
        // a visible one is drawn at once as often as the eye can follow.
        constexpr qint64 Interval = 40;
        std::vector<HWND>& pending = platform().pendingTexts;
        // A box stands in the list once, however many texts it is given. Each new text replaces
        // the pending one, so just the last is laid out.
        if (std::find(pending.begin(), pending.end(), window.handle) == pending.end())
            pending.push_back(window.handle);
        window.pendingText = std::string(text);
        QElapsedTimer& shown = lastRepaint();
        // With a text drawn at 0 ms, one set at 10 ms only waits and one set at 45 ms is drawn at
        // once. The last text is not lost if it falls inside the interval, because it stays
        // pending for showPendingTexts.
        if (widget->isVisible() && (!shown.isValid() || shown.elapsed() >= Interval)) {
            giveText(window);
            // An ordinary update would wait for the event loop, which a long command does not
            // return to, so the box is painted here and now.
            widget->repaint();
            shown.restart();
        }
        // The observer hears of each text that is set, including those replaced before they were
        // ever drawn.
        if (TextObserver observer = platform().textObserver)
            observer(window.parent, window.id, std::string(text));
        break;
    }
    case ControlKind::ListBox:
    case ControlKind::ComboBox:
    case ControlKind::None:
        break;
    }
}

std::string windowTextOf(const Window& window)
{
    QWidget* widget = window.widget;
    if (!widget)
        return {};
    if (window.topLevel)
        return fromQt(widget->windowTitle());
    switch (window.kind) {
    case ControlKind::PushButton:
    case ControlKind::RadioButton: return fromQt(static_cast<QAbstractButton*>(widget)->text());
    case ControlKind::Static: return fromQt(static_cast<QLabel*>(widget)->text());
    case ControlKind::Edit:
        // A pending text comes before the widget's own, so a program that reads the box back gets
        // what it last set even if that has not been shown yet.
        return window.pendingText ? *window.pendingText : fromQt(static_cast<QLineEdit*>(widget)->text());
    case ControlKind::ComboBox: return fromQt(static_cast<QComboBox*>(widget)->currentText());
    case ControlKind::ListBox:
    case ControlKind::None: break;
    }
    return {};
}

} // namespace StandIn

using namespace StandIn;

// ---------------------------------------------------------------------------------------------
// Rows of list boxes and combo boxes.

namespace {

// The rows of a list box or of a combo box's list, for what the messages do alike to both.
const QAbstractItemModel* rowsOf(HWND control, ControlKind kind)
{
    // A handle that is not a control of this kind gives null. copyRow and findRow answer null with
    // -1, the same value as LB_ERR and CB_ERR.
    if (kind == ControlKind::ListBox) {
        ListBox* list = listOf(control);
        return list ? list->model() : nullptr;
    }
    ComboBox* combo = comboOf(control);
    return combo ? combo->model() : nullptr;
}

std::string rowText(const QAbstractItemModel* rows, int row) { return fromQt(rows->index(row, 0).data().toString()); }

// The row's text into `text`; -1 and `text` untouched for a row that does not exist.
int copyRow(const QAbstractItemModel* rows, int row, std::string& text)
{
    if (!rows || row < 0 || row >= rows->rowCount())
        return -1;
    text = rowText(rows, row);
    // The length is that of the converted text in bytes, not the number of characters in Qt's
    // string.
    return int(text.size());
}

// A search starts at the row after `start` and wraps around, so every row is looked at once; a
// start outside the list searches from the top. -1 when no row matches.
int findRow(const QAbstractItemModel* rows, int start, std::string_view needle, bool exact)
{
    const int count = rows ? rows->rowCount() : 0;
    // With five rows and a start of 3 the order is 4, 0, 1, 2, 3, so the start itself comes last.
    // A start of 4 gives first = 5, which the remainder below turns into row 0. With no rows the
    // loop does not run, and nothing is divided by zero.
    const int first = start < 0 || start >= count ? 0 : start + 1;
    for (int n = 0; n < count; ++n) {
        const int row = (first + n) % count;
        const std::string text = rowText(rows, row);
        if (exact ? equalsNoCase(text, needle) : startsWithNoCase(text, needle))
            return row;
    }
    return -1;
}

// Where a new row goes: at the end, or in a sorted list after every row that does not sort
// after it.
int rowForNew(HWND control, const QAbstractItemModel* rows, std::string_view text)
{
    // The control must exist, which the callers have checked by finding its widget. A sorted list
    // must already be in compareNoCase order for the halving to work.
    const Window* window = findWindow(control);
    const bool sorted = window->style & (window->kind == ControlKind::ListBox ? DWORD(LBS_SORT) : DWORD(CBS_SORT));
    int low = 0;
    int high = rows->rowCount();
    while (sorted && low < high) {
        const int middle = low + (high - low) / 2;
        // Equal rows send the search onward, so a new row lands after its equals. Adding "BETA" to
        // "Alpha", "beta", "Delta" looks at row 1, then at row 2, and gives 2.
        if (compareNoCase(rowText(rows, middle), text) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    return sorted ? low : high;
}

int selectedRow(const QListWidget* list)
{
    // The selection is read and not the current row, because Qt keeps a current row after
    // clearSelection and would report a row that is no longer selected.
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? LB_ERR : selected.first().row();
}

void selectRow(QListWidget* list, int row)
{
    // The row must exist. Nothing is notified, since no handler is connected to changes of the
    // selection.
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    list->scrollToItem(list->item(row));
}

int addListRow(HWND control, QListWidget* list, std::string_view text)
{
    const int row = rowForNew(control, list->model(), text);
    list->insertItem(row, toQt(text));
    return row;
}

// The user has seen the selection as it is now; only a later change by the user notifies.
void noteShownSelection(HWND handle)
{
    // This has to follow each change the program makes to a combo box, even one that only shifts
    // the selected entry. If entry 2 moves to 3 and this is not noted, choosing the same entry
    // again would pass for a change.
    Window* window = findWindow(handle);
    window->comboShownIndex = static_cast<QComboBox*>(window->widget.data())->currentIndex();
}

void selectComboRow(HWND control, QComboBox* combo, int row)
{
    combo->setCurrentIndex(row);
    noteShownSelection(control);
}

} // namespace

// Each message is a type of its own, so the overload picks the handler and the compiler checks the
// arguments that message takes.
int SendMessage(HWND control, LB_ADDSTRING_Message, std::string_view text)
{
    ListBox* list = listOf(control);
    return list ? addListRow(control, list, text) : LB_ERR;
}

int SendMessage(HWND control, LB_DELETESTRING_Message, int index)
{
    ListBox* list = listOf(control);
    if (!list || index < 0 || index >= list->count())
        return LB_ERR;
    // Qt moves the selection to a neighbour of a removed selected row; here it goes away.
    const bool wasSelected = selectedRow(list) == index;
    // takeItem hands the item over to the caller, who has to delete it. Whether it was selected
    // had to be asked before, while the index still meant this row.
    delete list->takeItem(index);
    if (wasSelected)
        list->clearSelection();
    return list->count();
}

int SendMessage(HWND control, LB_RESETCONTENT_Message)
{
    ListBox* list = listOf(control);
    if (!list)
        return LB_ERR;
    list->clear();
    return 0;
}

int SendMessage(HWND control, LB_GETCOUNT_Message)
{
    ListBox* list = listOf(control);
    return list ? list->count() : LB_ERR;
}

int SendMessage(HWND control, LB_GETCURSEL_Message)
{
    ListBox* list = listOf(control);
    return list ? selectedRow(list) : LB_ERR;
}

int SendMessage(HWND control, LB_SETCURSEL_Message, int index)
{
    ListBox* list = listOf(control);
    if (!list)
        return LB_ERR;
    // An index of -1 is the usual way to clear the selection. It returns LB_ERR as well, so that
    // result does not by itself mean failure.
    if (index < 0 || index >= list->count()) {
        list->clearSelection();
        return LB_ERR;
    }
    selectRow(list, index);
    return index;
}

int SendMessage(HWND control, LB_GETTEXT_Message, int index, std::string& text)
{
    return copyRow(rowsOf(control, ControlKind::ListBox), index, text);
}

int SendMessage(HWND control, LB_FINDSTRING_Message, int start, std::string_view prefix)
{
    return findRow(rowsOf(control, ControlKind::ListBox), start, prefix, false);
}

int SendMessage(HWND control, LB_FINDSTRINGEXACT_Message, int start, std::string_view text)
{
    return findRow(rowsOf(control, ControlKind::ListBox), start, text, true);
}

int SendMessage(HWND control, LB_SELECTSTRING_Message, int start, std::string_view prefix)
{
    const int row = findRow(rowsOf(control, ControlKind::ListBox), start, prefix, false);
    // Without a match the selection stays as it was. A match implies that the list exists, so
    // listOf cannot give null here.
    if (row != LB_ERR)
        selectRow(listOf(control), row);
    return row;
}

int SendMessage(HWND control, LB_SETHORIZONTALEXTENT_Message, int pixels)
{
    ListBox* list = listOf(control);
    if (!list)
        return LB_ERR;
    list->setHorizontalExtent(pixels);
    return 0;
}

int SendMessage(HWND control, LB_DIR_Message, UINT attributes, std::string_view spec)
{
    ListBox* list = listOf(control);
    if (!list)
        return LB_ERR;
    const std::vector<std::string> rows = DosDirectoryRows(attributes, spec);
    // An empty listing leaves the rows already in the list alone.
    if (rows.empty())
        return LB_ERR;
    // Painting is held back while the rows go in, so a long listing is drawn once. There must be
    // no return before updates are switched on again.
    list->setUpdatesEnabled(false);
    int last = LB_ERR;
    if ((findWindow(control)->style & LBS_SORT) && list->count() == 0) {
        // A listing into an empty list is sorted once rather than inserted row by row.
        std::vector<std::size_t> order(rows.size());
        std::iota(order.begin(), order.end(), 0);
        // The sort must be stable: rows that compare equal then keep the order they came in, just
        // as rowForNew places them.
        std::stable_sort(order.begin(), order.end(),
                         [&rows](std::size_t a, std::size_t b) { return compareNoCase(rows[a], rows[b]) < 0; });
        QStringList texts;
        texts.reserve(qsizetype(rows.size()));
        for (std::size_t i = 0; i < order.size(); ++i) {
            texts.append(toQt(rows[order[i]]));
            // The result is the row where the last name of the listing ended up. For "c", "a", "b"
            // the order is 1, 2, 0, so "b" stands at row 1, the same answer as inserting them one
            // by one.
            if (order[i] == rows.size() - 1)
                last = int(i);
        }
        list->addItems(texts);
    } else {
        // An unsorted list, or a sorted one that already has rows, takes the names one at a time,
        // and each finds its own place.
        for (const std::string& row : rows)
            last = addListRow(control, list, row);
    }
    list->setUpdatesEnabled(true);
    return last;
}

int SendMessage(HWND control, CB_ADDSTRING_Message, std::string_view text)
{
    ComboBox* combo = comboOf(control);
    if (!combo)
        return CB_ERR;
    const int selected = combo->currentIndex();
    const int row = rowForNew(control, combo->model(), text);
    combo->insertItem(row, toQt(text));
    // Qt selects the first entry put into an empty combo box; an added entry selects nothing.
    if (selected < 0)
        combo->setCurrentIndex(-1);
    // An entry put in before the selected one moves the selection's index up by one, and this
    // records the new index.
    noteShownSelection(control);
    return row;
}

int SendMessage(HWND control, CB_DELETESTRING_Message, int index)
{
    ComboBox* combo = comboOf(control);
    if (!combo || index < 0 || index >= combo->count())
        return CB_ERR;
    // Qt moves the selection to a neighbour of a removed selected entry; here it goes away.
    const bool wasSelected = index == combo->currentIndex();
    combo->removeItem(index);
    if (wasSelected)
        combo->setCurrentIndex(-1);
    // Removing entry 0 while entry 2 is selected leaves the selection at 1, which has to be
    // recorded as well.
    noteShownSelection(control);
    return combo->count();
}

int SendMessage(HWND control, CB_RESETCONTENT_Message)
{
    ComboBox* combo = comboOf(control);
    if (!combo)
        return CB_ERR;
    combo->clear();
    // The recorded index becomes -1, so the user's first choice from the new entries counts as a
    // change.
    noteShownSelection(control);
    return 0;
}

int SendMessage(HWND control, CB_GETCOUNT_Message)
{
    ComboBox* combo = comboOf(control);
    return combo ? combo->count() : CB_ERR;
}

int SendMessage(HWND control, CB_GETCURSEL_Message)
{
    ComboBox* combo = comboOf(control);
    return combo ? combo->currentIndex() : CB_ERR;
}

int SendMessage(HWND control, CB_SETCURSEL_Message, int index)
{
    ComboBox* combo = comboOf(control);
    if (!combo)
        return CB_ERR;
    // An index outside the list clears the selection and returns CB_ERR, just as the list box
    // does.
    const bool valid = index >= 0 && index < combo->count();
    selectComboRow(control, combo, valid ? index : -1);
    return valid ? index : CB_ERR;
}

int SendMessage(HWND control, CB_GETLBTEXT_Message, int index, std::string& text)
{
    return copyRow(rowsOf(control, ControlKind::ComboBox), index, text);
}

int SendMessage(HWND control, CB_FINDSTRING_Message, int start, std::string_view prefix)
{
    return findRow(rowsOf(control, ControlKind::ComboBox), start, prefix, false);
}

int SendMessage(HWND control, CB_FINDSTRINGEXACT_Message, int start, std::string_view text)
{
    return findRow(rowsOf(control, ControlKind::ComboBox), start, text, true);
}

int SendMessage(HWND control, CB_SELECTSTRING_Message, int start, std::string_view prefix)
{
    const int row = findRow(rowsOf(control, ControlKind::ComboBox), start, prefix, false);
    if (row != CB_ERR)
        selectComboRow(control, comboOf(control), row);
    return row;
}

// ---------------------------------------------------------------------------------------------
// Buttons.

int SendMessage(HWND control, BM_GETCHECK_Message)
{
    Window* window = findWindow(control);
    // The cast gives null for widgets that are not buttons, and a push button is never checked, so
    // these all answer 0.
    auto* button = window && !window->topLevel ? qobject_cast<QAbstractButton*>(window->widget.data()) : nullptr;
    return button && button->isChecked() ? 1 : 0;
}

int SendMessage(HWND control, BM_SETCHECK_Message, int check)
{
    // This sets one button and leaves its group alone, so clearing the others is up to the caller.
    if (Window* radio = controlOf(control, ControlKind::RadioButton))
        static_cast<QAbstractButton*>(radio->widget.data())->setChecked(check != 0);
    return 0;
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId)
{
    if (!findWindow(dialog))
        return FALSE;
    for (Window* control : controlsOf(dialog)) {
        // The range of ids decides here, not the group. With ids 101 to 103 and a checkId of 102,
        // buttons 101 and 103 are cleared; a checkId outside the range clears them all.
        if (control->kind == ControlKind::RadioButton && control->id >= firstId && control->id <= lastId)
            static_cast<QAbstractButton*>(control->widget.data())->setChecked(control->id == checkId);
    }
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) { return UINT(SendMessage(GetDlgItem(dialog, id), BM_GETCHECK)); }

// ---------------------------------------------------------------------------------------------
// Texts.

int SendMessage(HWND window, WM_SETTEXT_Message, std::string_view text)
{
    Window* found = findWindow(window);
    if (!found || !found->widget)
        return FALSE;
    setWindowTextOf(*found, text);
    return TRUE;
}

int SendMessage(HWND window, WM_GETTEXT_Message, int maxCount, std::string& text)
{
    Window* found = findWindow(window);
    // A maxCount of 0 or less, or an unknown window, leaves the caller's string untouched.
    if (!found || maxCount <= 0)
        return 0;
    text = truncated(windowTextOf(*found), maxCount);
    return int(text.size());
}

UINT GetDlgItemText(HWND dialog, int id, std::string& text, int maxCount)
{
    const HWND control = GetDlgItem(dialog, id);
    if (!control) {
        // For a control that does not exist the string is emptied, so the caller does not read an
        // old text as this control's. With no room asked for it stays untouched, as WM_GETTEXT
        // does.
        if (maxCount > 0)
            text.clear();
        return 0;
    }
    return UINT(SendMessage(control, WM_GETTEXT, maxCount, text));
}

BOOL SetDlgItemText(HWND dialog, int id, std::string_view text)
{
    const HWND control = GetDlgItem(dialog, id);
    return control ? SendMessage(control, WM_SETTEXT, text) : FALSE;
}

BOOL SetWindowText(HWND window, std::string_view text) { return SendMessage(window, WM_SETTEXT, text); }

int GetWindowText(HWND window, std::string& text, int maxCount) { return SendMessage(window, WM_GETTEXT, maxCount, text); }
