// SPDX-License-Identifier: GPL-3.0-or-later
// The memory held back for the end of a program whose memory runs out (DosReleaseMemoryReserve).
#pragma once

namespace dos {

// Holds the memory reserve, once.
void holdMemoryReserve();
// Throws DosMemoryShort once the reserve has been given to an allocation that found no memory.
void endIfMemoryRanShort();

} // namespace dos
