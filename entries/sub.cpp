// SPDX-License-Identifier: GPL-3.0-or-later
// The Sub command: deletes the entry whose row is selected in the Source Files list.
#include "entries/entries.h"

void SubEntry(HWND dialog)
{
    if (ScriptOpen == 0) {
        MessageBox(dialog, "Script Must Be Open!", APP_CAPTION, MB_ICONINFORMATION);
        return;
    }

    int row = SendDlgItemMessage(dialog, IDC_SOURCELIST, LB_GETCURSEL);
    if (row == LB_ERR) {
        MessageBox(dialog, "Source File Must Be Selected!", APP_CAPTION, MB_ICONINFORMATION);
        return;
    }

    SendDlgItemMessage(dialog, IDC_SOURCELIST, LB_DELETESTRING, row);
    SendDlgItemMessage(dialog, IDC_TARGETLIST, LB_DELETESTRING, row);

    ScriptModified = 1;
}
