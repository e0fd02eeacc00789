// SPDX-License-Identifier: GPL-3.0-or-later
// The user's actions as state changes and notifications, for the view and for the hooks that act
// as a user without one.
#include "platform/window/input.h"

#include "platform/ascii.h"
#include "platform/window/view_interface.h"

#include <algorithm>
#include <utility>

namespace StandIn {

namespace {

// A control of this kind that takes input now, or null.
Window* inputTo(HWND handle, ControlKind kind)
{
    Window* control = controlOf(handle, kind);
    return control && acceptsInput(*control) ? control : nullptr;
}

// The row -1, which stands for no selection, is not valid here; callers that allow it test for it
// themselves.
bool validRow(const Window& control, int row) { return row >= 0 && row < int(control.rows.texts.size()); }

// The place one step on from `at` among `count` places, coming round at either end.
std::size_t stepRound(std::size_t at, std::size_t count, bool back) { return (at + (back ? count - 1 : 1)) % count; }

} // namespace

void userClickButton(HWND button)
{
    Window* control = findWindow(button);
    if (!control || control->topLevel || !acceptsInput(*control))
        return;
    if (control->kind == ControlKind::RadioButton) {
        // An auto radio button clears every other button of its group when it is clicked.
        for (Window* other : controlsOf(control->parent)) {
            // Only the clicked button compares equal: in a group of three with the second clicked,
            // the states become false, true, false. setChecked skips buttons whose state stays, so
            // the view hears of real changes only.
            if (other->kind == ControlKind::RadioButton && other->group == control->group)
                setChecked(*other, other == control);
        }
    } else if (control->kind != ControlKind::PushButton) {
        return;
    }
    // The message is queued, not sent, so the check states are already final when the dialog's
    // procedure sees it.
    postNotification(*control, BN_CLICKED);
}

void userSelectRow(HWND list, int row)
{
    Window* control = inputTo(list, ControlKind::ListBox);
    // The row -1 clears the selection. Selecting the row already selected does nothing, so the
    // list is not scrolled back to it.
    if (control && (row == -1 || validRow(*control, row)) && control->rows.selected != row)
        selectRow(*control, row);
}

void userDoubleClickRow(HWND list, int row)
{
    Window* control = inputTo(list, ControlKind::ListBox);
    if (!control || !validRow(*control, row))
        return;
    // Does nothing when an earlier click already selected the row. The selection is made even for
    // a list without LBS_NOTIFY, which only governs the message.
    userSelectRow(list, row);
    if (control->style & LBS_NOTIFY)
        postNotification(*control, LBN_DBLCLK);
}

void userChooseItem(HWND combo, int index)
{
    // Only a change of what the combo box shows is a change; choosing the item already shown,
    // or opening and closing the list, sends nothing.
    Window* control = inputTo(combo, ControlKind::ComboBox);
    if (!control || !validRow(*control, index) || control->rows.selected == index)
        return;
    // Selected before the message is queued, so a handler that asks for CB_GETCURSEL finds the new
    // index.
    selectRow(*control, index);
    postNotification(*control, CBN_SELCHANGE);
}

std::string typedText(const Window& edit, std::string_view text)
{
    std::string typed = truncated(text, edit.textLimit + 1);
    if (edit.style & ES_UPPERCASE)
        RaiseAscii(typed);
    return typed;
}

void userEditText(HWND edit, std::string_view text)
{
    Window* control = inputTo(edit, ControlKind::Edit);
    if (!control)
        return;
    std::string typed = typedText(*control, text);
    // Compared after the typing rule: "abc" entered over "ABC" in an ES_UPPERCASE box is no
    // change. A real change goes to the view alone; no message is queued.
    if (typed == control->text)
        return;
    control->text = std::move(typed);
    if (View* shown = view())
        shown->windowChanged(*control, Change::Text);
}

void userTypeText(HWND control, std::string_view typed)
{
    // Whether the box takes input is left to userEditText, which also applies the rule to the
    // joined text: "AB" plus "cd" becomes "ABCD" under ES_UPPERCASE, and the limit counts both
    // parts.
    if (const Window* edit = controlOf(control, ControlKind::Edit); edit && !typed.empty())
        userEditText(control, edit->text + std::string(typed));
}

void userDialogKey(HWND dialog, DialogKey key)
{
    Window* self = findWindow(dialog);
    if (!self || !self->topLevel)
        return;
    if (key == DialogKey::Escape) {
        postDialogCommand(*self, IDCANCEL);
        return;
    }
    int id = IDOK;
    // The lookup asks for a push button, so with the focus in an edit box, or nowhere, the search
    // for the default button runs instead.
    if (const Window* focused = controlOf(self->focus, ControlKind::PushButton)) {
        id = focused->id;
    } else {
        for (const Window* control : self->controls) {
            // The low four bits of the style hold the button's type, so the other style bits are
            // masked off before comparing. The first match in the order of the controls wins.
            if (control->kind == ControlKind::PushButton && (control->style & 0x0F) == BS_DEFPUSHBUTTON) {
                id = control->id;
                break;
            }
        }
    }
    postDialogCommand(*self, id);
}

int userListKey(HWND list, int virtualKey, int caretRow)
{
    const Window* control = inputTo(list, ControlKind::ListBox);
    if (!control || !(control->style & LBS_WANTKEYBOARDINPUT))
        return -1;
    const WORD caret = validRow(*control, caretRow) ? WORD(caretRow) : WORD(0xFFFF);
    const LRESULT answer = callProcedure(control->parent, WM_VKEYTOITEM, WPARAM(DWORD(WORD(virtualKey)) | (DWORD(caret) << 16)),
                                         MAKELPARAM(WORD(list.id), 0));
    // The procedure may have destroyed the list, or emptied it: nothing is left to act on then.
    const Window* still = controlOf(list, ControlKind::ListBox);
    if (!still || answer == -2)
        return -2;
    return answer >= 0 && validRow(*still, int(answer)) ? int(answer) : -1;
}

HWND userNextList(HWND dialog, bool back)
{
    Window* self = findWindow(dialog);
    if (!self || !self->topLevel || !acceptsInput(*self))
        return {};
    std::vector<Window*> lists;
    for (Window* control : self->controls) {
        if (control->kind == ControlKind::ListBox && control->visible && control->enabled)
            lists.push_back(control);
    }
    if (lists.empty())
        return {};
    const auto at = std::find_if(lists.begin(), lists.end(), [&](const Window* list) { return list->handle == self->focus; });
    const std::size_t next = at != lists.end() ? stepRound(std::size_t(at - lists.begin()), lists.size(), back)
                             : back                ? lists.size() - 1
                                                   : 0;
    Window* list = lists[next];
    SetFocus(list->handle);
    return list->handle;
}

void userClose(HWND window)
{
    // The handle may be that of a control; the close request goes to its top-level window, whose
    // procedure decides what becomes of it.
    if (Window* top = dialogOf(window); top && acceptsInput(*top))
        postMessage(top->handle, WM_CLOSE, 0, 0);
}

HWND radioAfter(HWND radio, bool back)
{
    const Window* self = controlOf(radio, ControlKind::RadioButton);
    if (!self)
        return {};
    std::vector<const Window*> group;
    for (const Window* control : controlsOf(self->parent)) {
        if (control->kind == ControlKind::RadioButton && control->group == self->group && control->enabled)
            group.push_back(control);
    }
    const auto at = std::find(group.begin(), group.end(), self);
    if (at == group.end())
        return {};
    return group[stepRound(std::size_t(at - group.begin()), group.size(), back)]->handle;
}

void listScrolledTo(HWND list, int topRow)
{
    // Records what has already happened on screen: a disabled list is updated too, and the view is
    // not told.
    if (Window* control = controlOf(list, ControlKind::ListBox))
        control->rows.topRow = std::max(0, topRow);
}

} // namespace StandIn

