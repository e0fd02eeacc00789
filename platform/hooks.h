// SPDX-License-Identifier: GPL-3.0-or-later
// Hooks of the stand-in for tests and for the headless runner: answering modal boxes, watching
// control texts, acting as a user does, and a fresh state per test. The window services' state
// layer (platform/window/) implements them; what looks at the Qt view's widgets is the tests' own.
#pragma once

#include "platform/user.h"

#include <functional>
#include <string>

// What a MessageBox or DialogBox showed.
struct ShownModal {
    enum class Kind { MessageBox, DialogBox } kind = Kind::MessageBox;
    HWND owner;
    std::string caption; // MessageBox: its caption; DialogBox: the dialog's caption after WM_INITDIALOG
    std::string text;    // MessageBox: its text; DialogBox: the template name
    UINT flags = 0;      // MessageBox: its type flags
};

// How to answer it. For a MessageBox, `result` is the button (IDOK, IDYES, IDNO). For a DialogBox
// the real dialog runs: `typed` is typed into the control that has the focus, then Enter (IDOK)
// or Escape (IDCANCEL) is pressed, as `result` says.
struct ModalAnswer {
    int result = IDOK;
    std::string typed;
};

// While a handler is set, every MessageBox and DialogBox is shown to it instead of waiting for a
// person, and its answer is given. A null handler restores normal modal loops.
using ModalHandler = std::function<ModalAnswer(const ShownModal&)>;
void SetModalHandler(ModalHandler handler);

// Called after the text of an edit box changes by SetDlgItemText or WM_SETTEXT.
using TextObserver = std::function<void(HWND dialog, int id, const std::string& text)>;
void SetTextObserver(TextObserver observer);

// Lets the view (if any) handle what is pending and dispatches the queued messages, as the
// message loop would (IsDialogMessage, then DispatchMessage), then flushes pending profile writes.
void PumpMessages();

// Flushes every profile with pending writes; gives whether all of them reached the disk.
bool FlushProfiles();

// Whether WM_QUIT waits in the queue (PumpMessages leaves it there for GetMessage), and its code.
bool QuitMessagePosted(int& exitCode);

// Acting as a user does, on the state itself: each does what the view does once it has turned real
// input into the action, and sends the same notifications. A click gives the control the focus,
// and so does a key pressed in a control. Without a view UserKey knows the dialog keys Enter and
// Escape, F6 and Shift+F6, which go from list to list, and in a list box the keys it tells its
// dialog of (WM_VKEYTOITEM: "Delete", "Insert", "Space", "Backspace", the arrows, "Home", "End",
// "PageUp", "PageDown"); what the list box itself does with them takes a view.
void UserClick(HWND control);                      // a button, a radio button
void UserDoubleClickRow(HWND list, int row);       // a list box row
void UserClickRow(HWND list, int row);             // a single click on a list box row
void UserChooseItem(HWND combo, int index);        // an item of a combo box's list
void UserType(HWND control, const std::string& text); // typed at the end of an edit box's text
void UserKey(HWND window, const std::string& key); // "Enter", "Escape", "F6", "Delete"
void UserClose(HWND window);                       // the close box

// The cursor the stand-in shows now.
SystemCursor CurrentCursor();

// The dialog's base units in pixels: x the average character width of its font, y its height.
// A dialog unit is x / 4 pixels across and y / 8 pixels down.
POINT DialogBaseUnits(HWND dialog);

// Destroys every window, detaches the view, forgets classes, hooks and pending profiles, and sets
// up drives and the Windows directory again from the environment, for the next test.
void ResetPlatformForTest();
