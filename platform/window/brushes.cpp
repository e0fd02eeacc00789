// SPDX-License-Identifier: GPL-3.0-or-later
// Brushes and the recording device contexts of WM_CTLCOLOR. Handles are numbers below 0x10000, as
// a brush travels in the low word of a window procedure's result.
#include "platform/window/brushes.h"

#include <cstdint>
#include <map>

namespace StandIn {
namespace {

// Stock brushes have the handles 1 to 5, in the order of StockObject.
constexpr std::uint32_t FirstSolidBrush = 0x10;

// One process-wide store behind every function here. Each map's keys are the live handles, so a
// deleted brush or released context is simply no longer found.
struct GdiState {
    std::map<std::uint32_t, COLORREF> solidBrushes;
    std::map<std::uint32_t, DeviceContextState> contexts;
    std::uint32_t nextBrush = FirstSolidBrush;
    std::uint32_t nextContext = 1;
};

GdiState& gdi()
{
    static GdiState state;
    return state;
}

std::optional<COLORREF> stockFill(std::uint32_t id)
{
    switch (id) {
    case 1 + int(StockObject::WhiteBrush): return RGB(255, 255, 255);
    case 1 + int(StockObject::LtGrayBrush): return RGB(192, 192, 192);
    case 1 + int(StockObject::GrayBrush): return RGB(128, 128, 128);
    case 1 + int(StockObject::BlackBrush): return RGB(0, 0, 0);
    default: return std::nullopt;
    }
}

// Handles 6 to 15 are neither stock nor solid, since solid brushes start at 0x10; they are found
// nowhere and paint nothing.
bool isStock(std::uint32_t id) { return id >= 1 && id <= 1 + std::uint32_t(StockObject::NullBrush); }

DeviceContextState* context(HDC dc)
{
    auto it = gdi().contexts.find(dc.id);
    return it == gdi().contexts.end() ? nullptr : &it->second;
}

// Records one colour of a device context; gives the one it had (`unset` until it is set).
COLORREF setColour(HDC dc, std::optional<COLORREF> DeviceContextState::*colourOf, COLORREF unset, COLORREF colour)
{
    DeviceContextState* state = context(dc);
    if (!state)
        return 0;
    // The old value is read before it is overwritten. A colour never set reports `unset`, which
    // the two callers give as black for text and white for background.
    const COLORREF previous = (state->*colourOf).value_or(unset);
    state->*colourOf = colour & 0xFFFFFF;
    return previous;
}

} // namespace

std::optional<COLORREF> brushFill(HBRUSH brush)
{
    // Stock handles have no entry in the map, so they must be answered first; the null brush gives
    // nothing here, although it is a valid handle.
    if (isStock(brush.id))
        return stockFill(brush.id);
    auto it = gdi().solidBrushes.find(brush.id);
    if (it == gdi().solidBrushes.end())
        return std::nullopt;
    return it->second;
}

HDC createRecordingContext()
{
    // When every number is taken the id is 0: no entry is made, and setters given that handle find
    // no context and return 0.
    std::uint32_t id = freeHandle(gdi().contexts, gdi().nextContext, 1);
    if (id)
        gdi().contexts[id] = {};
    return HDC(id);
}

// The pointer holds until this context is released or resetGdi runs; adding other contexts to the
// map does not move it.
const DeviceContextState* recordingContext(HDC dc) { return context(dc); }

void releaseRecordingContext(HDC dc) { gdi().contexts.erase(dc.id); }

void resetGdi()
{
    gdi().solidBrushes.clear();
    gdi().contexts.clear();
    gdi().nextBrush = FirstSolidBrush;
}

} // namespace StandIn

using namespace StandIn;

HBRUSH CreateSolidBrush(COLORREF colour)
{
    std::uint32_t id = freeHandle(gdi().solidBrushes, gdi().nextBrush, FirstSolidBrush);
    if (id)
        gdi().solidBrushes[id] = colour & 0xFFFFFF;
    return HBRUSH(id);
}

HBRUSH GetStockObject(StockObject object) { return HBRUSH(1 + std::uint32_t(object)); }

BOOL DeleteObject(HBRUSH brush)
{
    // Deleting a stock brush succeeds and changes nothing. A solid brush gives TRUE once, and
    // FALSE when it is deleted again.
    if (isStock(brush.id))
        return TRUE;
    return gdi().solidBrushes.erase(brush.id) ? TRUE : FALSE;
}

// Black also stands for a brush without a colour; brushFill tells the two apart.
COLORREF BrushColour(HBRUSH brush) { return brushFill(brush).value_or(0); }

int SetBkMode(HDC dc, int mode)
{
    DeviceContextState* state = context(dc);
    // An unknown mode leaves the state as it was. Otherwise the answer is the earlier mode, OPAQUE
    // when none was set.
    if (!state || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    int previous = state->backgroundMode.value_or(OPAQUE);
    state->backgroundMode = mode;
    return previous;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) { return setColour(dc, &DeviceContextState::textColour, RGB(0, 0, 0), colour); }

COLORREF SetBkColor(HDC dc, COLORREF colour)
{
    return setColour(dc, &DeviceContextState::backgroundColour, RGB(255, 255, 255), colour);
}
