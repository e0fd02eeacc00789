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
#pragma once

#include <string>
#include <sys/types.h>

namespace posix {

class Place {
public:
    Place() = default;
    ~Place();
    Place(Place&& other) noexcept;
    Place& operator=(Place&& other) noexcept;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    // An O_PATH descriptor of the directory that holds the file; -1 before reachPlace succeeds.
    int directory() const { return directory_; }
    // The file's name in that directory: no link, unless the walk was told not to follow one there.
    const std::string& name() const { return name_; }
    // The host path of the directory as the walk reached it, links resolved.
    const std::string& directoryPath() const { return directoryPath_; }
    std::string path() const;

    // The same directory under another name, for a file made beside this one.
    void rename(std::string name) { name_ = std::move(name); }

private:
    friend int reachPlace(const std::string& hostPath, Place& place, bool followLast);
    int directory_ = -1;
    std::string name_;
    std::string directoryPath_;
};

// Walks an absolute host path to the directory that holds its last name, following the links that
// may be followed; the last name too, when `followLast`. The last name need not exist, but what a
// followed link leads to must. Gives 0 or an errno: EACCES for a link that may not be followed,
// ELOOP for too many links, ENOENT or ENOTDIR for a name on the way that is missing or no
// directory, EINVAL for a path that names no file (the root, a trailing "..").
int reachPlace(const std::string& hostPath, Place& place, bool followLast = true);

// Whether a link with this owner, in a directory with this owner and mode, may be followed.
bool mayFollowLink(uid_t linkOwner, uid_t directoryOwner, mode_t directoryMode);

} // namespace posix
