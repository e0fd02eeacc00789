// SPDX-License-Identifier: GPL-3.0-or-later
// The run's copies that are whole but not yet in place, and the copy of one file.
#pragma once

#include "shell/appstate.h"

#include "backup/progress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Copies of a run that are whole but not yet in place. They are committed in groups: the run
// commits them before it looks at a file that one of them is to replace, when the group is full
// or has waited long enough, before any failure is reported and before the outcome.
struct PendingCopies {
    struct Copy {
        DosHandle handle;
        std::string to;
        std::string source; // its pair, as the edit boxes show it
        std::string target;
        std::int64_t length;
        int number;    // among the run's copies, for its observer
        bool deciding; // its pair was being decided again
    };
    bool backup = true; // the run's direction
    std::vector<Copy> copies;
    std::int64_t bytes = 0;
    DWORD since = 0; // when the oldest was added
    int made = 0;    // copies added so far
    int placed = 0;  // and put in place
    // A copy given up at its commit because its to-file or from-file had changed since it was
    // made: its pair is to be decided again, before the copies after it go in place. A pair
    // decided again whose copy is outdated once more stops the run.
    std::optional<Copy> outdated;
    bool deciding = false; // the run is deciding such a pair again
    std::string source, target; // the pair being decided, as the edit boxes show it
    std::string stop;      // the outcome of a stop met while the copies were put in place
    std::vector<DosReplaced> replaced; // the files the copies put in place replaced, in order
    RunProgress progress;
};
// Adds a whole copy of the pair being decided.
void AddPendingCopy(PendingCopies& pending, DosHandle handle, std::string_view to, std::int64_t length);
// Whether the group is to be committed now, before `adding` more bytes are written.
bool PendingCopiesDue(const PendingCopies& pending, std::int64_t adding);
// Commits the copies in the order they were added, up to one whose files changed since it was
// made, which becomes `outdated`; the copies after it wait on. On a failure shows its pair again in
// the edit boxes and the failure in the "Copy File" box, gives up the copies after it, sets
// `stop` and gives false.
bool CommitPendingCopies(HWND window, PendingCopies& pending);
// The outcome of a run that stopped at a copy: its to path, then " - Error in Path Statement!".
std::string StoppedAt(std::string_view to);
// Puts every waiting copy in place, deciding an outdated pair again in its turn. False when the
// run stops there; `stop` then holds the outcome.
bool SettlePendingCopies(HWND dialog, PendingCopies& pending);
// Copies one file into a replacement of the to-file and adds it to `pending`. On a failure,
// commits the group first; when that fails the group's failure is the one shown.
int CopyOneFile(HWND window, std::string_view fromPath, std::string_view toPath, PendingCopies& pending);
