// SPDX-License-Identifier: GPL-3.0-or-later
// The DOS file services of the stand-in: drives and their current directories, DOS paths over a
// case-sensitive file system, directory searches, attributes, file stamps and files.
//
// A drive letter stands for a host directory (C: is "/", H: the user's home, more from the
// platform settings file). A DOS path is resolved component by component without regard to the
// case of a-z; an exact match wins, and a name that only several files match case-insensitively
// does not resolve. Nothing here throws: every failure is a result.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Error codes, as DOS numbers them. 0 is success. A code of its own type, so that neither a count
// nor a host errno can pass for one; the names are in scope bare, as DOS's own were.
enum class DosError : int {
    DOS_OK = 0,
    DOS_INVALID_FUNCTION = 1,
    DOS_FILE_NOT_FOUND = 2,
    DOS_PATH_NOT_FOUND = 3,
    DOS_TOO_MANY_OPEN_FILES = 4,
    DOS_ACCESS_DENIED = 5,
    DOS_INVALID_HANDLE = 6,
    DOS_INVALID_DRIVE = 15,
    DOS_NO_MORE_FILES = 18,
    DOS_WRITE_FAULT = 29,
    DOS_READ_FAULT = 30,
    DOS_FILE_EXISTS = 80,
    DOS_STOPPED = 95,      // the process is being stopped by a signal
    DOS_FILE_CHANGED = 96, // a file changed since the stand-in looked at it
    DOS_STAMP_NOT_KEPT = 97, // a file in place did not keep the modification time it was given
    DOS_NOT_ON_DISK = 98,  // a file is in place, but its folder could not be written to the disk
    DOS_DISK_FULL = 112,
};
using enum DosError;

// The number DOS gives the code, for a face that hands it on as a number.
constexpr int DosErrorNumber(DosError error) { return static_cast<int>(error); }
// "DOS_FILE_NOT_FOUND (2)", for logs and test failures.
std::ostream& operator<<(std::ostream& out, DosError error);

// The extended error: what the last DOS call that failed met, beyond its code, as DOS's own
// extended error told more than the code. Every DOS call that fails sets it, in the thread that
// made the call; calls that succeed leave it alone.
enum class DosCause {
    None,           // nothing is known beyond the code
    Host,           // a host call failed with `hostError` on `hostPath`
    DriveNotMapped, // the letter of `dosPath` stands for no host directory
    MissingFolder,  // `hostPath`, the first folder on the way that is not there, as it would be made
    CaseClash,      // the folder `hostPath` holds `names`, which differ only in case; none matches exactly
    NotAFile,       // `hostPath` is a folder (`folder` set) or something else that is not a regular file
    ReadOnly,       // `hostPath` is read-only
    UnsafeLink,     // `hostPath` is a symbolic link that may not be followed
    Changed,        // `hostPath` changed while it was being copied
    StampNotKept,   // `hostPath` is in place, but its file system did not keep the time it was given
    Stopped,        // a stop signal has come
    NoSuchFile,     // `hostPath` is not there: its folder does not list it, or a link leads nowhere
    NameNotCarried, // `hostPath` ends in a name that a DOS path cannot carry
    NotAFolder,     // `hostPath` is not a folder
    TooManyLinks,   // the way to `hostPath` leads through more symbolic links than are followed
    TooManyReplacements, // as many replacements are open as their share of the limit of open files
    PartialGone,    // `hostPath`, a replacement being written, was removed or replaced before its commit
    NoFreeName,     // the folder `hostPath` has no name left for a replacement
    NothingWritten, // the file system of `hostPath` took none of the bytes of a write
    NotAVersion,    // `hostPath` is not a version kept of the file it was to put back
    OutOfRange,     // the call was given a position or a time that no file can have
    FoldersOverlap, // the folder `dosPath` (at `hostPath`) lies inside the folder `names[0]`, or holds it
    CaseFolded,     // the drive of `hostPath` does not tell names apart by case: its name is `names[0]`'s
};

