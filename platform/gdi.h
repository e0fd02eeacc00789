// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing services of the Windows face (GDI): brushes and the colour settings of a device context.
// A device context here only records what a window procedure sets during WM_CTLCOLOR. The window
// services' state layer (platform/window/) implements them.
#pragma once

#include "platform/wintypes.h"

enum class StockObject { WhiteBrush, LtGrayBrush, GrayBrush, BlackBrush, NullBrush };
inline constexpr StockObject WHITE_BRUSH = StockObject::WhiteBrush;
inline constexpr StockObject LTGRAY_BRUSH = StockObject::LtGrayBrush;
inline constexpr StockObject GRAY_BRUSH = StockObject::GrayBrush;
inline constexpr StockObject BLACK_BRUSH = StockObject::BlackBrush;
inline constexpr StockObject NULL_BRUSH = StockObject::NullBrush;

enum : int {
    TRANSPARENT = 1,
    OPAQUE = 2,
};

HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH GetStockObject(StockObject object);
// Stock brushes are never deleted; deleting one is harmless.
BOOL DeleteObject(HBRUSH brush);
// The colour of a brush, for the stand-in and for tests.
COLORREF BrushColour(HBRUSH brush);

// Each gives the previous setting.
int SetBkMode(HDC dc, int mode);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
