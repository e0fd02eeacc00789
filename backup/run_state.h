// SPDX-License-Identifier: GPL-3.0-or-later
// A run under way: its control, the copies that wait to go in place, what it has done, and the
// copy of one file.
#pragma once

#include "backup/backup.h"
#include "backup/progress.h"
#include "shell/appstate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A copy that is whole and carries its from-file's time, waiting to take its to-file's place.
struct WaitingCopy {
    DosHandle handle;
    std::string to;
    std::string source; // its pair, as the edit boxes show it
    std::string target;
    std::int64_t length;
    int number; // among the run's copies, for its observers
    bool again; // its pair was being decided again
    bool exact; // its pair's names match only names of the same case
};

// The copies of a run that wait to go in place together: committed when the group is full or has
// waited long enough, before a file that one of them is to replace is looked at, before a failure
// is reported and before the outcome. A copy given up at its commit because its to-file or
// from-file had changed since it was made is `outdated`: its pair is to be decided again before
// the copies after it go in place, which wait meanwhile.
class CopyGroup {
public:
    void add(WaitingCopy copy);
    // Whether the group is to go in place now, before `adding` more bytes are written; never
    // while an outdated pair waits to be decided again.
    bool due(std::int64_t adding) const;
    // Whether a copy waits for a to-file whose path differs from `to` only in case: on a drive
    // that does not tell them apart, it would take that file's place.
    bool holdsTwinOf(const std::string& to) const;
    bool empty() const { return copies_.empty(); }
    // Takes the copies out of the group, to wait apart while an outdated pair is decided again;
    // and puts them back.
    std::vector<WaitingCopy> setAside();
    void putBack(std::vector<WaitingCopy> copies);
    // Gives every copy up; their to-files stay as they were.
    void abandon();

    std::optional<WaitingCopy> outdated;

private:
    friend bool CommitWaitingCopies(struct RunState& run);
    std::vector<WaitingCopy> copies_;
    std::int64_t bytes_ = 0;
    DWORD since_ = 0; // when the oldest was added
};

// What a run has done so far.
struct RunTally {
    int made = 0;   // copies made
    int placed = 0; // and put in place
    std::vector<DosReplaced> replaced; // the files the copies put in place replaced, in order
    int leftOut = 0;                   // links and other things not files met in entries' folders
    std::vector<std::string> leftOutNamed; // the first few of them, with why
};

struct RunState {
    RunState(HWND dialog, bool backup) : dialog(dialog), backup(backup), control(dialog) {}

    HWND dialog;
    bool backup;
    RunControl control;
    CopyGroup group;
    RunTally tally;
    class EntryStream* stream = nullptr; // the pairs of the script's entries, in their order
    bool deciding = false;      // an outdated pair is being decided again
    std::string source, target; // the pair being decided, as the edit boxes show it
    bool exact = false;         // and whether its names match only names of the same case
    std::string stop;           // the outcome of a stop met while copies were put in place
};

// Puts the waiting copies in place, in the order they were made, up to one whose files changed
// since it was made, which becomes the group's `outdated`; the copies after it wait on. On a
// failure shows its pair again in the edit boxes and the failure in the "Copy File" box, gives up
// the copies after it, sets `stop` and gives false.
bool CommitWaitingCopies(RunState& run);

enum CopyResult : int {
    COPY_DONE = 0,      // the copy waits in the group
    COPY_NO_SOURCE = 1, // the from-file could not be opened; said in its box
    COPY_NO_TARGET = 2, // no replacement of the to-file could be made; said in its box
    COPY_STOPPED = 3,   // stopped, said in a box or by a stop asked
    COPY_AGAIN = 4,     // to be tried again once an outdated pair has been decided again
};
// Copies one file into a replacement of the to-file and adds it to the group. On a failure puts
// the waiting copies in place first (a failure of theirs is the one shown), then shows its own.
int CopyOneFile(RunState& run, std::string_view fromPath, std::string_view toPath);

// The outcome of a run that stopped at a copy: its to path, then " - Error in Path Statement!".
std::string PathStatementError(std::string_view to);
