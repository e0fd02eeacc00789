// SPDX-License-Identifier: GPL-3.0-or-later
// The script catalogue: Speed Scripts rebuilt from the script files of the Windows directory.
#include "scripts/scripts.h"

int FillScriptList(HWND dialog)
{
    SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_RESETCONTENT);

    std::string pattern = ScriptFilePath("*.TVS");
    DosFindData found;
    if (DosFindFirst(pattern, ORDINARY_FILES, found) != DOS_OK) {
        int index = SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_ADDSTRING, NO_SCRIPTS);
        SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_SELECTSTRING, index, NO_SCRIPTS);
    } else {
        // The first file found is the one selected; the sorted list puts the others around it.
        std::string name = CutAtDot(found.name);
        int index = SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_ADDSTRING, name);
        SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_SELECTSTRING, index, name);
        while (DosFindNext(found) == DOS_OK)
            SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_ADDSTRING, CutAtDot(found.name));
    }

    std::string selected;
    SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_GETLBTEXT, SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_GETCURSEL), selected);
    ScriptFileName = selected + SCRIPT_EXTENSION;
    return 0;
}

void SelectScriptName(HWND dialog, std::string_view name)
{
    // A search for the beginning of a name would take AB for A.
    int index = SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_FINDSTRINGEXACT, -1, name);
    if (index != CB_ERR)
        SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_SETCURSEL, index);
}
