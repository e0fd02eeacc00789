// SPDX-License-Identifier: GPL-3.0-or-later
// The window services' state layer: what it tells a view and what it asks of one. A view (the Qt
// view of platform/qt/ in the program) registers here, is told of every window made, changed and
// destroyed, and reports the user's input through input.h. With no view registered nothing is
// drawn, MessageBox and DialogBox go to the modal hook alone, and the message loop ends when its
// queue runs dry, as nothing else can fill it.
#pragma once

#include "platform/window/state.h"

#include <cstdint>
#include <string_view>

namespace StandIn {

// What changed in a window.
enum class Change {
    Text,      // a caption, a control's text, an edit box's text
    Check,     // a radio button's check state
    Selection, // the selected row of a list box or combo box
    Extent,    // a list box's horizontal extent
    Enabled,
    Shown,     // visible or hidden, and a top-level window's normal, minimised or maximised state
    Placement, // position or size
    Colours,   // what WM_CTLCOLOR gave
    Name,      // the accessible name of a control, after its label's text changed
    Status,    // a top-level window's status line
};

// A change of the rows of a list box or combo box: `count` rows from `first` inserted or
// removed, or every row replaced.
struct RowEdit {
    enum class Kind { Insert, Remove, Reset } kind = Kind::Reset;
    int first = 0;
    int count = 0;
};

class View {
public:
    virtual ~View() = default;

    // A top-level window is announced before its controls, and each control once its state is
    // complete; controlsCreated follows the last control of a dialog.
    virtual void windowCreated(const Window& window) = 0;
    virtual void controlsCreated(const Window& dialog) = 0;
    // Before the state forgets the window (and, for a top-level window, its controls).
    virtual void windowDestroyed(const Window& window) = 0;
    virtual void windowChanged(const Window& window, Change change) = 0;
    // Around each change of the rows, so that a model over them can announce it as it happens.
    virtual void rowsChanging(const Window& control, const RowEdit& edit) = 0;
    virtual void rowsChanged(const Window& control, const RowEdit& edit) = 0;
    // The control that has the focus in its dialog, or a top-level window none of whose controls
    // has it any more; `first` when a dialog gives its first Tab stop the focus as it opens.
    virtual void focusChanged(const Window& control, bool first) = 0;
    virtual void activate(const Window& topLevel, bool raise) = 0;
    // To the top of the stacking order, of the desktop or of its dialog's controls.
    virtual void raise(const Window& window) = 0;
    virtual void cursorChanged(bool wait) = 0;

    // The base units of a dialog font (an empty name: the toolkit's own font).
    virtual BaseUnits measureFont(const std::string& fontName, int pointSize) = 0;
    // A real message box, modal to its owner (null: to the program); gives the button pressed.
    virtual int messageBox(const Window* owner, std::string_view text, std::string_view caption, UINT type) = 0;
    // The help window, placed beside its owner's window (null: anywhere).
    virtual BOOL winHelp(const Window* owner, std::string_view helpFile, UINT command) = 0;

    // Lets the toolkit work until something happens, without spinning; handles what is pending
    // without waiting; and cuts a wait short once a message is queued.
    virtual void waitForInput() = 0;
    virtual void processPending() = 0;
    virtual void wake() = 0;

    // Forgets what it keeps besides the windows: the help window, the cursor it shows.
    virtual void reset() = 0;
};

// The running copy of the program, in a second copy: its top-level windows by number.
class RunningCopy {
public:
    virtual ~RunningCopy() = default;
    // 0 when nothing answers.
    virtual std::uint32_t findWindow(std::string_view className, std::string_view title) = 0;
    virtual bool showWindow(std::uint32_t remoteId, int showState) = 0;
    virtual bool setFocus(std::uint32_t remoteId) = 0;
};

// Registers the view (null: none). The view learns nothing of the windows that exist already.
void attachView(View* view);
void attachRunningCopy(RunningCopy* copy);

} // namespace StandIn
