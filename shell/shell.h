// SPDX-License-Identifier: GPL-3.0-or-later
// The shell: start-up, the two dialogs' procedures and the resources they are made from.
#pragma once

#include "shell/appstate.h"

#include <string>

int WinMain(HINSTANCE instance, HINSTANCE previous, const std::string& commandLine, int showState);
// Registers the main window class and creates, prepares and fills the main dialog, not yet shown:
// the part of start-up that the headless runner and the tests share with WinMain.
HWND StartMainDialog(HINSTANCE instance);
int InitMainDialog(HWND dialog);
LRESULT TERVANEPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINPUTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Desktop centering, shared by both dialogs: the client area's size centred on the desktop, each
// coordinate clamped at 0, in signed 16-bit arithmetic; the size does not change.
void CenterOnDesktop(HWND window);

// The resources of the program: the dialog templates "TERVANE" and "INPUT", the icon "TERVANE",
// and the directories of the help document.
ResourceTable TervaneResources();
