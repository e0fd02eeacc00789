// SPDX-License-Identifier: GPL-3.0-or-later
// What the work on a script other than its run finds, for a program that follows it: the pairs a
// run would copy or stop at, whether the copies still hold the bytes their stamps promise, the
// versions kept of each pair's files, and putting back what the last run replaced.
#pragma once

#include "backup/backup.h"
#include "platform/dos.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a run would make of a pair, copying nothing.
struct PairCheck {
    enum class Finding {
        UpToDate,       // the stamps are equal (and, verified, the bytes too)
        WouldCopy,      // the stamps differ, and the copy could be made
        WouldFail,      // a run would stop at it; `cause` says why
        ContentsDiffer, // verified: the stamps are equal and the bytes are not
        Unreadable,     // verified: either file could not be read through; `cause` says why
        EntryBegun,     // the pair told is a folder or pattern entry, whose files come next
        EntryEnded,     // its files are told; `onlyWritten` were found only on the side a run writes
        LeftOut,        // the pair's source is a link, or no file or folder, that a run leaves out
    };
    Finding finding;
    DosErrorInfo cause;
    std::size_t onlyWritten = 0;
};
// Judges each pair of the open script's entries in the run's direction, as a run would, and tells
// each finding as it is made; with `verify`, reads both files of every pair whose stamps are equal.
void CheckEntries(HWND dialog, bool backup, bool verify, const std::function<void(const EntryPair&, const PairCheck&)>& tell);

// The versions kept of the two files of each entry, told an entry at a time; gives how many there
// are in all (each counted once) and the bytes of the disk they alone hold.
struct KeptVersion {
    const std::string* file; // the entry's source or target
    DosVersion version;
};
struct VersionsTaken {
    std::size_t count = 0;
    std::int64_t bytes = 0;
};
VersionsTaken ListEntryVersions(HWND dialog, const std::function<void(const EntryPair&, const std::vector<KeptVersion>&)>& tell);

// A file that the last run of a script replaced, and what putting it back found.
struct UndoneFile {
    enum class Finding {
        NoVersionKept, // the run replaced it without a version; `why` says why
        VersionGone,   // its version is no longer the file the run kept; `why` is where it was
        WouldPutBack,  // asked only what would be done
        PutBack,
        NotPutBack, // `cause` says why
    };
    std::string dosPath;
    Finding finding;
    std::string why;
    std::int64_t replaced = 0; // when its version was kept
    DosErrorInfo cause;
};
// Puts every file that the last run of the script `name` to replace files replaced back as it was
// before that run (a file replaced more than once from its first version), each as a run copies,
// keeping what it replaces as versions and recording it as the script's last run; with `check`,
// only tells what it would put back. Tells each file as it goes; false where the script's runs
// have replaced nothing that is known.
bool UndoLastRun(const std::string& name, bool check, const std::function<void(const UndoneFile&)>& tell);
