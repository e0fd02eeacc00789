// File helpers of the DOS and profile side on POSIX: whole-file reads with a size limit, the
// names of files that are being written in place of others, atomic rewrites, and the DOS error
// for an errno.
#pragma once

#include <cstddef>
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
int readWholeFile(const std::string& path, std::string& bytes, std::size_t limit);

// The name under which a new file is written in a directory before it takes the place of
// `finalName`: it says what it is to a person who finds it left over.
std::string partialName(std::string_view finalName);

// Creates the partial file of `finalPath` exclusively, after removing a leftover of an earlier,
// interrupted attempt. Gives the descriptor, or -1 with errno set.
int createPartial(const std::string& finalPath, mode_t mode, std::string& partialPath);

// Makes the rename of a file in `directory` durable. Its failure is not reported: the rename
// cannot be taken back.
void syncDirectory(const std::string& directory);

// The path of the file that `path` names once symbolic links are followed, so that replacing it
// writes the file a link points to and leaves the link as it is; `path` itself when it is no link
// or the link leads nowhere.
std::string linkTarget(const std::string& path);

// Writes `bytes` to a new file beside `path`, syncs it and renames it over `path`; the old file
// stays whole on any failure. A file replaced keeps its permission bits. Gives 0 or an errno.
int replaceFileAtomically(const std::string& path, std::string_view bytes);

// Ends the writing of a partial file made by createPartial: unless `error` already tells of a
// failure, syncs it, closes it and renames it over `finalPath`; closes it in any case, and
// removes it when anything failed. Gives 0 or the errno of the first failure.
int commitPartial(int fd, const std::string& partialPath, const std::string& finalPath, int error);

// Writes all of `bytes`, retrying interrupted and partial writes. Gives 0 or an errno.
int writeAll(int fd, const void* bytes, std::size_t count, std::size_t& done);

// The DOS error that an errno stands for.
int dosErrorOf(int error);

std::string directoryOf(const std::string& path);
std::string nameOf(const std::string& path);

} // namespace posix
