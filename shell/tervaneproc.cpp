// SPDX-License-Identifier: GPL-3.0-or-later
// The main window procedure: colours, placing, closing, the routing of every command of the main
// dialog's controls to the one operation that handles it, and the keys of the lists.
#include "shell/shell.h"

#include "backup/backup.h"
#include "backup/progress.h"
#include "entries/entries.h"
#include "scripts/scripts.h"

namespace {

// Cancel: offers to save unsaved changes, then closes the program. A save that was offered and
// failed has said so and kept the entries; the program then stays, so that nothing is lost, and
// the next Cancel can be answered No.
void CancelCommand(HWND dialog)
{
    if (ScriptModified == 1 && OfferToSave(dialog, "Script Not Saved!  Save??") == SaveOffer::SaveFailed)
        return;
    DeleteObject(MainBrush);
    SendMessage(dialog, WM_CLOSE, 0, 0);
}

// Help: shows the help document at its index; the program does not wait for it.
void HelpCommand(HWND dialog)
{
    WinHelp(dialog, "tervup.hlp", HELP_INDEX, 0);
}

// A double-click in the file browser: a bracketed row (a directory or a drive) is also entered.
void BrowserDoubleClick(HWND dialog)
{
    if (PickBrowserEntry(dialog))
        BrowseInto(dialog, IDC_BROWSER);
}

// Enter stands for OK, which the dialog has no button for; in the file browser it does what a
// double-click on the selected row does.
void EnterKey(HWND dialog)
{
    if (GetFocus() == GetDlgItem(dialog, IDC_BROWSER) && SendDlgItemMessage(dialog, IDC_BROWSER, LB_GETCURSEL) != LB_ERR)
        BrowserDoubleClick(dialog);
}

// A key in the Source Files list: Delete presses Sub, so that the entry goes by Sub's own rules.
LRESULT SourceListKey(HWND dialog, int key, HWND list)
{
    if (key != VK_DELETE || list != GetDlgItem(dialog, IDC_SOURCELIST))
        return -1;
    SendDlgItemMessage(dialog, IDC_SUB, BM_CLICK);
    return -2;
}

constexpr int ANY_NOTIFICATION = -1;

struct CommandRoute {
    int id;
    int notification; // ANY_NOTIFICATION: the code is not looked at
    void (*action)(HWND dialog);
};

// Identifiers without a row (IDCANCEL, the radio buttons, the edit boxes and the entry lists
// among them) do nothing.
constexpr CommandRoute CommandRoutes[] = {
    {IDC_CREATE, ANY_NOTIFICATION, CreateScript},
    {IDC_OPEN, ANY_NOTIFICATION, OpenScript},
    {IDC_ADD, ANY_NOTIFICATION, AddEntry},
    {IDC_SUB, ANY_NOTIFICATION, SubEntry},
    {IDC_SAVE, ANY_NOTIFICATION, SaveScript},
    {IDC_REMOVE, ANY_NOTIFICATION, RemoveScript},
    {IDC_HELP, ANY_NOTIFICATION, HelpCommand},
    {IDC_SCRIPTS, CBN_SELCHANGE, SwitchScript},
    {IDC_BROWSER, LBN_DBLCLK, BrowserDoubleClick},
    {IDC_RUN, ANY_NOTIFICATION, RunBackupRestore},
    {IDC_EXIT, ANY_NOTIFICATION, CancelCommand},
    {IDOK, ANY_NOTIFICATION, EnterKey},
};

void RouteCommand(HWND dialog, int id, int notification)
{
    for (const CommandRoute& route : CommandRoutes) {
        if (route.id == id && (route.notification == ANY_NOTIFICATION || route.notification == notification)) {
            route.action(dialog);
            return;
        }
    }
}

} // namespace

LRESULT TERVANEPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        MainBrush = CreateSolidBrush(RGB(192, 192, 192));
        MainTextColor = RGB(0, 0, 0);
        CenterOnDesktop(window);
        return 0;

    case WM_CTLCOLOR:
        switch (HIWORD(DWORD(lParam))) {
        case CTLCOLOR_BTN:
        case CTLCOLOR_DLG:
        case CTLCOLOR_STATIC: {
            HDC dc(wParam);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, MainTextColor);
            return LRESULT(MainBrush.id);
        }
        default:
            return 0;
        }

    case WM_CLOSE:
        if (RunGoing) {
            AskToStopRun(window);
            return 0;
        }
        DestroyWindow(window);
        PostQuitMessage(0);
        return 0;

    case WM_COMMAND:
        // While a run works only Cancel (the button, Escape) is heard: it asks whether to stop.
        if (RunGoing) {
            if (int(wParam) == IDC_EXIT || int(wParam) == IDCANCEL)
                AskToStopRun(window);
            return 0;
        }
        RouteCommand(window, int(wParam), HIWORD(DWORD(lParam)));
        return 0;

    case WM_VKEYTOITEM:
        return SourceListKey(window, LOWORD(wParam), HWND(LOWORD(DWORD(lParam))));
    }
    return DefWindowProc(window, message, wParam, lParam);
}
