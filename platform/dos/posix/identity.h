// SPDX-License-Identifier: GPL-3.0-or-later
// Which file a name leads to: its device and inode number.
#pragma once

#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace posix {

// Two files open at once with one identity are one file. A file made after another was removed
// may be given the removed one's number: where that matters, more is compared beside it.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;

    static FileId of(const struct stat& info) { return {info.st_dev, info.st_ino}; }
    // Of the open file `fd`, or none (inode 0) where it cannot be had. What the kernel holds of
    // the file serves, since a file's identity never changes: on a FUSE or network mount a
    // directory just changed is not asked of the server again.
    static FileId ofOpen(int fd)
    {
        struct statx info {};
        if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO, &info) != 0)
            return {};
        return {makedev(info.stx_dev_major, info.stx_dev_minor), ino_t(info.stx_ino)};
    }
    friend bool operator==(const FileId&, const FileId&) = default;
};

struct FileIdHash {
    std::size_t operator()(const FileId& id) const noexcept
    {
        return std::hash<std::uint64_t>()(std::uint64_t(id.inode) * 31 + std::uint64_t(id.device));
    }
};

} // namespace posix
