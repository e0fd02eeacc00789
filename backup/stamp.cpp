// SPDX-License-Identifier: GPL-3.0-or-later
// The file stamps of files, as the directory search reports them, and what a run makes of a pair's.
#include "backup/backup.h"

#include "platform/dos.h"

void GetFileStamp(std::string_view path, WORD& time, WORD& date, DosFileTime& exact)
{
    // Ordinary files only: a directory or a system file reads as 0, 0.
    DosFindData found;
    if (DosFindFirst(path, ORDINARY_FILES, found) == DOS_OK) {
        time = found.time;
        date = found.date;
        exact = found.modified;
    } else {
        time = 0;
        date = 0;
        exact = {};
    }
}


namespace {

bool IsFile(unsigned attributes) { return (attributes & (DOS_ATTR_DIRECTORY | DOS_ATTR_SYSTEM)) == 0; }

bool HasWildcards(std::string_view path) { return path.find_first_of("*?") != std::string_view::npos; }

// A search for entries of every kind: one look tells what the existence test and the stamp
// search would tell together.
constexpr unsigned EVERY_KIND = DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY | DOS_ATTR_ARCHIVE;

} // namespace

bool NamesNoFile(std::string_view path)
{
    unsigned attributes = 0;
    return path.ends_with('\\') || (DosGetAttributes(path, attributes) == DOS_OK && !IsFile(attributes));
}

PairVerdict JudgePair(std::string_view source, std::string_view target, bool backup, std::string& at,
                      std::uint64_t& fromSize)
{
    const std::string_view from = backup ? source : target;
    const std::string_view to = backup ? target : source;
    at = from;
    fromSize = 0;
    // The existence test of the from path, and its stamp, in one look; a drive's root is there
    // although no search finds it. A search takes * and ? as wildcards, which no file's name
    // holds: such a path names no file, whatever the search would find.
    DosFindData found;
    if (HasWildcards(from) || DosFindFirst(from, EVERY_KIND, found) != DOS_OK) {
        unsigned attributes = 0;
        return DosGetAttributes(from, attributes) == DOS_OK ? PairVerdict::NotAFile : PairVerdict::FromMissing;
    }
    if (!IsFile(found.attributes) || from.ends_with('\\'))
        return PairVerdict::NotAFile;
    fromSize = found.size;
    WORD toTime = 0, toDate = 0;
    DosFileTime toExact;
    bool toNoFile = to.ends_with('\\');
    if (!HasWildcards(to)) {
        GetFileStamp(to, toTime, toDate, toExact); // else it has no stamp, and the copy tells why
        // A file always has a stamp of 1980 or later; the search finds no stamp for a folder,
        // which is no file to copy over, and says so in the extended error of its own failure.
        toNoFile = toNoFile || ((toTime | toDate) == 0 && DosGetExtendedError().cause == DosCause::NotAFile);
    }
    if (toNoFile) {
        at = to;
        return PairVerdict::NotAFile;
    }
    // Equal stamps mean up to date, whichever file is newer otherwise. A file dated before 1980
    // or after 2107 has the stamp of that limit whenever it changes, so there the times
    // themselves must be equal.
    const bool equal = found.time == toTime && found.date == toDate
        && (found.modified == toExact || (DosStampHolds(found.modified) && DosStampHolds(toExact)));
    return equal ? PairVerdict::UpToDate : PairVerdict::Copy;
}

DosErrorInfo FoundAt(std::string_view path, DosCause cause, DosError error, bool folder)
{
    DosErrorInfo found;
    found.error = error;
    found.cause = cause;
    found.folder = folder;
    found.dosPath = std::string(path);
    found.hostPath = DosResolve(path, true);
    return found;
}

DosErrorInfo NotAFileCause(std::string_view path)
{
    unsigned attributes = 0;
    const bool folder = DosGetAttributes(path, attributes) == DOS_OK && (attributes & DOS_ATTR_DIRECTORY);
    return FoundAt(path, DosCause::NotAFile, DOS_ACCESS_DENIED, folder);
}