using namespace StandIn;

// ---------------------------------------------------------------------------------------------
// The hooks that act as a user: what the view does once real input has become an action. A click
// gives the control the focus first, as a click on a widget does.

namespace {

// The keys a list box tells its dialog of, by the names the hooks take.
int listKeyNamed(const std::string& name)
{
    static const std::pair<const char*, int> keys[] = {
        {"Backspace", VK_BACK}, {"Space", VK_SPACE}, {"PageUp", VK_PRIOR}, {"PageDown", VK_NEXT},
        {"End", VK_END},        {"Home", VK_HOME},   {"Left", VK_LEFT},    {"Up", VK_UP},
        {"Right", VK_RIGHT},    {"Down", VK_DOWN},   {"Insert", VK_INSERT}, {"Delete", VK_DELETE},
    };
    for (const auto& [keyName, virtualKey] : keys) {
        if (equalsNoCase(name, keyName))
            return virtualKey;
    }
    return 0;
}

void focusByClick(HWND control)
{
    Window* window = findWindow(control);
    if (window && !window->topLevel && window->kind != ControlKind::Static && acceptsInput(*window))
        SetFocus(control);
}

} // namespace

void UserClick(HWND control)
{
    // Only the handle is carried from the focus change to the click, and userClickButton looks it
    // up afresh, so no window pointer is held across SetFocus.
    focusByClick(control);
    userClickButton(control);
}

void UserClickRow(HWND list, int row)
{
    focusByClick(list);
    userSelectRow(list, row);
}

void UserDoubleClickRow(HWND list, int row)
{
    focusByClick(list);
    userDoubleClickRow(list, row);
}

void UserChooseItem(HWND combo, int index)
{
    focusByClick(combo);
    userChooseItem(combo, index);
}

void UserType(HWND control, const std::string& text)
{
    focusByClick(control);
    userTypeText(control, text);
}

void UserKey(HWND window, const std::string& key)
{
    const Window* top = dialogOf(window);
    if (!top)
        return;
    // A key pressed in a control: the control has the keyboard.
    focusByClick(window);
    if (equalsNoCase(key, "Enter") || equalsNoCase(key, "Return")) {
        userDialogKey(top->handle, DialogKey::Enter);
    } else if (equalsNoCase(key, "Escape") || equalsNoCase(key, "Esc")) {
        userDialogKey(top->handle, DialogKey::Escape);
    } else if (equalsNoCase(key, "F6") || equalsNoCase(key, "Shift+F6")) {
        userNextList(top->handle, equalsNoCase(key, "Shift+F6"));
    } else if (const int virtualKey = listKeyNamed(key); virtualKey && controlOf(top->focus, ControlKind::ListBox)) {
        const Window* list = findWindow(top->focus);
        userListKey(list->handle, virtualKey, list->rows.selected);
    } else {
        warn("UserKey: the key \"%s\" acts through a view only; without one Enter, Escape, F6 and the keys a list "
             "box tells its dialog of are the keys a dialog knows",
             key.c_str());
    }
}

void UserClose(HWND window) { userClose(window); }
