// Open: loads the script selected in Speed Scripts from its file into the entry table.
#include "shell/appstate.h"

#include <cstdlib>
#include <utility>
#include <vector>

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
    // A file that is there but cannot be read would open as an empty script without a word.
    DosHandle readable = DOS_NO_HANDLE;
    if (DosOpen(fullPath, readable) != DOS_OK) {
        MessageBox(dialog,
                   CutAtDot(fileName) + " cannot be opened: its file in the Windows directory cannot be read. "
                                        "Nothing has been changed.",
                   APP_CAPTION, MB_ICONINFORMATION);
        return;
    }
    (void)DosClose(readable); // opened for reading only

    // The entries are read before anything changes, so that a path longer than a path may be is
    // refused with the script left as it was, never cut into another path.
    std::string countText;
    GetPrivateProfileString("BACKUP", "NumFiles", "", countText, 5, fileName.c_str());
    int count = std::atoi(countText.c_str());
    std::vector<std::pair<std::string, std::string>> entries;
    for (int number = 1; number <= count; ++number) {
        std::string key;
        wsprintf(key, "File_%d", number);
        std::string source;
        std::string target;
        GetPrivateProfileString("SOURCE", key.c_str(), "", source, PATH_LIMIT + 2, fileName.c_str());
        GetPrivateProfileString("TARGET", key.c_str(), "", target, PATH_LIMIT + 2, fileName.c_str());
        if (lstrlen(source) > PATH_LIMIT || lstrlen(target) > PATH_LIMIT) {
            MessageBox(dialog,
                       CutAtDot(fileName) + " cannot be opened: entry " + std::to_string(number) +
                           " holds a path longer than 127 characters, which a script cannot carry. "
                           "Nothing has been changed.",
                       APP_CAPTION, MB_ICONINFORMATION);
            return;
        }
        RaiseLetters(source);
        RaiseLetters(target);
        entries.emplace_back(std::move(source), std::move(target));
    }

    EmptyEntryTable(dialog);

    ScriptOpen = 1;
    lstrcpy(ScriptFileName, fileName);

    for (const auto& [source, target] : entries) {
        SendDlgItemMessage(dialog, IDC_SOURCELIST, LB_ADDSTRING, source);
        SendDlgItemMessage(dialog, IDC_TARGETLIST, LB_ADDSTRING, target);
    }
}
