// SPDX-License-Identifier: GPL-3.0-or-later
// File helpers of the DOS and profile side on POSIX: whole-file reads with a size limit, partial
// files that take the place of others once they are whole, atomic rewrites.
#pragma once

#include "platform/dos.h"
#include "platform/dos/posix/descriptors.h"
#include "platform/dos/posix/host_error.h"
#include "platform/dos/posix/places.h"

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace posix {

// Profiles and the settings file larger than this are refused as unreadable: a damaged or foreign
// file of that size is no script, and is never overwritten by one. A script of 9999 entries of the
// longest paths takes under 3 MiB; the rest leaves room for what other programs add to the file.
inline constexpr std::size_t SettingsSizeLimit = 1u << 20;
inline constexpr std::size_t ProfileSizeLimit = 256u << 20;

// Reads a regular file whole. Gives 0 or an errno: ENOENT when it does not exist, EFBIG when it
// is larger than `limit`, EINVAL when it is not a regular file.
HostError readWholeFile(const std::string& path, std::string& bytes, std::size_t limit);

// Partial files. A file that is to take the place of another is first written beside it as a
// partial file: a name of its own that tells a person what it is, made exclusively and locked for
// as long as it is written. It takes the final file's place only by a rename, once it is whole and
// on disk. A leftover of a process that ended before that is known by its lock, which nobody holds
// any more; a partial file whose lock is held belongs to a process that still works on it.

// Whether a name is that of a partial file.
bool isPartialName(std::string_view name);

// Creates a partial file for the file `place` names, in the same directory, with `mode` (less the
// umask), locked and listed for the stop handler; first removes the leftovers of earlier attempts
// at the same file that no live process holds. Gives 0, with the partial file in `partial` and its
// name in `partialName`, or what failed: an errno, or NoFreeName where every name tried was taken.
HostError createPartial(const Place& place, mode_t mode, std::string& partialName, Descriptor& partial);

// Ends the writing of a partial file made by createPartial: unless `error` already tells of a
// failure, syncs it (unless it is `synced` already) and renames it over the file `place` names,
// provided it is still the file that was written under its name; closes it in any case, and
// removes it when anything failed. Gives 0 or the first failure: an errno, or PartialGone where
// the name no longer leads to the file written.
HostError commitPartial(Descriptor fd, const Place& place, const std::string& partialName, HostError error,
                        bool synced = false);
// Closes and removes a partial file; the file it was to replace is as it was.
void dropPartial(Descriptor fd, const Place& place, const std::string& partialName);

// Makes a rename in the directory durable. Gives 0 or an errno: a rename whose folder could not be
// synced may be lost in a power failure, which the caller must tell.
HostError syncDirectory(const Place& place);

// Writes `bytes` to a partial file beside `path`, syncs it and renames it over `path`; the old
// file stays whole on any failure. A file replaced keeps its permission bits; a link is followed
// where that is safe, so the file it points to is replaced. Gives 0 or an errno.
HostError replaceFileAtomically(const std::string& path, std::string_view bytes);

// Writes all of `bytes`, retrying interrupted and partial writes: at the file's position, or at
// offset `at` where that is given (the file's position then stays). Gives 0 or an errno, or
// NothingWritten where the file system took none of the bytes.
HostError writeAll(int fd, const void* bytes, std::size_t count, std::size_t& done, std::optional<off_t> at = {});

// The process's umask, which narrows the bits of the files it makes. Read once (the program never
// changes it), without changing it even for a moment, which another thread making a file would see.
mode_t fileCreationMask();

// Gives the file `at` (or what `path` names relative to it, not following a link) the
// modification time. The access time goes with it, as now: some FUSE file systems drop a
// modification time that comes alone. Gives 0 or an errno.
HostError setModifiedTime(int at, const char* path, const timespec& modified);

// stat of what `path` names relative to `at` (the file itself for an empty path), following a
// link unless `flags` holds AT_SYMLINK_NOFOLLOW, asked of the file system itself where the kernel
// may answer from attributes it cached (FUSE, network file systems): a change made behind a mount
// shows at once. No dearer than stat on a local file system. 0, or -1 with errno set.
int freshStat(int at, const char* path, struct stat& info, int flags = 0);

std::string directoryOf(const std::string& path);
std::string nameOf(const std::string& path);

} // namespace posix
