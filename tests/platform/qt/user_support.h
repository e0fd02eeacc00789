// SPDX-License-Identifier: GPL-3.0-or-later
// What the windowing tests share: a test window class and dialog procedure that record what
// reaches them, and dialog templates with one control of every kind, shown by the Qt view.
#pragma once

#include "tests/support/view_fixture.h"

#include <string>
#include <vector>

namespace testing_support {

enum : int {
    ID_BUTTON = 101,
    ID_LIST = 102,       // unsorted, LBS_NOTIFY, WS_HSCROLL, no tab stop
    ID_SORTED_LIST = 103, // sorted, LBS_NOTIFY
    ID_QUIET_LIST = 104, // no LBS_NOTIFY
    ID_COMBO = 105,      // unsorted drop-down list
    ID_SORTED_COMBO = 106,
    ID_UPPER_EDIT = 107, // ES_UPPERCASE, labelled on its left
    ID_EDIT = 108,
    ID_FIRST_RADIO = 109,
    ID_SECOND_RADIO = 110,
    ID_PROMPT_TEXT = 120,
    ID_PROMPT_EDIT = 121,
};

// A WM_COMMAND as a procedure received it.
struct Command {
    HWND window;
    int id;
    WORD code;
    WORD control;
};

struct Recorded {
    std::vector<Command> commands;
    std::vector<UINT> messages;
    int controlsAtCreate = -1;     // GetDlgItem results while WM_CREATE ran
    int controlsAtInitDialog = -1; // and while WM_INITDIALOG ran
    bool closeDestroys = true;     // WM_CLOSE goes to DefWindowProc
    HBRUSH colourBrush;            // the WM_CTLCOLOR answer for buttons, statics and the dialog
    std::vector<WORD> colourKinds; // the kinds WM_CTLCOLOR asked for, in order
};
Recorded& recorded();

LRESULT TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Templates: "CONTROLS" of the class "TestClass" (no dialog procedure), "PROMPT" of the standard
// dialog class, like a name prompt.
const DialogTemplate& ControlsTemplate();
const DialogTemplate& PromptTemplate();

// The windowing tests' fixture: the templates above and the test class, shown by the Qt view, or
// on the state alone after StartWithoutView.
class UserTest : public ViewTest {
protected:
    void SetUp() override;
    ResourceTable Resources() override;
    HINSTANCE Start(const ResourceTable& resources, std::string& error) override;
    void AfterRestart() override; // registers the test class

    // Starts the stand-in again, without the view from now on.
    void StartWithoutView();

    // The "CONTROLS" dialog, shown.
    HWND OpenControls();
    // "alpha", "beta" and "gamma" in the unsorted list, the quiet list and the unsorted combo box,
    // the combo box's first one selected.
    void FillLists();
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    HWND Dialog() const { return dialog_; }
    std::vector<Command> Commands() const { return recorded().commands; }
    void ClearCommands() { recorded().commands.clear(); }
    // Lets the toolkit work for a moment and dispatches what it queued.
    void Settle();

private:
    HWND dialog_;
    bool withView_ = true;
};

} // namespace testing_support
