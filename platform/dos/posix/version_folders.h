// SPDX-License-Identifier: GPL-3.0-or-later
// Versions of replaced files: when a replacement takes the place of an existing file, the file it
// replaces is kept, whole, in the folder ".tervane-versions" beside it, under its name, the date
// and time in UTC it was replaced and its number in the folder's order:
// "june.txt.2027-01-02T084700Z.17". The number, not the clock, orders the versions: a clock that
// was wrong or a change to or from daylight saving time never makes an older version seem newer.
// Keeping costs a hard link; where the file system has none, the old file is renamed there just
// before the replacement takes its place, and the folder synced, so that a crash between the two
// leaves the file missing and its version whole, and the next run copies it again. The folder is
// the stand-in's own: no DOS path names it.
//
// A folder of versions is trusted only where nobody but its owner can write it: it is made with no
// more access than the folder of the files allows its owner, and checked each time it is opened.
// In it, only regular files that belong to the folder's owner or to the owner of the file they are
// versions of are versions: nothing another user put there is listed, counted, pruned or put back.
// Every look and removal goes through a descriptor of the folder opened without following a link,
// so that a folder swapped for a link never sends them elsewhere.
#pragma once

#include "platform/dos.h"
#include "platform/dos/posix/descriptors.h"
#include "platform/dos/posix/host_error.h"
#include "platform/dos/posix/identity.h"
#include "platform/dos/posix/places.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace posix {

// How long versions are kept, how many of each file, and what share of its drive (per cent) they
// may take; any of them 0 keeps none.
struct VersionRules {
    int days = 30;
    int count = 10;
    int space = 10;
    bool keep() const { return days > 0 && count > 0 && space > 0; }
};
VersionRules& versionRules();

struct Version {
    std::string name;          // its name in the folder of versions
    std::string of;            // the name of the file it was
    std::time_t replaced = 0;  // when, as its name says
    std::time_t since = 0;     // when at the latest, as the folder's order allows: no later than
                               // the version after it, nor than now, whatever a clock once said
    std::uint64_t order = 0;   // its number in the folder's order; 0 for names of earlier releases
    int number = 1;            // within the second, for names of earlier releases
    std::int64_t size = 0;
    std::int64_t blocks = 0;   // bytes on the disk that removing it frees (none when linked elsewhere too)
    FileId id;
};

// An open folder of versions, checked as the top of this file says.
class VersionFolder {
public:
    // Opens the folder of versions in the directory of `where`, making it where `make` asks and it
    // is missing. ENOENT: there is none; EACCES: another user's, or open to others.
    static HostError open(const Place& where, bool make, VersionFolder& folder);
    // The same, for the folder of versions of the host directory `directory`, reached safely.
    static HostError openOf(const std::string& directory, VersionFolder& folder);

    explicit operator bool() const { return bool(fd_); }
    int fd() const { return fd_.get(); }
    // The host path of the folder of versions, and of the folder whose files it keeps.
    std::string path() const;
    const std::string& directoryPath() const { return where_.directoryPath(); }
    FileId id() const { return FileId::of(status_); }
    dev_t device() const { return status_.st_dev; }
    uid_t owner() const { return status_.st_uid; }

    // The versions in it, of every file or only of `name`, oldest first.
    std::vector<Version> list(const std::string& name = {}) const;
    // The version called `name`, where there is one.
    bool find(const std::string& name, Version& version) const;
    // Removes a version, where its name still names that file.
    bool remove(const Version& version) const;
    HostError sync() const;

private:
    bool trusted(const struct stat& info, const std::string& of) const;

    Place where_; // a place in the folder whose files are kept here
    Descriptor fd_;
    struct stat status_ {};
};

// Where the replaced file is to go, made ready before the replacement is renamed in: the version
// linked, or, where `renamed` tells that the file system has no hard links, a name that is free.
struct KeptVersion {
    std::string path;     // the version's host path
    std::string name;     // and its name in the folder
    FileId id;            // the file it is
    bool renamed = false; // to be moved there by moveAside() instead of linked
};
// Keeps the file at `place` as a version in `folder`, which is open for the directory of `place`.
// `ownerAfter` is the owner the file will have once replaced: a version that would be neither its
// nor the folder's owner's is not kept (EACCES). Gives 0 or an errno; the replacement then goes in
// place without a version.
HostError prepareVersion(const Place& place, const VersionFolder& folder, uid_t ownerAfter, KeptVersion& kept);
// Moves the file at `place` to its version, for a version that could not be linked, and syncs the
// folder of versions, so that the file moved survives a crash that the replacement's rename does.
HostError moveAside(const Place& place, const VersionFolder& folder, const KeptVersion& kept);
// Undoes a version prepared for a replacement that did not go in place: a link is removed, a file
// moved aside is moved back.
void undoVersion(const Place& place, const VersionFolder& folder, const KeptVersion& kept);

// The version at the host path `path`, where there is one of the file that `place` names, in its
// folder of versions; with `id` given, only where it is still that very file.
bool versionAt(const Place& place, const std::string& path, const FileId* id, Version& version, VersionFolder& folder);

// Removes, in the folders of versions of `directories`, the versions older than the rules allow
// and more of one file than they allow, and then, on each file system, the oldest until all the
// versions in those folders take no more than their share of it. Versions made since the last call
// stay whatever the rules say: the run that made them has told that it kept them.
void pruneVersions(const std::vector<std::string>& directories, std::time_t now);
// Removes versions on the file system of `device`, oldest first, from `directory` and the folders
// of the replacements made so far, until `bytes` are free; never one made since the last prune,
// nor the last one of any file, and none at all where those that may go would not free enough.
// Gives whether it freed them.
bool freeVersionRoom(dev_t device, const std::string& directory, std::int64_t bytes, std::int64_t free);
// The folders into which versions were kept since the last call, and forgets them.
std::vector<std::string> takeVersionFolders();

// The record of what a run replaced, written as the run goes, so that what a run replaced can be
// put back also after the run was killed or the power failed. The first entry starts a new record
// in place of the last one; each entry goes in before its replacement is renamed, and is cut off
// again where the rename fails.
class ReplacementRecord {
public:
    // Where the entries go from now on: the file `path`; empty ends the record.
    void begin(std::string path);
    // Appends an entry; gives the length of the record before it, to cut it back to, or -1 where
    // nothing is recorded or it could not be written.
    off_t append(const DosReplaced& entry);
    void cut(off_t length);
    // The record's descriptor, to be synced with the folders of the replacements; -1 for none.
    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }

private:
    bool start();

    std::string path_;
    Descriptor fd_;
    off_t length_ = 0;
    bool failed_ = false; // no record could be started for this run
};
ReplacementRecord& replacementRecord();

// The entries of a record, oldest first; none where there is no record.
std::vector<DosReplaced> readReplacementRecord(const std::string& path);

} // namespace posix
