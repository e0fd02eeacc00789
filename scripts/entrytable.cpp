// SPDX-License-Identifier: GPL-3.0-or-later
// Emptying the entry table, which several commands do when they close or replace a script.
#include "scripts/scripts.h"

void EmptyEntryTable(HWND dialog)
{
    SendDlgItemMessage(dialog, IDC_SOURCELIST, LB_RESETCONTENT);
    SendDlgItemMessage(dialog, IDC_TARGETLIST, LB_RESETCONTENT);
    SetDlgItemText(dialog, IDC_SOURCEFILE, "");
    SetDlgItemText(dialog, IDC_TARGETPATH, "");
}
