// What the windowing side of the stand-in needs from the drawing side: hollow brushes, and device
// contexts that only record the colours a window procedure sets while it answers WM_CTLCOLOR.
#pragma once

#include "platform/gdi.h"

#include <optional>

namespace StandIn {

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
