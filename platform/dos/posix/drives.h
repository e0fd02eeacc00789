// SPDX-License-Identifier: GPL-3.0-or-later
// The DOS side's state on POSIX: the drive map, the current drive and each drive's current
// directory, the Windows directory, and the resolution of DOS paths into host paths.
#pragma once

#include "platform/dos.h"
#include "platform/dos/posix/host_error.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace posix {

struct Drive {
    std::string host;                 // the host directory, lexically normal, without trailing '/'
    std::vector<std::string> current; // the current directory, as host names from the root
};

struct DosState {
    std::array<std::optional<Drive>, 26> drives;
    int currentDrive = 2; // C:
    std::string windowsHost;
    int creationMask = -1; // the process's umask, once it has been read
};

DosState& dosState();

// An XDG base directory: the variable when it holds an absolute path, else `fallback` below home.
std::string xdgDirectory(const char* variable, const char* fallback);
// Makes the directory and the missing ones above it, for the user alone.
HostError makeDirectories(const std::string& path);

// The host path of `names` below the host directory `root`.
std::string hostJoin(const std::string& root, const std::vector<std::string>& names);
std::string hostJoin(const std::string& directory, std::string_view name);

struct Resolved {
    int drive = -1;
    std::vector<std::string> names; // host names from the drive's root
    std::string hostPath;
    bool exists = false;   // false only for a last name taken as typed
    bool trailingSeparator = false;
    // Where only names of the same case match (DosExactNames) and the last name was taken as
    // typed: the name listed beside it that differs from it only in case, if any.
    std::string caseTwin;
};

// Resolves a DOS path. With `mustExist` false the last name may be missing and is then taken as
// typed (its directory must resolve). Gives a DosError: DOS_INVALID_DRIVE for a letter that is no
// drive, DOS_PATH_NOT_FOUND when a directory on the way does not resolve, DOS_FILE_NOT_FOUND
// when the last name does not.
[[nodiscard]] DosError resolveDosPath(std::string_view dosPath, bool mustExist, Resolved& resolved);
struct DosPathParts;
[[nodiscard]] DosError resolveDosPath(const DosPathParts& parts, bool mustExist, Resolved& resolved);


// Makes the drive's current directory one that resolves: when it has gone, the deepest directory
// above it that is still there.
void settleCurrentDirectory(int drive);

// The drive and names below its root through which a host path is reached: the drive whose
// directory is the longest prefix, by the path as given or by its real path. False when no drive
// holds it or a name on the way cannot be carried by a DOS path.
bool locateHostPath(const std::string& hostPath, int& drive, std::vector<std::string>& names);

// "C:\", "C:\DOS\UTIL": the DOS form of a drive and names.
std::string dosPathText(int drive, const std::vector<std::string>& names);

// Lexically normal absolute host path: no "//", no ".", no "..", no trailing '/' except "/".
std::string normalHostPath(std::string_view path);

// The settings file that maps the drive letters, whether it exists or not.
std::string settingsFile();
// Reads the settings file and the environment into a fresh state. Empty on success, else the
// reason.
std::string initializeDosState();

} // namespace posix
