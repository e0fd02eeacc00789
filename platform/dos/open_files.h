// SPDX-License-Identifier: GPL-3.0-or-later
// An open file of the DOS face, and what the calls on files share: how a file is opened, the
// refusals of what is no regular file, the listing afresh of a folder that changed, and a failure
// on an open file. It lies below both tables of open files, so that the table of replacements
// (replacement_table.h) needs nothing of the table of handles (handles.h), which asks it.
#pragma once

#include "platform/dos.h"
#include "platform/dos/posix/dircache.h"
#include "platform/dos/posix/host_error.h"
#include "platform/dos/posix/places.h"

#include <fcntl.h>
#include <initializer_list>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace dos {

// How the stand-in opens a file that a DOS path names: the walk has followed the links that may
// be followed, and a FIFO or a device put in a file's place never blocks the open.
inline constexpr int OpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

struct OpenFile {
    posix::Place place;  // where the file lies; for a replacement, the to-file's place
    std::string name;    // the name its DOS path reached, before any link was followed
    std::string dosPath; // as it was opened, for the extended error
    // The position of the next read or write. Kept here, not in the descriptor, so that a read or a
    // write is one call at its offset and a seek or a tell none.
    off_t position = 0;

    // Reading a file with holes: the hole last found, read as zeros without reading the disk.
    bool sparse = false;
    off_t holeFrom = 0;
    off_t holeTo = 0;
};

// Something at `path` that is not a regular file: a folder, a FIFO, a device, a socket.
DosError notAFile(const std::string& path, mode_t mode);
// The refusals of a create over an existing path: a directory, anything that is not a regular
// file, and a read-only file.
DosError refusalOfExisting(const std::string& path, const struct stat& info);
// The stand-in made, removed or renamed the files `names` in the folder of `place` (the file
// there, its partial file): the folder's listing takes them as they are now.
void folderChanged(const posix::Place& place, std::initializer_list<posix::ChangedName> names);
// The stand-in made a folder at `place`: the folder that holds it is synced with the renames of
// the next group of replacements, so that a copy put in place inside it stays there through a
// power cut; and taken for that.
void folderMade(const posix::Place& place);
std::vector<posix::Place> takeFoldersMadeIn();
// A call on the open file failed: its error goes with the file as the host names it.
DosError failedOn(const OpenFile& file, DosError dosError, posix::HostError hostError);

} // namespace dos
