// Versions of replaced files: when a replacement takes the place of an existing file, the file it
// replaces is kept, whole, in the folder ".tervane-versions" beside it, under its name and the
// local date and time it was replaced ("june.txt.2027-01-02T094700", "-2" and on after it where a
// second one falls in the same second). Keeping costs a hard link; where the file system has
// none, the old file is renamed there just before the replacement takes its place, so that a
// crash between the two leaves the file missing and its version whole, and the next run copies
// it again. The folder is the stand-in's own: no DOS path names it.
#pragma once

#include "platform/dos/posix_host_error.h"
#include "platform/dos/posix_names.h"
#include "platform/dos/posix_places.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace posix {

// How long versions are kept and how many of each file; either 0 keeps none.
struct VersionRules {
    int days = 30;
    int count = 10;
    bool keep() const { return days > 0 && count > 0; }
};
VersionRules& versionRules();

// Where the replaced file is to go, made ready before the replacement is renamed in: the folder
// is made when missing, and the version linked. `renamed` tells that the old file is still to be
// moved there by moveAside() (no hard links on this file system). Gives 0 or an errno; the
// replacement then goes in place without a version.
struct KeptVersion {
    std::string path;     // the version's host path
    bool renamed = false; // to be moved there instead of linked
};
HostError prepareVersion(const Place& place, KeptVersion& kept);
// Moves the file at `place` to its version, for a version that could not be linked.
HostError moveAside(const Place& place, const KeptVersion& kept);
// Undoes a version prepared for a replacement that did not go in place: a link is removed, a file
// moved aside is moved back.
void undoVersion(const Place& place, const KeptVersion& kept);

struct Version {
    std::string path;        // host path of the version
    std::string of;          // the name of the file it was
    std::time_t replaced = 0; // when, as its name says
    std::int64_t size = 0;
    std::int64_t blocks = 0; // bytes on the disk that removing it frees (none when linked elsewhere too)
};
// The versions kept in the folder of versions of the host directory `directory`, of every file or
// only of `name`, oldest first.
std::vector<Version> versionsIn(const std::string& directory, const std::string& name = {});
// The version at the host path `path`, where there is one: a regular file in a folder of versions
// under a version's name.
bool versionAt(const std::string& path, Version& version);
// Removes the versions of `directory` that are older than the rules allow, or more of one file
// than they allow.
void pruneVersions(const std::string& directory, std::time_t now);
// Removes versions on the file system of `device`, oldest first, from `directory` and the folders
// of the replacements made so far, until `bytes` have been freed (one at least); gives the bytes
// freed.
std::int64_t freeVersionRoom(dev_t device, const std::string& directory, std::int64_t bytes);
// The folders into which versions were kept since the last call, and forgets them.
std::vector<std::string> takeVersionFolders();

} // namespace posix
