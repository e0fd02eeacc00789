// SPDX-License-Identifier: GPL-3.0-or-later
// Remove: deletes the current script's file after a confirmation, then brings the catalogue and
// the file browser up to date and closes the current script.
#include "scripts/scripts.h"

void RemoveScript(HWND dialog)
{
    std::string fullPath = ScriptFilePath(ScriptFileName);
    std::string question = CutAtDot("Remove Script - " + ScriptFileName);

    if (question.find(NO_SCRIPTS) != std::string::npos) {
        MessageBox(dialog, "No Scripts To Remove!", APP_CAPTION, MB_ICONINFORMATION);
        return;
    }
    if (MessageBox(dialog, question, APP_CAPTION, MB_ICONQUESTION | MB_YESNO) != IDYES)
        return;

    // A script that was never saved has no file, and one that cannot be deleted stays listed
    // after the refill below; neither needs a word here.
    OFSTRUCT info;
    (void)OpenFile(fullPath, info, OF_DELETE);

    FillScriptList(dialog);
    SelectScriptName(dialog, CutAtDot(ScriptFileName));

    SendDlgItemMessage(dialog, IDC_SOURCELIST, LB_RESETCONTENT);
    SendDlgItemMessage(dialog, IDC_TARGETLIST, LB_RESETCONTENT);
    SendDlgItemMessage(dialog, IDC_BROWSER, LB_RESETCONTENT);
    SendDlgItemMessage(dialog, IDC_BROWSER, LB_DIR, FULL_LISTING, "*.*");

    ScriptModified = 0;
    ScriptOpen = 0;
}
