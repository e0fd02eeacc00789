// SPDX-License-Identifier: GPL-3.0-or-later
// The typed LB_, CB_ and BM_ messages over the rows and check states that the state keeps: the
// searches that start after the start index and wrap, sorted insertion at the case-insensitive
// place, the selection across insertions and deletions, and invalid indexes that change nothing.
#include "platform/dos.h"
#include "platform/window/input.h"
#include "platform/window/view_interface.h"

#include <algorithm>
#include <numeric>

namespace StandIn {

namespace {

Window* listOf(HWND handle) { return controlOf(handle, ControlKind::ListBox); }
Window* comboOf(HWND handle) { return controlOf(handle, ControlKind::ComboBox); }

// Changes the rows, with the view told before and after.
template <class Apply>
void editRows(Window& control, const RowEdit& edit, Apply apply)
{
    View* shown = view();
    if (shown)
        shown->rowsChanging(control, edit);
    apply(control.rows);
    if (shown)
        shown->rowsChanged(control, edit);
}

// The row's text into `text`; -1 and `text` untouched for a row that does not exist.
int copyRow(const Window* control, int row, std::string& text)
{
    if (!control || row < 0 || row >= int(control->rows.texts.size()))
        return -1;
    text = control->rows.texts[std::size_t(row)];
    return int(text.size());
}

// A search starts at the row after `start` and wraps around, so every row is looked at once; a
// start outside the list searches from the top. -1 when no row matches.
int findRow(const Window* control, int start, std::string_view needle, bool exact)
{
    if (!control)
        return -1;
    const RowTexts& texts = control->rows.texts;
    const int count = int(texts.size());
    const int first = start < 0 || start >= count ? 0 : start + 1;
    for (int n = 0; n < count; ++n) {
        const int row = (first + n) % count;
        const std::string_view text = texts[std::size_t(row)];
        if (exact ? equalsNoCase(text, needle) : startsWithNoCase(text, needle))
            return row;
    }
    return -1;
}

bool isSorted(const Window& control)
{
    return control.style & (control.kind == ControlKind::ListBox ? DWORD(LBS_SORT) : DWORD(CBS_SORT));
}

// Where a new row goes: at the end, or in a sorted list after every row that does not sort
// after it.
int rowForNew(const Window& control, std::string_view text)
{
    const RowTexts& texts = control.rows.texts;
    if (!isSorted(control))
        return int(texts.size());
    std::size_t first = 0, last = texts.size(); // the place lies in [first, last]
    while (first < last) {
        const std::size_t middle = first + (last - first) / 2;
        if (compareNoCase(text, texts[middle]) < 0)
            last = middle;
        else
            first = middle + 1;
    }
    return int(first);
}

int addRow(Window& control, std::string_view text)
{
    const int row = rowForNew(control, text);
    editRows(control, {RowEdit::Kind::Insert, row, 1}, [&](Rows& rows) {
        rows.texts.insert(std::size_t(row), text);
        if (rows.selected >= row)
            ++rows.selected;
    });
    return row;
}

int deleteRow(Window* control, int index)
{
    if (!control || index < 0 || index >= int(control->rows.texts.size()))
        return -1;
    editRows(*control, {RowEdit::Kind::Remove, index, 1}, [&](Rows& rows) {
        rows.texts.erase(std::size_t(index));
        if (rows.selected == index)
            rows.selected = -1;
        else if (rows.selected > index)
            --rows.selected;
        rows.topRow = std::min(rows.topRow, std::max(0, int(rows.texts.size()) - 1));
    });
    return int(control->rows.texts.size());
}

int resetRows(Window* control)
{
    if (!control)
        return -1;
    editRows(*control, {RowEdit::Kind::Reset, 0, 0}, [](Rows& rows) { rows = Rows{{}, -1, 0, rows.horizontalExtent}; });
    return 0;
}

// How many rows a list box shows at once, at the height of a line of its dialog's font.
int rowsInSight(const Window& list)
{
    const Window* dialog = findWindow(list.parent);
    const int rowHeight = (dialog ? dialog->units.y : 0) + 2;
    return std::max(1, (list.rect.bottom - list.rect.top) / rowHeight);
}

int selectFound(Window* control, int row)
{
    if (row != -1)
        selectRow(*control, row);
    return row;
}

// What LB_ and CB_ messages alike do to the rows of a control of their kind (null: of another).
int countOf(const Window* control) { return control ? int(control->rows.texts.size()) : -1; }

int selectionOf(const Window* control) { return control ? control->rows.selected : -1; }

int addTo(Window* control, std::string_view text) { return control ? addRow(*control, text) : -1; }

// An index outside the rows selects nothing, and is an error.
int selectIndex(Window* control, int index)
{
    if (!control)
        return -1;
    const bool valid = index >= 0 && index < int(control->rows.texts.size());
    selectRow(*control, valid ? index : -1);
    return valid ? index : -1;
}

} // namespace

void selectRow(Window& control, int row)
{
    Rows& rows = control.rows;
    rows.selected = row;
    // The selected row comes into sight.
    if (control.kind == ControlKind::ListBox && row >= 0) {
        const int shown = rowsInSight(control);
        if (row < rows.topRow)
            rows.topRow = row;
        else if (row >= rows.topRow + shown)
            rows.topRow = row - shown + 1;
    }
    if (View* shownBy = view())
        shownBy->windowChanged(control, Change::Selection);
}

void setChecked(Window& button, bool checked)
{
    if (button.checked == checked)
        return;
    button.checked = checked;
    if (View* shown = view())
        shown->windowChanged(button, Change::Check);
}

} // namespace StandIn

