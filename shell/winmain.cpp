// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the single running copy, the main window class, the main dialog and the message loop.
#include "shell/shell.h"

#include "scripts/scripts.h"

// Gives the focus to a copy already running and ends, or else builds the main dialog and pumps its
// messages until the program quits. StartMainDialog registers the class and creates the window,
// then InitMainDialog sets the controls and the shared script state before the script list is
// filled.
int WinMain(HINSTANCE instance, HINSTANCE previous, const std::string& /*commandLine*/, int showState)
{
    AppInstance = instance;

    if (previous) {
        HWND running = FindWindow("TERVANE", APP_CAPTION);
        ShowWindow(running, SW_SHOWNORMAL);
        SetFocus(running);
        return 0;
    }

    HWND dialog = StartMainDialog(instance);
    if (!dialog) {
        MessageBox(HWND(), "Tervane Backup could not create its main window.", APP_CAPTION, MB_ICONSTOP);
        return 1;
    }
    ShowWindow(dialog, showState);
    SetFocus(GetDlgItem(dialog, IDC_CREATE));

    MSG message;
    while (GetMessage(message, HWND(), 0, 0)) {
        // Dialog keys such as Tab, Enter and Escape are handled here, the last two as IDOK and
        // IDCANCEL commands; a message handled this way must not be dispatched again.
        if (dialog && IsDialogMessage(dialog, message))
            continue;
        TranslateMessage(message);
        DispatchMessage(message);
    }
    // WM_QUIT ends the loop, and its wParam is the value given to PostQuitMessage: 0 when
    // TERVANEPROC handles WM_CLOSE.
    return int(message.wParam);
}

HWND StartMainDialog(HINSTANCE instance)
{
    WNDCLASS windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    // CreateDialog below gets no dialog procedure, so messages reach TERVANEPROC through the
    // class.
    windowClass.lpfnWndProc = TERVANEPROC;
    windowClass.cbClsExtra = 0;
    // A class that serves a dialog must reserve these bytes for the dialog manager's own state.
    windowClass.cbWndExtra = DLGWINDOWEXTRA;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIcon(instance, "TERVANE");
    windowClass.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
    windowClass.hbrBackground = GetStockObject(LTGRAY_BRUSH);
    windowClass.lpszClassName = "tervane";
    // A class that is already known (the dialog made again in one process) serves just as well.
    (void)RegisterClass(windowClass);

    // Must precede InitMainDialog, which sets the window's caption from DialogTitle.
    lstrcpy(DialogTitle, APP_CAPTION);
    HWND dialog = CreateDialog(instance, "tervane", HWND(), nullptr);
    if (!dialog)
        return dialog;
    InitMainDialog(dialog);
    FillScriptList(dialog);
    return dialog;
}

int InitMainDialog(HWND dialog)
{
    lstrcpy(DirSpec, "*.*");
    SendDlgItemMessage(dialog, IDC_SOURCELIST, LB_SETHORIZONTALEXTENT, 400);
    SendDlgItemMessage(dialog, IDC_TARGETLIST, LB_SETHORIZONTALEXTENT, 400);
    SendDlgItemMessage(dialog, IDC_BROWSER, LB_DIR, FULL_LISTING, "*.*");
    SetWindowText(dialog, DialogTitle);
    CheckRadioButton(dialog, IDC_BACKUP, IDC_RESTORE, IDC_BACKUP);
    // CancelCommand offers to save only when this is 1, so an untouched dialog closes without
    // asking.
    ScriptModified = 0;
    ScriptOpen = 0;
    return 0;
}
