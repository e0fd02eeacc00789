// SPDX-License-Identifier: GPL-3.0-or-later
// Create: offers to save the current script, asks for a new script's name and makes a new, empty
// script current under it. Its file comes into being at its first save.
#include "scripts/scripts.h"
#include "platform/ascii.h"

#include "shell/shell.h"

void CreateScript(HWND dialog)
{
    if (ScriptModified == 1) {
        SaveOffer answer = OfferToSave(dialog, CutAtDot(ScriptFileName) + " Not Saved!  Save??");
        if (answer == SaveOffer::SaveFailed)
            return;
        if (answer == SaveOffer::Declined) {
            ScriptModified = 0;
            ScriptOpen = 0;
            FillScriptList(dialog);
        }
    }

    EmptyEntryTable(dialog);

    lstrcpy(DialogTitle, "Script Create");
    lstrcpy(DialogPrompt, "Enter Script Name (Max 8 Chars):");
    for (;;) {
        DLGPROC prompt = MakeProcInstance(WINPUTDLGPROC, AppInstance);
        // A prompt that cannot be shown answers nothing; what InputName held before must not pass
        // for an answer.
        if (DialogBox(AppInstance, "input", dialog, prompt) == -1)
            InputName.clear();
        FreeProcInstance(prompt);

        if (InputName.empty()) {
            ScriptModified = 0;
            ScriptOpen = 0;
            return;
        }
        InputName = CutAtDot(InputName);
        RaiseAscii(InputName);
        if (IsScriptName(InputName))
            break;
        MessageBox(dialog,
                   "\"" + InputName + "\" cannot be a script name. A script name has 1 to 8 characters: "
                   "letters, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~, after any leading dots. "
                   "Please enter another name.",
                   APP_CAPTION, MB_ICONINFORMATION);
    }

    int index = SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_ADDSTRING, InputName);
    SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_SETCURSEL, index);
    ScriptFileName = InputName + SCRIPT_EXTENSION;
    ScriptModified = 1;
    ScriptOpen = 1;
}
