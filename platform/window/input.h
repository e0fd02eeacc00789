// SPDX-License-Identifier: GPL-3.0-or-later
// The window services' state layer: what the user does, as state changes and notifications. The
// Qt view calls these once it has turned real input into an action; the hooks of hooks.h call
// them without a view. Each applies its control's rule and sends what a user's action sends, and
// a window that takes no input now (disabled, or waiting for a modal box) ignores the action.
#pragma once

#include "platform/window/state.h"

#include <string>
#include <string_view>

namespace StandIn {

// A push button: BN_CLICKED. An auto radio button: checks it and clears the rest of its group,
// then BN_CLICKED.
void userClickButton(HWND button);
// A row of a list box selected by a click or a key: nothing is sent.
void userSelectRow(HWND list, int row);
// Selects the row; LBN_DBLCLK when the list has LBS_NOTIFY.
void userDoubleClickRow(HWND list, int row);
// An item chosen in a combo box's list, or by an arrow key: CBN_SELCHANGE when it is another
// item than the one shown.
void userChooseItem(HWND combo, int index);
// What the user made of an edit box's text, after the rule of what can be typed.
void userEditText(HWND edit, std::string_view text);
// The rule of typing: ES_UPPERCASE raises a to z, and the limit cuts what goes beyond it.
std::string typedText(const Window& edit, std::string_view text);
// Text typed at the end of an edit box's text; into other controls it goes nowhere.
void userTypeText(HWND control, std::string_view typed);

enum class DialogKey { Enter, Escape };
// Enter presses the push button that has the focus, else the default push button, else it
// stands for OK; Escape stands for Cancel.
void userDialogKey(HWND dialog, DialogKey key);
// A key pressed in a list box. One of the LBS_WANTKEYBOARDINPUT style tells its dialog first
// (WM_VKEYTOITEM, with the row the caret is on, -1 for none) and gives the answer: -2, the
// procedure did all there is to do; a row, for the key to act on; -1, for the list box's own
// handling of the key, which is all a list without that style gets.
int userListKey(HWND list, int virtualKey, int caretRow);
// F6, and Shift+F6 back: the keyboard goes to the next list box of the dialog in template order,
// coming round again, or from any other control to the first (the last) one. Hidden and disabled
// lists are passed over. Gives the list that has the focus now, or null.
HWND userNextList(HWND dialog, bool back);
// The close box: WM_CLOSE.
void userClose(HWND window);
// The radio button that an arrow key moves to from `radio` within its group.
HWND radioAfter(HWND radio, bool back);

// What the window system did: the keyboard went to a control, a top-level window became active
// or stopped being active, a list scrolled, a window moved, was resized, minimised or restored.
void focusMovedTo(HWND control);
void windowActivated(HWND topLevel, bool active);
void listScrolledTo(HWND list, int topRow);
void windowPlaced(HWND topLevel, POINT position, RECT frameMargins, POINT clientSize);
void windowStateIs(HWND topLevel, WindowState state);

} // namespace StandIn
