// SPDX-License-Identifier: GPL-3.0-or-later
// The control identifiers of Tervane Backup's two dialogs, shared by the templates that give them
// and the procedures that use them.
#pragma once

// The main dialog "TERVANE".
enum : int {
    IDC_CREATE = 10,
    IDC_OPEN = 11,
    IDC_ADD = 12,
    IDC_SUB = 13,
    IDC_SAVE = 14,
    IDC_REMOVE = 15,
    IDC_HELP = 16,
    IDC_SCRIPTS = 17,
    IDC_BROWSER = 18,
    IDC_BACKUP = 19,
    IDC_RESTORE = 20,
    IDC_SOURCEFILE = 21,
    IDC_TARGETPATH = 22,
    IDC_SOURCELIST = 23,
    IDC_TARGETLIST = 24,
    IDC_RUN = 25,
    IDC_EXIT = 26,
    IDC_STATIC = -1,
};

// The name prompt "INPUT".
enum : int {
    IDC_PROMPT = 51,
    IDC_NAME = 52,
};
