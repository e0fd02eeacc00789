// SPDX-License-Identifier: GPL-3.0-or-later
// The extended error of the DOS face, and its words.
#include "platform/dos/errors.h"

#include "platform/dos/memory.h"
#include "platform/dos/posix/drives.h"
#include "platform/dos/posix/notes.h"

#include <cerrno>
#include <cstring>
#include <ostream>
#include <utility>

namespace {

// Keeps the last failure of each thread and turns it into words. A service calls beginCall first,
// which drops the note of an earlier call; host code may then note a cause close to the fault, and
// failed joins that note with the error and the DOS path and stores the result here.
// DosGetExtendedError hands the record out and DosErrorText words it. Success does not clear the
// record, so it describes the latest call only when that call failed.
thread_local DosErrorInfo lastError;

// The general words, used by DosErrorText when no cause was noted. They follow "path: ", which is
// what "it" refers to. An error without words of its own, such as DOS_INVALID_HANDLE, gets the
// default, so the result is never null and can be appended to a string.
const char* wordsOf(DosError error)
{
    switch (error) {
    case DOS_FILE_NOT_FOUND:
        return "no such file";
    case DOS_PATH_NOT_FOUND:
        return "no such folder";
    case DOS_TOO_MANY_OPEN_FILES:
        return "too many open files";
    case DOS_ACCESS_DENIED:
        return "access denied";
    case DOS_INVALID_DRIVE:
        return "no such drive";
    case DOS_DISK_FULL:
        return "the disk is full";
    case DOS_READ_FAULT:
        return "it could not be read";
    case DOS_WRITE_FAULT:
        return "it could not be written";
    case DOS_STOPPED:
        return "stopped by a signal";
    case DOS_FILE_CHANGED:
        return "it was changed by another program meanwhile";
    case DOS_STAMP_NOT_KEPT:
        return "it did not keep its date and time";
    case DOS_NOT_ON_DISK:
        return "its folder could not be written to the disk";
    default:
        return "it failed";
    }
}

// Without a default label, a compiler that warns of unhandled enumerators can point out one added
// later without a name here.
const char* nameOf(DosError error)
{
    switch (error) {
    case DOS_OK:
        return "DOS_OK";
    case DOS_INVALID_FUNCTION:
        return "DOS_INVALID_FUNCTION";
    case DOS_FILE_NOT_FOUND:
        return "DOS_FILE_NOT_FOUND";
    case DOS_PATH_NOT_FOUND:
        return "DOS_PATH_NOT_FOUND";
    case DOS_TOO_MANY_OPEN_FILES:
        return "DOS_TOO_MANY_OPEN_FILES";
    case DOS_ACCESS_DENIED:
        return "DOS_ACCESS_DENIED";
    case DOS_INVALID_HANDLE:
        return "DOS_INVALID_HANDLE";
    case DOS_INVALID_DRIVE:
        return "DOS_INVALID_DRIVE";
    case DOS_NO_MORE_FILES:
        return "DOS_NO_MORE_FILES";
    case DOS_WRITE_FAULT:
        return "DOS_WRITE_FAULT";
    case DOS_READ_FAULT:
        return "DOS_READ_FAULT";
    case DOS_FILE_EXISTS:
        return "DOS_FILE_EXISTS";
    case DOS_STOPPED:
        return "DOS_STOPPED";
    case DOS_FILE_CHANGED:
        return "DOS_FILE_CHANGED";
    case DOS_STAMP_NOT_KEPT:
        return "DOS_STAMP_NOT_KEPT";
    case DOS_NOT_ON_DISK:
        return "DOS_NOT_ON_DISK";
    case DOS_DISK_FULL:
        return "DOS_DISK_FULL";
    }
    return nullptr; // a number that no name stands for, made from outside the enumeration
}

// Joins names for a sentence: one stands alone, two give "A and a", three give "README, Readme and
// readme". No names give an empty text.
std::string listed(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The separator goes before a name, so the last index picks " and ": with three names, i =
        // 1 adds a comma and i = 2 adds " and ".
        if (i > 0)
            text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

} // namespace

namespace dos {

void beginCall()
{
    // A note left from an earlier call would otherwise be taken by failed as the cause of this
    // one.
    endIfMemoryRanShort();
    posix::forgetNote();
}

// Returns the error it was given, so that a service can record and return in one statement.
// Without a host error the note alone supplies the cause: DosChangeDirectory on a plain file notes
// NotAFolder and passes DOS_PATH_NOT_FOUND, and the record holds both.
DosError failed(DosError error, std::string_view dosPath, posix::HostError hostError, const std::string& hostPath)
{
    if (error == DOS_OK)
        return DOS_OK;
    if (hostError)
        posix::noteFailure(DosCause::Host, hostPath, hostError); // where nothing nearer was noted
    // The whole record is replaced, so no path or name of an earlier failure is left in it.
    lastError = posix::takeNote();
    // A stop outranks whatever was noted: DosCommitReplacements may pass a host error along with
    // DOS_STOPPED, and its number and path are dropped here.
    if (error == DOS_STOPPED) {
        lastError = {};
        lastError.cause = DosCause::Stopped;
    }
    // Set last, since taking the note and the reset for a stop both overwrite the whole record.
    lastError.error = error;
    lastError.dosPath = std::string(dosPath);
    return error;
}

} // namespace dos

// The reference is to the calling thread's own record, which its next failure overwrites; a caller
// that needs it longer must copy it.
const DosErrorInfo& DosGetExtendedError() { return lastError; }

std::ostream& operator<<(std::ostream& out, DosError error)
{
    const char* name = nameOf(error);
    // Streaming a null character pointer is undefined, so a number without a name is printed under
    // the type's name.
    return out << (name ? name : "DosError") << " (" << DosErrorNumber(error) << ")";
}

// Words the record it is given, not the thread's last one, so a saved copy can be worded later.
std::string DosErrorText(const DosErrorInfo& info)
{
    const std::string lead = info.dosPath.empty() ? std::string() : info.dosPath + ": ";
    // "D:\A.TXT is /media/stick/A.TXT" where the host file is the one the DOS path names.
    const std::string named = info.dosPath.empty() ? info.hostPath : info.dosPath + " is " + info.hostPath;
    // A folder on the way is not what the DOS path names.
    const std::string met = info.folder ? lead + "the folder " + info.hostPath : named;
    switch (info.cause) {
    case DosCause::None:
        return lead + wordsOf(info.error);
    // The words about a lost drive need a path that starts with a drive, as "D:\A.TXT" gives "the
    // drive D:"; without one, the same host errors get the plain words below.
    case DosCause::Host:
        // A FUSE daemon that ended (ECONNABORTED for a call it was still answering), a share
        // whose server went away, a stick pulled out.
        if ((info.hostError == ENOTCONN || info.hostError == ECONNABORTED || info.hostError == ENODEV
             || info.hostError == ESTALE)
            && info.dosPath.size() >= 2 && info.dosPath[1] == ':')
            return lead + "the drive " + info.dosPath.substr(0, 2) + " went away (" + info.hostPath + ": "
                + std::strerror(info.hostError) + ")";
        return met + ": " + std::strerror(info.hostError);
    case DosCause::DriveNotMapped:
        // Taking the first two characters of an empty path gives an empty text and does not throw.
        return info.dosPath.substr(0, 2) + " is not mapped (see " + posix::settingsFile() + ")";
    case DosCause::MissingFolder:
        return lead + "the folder " + info.hostPath + " does not exist";
    case DosCause::CaseClash:
        return lead + "the folder " + info.hostPath + " holds " + listed(info.names)
            + ", which differ only in case, and none of them is written exactly so";
    case DosCause::NotAFile:
        return named + (info.folder ? ", a folder, not a file" : ", which is not a regular file");
    case DosCause::ReadOnly:
        return named + ", which is read-only";
    case DosCause::UnsafeLink:
        return lead + info.hostPath
            + " is a symbolic link of another user in a folder that others can write, and is not followed";
    case DosCause::Changed:
        return named + ", which changed while it was being copied";
    case DosCause::StampNotKept:
        return named + ", whose file system did not keep the date and time it was given";
    case DosCause::Stopped:
        return lead + "stopped by a signal";
    case DosCause::NoSuchFile:
        // No host call said so, but these are the words the host has for it, which a person
        // knows from every other program.
        return met + ": " + std::strerror(ENOENT);
    case DosCause::NameNotCarried:
        return named + ", a name that a DOS path cannot carry";
    case DosCause::CaseFolded:
        // The list of names may be empty, and reading its first element then would be undefined.
        return lead + "the drive of " + info.hostPath + " does not tell names apart by case, and "
            + (info.names.empty() ? std::string("another file") : info.names[0])
            + " is there already: both cannot be kept";
    case DosCause::FoldersOverlap:
        return info.dosPath + " (" + info.hostPath + ") and " + (info.names.empty() ? std::string() : info.names[0])
            + " are one folder, or one lies inside the other: a copy of a tree never goes into the tree itself";
    case DosCause::NotAFolder:
        // With the folder flag set, what is not a folder lies on the way, so the DOS path only
        // leads the sentence and is not equated with the host path.
        return info.folder ? lead + info.hostPath + " is not a folder" : named + ", which is not a folder";
    case DosCause::TooManyLinks:
        return met + ", which leads through more symbolic links than are followed";
    case DosCause::TooManyReplacements:
        return lead + "as many copies wait to be put in place as the limit of open files leaves room for";
    case DosCause::PartialGone:
        return named + ", the copy being written, which was removed or replaced before it was put in place";
    case DosCause::NoFreeName:
        return lead + "the folder " + info.hostPath + " has no name left for a copy to be written under";
    case DosCause::NothingWritten:
        return named + ", whose file system took none of the bytes written";
    case DosCause::NotAVersion:
        return named + ", which is not a version kept of the file it was to put back";
    case DosCause::OutOfRange:
        return named + ": the call was given a position or a time that no file can have";
    }
    // Each case above returns, so only a cause outside those listed gets here, and it is worded as
    // if none had been noted.
    return lead + wordsOf(info.error);
}
