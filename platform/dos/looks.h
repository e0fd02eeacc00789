// SPDX-License-Identifier: GPL-3.0-or-later
// Looks at files: what the existence test and the stamp search see of one file, fresh or fetched
// ahead. A look ahead (DosLookAhead) resolves and stats a list of paths on a few threads at once,
// so that a run over thousands of entries that are all up to date does not wait for one stat after
// another. A look fetched ahead holds only while it is fresh: taken less than a second ago, and
// after the stand-in last changed any file (so never before the run's latest copy). Another look,
// and a file found missing ahead, is taken afresh.
#pragma once

#include "platform/dos.h"
#include "platform/dos/posix/file_time.h"
#include "platform/dos/posix/names.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace dos {

// What a stat of a file tells: as much as the DOS side asks of it.
struct FileFacts {
    mode_t mode = 0;
    std::uint64_t size = 0; // 0 for anything but a regular file
    DosFileTime modified;

    void take(const struct stat& info);
};

struct Look {
    DosError error = DOS_OK; // of the resolution, or DOS_FILE_NOT_FOUND when there is nothing to stat
    std::string name; // the host name; empty at a drive's root
    std::string hostPath; // of a fresh look
    FileFacts file;
    // The stamp words of the modification time, once worked out.
    bool stamped = false;
    WORD date = 0;
    WORD time = 0;

    // Works the stamp words out, when that has not been done yet.
    void stamp();
};

// The look fetched ahead at `dosPath`, when there is one and it still holds: a file found. Its
// name is the last name as asked, which may differ from the host name in case alone.
bool lookedAhead(std::string_view dosPath, Look& look);
// A fresh look at the path. Gives look.error.
DosError lookAt(const posix::DosPathParts& parts, Look& look);

// The stand-in has changed a file: made, emptied, written, stamped, replaced or removed one. Looks
// taken ahead before then are taken afresh.
void changingFiles();

// How many times the stand-in has changed files: a look taken when it was so many still holds.
std::uint64_t changesOfFiles();
using posix::monotonicNow;
// A look older than this is taken afresh: another program may have changed the file since.
inline constexpr std::int64_t MostAge = 1'000'000'000; // nanoseconds

// Marks a change of files once the call that makes it has ended, so that no look taken while it
// was under way counts as taken after it.
struct ChangesFiles {
    ChangesFiles() = default;
    ChangesFiles(const ChangesFiles&) = delete;
    ChangesFiles& operator=(const ChangesFiles&) = delete;
    ~ChangesFiles() { changingFiles(); }
};

// Forgets what was fetched ahead: the current position changed, or the DOS side is reset.
void endLookAhead();

} // namespace dos
