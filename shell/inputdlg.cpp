// SPDX-License-Identifier: GPL-3.0-or-later
// The name prompt: a modal dialog that asks for one line of text under the caption and prompt
// line that its caller has put into DialogTitle and DialogPrompt, and gives it back in InputName.
#include "shell/shell.h"

BOOL WINPUTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        PromptBrush = CreateSolidBrush(RGB(192, 192, 192));
        SetWindowText(dialog, DialogTitle);
        SendDlgItemMessage(dialog, IDC_PROMPT, WM_SETTEXT, DialogPrompt);
        CenterOnDesktop(dialog);
        ShowWindow(dialog, SW_SHOW);
        return TRUE;

    case WM_CTLCOLOR: {
        HDC dc(wParam);
        switch (HIWORD(DWORD(lParam))) {
        case CTLCOLOR_BTN:
            return BOOL(PromptBrush.id);
        case CTLCOLOR_DLG:
        case CTLCOLOR_STATIC:
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(0, 0, 0));
            SetBkColor(dc, RGB(192, 192, 192));
            return BOOL(PromptBrush.id);
        default:
            return FALSE;
        }
    }

    case WM_COMMAND:
        switch (wParam) {
        case IDOK:
            GetDlgItemText(dialog, IDC_NAME, InputName, NAME_INPUT_LIMIT + 1);
            break;
        case IDCANCEL:
            InputName.clear();
            break;
        default:
            return FALSE;
        }
        DeleteObject(PromptBrush);
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}
