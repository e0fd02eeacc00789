// SPDX-License-Identifier: GPL-3.0-or-later
// Save: writes the entry table of the current script into its file, then empties the table and
// refills the catalogue with the saved script selected.
#include "scripts/scripts.h"

SaveOffer OfferToSave(HWND dialog, const std::string& question)
{
    if (MessageBox(dialog, question, APP_CAPTION, MB_ICONQUESTION | MB_YESNO) != IDYES)
        return SaveOffer::Declined;
    SaveScript(dialog);
    return ScriptModified == 1 ? SaveOffer::SaveFailed : SaveOffer::Saved;
}

void SaveScript(HWND dialog)
{
    if (ScriptOpen == 0) {
        MessageBox(dialog, "Invalid or Unopened Script", APP_CAPTION, MB_ICONINFORMATION);
        return;
    }
    if (ScriptModified == 0) {
        MessageBox(dialog, "Script Hasn't Been Modified!", APP_CAPTION, MB_ICONINFORMATION);
        return;
    }
    int count = SendDlgItemMessage(dialog, IDC_SOURCELIST, LB_GETCOUNT);
    if (count > ENTRY_LIMIT) {
        MessageBox(dialog,
                   CutAtDot(ScriptFileName) + " has " + std::to_string(count) + " entries, and a script can hold at most " +
                       std::to_string(ENTRY_LIMIT) + ". Remove some with Sub and save again. Nothing has been changed.",
                   APP_CAPTION, MB_ICONINFORMATION);
        return;
    }

    // A section that is not there is nothing to remove; whether the file could be written shows in
    // the key writes and the flush below.
    const char* file = ScriptFileName.c_str();
    (void)WritePrivateProfileString("SOURCE", nullptr, nullptr, file);
    (void)WritePrivateProfileString("TARGET", nullptr, nullptr, file);

    std::string countText;
    wsprintf(countText, "%d", count);
    bool written = WritePrivateProfileString("BACKUP", "NumFiles", countText.c_str(), file);
    for (int row = 0; written && row < count; ++row) {
        std::string source;
        std::string target;
        SendDlgItemMessage(dialog, IDC_SOURCELIST, LB_GETTEXT, row, source);
        SendDlgItemMessage(dialog, IDC_TARGETLIST, LB_GETTEXT, row, target);
        std::string key;
        wsprintf(key, "File_%d", row + 1);
        written = WritePrivateProfileString("SOURCE", key.c_str(), source.c_str(), file) &&
                  WritePrivateProfileString("TARGET", key.c_str(), target.c_str(), file);
    }
    if (written) {
        written = WritePrivateProfileString(nullptr, nullptr, nullptr, file);
    } else {
        // A write refused halfway must not reach the disk later with the rest missing.
        DiscardPrivateProfile(file);
    }
    if (!written) {
        MessageBox(dialog,
                   CutAtDot(ScriptFileName) +
                       " could not be saved: the script file in the Windows directory could not be written. "
                       "Nothing has been changed.",
                   APP_CAPTION, MB_ICONSTOP);
        return;
    }

    EmptyEntryTable(dialog);

    std::string scriptName = CutAtDot(ScriptFileName);
    FillScriptList(dialog);
    SelectScriptName(dialog, scriptName);
    ScriptFileName = scriptName + SCRIPT_EXTENSION;
    ScriptModified = 0;
}
