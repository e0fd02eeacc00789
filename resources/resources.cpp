// SPDX-License-Identifier: GPL-3.0-or-later
// The resources of Tervane Backup as data: both dialog templates control by control, in their
// Tab order, and the icon as rows of palette indexes.
#include "resources/resources.h"

#include "resources/control_ids.h"
#include "resources/tervane-16.xpm"
#include "resources/tervane_svg.h"

namespace {

// Builds each resource on the first call of its function, keeps it in a function-local static and
// gives out a reference to that one object. The dialog functions share the style sets and the two
// helpers below, so a change to one of these reaches both templates or several controls at once.
// The icon is decoded from its text rows into palette indexes before its first return.
constexpr DWORD Child = WS_CHILD | WS_VISIBLE;
// Without LBS_SORT on purpose: row i of the source list and row i of the target list form one
// pair, and sorting each list by itself would tear the pairs apart.
constexpr DWORD EntryList = LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_HSCROLL;
constexpr DWORD PathEdit = ES_LEFT | ES_UPPERCASE | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;

// How the main dialog's controls follow it when the user makes it larger. The lists take all the
// height it gains, the Target Path list and the file browser half each of the width, and the two
// boxes at the bottom all of it. The Options buttons, and the Source Files list left of them,
// keep their places; the row at the bottom goes down with the lower edge, and its buttons to the
// right with the right edge, which makes room for the boxes to grow.
constexpr DialogItemGrowth Stays{};
constexpr DialogItemGrowth Taller{0, 0, 0, 100};
constexpr DialogItemGrowth HalfWider{0, 0, 50, 0};
constexpr DialogItemGrowth HalfWiderTaller{0, 0, 50, 100};
constexpr DialogItemGrowth HalfRight{50, 0, 0, 0};
constexpr DialogItemGrowth HalfRightWiderTaller{50, 0, 50, 100};
constexpr DialogItemGrowth Down{0, 100, 0, 0};
constexpr DialogItemGrowth DownWider{0, 100, 100, 0};
constexpr DialogItemGrowth DownRight{100, 100, 0, 0};

DialogItemTemplate Button(DWORD style, const char* text, int x, int y, int cx, int cy, int id,
                          DialogItemGrowth growth = Stays)
{
    return {"BUTTON", Child | style | WS_TABSTOP, text, x, y, cx, cy, id, {}, growth};
}

DialogItemTemplate Label(DWORD style, const char* text, int x, int y, int cx, int cy, int id = IDC_STATIC,
                         DialogItemGrowth growth = Stays)
{
    return {"STATIC", Child | style | WS_GROUP, text, x, y, cx, cy, id, {}, growth};
}

} // namespace

const DialogTemplate& TervaneDialogTemplate()
{
    static const DialogTemplate dialog{
        WS_OVERLAPPEDWINDOW | DS_SETFONT, 20, 19, 276, 180, "", "tervane", "Tervane Backup", 8, "Arial",
        {
            Button(BS_PUSHBUTTON, "Cr&eate", 84, 25, 34, 14, IDC_CREATE),
            Button(BS_PUSHBUTTON, "O&pen", 84, 42, 34, 14, IDC_OPEN),
            Button(BS_PUSHBUTTON, "&Add", 84, 59, 17, 14, IDC_ADD),
            Button(BS_PUSHBUTTON, "S&ub", 101, 59, 17, 14, IDC_SUB),
            Button(BS_PUSHBUTTON, "&Save", 84, 76, 34, 14, IDC_SAVE),
            Button(BS_PUSHBUTTON, "&Remove", 84, 93, 34, 14, IDC_REMOVE),
            Button(BS_PUSHBUTTON, "&Help", 84, 110, 34, 14, IDC_HELP),
            // Its keys reach the dialog first (WM_VKEYTOITEM), so that Delete can press Sub.
            {"LISTBOX", Child | EntryList | LBS_WANTKEYBOARDINPUT, "", 8, 22, 67, 110, IDC_SOURCELIST, {}, Taller},
            Label(SS_CENTER, "Source Files", 8, 8, 69, 8),
            {"LISTBOX", Child | EntryList, "", 127, 22, 66, 110, IDC_TARGETLIST, {}, HalfWiderTaller},
            Label(SS_CENTER, "Options", 82, 8, 38, 8),
            Label(SS_CENTER, "Target Path", 125, 8, 71, 8, IDC_STATIC, HalfWider),
            {"COMBOBOX", Child | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP, "", 199, 22, 73, 109, IDC_SCRIPTS, {},
             HalfRight},
            Label(SS_CENTER, "Speed Scripts", 201, 8, 70, 8, IDC_STATIC, HalfRight),
            Label(SS_LEFT, "Source File", 7, 140, 39, 8, IDC_STATIC, Down),
            Label(SS_LEFT, "Target Path", 7, 160, 40, 8, IDC_STATIC, Down),
            {"EDIT", Child | PathEdit, "", 49, 138, 110, 12, IDC_SOURCEFILE, {}, DownWider},
            {"EDIT", Child | PathEdit, "", 49, 158, 110, 12, IDC_TARGETPATH, {}, DownWider},
            // The file browser has no label of its own.
            {"LISTBOX", Child | LBS_NOTIFY | LBS_SORT | WS_BORDER | WS_VSCROLL, "", 200, 39, 71, 90, IDC_BROWSER, "Files",
             HalfRightWiderTaller},
            Button(BS_AUTORADIOBUTTON, "Back Up", 170, 138, 38, 12, IDC_BACKUP, DownRight),
            Button(BS_AUTORADIOBUTTON, "Restore", 170, 158, 37, 12, IDC_RESTORE, DownRight),
            Button(BS_PUSHBUTTON, "&OK", 222, 137, 30, 14, IDC_RUN, DownRight),
            Button(BS_PUSHBUTTON, "&Cancel", 222, 156, 30, 14, IDC_EXIT, DownRight),
        }};
    return dialog;
}