struct DosErrorInfo {
    DosError error = DOS_OK; // what the call gave
    DosCause cause = DosCause::None;
    int hostError = 0;   // errno of the host call, where one failed
    bool folder = false; // `hostPath` is a folder: one on the way to the file, or the one named
    std::string dosPath; // the path the call was given, where it was given one
    std::string hostPath;
    std::vector<std::string> names;
};

const DosErrorInfo& DosGetExtendedError();
// The extended error in words, for a person: "D:\BOOKS\LEDGER.DAT: the folder /media/stick/BOOKS
// does not exist".
std::string DosErrorText(const DosErrorInfo& info);

// File attributes.
enum : unsigned {
    DOS_ATTR_NORMAL = 0x00,
    DOS_ATTR_READONLY = 0x01,
    DOS_ATTR_HIDDEN = 0x02,
    DOS_ATTR_SYSTEM = 0x04,
    DOS_ATTR_VOLUME = 0x08,
    DOS_ATTR_DIRECTORY = 0x10,
    DOS_ATTR_ARCHIVE = 0x20,
};

// A host time to the nanosecond.
struct DosFileTime {
    std::int64_t seconds = 0; // since 1970-01-01 00:00:00 UTC
    std::int32_t nanoseconds = 0;
    friend bool operator==(const DosFileTime&, const DosFileTime&) = default;
};

// ---------------------------------------------------------------------------------------------
// Directory searches (find first, find next). The pattern's last component may hold '*' and '?'.
// A search with the mask 0x21 finds ordinary files, read-only or not, and never directories or
// system files (anything that is neither a regular file nor a directory). Names come in upper
// case, in the order in which the files were made.

struct DosFindData {
    std::string name; // upper case
    unsigned attributes = 0;
    WORD time = 0;
    WORD date = 0;
    DosFileTime modified; // the time that the two words stand for, to the nanosecond
    std::uint64_t size = 0;
    std::shared_ptr<void> search; // the stand-in's state of the search
};

[[nodiscard]] DosError DosFindFirst(std::string_view pattern, unsigned attributeMask, DosFindData& found);
[[nodiscard]] DosError DosFindNext(DosFindData& found);

// Succeeds for every existing file or directory; failure means the path does not exist.
[[nodiscard]] DosError DosGetAttributes(std::string_view path, unsigned& attributes);

// Looks ahead at files that are about to be asked about, several at once, in the order given:
// their existence tests and the searches for them by name (no wildcards) are then answered from
// what was found, until a file is changed through the stand-in (that file is looked at afresh,
// and so is every file that was missing once any file has been made, and every file once any has
// been removed) or the current drive or a current directory changes. An empty list forgets what
// was found.
void DosLookAhead(std::vector<std::string> paths);

// ---------------------------------------------------------------------------------------------
// Drives and directories. Drive numbers count from 0 = A for DosSelectDisk and DosCurrentDrive,
// as DOS's functions 0Eh and 19h do, and from 1 = A for DosCurrentDirectory (0: current drive).

unsigned DosSelectDisk(unsigned drive);  // gives the number of drive letters (26)
unsigned DosCurrentDrive();
// The directory's path without drive and without leading or trailing backslash; empty at a root.
[[nodiscard]] DosError DosCurrentDirectory(unsigned drive, std::string& path);
// Resolved against the current directory of the current drive; never above a drive's root.
[[nodiscard]] DosError DosChangeDirectory(std::string_view path);

// ---------------------------------------------------------------------------------------------
// Files. Lengths and positions are 64-bit.

using DosHandle = int;
inline constexpr DosHandle DOS_NO_HANDLE = -1;

// Opens an existing regular file for reading. A directory, or anything that is not a regular file
// (a FIFO, a device, a socket), is refused at once without blocking.
[[nodiscard]] DosError DosOpen(std::string_view path, DosHandle& handle);
[[nodiscard]] DosError DosRead(DosHandle handle, void* buffer, unsigned count, unsigned& done);
[[nodiscard]] DosError DosWrite(DosHandle handle, const void* buffer, unsigned count, unsigned& done);
[[nodiscard]] DosError DosSeek(DosHandle handle, std::int64_t offset); // from the start of the file
[[nodiscard]] DosError DosTell(DosHandle handle, std::int64_t& position);

