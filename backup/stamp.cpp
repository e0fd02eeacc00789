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

bool PairUpToDate(std::string_view source, std::string_view target)
{
    WORD sourceTime = 0, sourceDate = 0, targetTime = 0, targetDate = 0;
    DosFileTime sourceExact, targetExact;
    GetFileStamp(source, sourceTime, sourceDate, sourceExact);
    GetFileStamp(target, targetTime, targetDate, targetExact);
    // Equal stamps mean up to date, whichever file is newer otherwise. A file dated before 1980
    // or after 2107 has the stamp of that limit whenever it changes, so there the times
    // themselves must be equal.
    return sourceTime == targetTime && sourceDate == targetDate
        && (sourceExact == targetExact || (DosStampHolds(sourceExact) && DosStampHolds(targetExact)));
}
