// SPDX-License-Identifier: GPL-3.0-or-later
// The window services' state layer: what its windows need of its GDI part, the colours of brushes
// and device contexts that only record what a window procedure sets while it answers WM_CTLCOLOR.
#pragma once

#include "platform/gdi.h"

#include <cstdint>
#include <optional>

namespace StandIn {

// Handles of windows, brushes and device contexts are 16-bit numbers.
inline constexpr std::uint32_t HandleLimit = 0x10000;

// The next number not in `used`, at or after `next`, wrapping within [first, HandleLimit); 0 when
// all are taken. `next` moves past the number given.
template <class Map>
std::uint32_t freeHandle(const Map& used, std::uint32_t& next, std::uint32_t first)
{
    for (std::uint32_t tried = 0; tried < HandleLimit - first; ++tried) {
        std::uint32_t id = next;
        next = next + 1 >= HandleLimit ? first : next + 1;
        if (!used.count(id))
            return id;
    }
    return 0;
}

struct DeviceContextState {
    std::optional<int> backgroundMode;
    std::optional<COLORREF> textColour;
    std::optional<COLORREF> backgroundColour;
};

// The colour a brush paints with, or nothing for the null brush and for handles that are not
// brushes (a deleted brush among them).
std::optional<COLORREF> brushFill(HBRUSH brush);

HDC createRecordingContext();
const DeviceContextState* recordingContext(HDC dc);
void releaseRecordingContext(HDC dc);

// Forgets every solid brush and device context (the stock brushes stay).
void resetGdi();

} // namespace StandIn