// What tells that an open file has changed: its length, and its modification and change times as
// the host keeps them. Taken from the open file, so a file put in its place under the same name
// does not count.
struct DosFileState {
    std::int64_t length = 0;
    DosFileTime modified;
    DosFileTime changed;
    friend bool operator==(const DosFileState&, const DosFileState&) = default;
};
[[nodiscard]] DosError DosGetFileState(DosHandle handle, DosFileState& state);
// Gives the file exactly this modification time, to the nanosecond where its file system keeps
// one (its stamp is then that of the file the time was taken from).
[[nodiscard]] DosError DosSetModifiedTime(DosHandle handle, DosFileTime time);

// Closes a file opened for reading, which loses nothing: a caller may drop the result, saying so
// with (void). Closing a replacement gives it up; only DosCommitReplacement puts one in place.
DosError DosClose(DosHandle handle);
[[nodiscard]] DosError DosDelete(std::string_view path);

// A replacement is a new file that takes the place of `toPath` only once it is whole. It is made
// exclusively in the to-file's directory, under a name of its own that says what it is, and locked
// while it is written, so that two programs replacing the same to-file at once never take each
// other's replacement; a leftover of an earlier replacement of the same to-file that no live
// process holds is removed first. It is refused where the directory does not exist, where the
// to-file is read-only (checked here, so it holds for root too), and where the path names a
// directory or anything that is not a regular file.
//
// `from` is the open file that will be copied into it. The replacement is never open to more
// people than `from` is: its permission bits are those of the file it will replace (for a new file
// ordinary ones, less the umask), less those that `from` lacks, with the owner's write bit kept so
// that the next replacement can be made. Made by root, it takes `from`'s owner and group; made by
// anyone else, it is theirs, with `from`'s group where they belong to it. Where its group is not
// `from`'s, that group gets no more than `from` gives everybody. When the to-file does not exist
// yet and `from`'s name differs from the to-file's only in case, the new file takes `from`'s name.
// A write of zeros only moves the position, leaving a hole, so the copy of a sparse file stays
// sparse. Writing starts write-back as it goes.
[[nodiscard]] DosError DosCreateReplacement(std::string_view toPath, DosHandle from, DosHandle& handle);
// Whether a replacement of `toPath` could be made now, without making one: the refusals of
// DosCreateReplacement, and a directory that may not be written.
[[nodiscard]] DosError DosCheckReplacement(std::string_view toPath);
// Syncs the replacement, renames it over its to-file and closes it, then syncs the directory. On
// failure the to-file is as it was and the replacement is gone. DOS_FILE_CHANGED: the to-file or
// `from` changed since the replacement was made, and the replacement is gone.
[[nodiscard]] DosError DosCommitReplacement(DosHandle handle);
// Commits several replacements, in their order: all are synced at once, then each is renamed,
// then each directory renamed in is synced once. `committed` tells how many are in place. Just
// before its rename, under a lock on its directory that every commit of the stand-in takes, each
// is checked: when its to-file or the file copied into it has changed since it was made (another
// program wrote either, or put another copy in its place), the commit stops there with
// DOS_FILE_CHANGED: that replacement (handles[committed]) is gone, and the ones after it are left
// open, to be committed later. DOS_NOT_ON_DISK: every replacement is in place, but a folder one
// was renamed into (or its folder of versions, or the record of the run) could not be synced, so
// that it may be lost in a power failure; handles[committed] is the first that needed it. On any
// other failure, the replacement that failed and every one after it are gone and their to-files
// are as they were. A handle that is no open replacement, or
// is given twice, is refused (DOS_INVALID_HANDLE) with every replacement given abandoned.
[[nodiscard]] DosError DosCommitReplacements(std::span<const DosHandle> handles, std::size_t& committed);
// Closes and removes the replacement; the to-file is as it was.
void DosAbandonReplacement(DosHandle handle);
// Closes and removes every replacement that is open, allocating nothing: what a program does with
// the copies it has not put in place when it cannot go on (memory has run out).
void DosAbandonReplacements();
// Memory is held back from DosInitialize on. The first allocation by operator new that finds no
// memory left, on any thread and in any library, is given it instead of failing, and from then on
// every DOS call throws DosMemoryShort: the program then ends where it calls the DOS services,
// with memory to say so, and not in the middle of a library that cannot be unwound (any other
// std::bad_alloc may have come through one). This gives the reserve back at once.
struct DosMemoryShort : std::bad_alloc {
    const char* what() const noexcept override { return "memory ran out"; }
};
void DosReleaseMemoryReserve();
// Starts writing all that was written to the replacement out to the disk, without waiting for it,
// so that a DosCommitReplacement a little later has little left to wait for. Many replacements
// started this way and then committed one after another reach the disk together.
void DosStartWriteBack(DosHandle handle);
// Whether an open replacement is to take the place of the file that `path` names, reached as a
// create reaches it (links followed, names compared without regard to case); also true when the
// path cannot be followed now for any reason but a missing drive or directory. Costs nothing
// while no replacement is open.
bool DosReplacing(std::string_view path);

