// SPDX-License-Identifier: GPL-3.0-or-later
// The extended error on the POSIX side: what a failing DOS call met, noted where the failure is
// found (the resolver, the walk, the host call) and handed to the DOS face when the call gives
// its code.
#pragma once

#include "platform/dos.h"
#include "platform/dos/posix/host_error.h"

#include <string>
#include <string_view>
#include <vector>

namespace posix {

// Starts a DOS call: forgets what an earlier call noted and did not report.
void beginCall();
// Holds the memory reserve (DosReleaseMemoryReserve), once.
void holdMemoryReserve();
// Throws DosMemoryShort once the reserve has been given to an allocation that found no memory.
void endIfMemoryRanShort();

// Notes what the call has met; the first note of a call stands, since it is the nearest to the
// cause (a later step only passes the failure on).
void noteFailure(DosCause cause, std::string hostPath, HostError hostError = {}, bool folder = false);
void noteCaseClash(std::string folder, std::vector<std::string> names);

// Ends a call that failed with `error` on the DOS path `dosPath` (empty where it had none): its
// note, or the host error given here when nothing was noted, becomes the extended error. Gives
// `error`; DOS_OK changes nothing.
DosError failed(DosError error, std::string_view dosPath, HostError hostError = {}, const std::string& hostPath = {});

} // namespace posix
