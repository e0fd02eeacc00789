// SPDX-License-Identifier: GPL-3.0-or-later
// A double-click on a row of the file browser: a file row becomes the text of the Source File box.
#include "entries/entries.h"

#include "platform/dos.h"

// The browser position as a text: the drive letter, ":\", then the directory as DOS gives it, so
// that it ends in a backslash only at a root.
static std::string DirectoryText()
{
    std::string directory;
    (void)DosCurrentDirectory(0, directory); // on failure the root is what the list shows
    std::string text(1, char('A' + DosCurrentDrive()));
    lstrcat(text, ":\\");
    lstrcat(text, directory);
    return text;
}

int PickBrowserEntry(HWND dialog)
{
    HWND browser = GetDlgItem(dialog, IDC_BROWSER);
    std::string row;
    SendMessage(browser, LB_GETTEXT, SendMessage(browser, LB_GETCURSEL), row);

    if (!row.empty() && row.front() == '[')
        return 1;

    std::string path = DirectoryText();
    if (path.back() != '\\')
        lstrcat(path, "\\");
    lstrcat(path, row);

    SetDlgItemText(dialog, IDC_SOURCEFILE, path);
    return 0;
}