// ---------------------------------------------------------------------------------------------
// Versions. A replacement committed over an existing file keeps the file it replaces, whole (its
// bytes, times and mode), as a version in the folder ".tervane-versions" beside it, named by the
// file's name, the date and time in UTC it was replaced and its number in the folder's order:
// "JUNE.TXT.2027-01-02T084700Z.17". The number orders the versions, so that no clock change
// reorders them. The folder is the stand-in's own: no DOS path names it, so no search or listing
// shows it. It is never open to other users; only the regular files in it that belong to its owner
// or to the owner of the file they are versions of count as versions. Keeping costs a hard link;
// where the file system has none, the old file is moved there just before its replacement takes
// its place. A replacement that holds the very bytes of the file it replaces (a file only touched)
// keeps no version. A version never makes a commit fail: where one cannot be kept, the replacement
// goes in place without it, and DosTakeReplaced tells why. The platform settings file's [Versions]
// Days=, Count= and Space= (30, 10 and 10 per cent of the drive by default; 0 keeps none) say how
// long versions are kept, how many of each file, and how much of a drive they may take.

struct DosVersion {
    std::string hostPath;
    std::int64_t replaced = 0; // when, in seconds since 1970
    std::int64_t size = 0;
    std::int64_t blocks = 0;   // bytes on the disk that it alone holds
};
// The versions kept of the file that `path` names (reached as a create reaches it), oldest first.
std::vector<DosVersion> DosVersionsOf(std::string_view path);
// A file that a commit replaced, and where its version is, and which file that is; or, with
// `versionPath` empty, one that was replaced without a version, and why.
struct DosReplaced {
    std::string dosPath;
    std::string hostPath;
    std::string versionPath;
    std::string whyNone;
    std::uint64_t versionDevice = 0; // 0 and 0 in a record of an earlier release, which did not say
    std::uint64_t versionInode = 0;
};
// The version of `replaced`, where it is still the very file kept of the file its DOS path names.
bool DosVersionOf(const DosReplaced& replaced, DosVersion& version);
// What the commits replaced since the last call, in their order.
std::vector<DosReplaced> DosTakeReplaced();
// Records what the commits replace, as they go, for the script `name`
// ($XDG_STATE_HOME/tervane/NAME.replaced): the first file replaced starts a record in place of
// the last one, and each goes in before its replacement is renamed, so that what a run replaced is
// known also after the run was killed. An empty name ends the record.
void DosRecordReplacementsAs(std::string_view name);
// What the last run of the script `name` that replaced files replaced, in its order.
std::vector<DosReplaced> DosLastReplaced(std::string_view name);
// Removes, in the folders that took a version since the last call, the versions older than the
// settings allow, more of one file than they allow, and the oldest beyond the share of the drive
// they may take; never one made since the last call. A run calls it at its end.
void DosPruneVersions();
// For a write to `path` that found its disk full: removes versions on that file system, oldest
// first, until at least `bytes` are free; never one made since the last DosPruneVersions, nor the
// last of any file, and none where those would not make enough room. Gives whether it made it.
bool DosFreeVersionRoom(std::string_view path, std::int64_t bytes);
// Opens the version of `replaced`, as DosVersionOf finds it, for reading, as DosOpen opens a file:
// what is copied into a replacement to put it back. Anything else is refused (DOS_ACCESS_DENIED).
[[nodiscard]] DosError DosOpenVersion(const DosReplaced& replaced, DosHandle& handle);

