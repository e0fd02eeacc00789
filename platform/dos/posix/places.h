// SPDX-License-Identifier: GPL-3.0-or-later
// Reaching a host file safely for opening, making or removing it: the directory that holds it is
// opened one name at a time from the root, so that no name on the way can be swapped for a link
// between a check and its use, and every open, create, rename and delete happens relative to that
// directory.
//
// Symbolic links are followed only where that is safe: a link that belongs to the user running the
// program, or one in a directory that nobody else can write (no group or other write bit, owned by
// that user or by root). A link anywhere else may have been planted by another user to send a write
// outside every drive, so it is refused, as the kernel refuses links in sticky world-writable
// directories; here the rule holds in every directory.
//
// A directory once reached is kept open, and used again for as long as its path still leads to
// that same directory (one stat tells): a run over thousands of files in one directory walks to it
// once. Whatever a name on the way leads to now, the directory kept is the one that was reached
// safely.
#pragma once

#include "platform/dos/posix/host_error.h"

#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace posix {

class Place {
public:
    // An O_PATH descriptor of the directory that holds the file; -1 before reachPlace succeeds.
    int directory() const;
    // The file's name in that directory: no link, unless the walk was told not to follow one there.
    const std::string& name() const { return name_; }
    // The host path of the directory as the walk reached it, links resolved.
    const std::string& directoryPath() const { return directoryPath_; }
    std::string path() const;

    // Whether the name was there when the place was reached, and what it was (not following a
    // link).
    bool exists() const { return exists_; }
    const struct stat& status() const { return status_; }

    // Whether both places lie in one directory, whichever path reached it.
    bool sameDirectory(const Place& other) const;

    // Whether the directory lies on a file system that may answer from attributes it cached, or
    // write a file's data to its store after its times were set: FUSE and network file systems,
    // any that is not one of the kernel's own local ones. Asked once for each directory.
    bool onDistantFileSystem() const;

    // The same directory under another name, for a file made beside this one.
    void rename(std::string name);

    struct Directory; // an open directory, shared with the places in it and with the walk's memory

private:
    friend HostError reachPlace(const std::string& hostPath, Place& place, bool followLast, bool lastMissing);
    std::shared_ptr<const Directory> directory_;
    std::string name_;
    std::string directoryPath_;
    bool exists_ = false;
    struct stat status_ {};
};

// Walks an absolute host path to the directory that holds its last name, following the links that
// may be followed; the last name too, when `followLast`. The last name need not exist, but what a
// followed link leads to must. Gives 0, or what failed, its cause noted: the refusals UnsafeLink
// for a link that may not be followed, TooManyLinks, NoSuchFile for a link that leads nowhere and
// NotAFile for a path that names no file (the root, a trailing ".."), or the errno of the host
// call that failed (ENOENT or ENOTDIR for a name on the way that is missing or no directory).
// With `lastMissing`, the last name is taken as missing without a look: for a caller that a
// listing told so a moment ago, and that checks again before anything rests on it.
HostError reachPlace(const std::string& hostPath, Place& place, bool followLast = true, bool lastMissing = false);

// Whether a link with this owner, in a directory with this owner and mode, may be followed.
bool mayFollowLink(uid_t linkOwner, uid_t directoryOwner, mode_t directoryMode);

// Closes the directories kept open (a reset of the DOS side). They also give way to a file that
// needs a descriptor (openWithRoom), where that closes any: a directory that an open file's place
// holds stays open.
void forgetPlaces();

} // namespace posix
