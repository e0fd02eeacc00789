// SPDX-License-Identifier: GPL-3.0-or-later
// Moving the browser position by the selected row of a list, then listing the new position.
#include "entries/entries.h"

#include "scripts/scripts.h"

#include "platform/ascii.h"
#include "platform/dos.h"

// Files first, then the subdirectories, then the drives, each kind by a listing of its own.
static void Relist(HWND list)
{
    SendMessage(list, LB_RESETCONTENT);
    SendMessage(list, LB_DIR, DDL_ARCHIVE | DDL_SYSTEM | DDL_HIDDEN | DDL_READONLY, DirSpec);
    SendMessage(list, LB_DIR, DDL_EXCLUSIVE | DDL_DIRECTORY, "*.*");
    SendMessage(list, LB_DIR, DDL_EXCLUSIVE | DDL_DRIVES, "*.*");
}

int BrowseInto(HWND dialog, int listId)
{
    HWND list = GetDlgItem(dialog, listId);
    std::string row;
    SendMessage(list, LB_GETTEXT, SendMessage(list, LB_GETCURSEL), row);

    if (row.starts_with("[-")) {
        SetCursor(LoadCursor(HINSTANCE{}, IDC_WAIT));
        RaiseAscii(row);
        int drive = (row.size() > 2 ? row[2] : '\0') - 64;
        // A drive whose directory cannot be read still becomes current; the listing says the rest.
        (void)DosSelectDisk(unsigned(drive - 1));
        Relist(list);
    } else if (row == "[..]") {
        (void)DosChangeDirectory(".."); // a refusal leaves the position, which the listing shows
        Relist(list);
    } else if (row.find('[') != std::string::npos) {
        std::string name = row.size() >= 2 ? row.substr(1, row.size() - 2) : std::string();
        (void)DosChangeDirectory(name);
        Relist(list);
    }
    return 0;
}
