// One file copied over another through the run's transfer buffer. The copy is written into a
// replacement beside the to-file, which takes the to-file's place only once it is whole and
// carries the from-file's date and time; any failure on the way leaves the to-file as it was.
#include "shell/appstate.h"

#include "platform/dos.h"

#include <cstdint>

namespace {

enum CopyResult : int {
    COPY_DONE = 0,
    COPY_NO_SOURCE = 1,
    COPY_NO_TARGET = 2,
    COPY_STOPPED = 3,
};

int StopCopy(HWND window, DosHandle from, DosHandle to, const char* text)
{
    DosAbandonReplacement(to);
    (void)DosClose(from); // opened for reading only, so closing cannot lose anything
    MessageBox(window, text, COPY_CAPTION, MB_ICONSTOP);
    return COPY_STOPPED;
}

} // namespace

int CopyOneFile(HWND window, std::string_view fromPath, std::string_view toPath)
{
    SetCursor(LoadCursor(HINSTANCE{}, IDC_WAIT));

    DosHandle from = DOS_NO_HANDLE;
    if (DosOpen(fromPath, from) != DOS_OK) {
        MessageBox(window, "Unable to open source file", COPY_CAPTION, MB_ICONSTOP);
        return COPY_NO_SOURCE;
    }

    DosHandle to = DOS_NO_HANDLE;
    if (DosCreateReplacement(toPath, from, to) != DOS_OK) {
        MessageBox(window, "Unable to open target file", COPY_CAPTION, MB_ICONSTOP);
        (void)DosClose(from);
        return COPY_NO_TARGET;
    }

    const char* const unreadable = "Copying stopped: the source file could not be read completely "
                                   "(did it shrink?). The target file was left as it was.";
    const char* const unwritable = "Copying stopped: the target could not be written completely "
                                   "(disk full?). The target file was left as it was.";

    // What the from-file is now, to the nanosecond, so that any change during the copy shows.
    DosFileState before;
    if (DosGetFileState(from, before) != DOS_OK)
        return StopCopy(window, from, to, unreadable);
    const std::int64_t length = before.length;
    unsigned chunk = length <= std::int64_t(COPY_BUFFER_SIZE) ? unsigned(length) : COPY_BUFFER_SIZE;
    std::int64_t copied = 0;

    // Every read must bring the bytes asked for and every write must take them all: the sizes of
    // the passes follow the length taken above, and a result of 0 promises a complete copy.
    do {
        std::int64_t position = 0;
        unsigned done = 0;
        if (DosTell(from, position) != DOS_OK || DosSeek(from, copied) != DOS_OK
            || DosRead(from, CopyBuffer, chunk, done) != DOS_OK || done != chunk)
            return StopCopy(window, from, to, unreadable);
        copied += chunk;
        if (DosSeek(to, position) != DOS_OK || DosWrite(to, CopyBuffer, chunk, done) != DOS_OK
            || done != chunk)
            return StopCopy(window, from, to, unwritable);
        if (copied + chunk > length)
            chunk = unsigned(length - copied);
    } while (chunk != 0);

    // The copy is given the from-file's time, which later runs trust; a from-file written to while
    // it was read would make a torn copy look up to date. A write leaves its mark on the length or
    // on the times at full precision, even within the two seconds of one stamp.
    DosFileState after;
    if (DosGetFileState(from, after) != DOS_OK)
        return StopCopy(window, from, to, unreadable);
    if (after != before)
        return StopCopy(window, from, to,
                        "Copying stopped: the source file changed while it was being copied. "
                        "The target file was left as it was.");
    if (DosSetModifiedTime(to, before.modified) != DOS_OK)
        return StopCopy(window, from, to,
                        "Copying stopped: the copy could not be given the date and time of the source "
                        "file. The target file was left as it was.");

    (void)DosClose(from);
    if (DosCommitReplacement(to) != DOS_OK) {
        MessageBox(window,
                   "Copying stopped: the copy could not be stored in place of the target (disk full?). "
                   "The target file was left as it was.",
                   COPY_CAPTION, MB_ICONSTOP);
        return COPY_STOPPED;
    }

    SetCursor(LoadCursor(HINSTANCE{}, IDC_ARROW));
    return COPY_DONE;
}