// ---------------------------------------------------------------------------------------------
// Trees: the files below a folder, for an entry that names a folder or a pattern of one. A walk
// takes each folder's names as they are on disk (long names, spaces, any case), in the order of
// their bytes, one folder at a time and depth first, so that what it holds at once grows with the
// depth and the widest folder, never with the files of the tree. It never follows a symbolic link
// nor opens anything that is not a regular file or a folder; it passes over the folder of
// versions and the partial copies of replacements; a name that a DOS path cannot carry is told,
// never left out without a word.

struct DosTreeEntry {
    enum class Kind {
        File,    // a regular file
        Link,    // a symbolic link, which a walk never follows
        Other,   // a FIFO, a device or a socket, which a walk never opens
        Unnamed, // a name that a DOS path cannot carry; `relative` holds its host path
    };
    Kind kind = Kind::File;
    std::string relative; // the DOS path below the folder walked: "2026\June.txt"
    // For a file, where the walk was given a counterpart folder: what it found of the file and of
    // the file at the same place below that folder, as it reached them. They hold while
    // DosTreeLooksHold says so; otherwise, and where `looked` is false, look afresh.
    bool looked = false;
    bool counterpartIsFile = false; // a regular file of exactly that name is there
    DosFileTime modified;            // of the file
    DosFileTime counterpartModified; // of the counterpart, where it is a file
    std::uint64_t changesSeen = 0;   // the stand-in's reckoning of when: its changes of files so far,
    std::int64_t lookedAt = 0;       // and its clock
    std::shared_ptr<void> walk; // the stand-in's state of the walk
};
// The first entry below the folder `folder` (a DOS path, with or without its trailing
// backslash): with `pattern` empty, of its whole tree; else only of that folder, the entries whose
// names match the pattern as DosFindFirst matches them. With `counterpart` (a folder's DOS path,
// or empty for none), each file is looked at together with the file of the same name at the same
// place below it. DOS_NO_MORE_FILES where there is none; DOS_PATH_NOT_FOUND where the folder is
// missing; a folder of the tree that cannot be read is the failure of the call that reaches it.
[[nodiscard]] DosError DosTreeFirst(std::string_view folder, std::string_view pattern, std::string_view counterpart,
                                    DosTreeEntry& entry);
[[nodiscard]] DosError DosTreeNext(DosTreeEntry& entry);
// Whether what the walk found of an entry's file and its counterpart still holds: taken less than
// a second ago, and the stand-in has changed no file since.
bool DosTreeLooksHold(const DosTreeEntry& entry);
// Makes the folders on the way to `toPath` that are missing, so that a replacement of it can be
// made: each with the bits of the folder at the same depth above `fromPath` (with the owner's
// right to write kept), and made by root that folder's owner and group, as a copy takes its
// file's. Refuses what a replacement refuses of a folder on the way: a file in its place, a link
// that may not be followed, a drive that is not mapped.
[[nodiscard]] DosError DosMakeFoldersFor(std::string_view toPath, std::string_view fromPath);
// Whether the folders `one` and `other` (DOS paths, either of them perhaps still to be made) are
// one, or one lies inside the other; the extended error then says so.
bool DosFoldersOverlap(std::string_view one, std::string_view other);
// The path with each of its names that is there as the disk has it, and the rest as given.
std::string DosNamesOnDisk(std::string_view path);
// While one lives (with `on`), the DOS paths that this thread resolves match only names of the
// same case: a file of a tree whose name differs only in case from one beside it is a file of its
// own, never taken for the other.
class DosExactNames {
public:
    explicit DosExactNames(bool on);
    ~DosExactNames();
    DosExactNames(const DosExactNames&) = delete;
    DosExactNames& operator=(const DosExactNames&) = delete;

private:
    bool on_;
};

