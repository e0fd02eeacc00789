// SPDX-License-Identifier: GPL-3.0-or-later
// The entry commands: the file browser, Add and Sub.
#pragma once

#include "shell/appstate.h"

int PickBrowserEntry(HWND dialog);
int BrowseInto(HWND dialog, int listId);
void AddEntry(HWND dialog);
void SubEntry(HWND dialog);
