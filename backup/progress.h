// SPDX-License-Identifier: GPL-3.0-or-later
// A run that shows itself while it works: the window is drawn and answers the person at it now and
// then, a copy that lasts shows how far it and the run have come, and Cancel asks whether to stop.
#pragma once

#include "shell/appstate.h"

#include <cstdint>
#include <string>
#include <vector>

struct EntryPair;

struct RunProgress {
    bool backup = true;
    const std::vector<EntryPair>* pairs = nullptr; // the run's entries
    std::size_t next = 0;  // the entry after the one being decided
    DWORD started = 0;     // when the run began
    DWORD answered = 0;    // when the window last had its turn
    std::int64_t done = 0; // bytes of the copies finished
    // The copy under way.
    DWORD copyStarted = 0;
    std::int64_t copyLength = 0;
    // The bytes the run is to copy, estimated once a copy lasts; 0 before then.
    std::int64_t total = 0;
    bool shown = false; // the status line and the title tell of a copy
    DWORD lastShown = 0;
};

// Gives the window its turn when it has waited long enough: what is pending is drawn and every
// queued message dispatched, Cancel among them. False once the person has asked the run to stop.
bool KeepAnswering(HWND dialog, RunProgress& progress);
// A copy begins, goes on, ends: shown when it lasts more than a second.
void CopyBegins(RunProgress& progress, std::int64_t length);
bool CopyGoesOn(HWND dialog, RunProgress& progress, std::string_view from, std::int64_t copied);
void CopyEnds(RunProgress& progress);
// Cancel, Escape or the close box during a run: asks whether to stop it.
void AskToStopRun(HWND dialog);
// A time still to go, in whole seconds rounded up ("7 s", "2 min 05 s", "1 h 02 min"): a copy
// never claims to be done before it is.
std::string TimeStillToGo(double seconds);
// The outcome of a run that the person stopped.
std::string StoppedByPerson(bool backup, int copied);
