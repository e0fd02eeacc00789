// One file copied over another through the run's transfer buffer. The copy is written into a
// replacement beside the to-file, which takes the to-file's place only once it is whole, carries
// the from-file's date and time and has reached the disk; any failure on the way leaves the
// to-file as it was. A whole copy joins the run's pending copies, which are put in place together.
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

// Reports a failure of this copy, after the copies made before it are in place as they would
// have been had each been committed at once; when one of those fails, its failure is the one
// the run stops at.
int Fail(HWND window, PendingCopies& pending, const char* text, int result)
{
    if (!CommitPendingCopies(window, pending))
        return COPY_STOPPED;
    MessageBox(window, text, COPY_CAPTION, MB_ICONSTOP);
    return result;
}

// Gives this copy up; `text` is its failure, or null when a failure of the group has been shown.
int StopCopy(HWND window, DosHandle from, DosHandle to, PendingCopies& pending, const char* text)
{
    DosAbandonReplacement(to);
    (void)DosClose(from); // opened for reading only, so closing cannot lose anything
    return text ? Fail(window, pending, text, COPY_STOPPED) : COPY_STOPPED;
}

} // namespace

int CopyOneFile(HWND window, std::string_view fromPath, std::string_view toPath, PendingCopies& pending)
{
    SetCursor(LoadCursor(HINSTANCE{}, IDC_WAIT));

    // The copies waiting in the group hold their files open; when the system has no file left to
    // open, they are put in place and the open is tried again.
    DosHandle from = DOS_NO_HANDLE;
    int opened = DosOpen(fromPath, from);
    if (opened == DOS_TOO_MANY_OPEN_FILES && !pending.copies.empty()) {
        if (!CommitPendingCopies(window, pending))
            return COPY_STOPPED;
        opened = DosOpen(fromPath, from);
    }
    if (opened != DOS_OK)
        return Fail(window, pending, "Unable to open source file", COPY_NO_SOURCE);

    DosHandle to = DOS_NO_HANDLE;
    int created = DosCreateReplacement(toPath, from, to);
    if (created == DOS_TOO_MANY_OPEN_FILES && !pending.copies.empty()) {
        if (!CommitPendingCopies(window, pending)) {
            (void)DosClose(from);
            return COPY_STOPPED;
        }
        created = DosCreateReplacement(toPath, from, to);
    }
    if (created != DOS_OK) {
        (void)DosClose(from);
        return Fail(window, pending, "Unable to open target file", COPY_NO_TARGET);
    }

    const char* const unreadable = "Copying stopped: the source file could not be read completely "
                                   "(did it shrink?). The target file was left as it was.";
    const char* const unwritable = "Copying stopped: the target could not be written completely "
                                   "(disk full?). The target file was left as it was.";

    // What the from-file is now, to the nanosecond, so that any change during the copy shows.
    DosFileState before;
    if (DosGetFileState(from, before) != DOS_OK)
        return StopCopy(window, from, to, pending, unreadable);
    const std::int64_t length = before.length;
    unsigned chunk = length <= std::int64_t(COPY_BUFFER_SIZE) ? unsigned(length) : COPY_BUFFER_SIZE;
    std::int64_t copied = 0;

    // Every read must bring the bytes asked for and every write must take them all: the sizes of
    // the passes follow the length taken above, and a result of 0 promises a complete copy.
    do {
        // The copies waiting for this one are put in place once the group is due, also in the
        // middle of a long copy.
        if (PendingCopiesDue(pending, length - copied) && !CommitPendingCopies(window, pending))
            return StopCopy(window, from, to, pending, nullptr);
        std::int64_t position = 0;
        unsigned done = 0;
        if (DosTell(from, position) != DOS_OK || DosSeek(from, copied) != DOS_OK
            || DosRead(from, CopyBuffer, chunk, done) != DOS_OK || done != chunk)
            return StopCopy(window, from, to, pending, unreadable);
        copied += chunk;
        if (DosSeek(to, position) != DOS_OK || DosWrite(to, CopyBuffer, chunk, done) != DOS_OK
            || done != chunk)
            return StopCopy(window, from, to, pending, unwritable);
        if (copied + chunk > length)
            chunk = unsigned(length - copied);
    } while (chunk != 0);

    // The copy is given the from-file's time, which later runs trust; a from-file written to while
    // it was read would make a torn copy look up to date. A write leaves its mark on the length or
    // on the times at full precision, even within the two seconds of one stamp.
    DosFileState after;
    if (DosGetFileState(from, after) != DOS_OK)
        return StopCopy(window, from, to, pending, unreadable);
    if (after != before)
        return StopCopy(window, from, to, pending,
                        "Copying stopped: the source file changed while it was being copied. "
                        "The target file was left as it was.");
    if (DosSetModifiedTime(to, before.modified) != DOS_OK)
        return StopCopy(window, from, to, pending,
                        "Copying stopped: the copy could not be given the date and time of the source "
                        "file. The target file was left as it was.");

    (void)DosClose(from);
    AddPendingCopy(pending, to, toPath, length);
    SetCursor(LoadCursor(HINSTANCE{}, IDC_ARROW));
    return COPY_DONE;
}
