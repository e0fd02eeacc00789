// The file stamps of files, as the directory search reports them, and what a run makes of a pair's.
#include "shell/appstate.h"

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

} // namespace

bool NamesNoFile(std::string_view path)
{
    unsigned attributes = 0;
    return path.ends_with('\\') || (DosGetAttributes(path, attributes) == DOS_OK && !IsFile(attributes));
}

PairVerdict JudgePair(std::string_view source, std::string_view target, bool backup, std::string& at)
{
    const std::string_view from = backup ? source : target;
    const std::string_view to = backup ? target : source;
    at = from;
    unsigned attributes = 0;
    if (DosGetAttributes(from, attributes) != DOS_OK)
        return PairVerdict::FromMissing;
    if (!IsFile(attributes))
        return PairVerdict::NotAFile;
    WORD sourceTime = 0, sourceDate = 0, targetTime = 0, targetDate = 0;
    DosFileTime sourceExact, targetExact;
    GetFileStamp(source, sourceTime, sourceDate, sourceExact);
    GetFileStamp(target, targetTime, targetDate, targetExact);
    // A file always has a stamp of 1980 or later; the search finds no stamp for a folder, which
    // is no file to copy over.
    const bool toStamped = backup ? (targetTime | targetDate) != 0 : (sourceTime | sourceDate) != 0;
    if (!toStamped && NamesNoFile(to)) {
        at = to;
        return PairVerdict::NotAFile;
    }
    // Equal stamps mean up to date, whichever file is newer otherwise. A file dated before 1980
    // or after 2107 has the stamp of that limit whenever it changes, so there the times
    // themselves must be equal.
    const bool equal = sourceTime == targetTime && sourceDate == targetDate
        && (sourceExact == targetExact || (DosStampHolds(sourceExact) && DosStampHolds(targetExact)));
    return equal ? PairVerdict::UpToDate : PairVerdict::Copy;
}

DosErrorInfo FoundAt(std::string_view path, DosCause cause, int error, bool folder)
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
