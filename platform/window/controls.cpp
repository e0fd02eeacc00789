// SPDX-License-Identifier: GPL-3.0-or-later
// The controls of a dialog: making them from a template, the labels that name them, their
// colours from WM_CTLCOLOR and their texts.
#include "platform/statusline.h"
#include "platform/window/brushes.h"
#include "platform/window/view_interface.h"

#include <algorithm>
#include <climits>

namespace StandIn {

namespace {

// The class decides the kind, without regard to case. For a button the low four style bits are a
// number, not flags, so they are compared whole; each button style but the auto radio one becomes
// a push button. None makes createControls give up.
ControlKind kindOf(const DialogItemTemplate& item)
{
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
    return ControlKind::None;
}

// Right and bottom are the first units outside the rectangle, so two that only touch do not
// overlap.
struct UnitRect {
    int left, top, right, bottom;
};

UnitRect unitRectOf(const Window& control)
{
    // A combo box's height includes its dropped list; the box itself is one line high.
    const int height = control.kind == ControlKind::ComboBox ? std::min(control.unitHeight, 14) : control.unitHeight;
    return {control.unitX, control.unitY, control.unitX + control.unitWidth, control.unitY + height};
}

// The static that the template places directly to the left of a control on the same row, or
// directly above it with nothing between, whichever is nearer.
Window* labelFor(const Window& control, const std::vector<Window*>& controls)
{
    constexpr int Slack = 2;    // dialog units a label may reach into its control
    constexpr int MostGap = 16; // farther than two lines of text is no longer a label
    const UnitRect c = unitRectOf(control);
    Window* best = nullptr;
    int bestGap = INT_MAX;
    for (Window* candidate : controls) {
        if (candidate->kind != ControlKind::Static)
            continue;
        const UnitRect s = unitRectOf(*candidate);
        const bool sameRow = s.top < c.bottom && c.top < s.bottom;
        const bool sameColumn = s.left < c.right && c.left < s.right;
        int gap = INT_MAX;
        // A label at x 10 with width 30 ends at 40; for a control at x 44 the gap is 4. A label
        // reaching two units into its control has a gap of -2 and still counts.
        if (sameRow && s.right <= c.left + Slack) {
            gap = c.left - s.right;
        } else if (sameColumn && s.bottom <= c.top + Slack) {
            // A label above is dropped when a third control shares columns with this one and lies
            // wholly between the two, give or take the slack. Without this, the second of two
            // stacked edits could take the label of the first.
            const bool blocked = std::any_of(controls.begin(), controls.end(), [&](const Window* other) {
                if (other == candidate || other == &control)
                    return false;
                const UnitRect o = unitRectOf(*other);
                return o.left < c.right && c.left < o.right && o.top >= s.bottom - Slack && o.bottom <= c.top + Slack;
            });
            if (!blocked)
                gap = c.top - s.bottom;
        }
        // INT_MAX marks a static that does not qualify, and MostGap filters it out here. The
        // comparison is strict, so of two equally near labels the earlier in template order wins.
        if (gap <= MostGap && gap < bestGap) {
            best = candidate;
            bestGap = gap;
        }
    }
    return best;
}

bool takesALabel(ControlKind kind)
{
    return kind == ControlKind::ListBox || kind == ControlKind::Edit || kind == ControlKind::ComboBox;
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
    return CTLCOLOR_LISTBOX;
}

// Asks the dialog's procedure once; nothing when it leaves the colours to the platform.
std::optional<Colours> askColours(HWND dialog, HWND control, WORD type)
{
    const HDC dc = createRecordingContext();
    const LRESULT result = callProcedure(dialog, WM_CTLCOLOR, dc.id, MAKELPARAM(WORD(control.id), type));
    std::optional<Colours> colours;
    // Only the low word of the result is the brush handle. Zero means no answer, whereas the null
    // brush is an answer whose fill is empty.
    if (const HBRUSH brush(LOWORD(DWORD(result))); brush) {
        colours = Colours{brushFill(brush), std::nullopt};
        if (const DeviceContextState* state = recordingContext(dc))
            colours->text = state->textColour;
    }
    // The text colour has to be copied out before this, as the release destroys the recorded
    // state.
    releaseRecordingContext(dc);
    return colours;
}

void giveColours(Window& window, const Colours& colours)
{
    // The window is updated before the view is told, so that the view finds the new colours in it.
    window.colours = colours;
    if (View* shown = view())
        shown->windowChanged(window, Change::Colours);
}

} // namespace

// Horizontal units are quarters of the base width, vertical ones eighths of the base height. With
// base units 6 by 13, x 10 becomes 15 and y 10 becomes 16. Position and size are each rounded down
// on their own: x 1 with width 1 gives left 1 and right 2, though 2 units converted at once would
// be 3.
RECT dialogUnitsToPixels(int x, int y, int width, int height, BaseUnits units)
{
    const int left = x * units.x / 4;
    const int top = y * units.y / 8;
    return RECT{left, top, left + width * units.x / 4, top + height * units.y / 8};
}

// Scales a base of 6 by 13 at 8 points, and adding 4 before dividing by 8 rounds to the nearest.
// Ten points give 8 by 16; a size of zero or less counts as 8.
BaseUnits unmeasuredBaseUnits(int pointSize)
{
    const int points = pointSize > 0 ? pointSize : 8;
    return BaseUnits{(6 * points + 4) / 8, (13 * points + 4) / 8};
}

// Works in three passes: add all controls, link the labels, then tell the view. An unknown class
// returns false at once, leaving the controls already added in place and the view untold. The
// dialog is looked up by its handle after each addWindow instead of through the reference passed
// in.
bool createControls(Window& dialog, const DialogTemplate& dialogTemplate)
{
    const HWND handle = dialog.handle;
    int group = 0;
    for (std::size_t i = 0; i < dialogTemplate.items.size(); ++i) {
        const DialogItemTemplate& item = dialogTemplate.items[i];
        // A WS_GROUP item opens a new group and those after it join it. The first item is in group
        // 0 with or without the flag: flags on items 0 and 3 of five give groups 0, 0, 0, 1, 1.
        // Radio buttons are later cleared by this number.
        if (i > 0 && (item.style & WS_GROUP))
            ++group;
        const ControlKind kind = kindOf(item);
        if (kind == ControlKind::None) {
            warn("CreateDialog: the control class \"%s\" is not known", item.className.c_str());
            return false;
        }
        Window& control = addWindow(false, handle);
        control.kind = kind;
        control.id = item.id;
        control.style = item.style;
        // These two kinds hold rows instead of a text of their own, so the template's text is
        // dropped; setWindowTextOf ignores them likewise.
        control.text = kind == ControlKind::ListBox || kind == ControlKind::ComboBox ? std::string() : item.text;
        control.unitX = item.x;
        control.unitY = item.y;
        control.unitWidth = item.cx;
        control.unitHeight = item.cy;
        control.rect = dialogUnitsToPixels(item.x, item.y, item.cx, item.cy, findWindow(handle)->units);
        control.growth = item.growth;
        control.enabled = !(item.style & WS_DISABLED);
        control.visible = item.style & WS_VISIBLE;
        control.templateName = item.accessibleName;
        control.group = group;
    }
    // Labels are linked only once every control exists, because a static may follow its control in
    // the template. A name given by the template makes a label needless.
    const std::vector<Window*>& controls = controlsOf(handle);
    for (Window* control : controls) {
        if (control->templateName.empty() && takesALabel(control->kind)) {
            if (Window* label = labelFor(*control, controls))
                control->label = label->handle;
        }
    }
    // The view hears of the controls after the labels are linked, so accessible names are complete
    // by then. Each control is announced before the one call that says they are all there.
    if (View* shown = view()) {
        for (Window* control : controls)
            shown->windowCreated(*control);
        shown->controlsCreated(*findWindow(handle));
    }
    return true;
}

// A name from the template wins over the label. The label's text is read at each call, so renaming
// the static renames the control; without either there is no name.
std::optional<std::string> accessibleNameOf(const Window& control)
{
    if (!control.templateName.empty())
        return control.templateName;
    if (const Window* label = findWindow(control.label))
        return withoutMnemonic(label->text);
    return std::nullopt;
}

Window* nextTabStop(HWND dialog, const Window* after)
{
    const std::vector<Window*>& controls = controlsOf(dialog);
    const auto at = std::find(controls.begin(), controls.end(), after);
    // With `after` null or not in this dialog the search starts at the first control. Otherwise it
    // starts one past it and wraps: of four controls, after index 2, it tries 3, 0, 1 and then 2,
    // which is passed over. The result is null when no other control qualifies.
    const std::size_t start = at == controls.end() ? 0 : std::size_t(at - controls.begin()) + 1;
    for (std::size_t n = 0; n < controls.size(); ++n) {
        Window* control = controls[(start + n) % controls.size()];
        if (control != after && (control->style & WS_TABSTOP) && control->visible && control->enabled)
            return control;
    }
    return nullptr;
}

// The dialog is asked for its own colours first, then once for each colour type among its
// controls. The first control of a type stands for the rest, and its answer goes to them all, so a
// procedure cannot colour two edits differently here.
void applyControlColours(Window& dialog)
{
    const HWND handle = dialog.handle;
    if (std::optional<Colours> colours = askColours(handle, handle, CTLCOLOR_DLG)) {
        // The procedure has run in between, so the dialog is looked up again before it is written
        // to.
        if (Window* self = findWindow(handle))
            giveColours(*self, *colours);
    }
    std::vector<WORD> asked;
    for (Window* control : controlsOf(handle)) {
        const WORD type = colourTypeOf(control->kind);
        if (std::find(asked.begin(), asked.end(), type) != asked.end())
            continue;
        // The type is noted before the answer is known, so one the procedure declines is not asked
        // about again.
        asked.push_back(type);
        const std::optional<Colours> colours = askColours(handle, control->handle, type);
        if (!colours)
            continue;
        for (Window* other : controlsOf(handle)) {
            if (colourTypeOf(other->kind) == type)
                giveColours(*other, *colours);
        }
    }
}

// Stores the text first, then tells the view, then the observer, so both see the new value. The
// observer hears of edits only, with or without a view.
void setWindowTextOf(Window& window, std::string_view text)
{
    if (!window.topLevel && (window.kind == ControlKind::ListBox || window.kind == ControlKind::ComboBox))
        return;
    window.text = std::string(text);
    View* shown = view();
    if (shown)
        shown->windowChanged(window, Change::Text);
    // A static can name other controls, and their accessible names change along with its text.
    if (window.kind == ControlKind::Static && shown) {
        for (Window* control : controlsOf(window.parent)) {
            if (control->label == window.handle)
                shown->windowChanged(*control, Change::Name);
        }
    }
    if (window.kind == ControlKind::Edit) {
        if (TextObserver observer = platform().textObserver)
            observer(window.parent, window.id, window.text);
    }
}

// A combo box's text is its selected row, and empty while the selection is negative.
std::string windowTextOf(const Window& window)
{
    if (window.kind == ControlKind::ComboBox) {
        const Rows& rows = window.rows;
        return rows.selected >= 0 ? std::string(rows.texts[std::size_t(rows.selected)]) : std::string();
    }
    return window.text;
}

} // namespace StandIn

