// SPDX-License-Identifier: GPL-3.0-or-later
// The beginning and the failing end of a call of the DOS face: a call that fails makes the
// extended error of what the host side noted on the way (posix/notes.h).
#pragma once

#include "platform/dos.h"
#include "platform/dos/posix/host_error.h"

#include <string>
#include <string_view>

namespace dos {

// Starts a DOS call: forgets what an earlier call noted and did not report, and ends the program
// where its memory has run out (DosMemoryShort).
void beginCall();

// Ends a call that failed with `error` on the DOS path `dosPath` (empty where it had none): its
// note, or the host error given here when nothing was noted, becomes the extended error. Gives
// `error`; DOS_OK changes nothing.
DosError failed(DosError error, std::string_view dosPath, posix::HostError hostError = {},
                const std::string& hostPath = {});

} // namespace dos