const DialogTemplate& InputDialogTemplate()
{
    static const DialogTemplate dialog{
        WS_POPUP | WS_CAPTION | DS_SETFONT, 54, 88, 180, 64, "", "", "", 8, "Arial",
        {
            Label(SS_LEFT, "", 10, 8, 160, 10, IDC_PROMPT),
            {"EDIT", Child | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, "", 10, 20, 160, 12, IDC_NAME, {}, {}},
            Button(BS_DEFPUSHBUTTON, "&OK", 47, 42, 40, 14, IDOK),
            Button(BS_PUSHBUTTON, "&Cancel", 93, 42, 40, 14, IDCANCEL),
        }};
    return dialog;
}

// A floppy disk with a green arrow across its label, in the sixteen colours of the VGA palette.
// Each character is a palette index in hexadecimal; '.' is the light grey around the disk.
const IconImage& TervaneIcon()
{
    static const IconImage icon = [] {
        static const char* const rows[32] = {
            "................................",
            "..0000008888888888888888000.....",
            "..0444448F777777777777784440....",
            "..0444448F7777777700007844440...",
            "..0444448F77777777044078444440..",
            "..0444448F77777777044078444440..",
            "..0444448F77777777044078444440..",
            "..0444448F77777777044078444440..",
            "..0444448F77777777044078444440..",
            "..0444448F77777777000078444440..",
            "..0444448F77777777777778444440..",
            "..0444448888888888888888444440..",
            "..0444444444444444444444444440..",
            "..0444444444444444444444444440..",
            "..0448888888888888888888888440..",
            "..0448FFFFFFFFFFFFFFFFFFFF8440..",
            "..0448F777777777777777777F8440..",
            "..0448FFFFFFFFFFF2FFFFFFFF8440..",
            "..0448F7777777772A2777777F8440..",
            "..0448FFFFFFFFFF2AA22FFFFF8440..",
            "..0448FF222222222AAAA22FFF8440..",
            "..0448F2AAAAAAAAAAAAAAA22F8440..",
            "..0448F2AAAAAAAAAAAAAAAAA28440..",
            "..0448F2AAAAAAAAAAAAAAAAA28440..",
            "..0448F2AAAAAAAAAAAAAAA22F8440..",
            "..0448FF222222222AAAA22FFF8440..",
            "..0400FFFFFFFFFF2AA22FFFFF8440..",
            "..0400FFFFFFFFFF2A2FFFFFFF8440..",
            "..0400FFFFFFFFFFF2FFFFFFFF8440..",
            "..0448888888888888888888888440..",
            "..0000000000000000000000000000..",
            "................................",
        };
        IconImage image;
        image.palette = {
            RGB(0, 0, 0),     RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
            RGB(0, 0, 128),   RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
            RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 255, 0),   RGB(255, 255, 0),
            RGB(0, 0, 255),   RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255),
        };
        for (const char* row : rows) {
            for (const char* c = row; *c; ++c)
                image.pixels.push_back(*c == '.' ? BYTE(7) : BYTE(*c <= '9' ? *c - '0' : *c - 'A' + 10));
        }
        image.scalable = TervaneSvg();
        image.drawn = {tervane_16_xpm};
        return image;
    }();
    return icon;
}
