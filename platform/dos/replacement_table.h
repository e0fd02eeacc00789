// SPDX-License-Identifier: GPL-3.0-or-later
// Replacements: new files that take a to-file's place only once they are whole, and the one table
// that owns them. A replacement comes into the table with its file and leaves it only when the
// file is renamed in place or removed; the table keeps its entry by handle, its entry by name, its
// bytes gathered and not yet written, and its file's place in the stop handler's list, in step.
#pragma once

#include "platform/dos.h"
#include "platform/dos/gathering.h"
#include "platform/dos/open_files.h"
#include "platform/dos/posix/descriptors.h"
#include "platform/dos/posix/flushing.h"
#include "platform/dos/posix/host_error.h"
#include "platform/dos/posix/identity.h"
#include "platform/dos/posix/places.h"

#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace dos {

// A file as it was seen: which file, its length and its times to the nanosecond. A write, a
// truncate or a rename of another file into its place changes one of them.
struct FileVersion {
    bool exists = false;
    posix::FileId id;
    off_t length = 0;
    DosFileTime modified;
    DosFileTime changed;
    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

FileVersion versionOf(const struct stat& info);
// The version of the file `place` names now. One that cannot be looked at matches none.
FileVersion versionAt(const posix::Place& place);

// The replacements listed by their to-files' names in upper case, for DosReplacing: a run asks it
// of every pair while a group of hundreds waits.
using ReplacementNames = std::unordered_multimap<std::string, DosHandle>;

// An open file whose place is its to-file's.
struct Replacement : OpenFile {
    DosHandle handle = DOS_NO_HANDLE; // its descriptor, which the table holds
    std::string partialName;          // the file being written
    ReplacementNames::iterator named; // its entry by name

    // Writing it (gathering.cpp).
    off_t startedUpTo = 0;   // write-back started for bytes below this offset
    off_t waitedUpTo = 0;    // and finished below this one
    bool writeBack = true;   // false once the file system has refused sync_file_range
    posix::HostError failed; // of a write or a write-back: the replacement is never committed
    off_t writtenTo = 0;     // the end of the furthest write: bytes after it have never been written
    off_t skippedTo = 0;     // the end of the furthest run of zeros left as a hole
    // A replacement as long as the file it replaces holds, perhaps, that file's very bytes (a file
    // only touched), and then needs no version of it. The file is read beside what is written, in
    // order, for as long as every byte is the same; once the writing ends, `sameAsOld` tells.
    posix::Descriptor old;
    off_t comparedTo = 0;
    bool sameAsOld = false;
    // Its flush, begun ahead of the commit (ReplacementTable::flushAhead); null where none was
    // begun, or once it has been waited for.
    std::unique_ptr<posix::Flush> flush;

    // Committing it (commit.cpp).
    FileVersion toVersion;  // the to-file when the replacement was made
    posix::Place fromPlace; // the file copied into it, and what it was then
    FileVersion fromVersion;
    off_t copiedLength = 0; // of the file copied into it when the replacement was made
    // The modification time given to it. A file system that writes its data to its store after
    // the time was set (FUSE, network file systems) stamps it again then: the time is set again
    // once the data is on disk, and checked once the file is in place.
    std::optional<timespec> stamp;
};

class ReplacementTable {
public:
    ReplacementTable() = default;
    ReplacementTable(const ReplacementTable&) = delete;
    ReplacementTable& operator=(const ReplacementTable&) = delete;

    // Makes the file of a replacement of the to-file at `replacement.place` exclusively beside it,
    // under a name of its own that says what it is, locked, with `mode` (less the umask), and in
    // the stop handler's list; first removes the leftovers of earlier replacements of that to-file
    // that no live process holds. From then on the file goes through add() or drop(). Gives 0 or
    // what failed, with nothing made.
    posix::HostError create(Replacement& replacement, mode_t mode, posix::Descriptor& fd);
    // Removes a file that create() made and that was never added.
    void drop(posix::Descriptor fd, const Replacement& replacement);
    // Lists the replacement whose file create() made under its descriptor, which the table holds
    // from then on: a DOS handle is the descriptor itself. Where even the entry cannot be had for
    // want of memory, the file is removed before the failure goes on, as though it had never been
    // made.
    DosHandle add(posix::Descriptor fd, Replacement&& replacement);

    // The replacement a handle stands for; null for none.
    Replacement* find(DosHandle handle);
    bool empty() const { return open_.empty(); }
    std::size_t size() const { return open_.size(); }
    // Whether one is to take the place of the file that `place` names, its name compared without
    // regard to case.
    bool replaces(const posix::Place& place) const;
    // Whether one is to take the place of a file of that name, in any folder.
    bool replacesName(std::string_view name) const;

    // Renames the replacement, already synced, over its to-file where `error` tells of no failure
    // yet, provided its file still lies under its own name; closes it, and removes it where anything
    // failed. It stays listed until take(). Gives 0 or what failed.
    posix::HostError rename(Replacement& replacement, posix::HostError error);
    // Closes and removes the replacement's file; it stays listed until take().
    void remove(Replacement& replacement);
    // Takes a replacement whose file was renamed or removed out of the table, with its name and
    // what was gathered for it. Allocates nothing.
    Replacement take(DosHandle handle);

    // Closes and removes the replacement and takes it out; its to-file is as it was.
    void abandon(DosHandle handle);
    // The same for every one, allocating nothing: what a program does once memory has run out.
    void abandonAll();
    // Closes and removes every one, for a reset of the DOS side, whose folders are listed afresh.
    void clear();

    // The replacement is written whole, and waits for its commit. Once a batch of such waits, the
    // batch's flushes are begun together on the flushing threads while the program goes on with
    // the next copies: a commit of hundreds then has only the last few to wait for, where it would
    // wait for them all, and a flush costs a journal commit, or a round trip to a server, that
    // the program no longer sits out.
    void flushAhead(Replacement& replacement);
    // Waits for the flush begun ahead of the replacement, if any, and takes a failure of it as the
    // replacement's own. Gives whether one was begun: the replacement is then on disk, or failed.
    bool settleFlush(Replacement& replacement);

    Gathering& gathering() { return gathering_; }

private:
    std::unordered_map<DosHandle, Replacement> open_;
    ReplacementNames byName_;
    Gathering gathering_;
    std::vector<DosHandle> unflushed_; // written whole, in the batch whose flushes are not begun yet
};

ReplacementTable& replacements();

} // namespace dos
