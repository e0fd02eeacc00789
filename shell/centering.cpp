// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop centering of a window, used by the main dialog and the name prompt.
#include "shell/shell.h"

#include <cstdint>

// Puts the window's top left corner, on each axis, at half the desktop's length less half the
// client area's, leaving its size alone.
void CenterOnDesktop(HWND window)
{
    RECT desktop;
    RECT client;
    GetWindowRect(GetDesktopWindow(), desktop);
    GetClientRect(window, client);

    // Halving comes before subtracting, so odd lengths round first: 1024 and 501 give 512 - 250 =
    // 262.
    auto halve = [](int length) { return std::int16_t(std::int16_t(length) / 2); };
    std::int16_t halfDesktopWidth = halve(desktop.right - desktop.left);
    std::int16_t halfClientWidth = halve(client.right - client.left);
    std::int16_t x = std::int16_t(halfDesktopWidth - halfClientWidth);
    // Keeps the left edge on the desktop: widths 640 and 800 would give 320 - 400 = -80.
    if (halfDesktopWidth < halfClientWidth)
        x = 0;

    std::int16_t halfDesktopHeight = halve(desktop.bottom - desktop.top);
    std::int16_t halfClientHeight = halve(client.bottom - client.top);
    std::int16_t y = std::int16_t(halfDesktopHeight - halfClientHeight);
    if (halfDesktopHeight < halfClientHeight)
        y = 0;

    SetWindowPos(window, HWND(), x, y, 0, 0, SWP_NOSIZE);
}
