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
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Error codes, as DOS numbers them. 0 is success.
enum DosError : int {
    DOS_OK = 0,
    DOS_INVALID_FUNCTION = 1,
    DOS_FILE_NOT_FOUND = 2,
    DOS_PATH_NOT_FOUND = 3,
    DOS_ACCESS_DENIED = 5,
    DOS_INVALID_HANDLE = 6,
    DOS_INVALID_DRIVE = 15,
    DOS_NO_MORE_FILES = 18,
    DOS_WRITE_FAULT = 29,
    DOS_READ_FAULT = 30,
    DOS_FILE_EXISTS = 80,
    DOS_DISK_FULL = 112,
};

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
    std::uint64_t size = 0;
    std::shared_ptr<void> search; // the stand-in's state of the search
};

int DosFindFirst(std::string_view pattern, unsigned attributeMask, DosFindData& found);
int DosFindNext(DosFindData& found);

// Succeeds for every existing file or directory; failure means the path does not exist.
int DosGetAttributes(std::string_view path, unsigned& attributes);

// ---------------------------------------------------------------------------------------------
// Drives and directories. Drive numbers count from 0 = A for DosSelectDisk and DosCurrentDrive,
// as DOS's functions 0Eh and 19h do, and from 1 = A for DosCurrentDirectory (0: current drive).

unsigned DosSelectDisk(unsigned drive);  // gives the number of drive letters (26)
unsigned DosCurrentDrive();
// The directory's path without drive and without leading or trailing backslash; empty at a root.
int DosCurrentDirectory(unsigned drive, std::string& path);
// Resolved against the current directory of the current drive; never above a drive's root.
int DosChangeDirectory(std::string_view path);

// ---------------------------------------------------------------------------------------------
// Files. Lengths and positions are 64-bit.

using DosHandle = int;
inline constexpr DosHandle DOS_NO_HANDLE = -1;

// Opens an existing regular file for reading. A directory, or anything that is not a regular file
// (a FIFO, a device, a socket), is refused at once without blocking.
int DosOpen(std::string_view path, DosHandle& handle);
// Creates a file, or empties an existing one, for writing. Fails when the directory does not
// exist, when an existing file is read-only (checked here, so it holds for root too), or when the
// path names a directory or anything that is not a regular file.
int DosCreate(std::string_view path, DosHandle& handle);
int DosRead(DosHandle handle, void* buffer, unsigned count, unsigned& done);
int DosWrite(DosHandle handle, const void* buffer, unsigned count, unsigned& done);
int DosSeek(DosHandle handle, std::int64_t offset); // from the start of the file
int DosTell(DosHandle handle, std::int64_t& position);
int DosLength(DosHandle handle, std::int64_t& length); // leaves the position where it was
int DosGetFileTime(DosHandle handle, WORD& date, WORD& time);
// Gives the file exactly the time of the two words (even seconds, no fraction).
int DosSetFileTime(DosHandle handle, WORD date, WORD time);
// Writes the file's data through to the disk.
int DosCommit(DosHandle handle);
int DosClose(DosHandle handle);
int DosDelete(std::string_view path);

// A replacement is a new file that takes the place of `toPath` only once it is whole. It is made
// exclusively in the to-file's directory under a name that says what it is, with the permission
// bits of the file it will replace (for a new file ordinary ones, but none that `nameModel` lacks,
// so that the copy of a private file stays private); a leftover of an earlier,
// interrupted replacement of the same to-file is removed first. The refusals are those of
// DosCreate: a missing directory, a read-only to-file, a directory. When the to-file does not
// exist yet and `nameModel` names a file whose name differs from the to-file's only in case, the
// new file takes that file's name. Writing through the handle starts write-back as it goes.
int DosCreateReplacement(std::string_view toPath, std::string_view nameModel, DosHandle& handle);
// Syncs, closes and renames the replacement over its to-file. On failure the to-file is as it was
// and the replacement is gone.
int DosCommitReplacement(DosHandle handle);
// Closes and removes the replacement; the to-file is as it was.
void DosAbandonReplacement(DosHandle handle);

// ---------------------------------------------------------------------------------------------
// File stamps: a host time in local time as the DOS date and time words, seconds halved and
// truncated; times before 1980-01-01 00:00:00 or after 2107-12-31 23:59:58 read as that limit.

void DosStampFromTime(std::int64_t unixSeconds, WORD& date, WORD& time);
std::int64_t DosTimeFromStamp(WORD date, WORD time);

// ---------------------------------------------------------------------------------------------
// Paths, for the rest of the stand-in.

// The host path that a DOS path reaches (the file need not exist, but its directory must resolve
// when `mustExist` is false); empty when it does not resolve.
std::string DosResolve(std::string_view dosPath, bool mustExist);
// The DOS form of a host path, through the drive whose directory is the longest prefix; empty
// when no drive holds it.
std::string DosPathFromHost(std::string_view hostPath);

// The rows that LB_DIR adds for the current directory of the current drive, unsorted: files by
// name, directories as [NAME], the parent as [..] except at a root, drives as [-x-].
std::vector<std::string> DosDirectoryRows(unsigned ddlAttributes, std::string_view spec);
