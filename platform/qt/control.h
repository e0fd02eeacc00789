// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt side of a kind of control: the widget the view makes for a control of that kind, and how
// the state's changes of the control show on it. The view keeps what every window has in common
// (being enabled or shown, the Tab order, the accessible name) and leaves the rest to the
// control's kind, one file each (control_*.cpp), found by ControlKind through qtControl.
#pragma once

#include "platform/window/view_interface.h"

#include <QPalette>
#include <QRect>
#include <QWidget>

#include <initializer_list>
#include <span>

class QStyle;

namespace StandIn {

class RowModel;

// One object a kind, which keeps nothing but what it puts off showing. The view shows the state's
// changes through it while it applies them, so that what a widget signals meanwhile is not taken
// for the user's input, and always gives it the widget that `make` gave for the control.
class QtControl {
public:
    virtual ~QtControl() = default;

    // The widget with what is its kind's own: its settings and the signals that become the
    // user's input. The view then places it, gives it its focus policy and shows or hides it.
    virtual QWidget* make(const Window& control, QWidget* parent) = 0;
    // Whether the control can have the keyboard focus at all; with WS_TABSTOP it is a Tab stop.
    virtual bool takesFocus() const { return true; }
    // To the control's rectangle in its dialog (shownRect), as it is made, each time it moves and
    // each time its dialog grows.
    virtual void place(QWidget* widget, const Window& control);

    virtual void showText(QWidget* /*widget*/, const Window& /*control*/) {}
    virtual void showCheck(QWidget* /*widget*/, const Window& /*control*/) {}
    virtual void showSelection(QWidget* /*widget*/, const Window& /*control*/) {}
    // Whether the widget shows the row the state has selected; a control without rows always does.
    virtual bool showsSelection(const QWidget* /*widget*/, const Window& /*control*/) const { return true; }
    virtual void showExtent(QWidget* /*widget*/, const Window& /*control*/) {}
    virtual void showColours(QWidget* widget, const Colours& colours) = 0;
    // The model over the control's rows, or null for a control without rows.
    virtual RowModel* rows(QWidget* /*widget*/) const { return nullptr; }

    // The state's selected row, shown where the widget shows another.
    void keepSelection(QWidget* widget, const Window& control);
    // Once the state has taken the user's input to the control: the widget is brought back to what
    // the state made of it where the two differ. By default that is the selected row.
    virtual void reported(QWidget* widget, const Window& control) { keepSelection(widget, control); }

    // What the kind puts off showing until the event loop's next turn, shown now; and forgotten,
    // for one control that goes or for all of them.
    virtual void showPending() {}
    virtual void forget(HWND /*control*/) {}
    virtual void forgetAll() {}
};

// The Qt side of a kind of control; null for none.
QtControl* qtControl(ControlKind kind);
// Each kind once, for what the view asks of all of them.
std::span<QtControl* const> qtControls();

QRect toQRect(const RECT& rect);
// Where the control shows in its dialog: its rectangle, moved and grown by its share of what the
// user has made its dialog larger than the template.
QRect shownRect(const Window& control);
QColor toQColor(COLORREF colour);
// The colours WM_CTLCOLOR gave: the fill in `fillRoles` and the text in `textRoles`, each where the
// procedure gave one; with `fillsBackground` the widget paints its background only when filled.
void applyColours(QWidget* widget, const Colours& colours, std::initializer_list<QPalette::ColorRole> fillRoles,
                  std::initializer_list<QPalette::ColorRole> textRoles, bool fillsBackground);
// The style that draws radio buttons and combo boxes as the dialogs were made to look.
QStyle* controlStyle();

} // namespace StandIn
