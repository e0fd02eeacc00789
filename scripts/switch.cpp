// SPDX-License-Identifier: GPL-3.0-or-later
// Switching: the user chose another item of Speed Scripts. The current script is closed, with an
// offer to save its changes, and the chosen name becomes the current one; nothing is loaded.
#include "scripts/scripts.h"

void SwitchScript(HWND dialog)
{
    if (ScriptModified == 1 && ScriptOpen == 1) {
        SaveOffer answer = OfferToSave(dialog, CutAtDot(ScriptFileName) + " not saved!  Save?");
        if (answer == SaveOffer::SaveFailed) {
            // The current script stays, with its entries, and so does its item in the list.
            SelectScriptName(dialog, CutAtDot(ScriptFileName));
            return;
        }
        if (answer == SaveOffer::Declined) {
            DosFindData found;
            if (DosFindFirst(ScriptFilePath(ScriptFileName), ORDINARY_FILES, found) != DOS_OK) {
                // A script created and never saved: it leaves the list, and the choice is found again.
                std::string chosen;
                SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_GETLBTEXT, SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_GETCURSEL), chosen);
                FillScriptList(dialog);
                SelectScriptName(dialog, chosen);
            }
        }
    }

    EmptyEntryTable(dialog);

    std::string selected;
    SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_GETLBTEXT, SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_GETCURSEL), selected);
    ScriptFileName = selected + SCRIPT_EXTENSION;
    ScriptModified = 0;
    ScriptOpen = 0;
}
