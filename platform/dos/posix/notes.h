// SPDX-License-Identifier: GPL-3.0-or-later
// What a failing DOS call met, noted on the host side where the failure is found (the resolver,
// the walk, the host call), for the DOS face to make the extended error of when the call gives
// its code. Each thread notes for the call it makes.
#pragma once

#include "platform/dos.h"
#include "platform/dos/posix/host_error.h"

#include <string>
#include <vector>

namespace posix {

// Notes what the call under way has met; the first note of a call stands, since it is the nearest
// to the cause (a later step only passes the failure on).
void noteFailure(DosCause cause, std::string hostPath, HostError hostError = {}, bool folder = false);
void noteCaseClash(std::string folder, std::vector<std::string> names);
// A failure whose cause names other paths as well.
void noteFailureWithNames(DosCause cause, std::string hostPath, std::vector<std::string> names, bool folder);

// What the call under way has noted, which it then forgets.
DosErrorInfo takeNote();
// Forgets what an earlier call noted and did not report.
void forgetNote();

} // namespace posix
