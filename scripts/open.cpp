// Open: loads the script selected in Speed Scripts from its file into the entry table.
#include "shell/appstate.h"

#include <cstdlib>

void OpenScript(HWND dialog)
{
    std::string fileName;
    SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_GETLBTEXT, SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_GETCURSEL), fileName);
    lstrcat(fileName, SCRIPT_EXTENSION);

    std::string fullPath = ScriptFilePath(fileName);
    DosFindData found;
    if (DosFindFirst(fullPath, ORDINARY_FILES, found) != 0) {
        MessageBox(dialog, "Invalid Script", APP_CAPTION, MB_ICONINFORMATION);
        return;
    }

    EmptyEntryTable(dialog);

    ScriptOpen = 1;
    lstrcpy(ScriptFileName, fileName);

    // The count is read as at most four characters, as the format carries at most 9999 entries.
    std::string countText;
    GetPrivateProfileString("BACKUP", "NumFiles", "", countText, 5, fileName.c_str());
    int count = std::atoi(countText.c_str());
    for (int number = 1; number <= count; ++number) {
        std::string key;
        wsprintf(key, "File_%d", number);
        std::string source;
        std::string target;
        GetPrivateProfileString("SOURCE", key.c_str(), "", source, PATH_LIMIT + 1, fileName.c_str());
        GetPrivateProfileString("TARGET", key.c_str(), "", target, PATH_LIMIT + 1, fileName.c_str());
        RaiseLetters(source);
        RaiseLetters(target);
        SendDlgItemMessage(dialog, IDC_SOURCELIST, LB_ADDSTRING, source);
        SendDlgItemMessage(dialog, IDC_TARGETLIST, LB_ADDSTRING, target);
    }
}