using namespace StandIn;

// ---------------------------------------------------------------------------------------------
// List boxes.

int SendMessage(HWND control, LB_ADDSTRING_Message, std::string_view text) { return addTo(listOf(control), text); }

int SendMessage(HWND control, LB_DELETESTRING_Message, int index) { return deleteRow(listOf(control), index); }

int SendMessage(HWND control, LB_RESETCONTENT_Message) { return resetRows(listOf(control)); }

int SendMessage(HWND control, LB_GETCOUNT_Message) { return countOf(listOf(control)); }

int SendMessage(HWND control, LB_GETCURSEL_Message) { return selectionOf(listOf(control)); }

int SendMessage(HWND control, LB_SETCURSEL_Message, int index) { return selectIndex(listOf(control), index); }

int SendMessage(HWND control, LB_GETTEXT_Message, int index, std::string& text)
{
    return copyRow(listOf(control), index, text);
}

int SendMessage(HWND control, LB_FINDSTRING_Message, int start, std::string_view prefix)
{
    return findRow(listOf(control), start, prefix, false);
}

int SendMessage(HWND control, LB_FINDSTRINGEXACT_Message, int start, std::string_view text)
{
    return findRow(listOf(control), start, text, true);
}

int SendMessage(HWND control, LB_SELECTSTRING_Message, int start, std::string_view prefix)
{
    Window* list = listOf(control);
    return selectFound(list, findRow(list, start, prefix, false));
}

int SendMessage(HWND control, LB_SETHORIZONTALEXTENT_Message, int pixels)
{
    Window* list = listOf(control);
    if (!list)
        return LB_ERR;
    list->rows.horizontalExtent = std::max(0, pixels);
    if (View* shown = view())
        shown->windowChanged(*list, Change::Extent);
    return 0;
}

int SendMessage(HWND control, LB_DIR_Message, UINT attributes, std::string_view spec)
{
    Window* list = listOf(control);
    if (!list)
        return LB_ERR;
    std::vector<std::string> rows = DosDirectoryRows(attributes, spec);
    if (rows.empty())
        return LB_ERR;
    if (!isSorted(*list) || !list->rows.texts.empty()) {
        int last = LB_ERR;
        for (const std::string& row : rows)
            last = addRow(*list, row);
        return last;
    }
    // A listing into an empty sorted list is sorted once rather than inserted row by row.
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&rows](std::size_t a, std::size_t b) { return compareNoCase(rows[a], rows[b]) < 0; });
    const int last = int(std::find(order.begin(), order.end(), rows.size() - 1) - order.begin());
    editRows(*list, {RowEdit::Kind::Insert, 0, int(rows.size())}, [&](Rows& target) {
        for (std::size_t index : order)
            target.texts.insert(target.texts.size(), rows[index]);
    });
    return last;
}

// ---------------------------------------------------------------------------------------------
// Combo boxes.

int SendMessage(HWND control, CB_ADDSTRING_Message, std::string_view text) { return addTo(comboOf(control), text); }

int SendMessage(HWND control, CB_DELETESTRING_Message, int index) { return deleteRow(comboOf(control), index); }

int SendMessage(HWND control, CB_RESETCONTENT_Message) { return resetRows(comboOf(control)); }

int SendMessage(HWND control, CB_GETCOUNT_Message) { return countOf(comboOf(control)); }

int SendMessage(HWND control, CB_GETCURSEL_Message) { return selectionOf(comboOf(control)); }

int SendMessage(HWND control, CB_SETCURSEL_Message, int index) { return selectIndex(comboOf(control), index); }

int SendMessage(HWND control, CB_GETLBTEXT_Message, int index, std::string& text)
{
    return copyRow(comboOf(control), index, text);
}

int SendMessage(HWND control, CB_FINDSTRING_Message, int start, std::string_view prefix)
{
    return findRow(comboOf(control), start, prefix, false);
}

int SendMessage(HWND control, CB_FINDSTRINGEXACT_Message, int start, std::string_view text)
{
    return findRow(comboOf(control), start, text, true);
}

int SendMessage(HWND control, CB_SELECTSTRING_Message, int start, std::string_view prefix)
{
    Window* combo = comboOf(control);
    return selectFound(combo, findRow(combo, start, prefix, false));
}

// ---------------------------------------------------------------------------------------------
// Buttons.

int SendMessage(HWND control, BM_GETCHECK_Message)
{
    const Window* window = findWindow(control);
    return window && !window->topLevel && window->checked ? 1 : 0;
}

int SendMessage(HWND control, BM_SETCHECK_Message, int check)
{
    if (Window* radio = controlOf(control, ControlKind::RadioButton))
        setChecked(*radio, check != 0);
    return 0;
}

int SendMessage(HWND control, BM_CLICK_Message)
{
    // The button acts as clicked, and sends what a click sends; the keyboard stays where it is,
    // so that a key that presses a button on the user's behalf leaves the user where they were.
    userClickButton(control);
    return 0;
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId)
{
    if (!findWindow(dialog))
        return FALSE;
    for (Window* control : controlsOf(dialog)) {
        if (control->kind == ControlKind::RadioButton && control->id >= firstId && control->id <= lastId)
            setChecked(*control, control->id == checkId);
    }
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) { return UINT(SendMessage(GetDlgItem(dialog, id), BM_GETCHECK)); }
