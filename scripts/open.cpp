// SPDX-License-Identifier: GPL-3.0-or-later
// Open: loads the script selected in Speed Scripts from its file into the entry table.
#include "scripts/scripts.h"
#include "platform/ascii.h"

#include <algorithm>

bool ReadEntryCount(const std::string& fileName, int& count, std::string& digits)
{
    // More than the four digits of the format are read, so that a count beyond them is seen.
    std::string text;
    GetPrivateProfileString("BACKUP", "NumFiles", "", text, 64, fileName.c_str());
    std::size_t at = std::min(text.find_first_not_of(" \t\n\v\f\r"), text.size());
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    digits = text.substr(at, text.find_first_not_of("0123456789", at) - at);
    count = negative || digits.empty() || digits.size() > 4 ? 0 : std::stoi(digits);
    return negative || digits.size() <= 4; // a count below zero opens empty, however long
}

namespace {

// Entry `number` of the script; false when either path is longer than a path may be.
bool ReadEntry(const std::string& fileName, int number, std::string& source, std::string& target)
{
    std::string key;
    wsprintf(key, "File_%d", number);
    GetPrivateProfileString("SOURCE", key.c_str(), "", source, PATH_LIMIT + 2, fileName.c_str());
    GetPrivateProfileString("TARGET", key.c_str(), "", target, PATH_LIMIT + 2, fileName.c_str());
    return lstrlen(source) <= PATH_LIMIT && lstrlen(target) <= PATH_LIMIT;
}

} // namespace

void OpenScript(HWND dialog)
{
    std::string fileName;
    SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_GETLBTEXT, SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_GETCURSEL), fileName);
    lstrcat(fileName, SCRIPT_EXTENSION);

    std::string fullPath = ScriptFilePath(fileName);
    DosFindData found;
    if (DosFindFirst(fullPath, ORDINARY_FILES, found) != DOS_OK) {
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

    // The entries are checked before anything changes, so that a path longer than a path may be
    // is refused with the script left as it was, never cut into another path.
    // A count that a script cannot carry is refused: read in part, it would run part of the
    // script and report the whole.
    int count = 0;
    std::string digits;
    if (!ReadEntryCount(fileName, count, digits)) {
        if (digits.size() > 12)
            digits = digits.substr(0, 12) + "...";
        MessageBox(dialog,
                   CutAtDot(fileName) + " cannot be opened: its file counts " + digits
                       + " entries (NumFiles), more than the " + std::to_string(ENTRY_LIMIT)
                       + " a script can carry. Nothing has been changed.",
                   APP_CAPTION, MB_ICONINFORMATION);
        return;
    }
    // The entries are read twice from the parsed script, which stays the same until the command
    // returns to the message loop: once to check every path, then into the lists. No copy of
    // thousands of entries is held beside the lists' own.
    std::string source;
    std::string target;
    for (int number = 1; number <= count; ++number) {
        if (!ReadEntry(fileName, number, source, target)) {
            MessageBox(dialog,
                       CutAtDot(fileName) + " cannot be opened: entry " + std::to_string(number) +
                           " holds a path longer than 127 characters, which a script cannot carry. "
                           "Nothing has been changed.",
                       APP_CAPTION, MB_ICONINFORMATION);
            return;
        }
    }

    EmptyEntryTable(dialog);

    ScriptOpen = 1;
    lstrcpy(ScriptFileName, fileName);

    for (int number = 1; number <= count; ++number) {
        (void)ReadEntry(fileName, number, source, target); // checked above, in the same parsed text
        RaiseAscii(source);
        RaiseAscii(target);
        SendDlgItemMessage(dialog, IDC_SOURCELIST, LB_ADDSTRING, source);
        SendDlgItemMessage(dialog, IDC_TARGETLIST, LB_ADDSTRING, target);
    }
}
