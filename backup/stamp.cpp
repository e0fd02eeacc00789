// The file stamp of one file, as the directory search reports it.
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
