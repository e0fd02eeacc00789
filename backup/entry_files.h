// SPDX-License-Identifier: GPL-3.0-or-later
// The files of a script's entries, a pair at a time. An entry whose source names a file is one
// pair; one whose source ends as a folder's path ("C:\DATA\") stands for every file of that
// folder's tree, and one whose source's last name holds '*' or '?' ("C:\DATA\*.DOC") for the
// matching files of that folder alone. Each such file pairs with the file at the same place below
// the entry's target, whose folders a copy makes as it needs them.
#pragma once

#include "backup/backup.h"
#include "platform/dos.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class EntryKind { File, Tree, Pattern };
EntryKind KindOfEntry(std::string_view source);

// The files of one folder or pattern entry, walked on the side a run reads: the source's for a
// backup, the target's for a restore.
class EntryFiles {
public:
    // `lookAhead` has each file looked at with its counterpart as the walk reaches it, for a run's
    // judgement; a walk that only lists the files leaves it off.
    EntryFiles(const EntryPair& entry, bool backup, bool lookAhead = true);

    enum class Next {
        Pair,    // `pair` is the next file and its counterpart
        LeftOut, // `found` is a link or a FIFO, device or socket, which no run follows or opens
        End,     // no more files
        Failed,  // the walk could not go on; the extended error says why
        Unnamed, // `found` has a name that a DOS path cannot carry; `relative` is its host path
    };
    Next next(EntryPair& pair, DosTreeEntry& found);
    // The folder walked, as the entry has it.
    const std::string& walkedFolder() const { return from_; }
    const std::string& writtenFolder() const { return to_; }
    // Makes the folders that the copy of `pair` needs on the side it writes, each as its
    // counterpart on the side read; remembers the last made, so that a folder of many files is
    // looked at once. False with the extended error set where one cannot be made.
    bool makeFoldersFor(const EntryPair& pair);

private:
    bool backup_;
    bool lookAhead_;
    std::string from_, to_; // the folders read and written, each with its backslash
    std::string pattern_;   // empty for a whole tree
    std::optional<DosTreeEntry> walk_;
    std::string lastFolder_; // the folder written last known to be there
};

// Calls `each` with the pair of every file of the folder or pattern entry, as the walk of the side
// that a backup (or, with `backup` false, a restore) reads finds them, without looking at their
// counterparts; ends where the walk ends or cannot go on. `each` matches names only as the disk
// has them, as a run does below the entry's folders, which are taken as typed.
void EachFileOf(const EntryPair& entry, bool backup, const std::function<void(const EntryPair&)>& each);

// Every pair of a script's entries in their order: an entry of one file as it is, a folder or
// pattern entry as the pairs of its files, with its beginning and end told around them.
class EntryStream {
public:
    EntryStream(const EntryTable& entries, bool backup) : entries_(entries), backup_(backup) {}

    enum class Step {
        Pair,        // `pair()` is the next pair to judge
        EntryBegins, // `entry()` is a folder or pattern entry whose files come next
        EntryEnds,   // its files are all told
        LeftOut,     // `found()` is a link, or no file or folder, in the entry's folder
        Unnamed,     // `found()` has a name that no DOS path can carry
        Missing,     // the entry's folder on the side read is not there; the extended error says so
        Failed,      // the entry's folder could not be read on, or a folder entry's target lies
                     // inside its source or holds it; the extended error says why
        End,         // every entry is told
    };
    Step next();
    const EntryPair& pair() const { return pair_; }
    const EntryPair& entry() const { return entry_; }
    const DosTreeEntry& found() const { return found_; }
    // Why the entry's file at `found()` cannot be copied, for Unnamed.
    DosErrorInfo unnamedCause() const;
    const EntryTable& entries() const { return entries_; }
    // The walk of the folder or pattern entry whose files are being told, or null.
    EntryFiles* walking() { return walking_ ? &*walking_ : nullptr; }
    // The entries not yet begun.
    std::size_t nextEntry() const { return next_; }

private:
    const EntryTable& entries_;
    bool backup_;
    EntryPair entry_; // the last begun
    std::size_t next_ = 0;
    std::optional<EntryFiles> walking_;
    bool begun_ = false; // the walk has told a file, so its folder is there
    EntryPair pair_;
    DosTreeEntry found_;
};