// Symbolic links are followed, by opens, creates, replacements and deletes, only where that is
// safe: a link that belongs to the user running the program, or one in a directory that nobody
// else can write (no group or other write bit, owned by that user or by root). Any other link may
// have been planted by another user and is refused (DOS_ACCESS_DENIED).

// ---------------------------------------------------------------------------------------------
// Stopping. On SIGTERM, SIGINT or SIGHUP the replacements being written are removed at once, so
// the files they were to replace stay as they were. Without `cooperative` the process then says so
// on stderr and ends with exit code 1. With it, file operations fail with DOS_STOPPED from then on
// and the program learns of the stop from DosStopRequested, to end in its own way; a second
// signal ends it at once. An abort (SIGABRT: a library that gave up, as one whose memory ran out
// does) or a fault (SIGSEGV, SIGBUS: a library that went on with memory it did not get, a stack
// that could not grow) removes them too, says so and ends the process with exit code 1 in either
// case.

void DosStopOnSignals(const char* programName, bool cooperative);
// The signal that asked for a stop, or 0.
int DosStopRequested();

// ---------------------------------------------------------------------------------------------
// File stamps: a host time in local time as the DOS date and time words, seconds halved and
// truncated; times before 1980-01-01 00:00:00 or after 2107-12-31 23:59:58 read as that limit.

void DosStampFromTime(std::int64_t unixSeconds, WORD& date, WORD& time);
std::int64_t DosTimeFromStamp(WORD date, WORD time);
// Whether the stamp words tell this time, as two-second steps do; false before 1980 and after
// 2107, where the words hold a limit that many times share.
bool DosStampHolds(DosFileTime time);
// Whether the file system would take the last name of `path` (resolved by its exact names) for
// another file's: the name is not there as written, yet a look at it finds a file, as on a drive
// that does not tell names apart by case (FAT, exFAT). The extended error then says so.
bool DosNameTakenByTwin(std::string_view path);
// Whether two times have one stamp: the same words, where the words hold them, or else the same
// time to the nanosecond.
bool DosStampsEqual(DosFileTime one, DosFileTime other);

// ---------------------------------------------------------------------------------------------
// Paths, for the rest of the stand-in.

// The host path that a DOS path reaches (the file need not exist, but its directory must resolve
// when `mustExist` is false); empty when it does not resolve.
std::string DosResolve(std::string_view dosPath, bool mustExist);
// The DOS form of a host path, through the drive whose directory is the longest prefix; empty
// when no drive holds it.
std::string DosPathFromHost(std::string_view hostPath);

// The settings file that maps the drive letters, whether it exists or not.
std::string DosSettingsFile();

// The attribute words of LB_DIR, which DosDirectoryRows takes.
enum : UINT {
    DDL_READWRITE = 0x0000,
    DDL_READONLY = 0x0001,
    DDL_HIDDEN = 0x0002,
    DDL_SYSTEM = 0x0004,
    DDL_DIRECTORY = 0x0010,
    DDL_ARCHIVE = 0x0020,
    DDL_DRIVES = 0x4000,
    DDL_EXCLUSIVE = 0x8000,
};

// The rows that LB_DIR adds for the current directory of the current drive, unsorted: files by
// name, directories as [NAME], the parent as [..] except at a root, drives as [-x-].
std::vector<std::string> DosDirectoryRows(unsigned ddlAttributes, std::string_view spec);

// Reads the platform settings file and the environment: the drive map, the Windows directory (made
// when missing), the current drive and directories from the host working directory. Empty on
// success, else the reason. The start-up of the stand-in calls it. From then on a write beyond the
// process's limit of file sizes fails as on a full disk (SIGXFSZ is ignored).
std::string DosInitialize();
// Forgets drives, current directories, caches, open searches and open files (a reset between
// tests).
void DosResetState();
