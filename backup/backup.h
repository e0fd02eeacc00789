// SPDX-License-Identifier: GPL-3.0-or-later
// The OK command: a backup or a restore of the open script, and how it judges each pair.
#pragma once

#include "shell/appstate.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

void RunBackupRestore(HWND dialog);
// One entry of the entry table: a row of Source Files and the row of Target Paths beside it.
struct EntryPair {
    std::string source;
    std::string target;
    // A file of a folder or pattern entry: its names are as they are on disk, and match only
    // names of the same case.
    bool exact = false;
};
// The entry table as a run reads it: each pair read from the two lists when it is asked for, so
// that a run over thousands of entries keeps no second copy of their texts. The lists stay as they
// are meanwhile: a run holds the controls that change them.
class EntryTable {
public:
    explicit EntryTable(HWND dialog);
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    EntryPair operator[](std::size_t index) const;

private:
    HWND sources_;
    HWND targets_;
    std::size_t count_ = 0;
};
// Fetches ahead the looks a run over the pairs takes, in its order: for each pair the file it
// copies from, then the file it copies to.
void LookAheadAtPairs(const EntryTable& pairs, bool backup);
// The stamp words, and the time they stand for to the nanosecond: beyond the years 1980 to 2107
// the words hold a limit that many times share, and only the time itself tells them apart.
void GetFileStamp(std::string_view path, WORD& time, WORD& date, DosFileTime& exact);
// What a run finds of a pair before it copies anything, judged on its files as they are now.
enum class PairVerdict {
    UpToDate,    // the stamps are equal: the pair is left as it is
    Copy,        // the stamps differ
    FromMissing, // the from-file does not exist: the run stops
    NotAFile,    // the from path, or the to path, names a folder or anything else that is not a
                 // regular file: the run stops
};
// Judges the pair of an entry in the run's direction (Back Up reads the source, Restore the
// target); `at` is the path that the run stops at, `fromSize` the length of the file to copy.
PairVerdict JudgePair(std::string_view source, std::string_view target, bool backup, std::string& at,
                      std::uint64_t& fromSize);
// Whether a path names something that is there and is no regular file (a folder, a device), or
// ends as only a folder's path does.
bool NamesNoFile(std::string_view path);
// What the run found at a path without a DOS call failing, in the words of the extended error.
DosErrorInfo FoundAt(std::string_view path, DosCause cause, DosError error, bool folder = false);
// Why a path is no file to copy.
DosErrorInfo NotAFileCause(std::string_view path);
