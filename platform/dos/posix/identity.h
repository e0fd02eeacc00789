// SPDX-License-Identifier: GPL-3.0-or-later
// Which file a name leads to: its device and inode number.
#pragma once

#include <cstdint>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

namespace posix {

// Two files open at once with one identity are one file. A file made after another was removed
// may be given the removed one's number: where that matters, more is compared beside it.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;

    static FileId of(const struct stat& info) { return {info.st_dev, info.st_ino}; }
    friend bool operator==(const FileId&, const FileId&) = default;
};

struct FileIdHash {
    std::size_t operator()(const FileId& id) const noexcept
    {
        return std::hash<std::uint64_t>()(std::uint64_t(id.inode) * 31 + std::uint64_t(id.device));
    }
};

} // namespace posix
