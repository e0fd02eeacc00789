// SPDX-License-Identifier: GPL-3.0-or-later
// One file copied over another through the run's transfer buffer. The copy is written into a
// replacement beside the to-file, which takes the to-file's place only once it is whole, carries
// the from-file's date and time and has reached the disk; any failure on the way leaves the
// to-file as it was. A whole copy joins the run's pending copies, which are put in place together.
#include "backup/backup.h"
#include "backup/pending.h"

#include "backup/run_observer.h"
#include "platform/dos.h"

#include <cerrno>
#include <cstdint>

namespace {

enum CopyResult : int {
    COPY_DONE = 0,
    COPY_NO_SOURCE = 1,
    COPY_NO_TARGET = 2,
    COPY_STOPPED = 3,
    COPY_NO_ROOM = 4, // given up silently, to be tried again once the waiting copies are in place
};

// The copies waiting in the group hold files open, and each keeps the to-file it replaces on the
// disk beside it until it is in place. A copy that finds no file left to open or no room left is
// tried again once they are in place, as it would have found them without the group; one larger
// than a file may be here (EFBIG) would fail again. With nothing waiting, a copy that finds its
// disk full is tried again once versions of replaced files have made room there.
bool WantsRoom(const DosErrorInfo& cause, const PendingCopies& pending)
{
    const bool full = cause.error == DOS_DISK_FULL && cause.hostError != EFBIG;
    if (!pending.copies.empty() && (cause.error == DOS_TOO_MANY_OPEN_FILES || full))
        return true;
    // The versions of replaced files on that disk make room, the oldest first.
    return full && DosFreeVersionRoom(cause.dosPath, pending.progress.copyLength);
}

// Reports a failure of this copy for `cause`, after the copies made before it are in place as
// they would have been had each been committed at once; when one of those fails, its failure is
// the one the run stops at. The box says what failed, then why.
int Fail(HWND window, PendingCopies& pending, const char* text, int result, const DosErrorInfo& cause)
{
    if (WantsRoom(cause, pending))
        return COPY_NO_ROOM;
    const DosErrorInfo kept = cause; // a commit may make another call fail
    if (!SettlePendingCopies(window, pending))
        return COPY_STOPPED;
    Observer().pairFailed(kept);
    MessageBox(window, std::string(text) + "\n\n" + DosErrorText(kept), COPY_CAPTION, MB_ICONSTOP);
    return result;
}

// A from-file that changed while it was copied, found so without a DOS call failing.
DosErrorInfo Changed(std::string_view path) { return FoundAt(path, DosCause::Changed, DOS_FILE_CHANGED); }

// Gives this copy up; `text` is its failure, or null when a failure of the group has been shown.
int StopCopy(HWND window, DosHandle from, DosHandle to, PendingCopies& pending, const char* text,
             const DosErrorInfo& cause = DosGetExtendedError())
{
    const DosErrorInfo kept = cause;
    DosAbandonReplacement(to);
    (void)DosClose(from); // opened for reading only, so closing cannot lose anything
    return text ? Fail(window, pending, text, COPY_STOPPED, kept) : COPY_STOPPED;
}

int TryCopy(HWND window, std::string_view fromPath, std::string_view toPath, PendingCopies& pending)
{
    DosHandle from = DOS_NO_HANDLE;
    if (DosOpen(fromPath, from) != DOS_OK)
        return Fail(window, pending, "Unable to open source file", COPY_NO_SOURCE, DosGetExtendedError());

    DosHandle to = DOS_NO_HANDLE;
    if (DosCreateReplacement(toPath, from, to) != DOS_OK) {
        const DosErrorInfo cause = DosGetExtendedError();
        (void)DosClose(from);
        return Fail(window, pending, "Unable to open target file", COPY_NO_TARGET, cause);
    }

    const char* const unreadable = "Copying stopped: the source file could not be read completely. "
                                   "The target file was left as it was.";
    const char* const unwritable = "Copying stopped: the target could not be written completely. "
                                   "The target file was left as it was.";
    const char* const shrunk = "Copying stopped: the source file ended before the length it had when the copy "
                               "began; it was made shorter while it was read. The target file was left as it was.";

    // What the from-file is now, to the nanosecond, so that any change during the copy shows.
    DosFileState before;
    if (DosGetFileState(from, before) != DOS_OK)
        return StopCopy(window, from, to, pending, unreadable);
    const std::int64_t length = before.length;
    unsigned chunk = length <= std::int64_t(COPY_BUFFER_SIZE) ? unsigned(length) : COPY_BUFFER_SIZE;
    std::int64_t copied = 0;
    Observer().copyStarted(std::string(fromPath), std::string(toPath), length);
    CopyBegins(pending.progress, length);

    // Every read must bring the bytes asked for and every write must take them all: the sizes of
    // the passes follow the length taken above, and a result of 0 promises a complete copy.
    do {
        // The copies waiting for this one are put in place once the group is due, also in the
        // middle of a long copy.
        if (PendingCopiesDue(pending, length - copied) && !SettlePendingCopies(window, pending))
            return StopCopy(window, from, to, pending, nullptr);
        std::int64_t position = 0;
        unsigned done = 0;
        if (DosTell(from, position) != DOS_OK || DosSeek(from, copied) != DOS_OK
            || DosRead(from, CopyBuffer, chunk, done) != DOS_OK)
            return StopCopy(window, from, to, pending, unreadable);
        if (done != chunk)
            return StopCopy(window, from, to, pending, shrunk, Changed(fromPath));
        copied += chunk;
        // A write that succeeds has taken every byte.
        if (DosSeek(to, position) != DOS_OK || DosWrite(to, CopyBuffer, chunk, done) != DOS_OK)
            return StopCopy(window, from, to, pending, unwritable);
        Observer().bytesCopied(copied, length);
        if (!CopyGoesOn(window, pending.progress, fromPath, copied))
            return StopCopy(window, from, to, pending, nullptr); // the person stopped the run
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
                        "The target file was left as it was.",
                        Changed(fromPath));
    if (DosSetModifiedTime(to, before.modified) != DOS_OK)
        return StopCopy(window, from, to, pending,
                        "Copying stopped: the copy could not be given the date and time of the source "
                        "file. The target file was left as it was.");

    (void)DosClose(from);
    CopyEnds(pending.progress);
    AddPendingCopy(pending, to, toPath, length);
    return COPY_DONE;
}

} // namespace

int CopyOneFile(HWND window, std::string_view fromPath, std::string_view toPath, PendingCopies& pending)
{
    SetCursor(LoadCursor(HINSTANCE{}, IDC_WAIT));
    int result = TryCopy(window, fromPath, toPath, pending);
    // Each try again follows copies put in place or versions removed, and these run out.
    while (result == COPY_NO_ROOM) {
        if (!SettlePendingCopies(window, pending))
            return COPY_STOPPED;
        result = TryCopy(window, fromPath, toPath, pending);
    }
    if (result == COPY_DONE)
        SetCursor(LoadCursor(HINSTANCE{}, IDC_ARROW));
    return result;
}
