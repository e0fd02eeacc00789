// SPDX-License-Identifier: GPL-3.0-or-later
// A status line below a top-level window's controls: what the stand-in adds to the window
// services for a long command to tell how far it has come. The view shows it under the window's
// client area, which keeps its size and its controls their places, and tells assistive technology
// of it (a progress bar named by the text). Nothing of it reaches the program's messages.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <string_view>

// Shows `text` in the window's status line, with a bar at `percent` (0 to 100; below 0: no bar).
// An empty text takes the line away.
BOOL SetStatusLine(HWND window, std::string_view text, int percent);
// What the status line shows; false for a window that has none.
BOOL GetStatusLine(HWND window, std::string& text, int& percent);