using namespace StandIn;

// ---------------------------------------------------------------------------------------------
// Texts.

int SendMessage(HWND window, WM_SETTEXT_Message, std::string_view text)
{
    Window* found = findWindow(window);
    // Windows with a remoteId are not written to from here, though WM_GETTEXT does read them.
    if (!found || found->remoteId)
        return FALSE;
    setWindowTextOf(*found, text);
    return TRUE;
}

int SendMessage(HWND window, WM_GETTEXT_Message, int maxCount, std::string& text)
{
    Window* found = findWindow(window);
    // On failure the caller's string is left as it was.
    if (!found || maxCount <= 0)
        return 0;
    text = truncated(windowTextOf(*found), maxCount);
    return int(text.size());
}

UINT GetDlgItemText(HWND dialog, int id, std::string& text, int maxCount)
{
    const HWND control = GetDlgItem(dialog, id);
    if (!control) {
        // A missing control empties the string, but only when maxCount allows any text at all.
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

BOOL SetStatusLine(HWND handle, std::string_view text, int percent)
{
    Window* window = findWindow(handle);
    if (!window || !window->topLevel)
        return FALSE;
    // A percentage needs a text beside it, so an empty text forces -1. Otherwise 150 becomes 100
    // and -7 becomes -1.
    percent = text.empty() ? -1 : std::clamp(percent, -1, 100);
    // Repeating the same status succeeds without notifying the view, which keeps frequent progress
    // calls cheap.
    if (window->statusText == text && window->statusPercent == percent)
        return TRUE;
    window->statusText = std::string(text);
    window->statusPercent = percent;
    if (View* shown = view())
        shown->windowChanged(*window, Change::Status);
    return TRUE;
}

BOOL GetStatusLine(HWND handle, std::string& text, int& percent)
{
    const Window* window = findWindow(handle);
    // An empty text means there is no status; both outputs then keep their values.
    if (!window || !window->topLevel || window->statusText.empty())
        return FALSE;
    text = window->statusText;
    percent = window->statusPercent;
    return TRUE;
}
