// SPDX-License-Identifier: GPL-3.0-or-later
// One file copied over another. The copy is written into a replacement beside the to-file, which
// takes the to-file's place only once it is whole, carries the from-file's date and time and has
// reached the disk; any failure on the way leaves the to-file as it was. A run's copy passes
// through its transfer buffer and joins the copies that wait to go in place together.
#include "backup/copy.h"
#include "backup/run_state.h"

#include "backup/run_observer.h"
#include "platform/dos.h"

#include <cerrno>
#include <cstdint>

namespace {

// A from-file that changed while it was copied, found so without a DOS call failing.
DosErrorInfo Changed(std::string_view path) { return FoundAt(path, DosCause::Changed, DOS_FILE_CHANGED); }

} // namespace

bool CopyIntoReplacement(DosHandle from, std::string_view fromPath, std::string_view toPath, std::span<BYTE> buffer,
                         CopyPasses& passes, DosHandle& to, std::int64_t& length, CopyFailure& failure)
{
    to = DOS_NO_HANDLE;
    length = 0;
    failure = {};
    const auto fail = [&](const char* text, int result, const DosErrorInfo& cause) {
        failure = {text, result, cause};
        if (to != DOS_NO_HANDLE)
            DosAbandonReplacement(to);
        to = DOS_NO_HANDLE;
        (void)DosClose(from); // opened for reading only, so closing cannot lose anything
        return false;
    };
    const char* const unreadable = "Copying stopped: the source file could not be read completely. "
                                   "The target file was left as it was.";
    // What the from-file is now, to the nanosecond, so that any change during the copy shows. Asked
    // of the file system itself, and before the replacement notes what it copies: on a FUSE or
    // network mount the kernel may still hold older attributes of a file just linked or written.
    DosFileState before;
    if (DosGetFileState(from, before) != DOS_OK)
        return fail(unreadable, COPY_STOPPED, DosGetExtendedError());
    if (DosCreateReplacement(toPath, from, to) != DOS_OK)
        return fail("Unable to open target file", COPY_NO_TARGET, DosGetExtendedError());

    const char* const unwritable = "Copying stopped: the target could not be written completely. "
                                   "The target file was left as it was.";
    const char* const shrunk = "Copying stopped: the source file ended before the length it had when the copy "
                               "began; it was made shorter while it was read. The target file was left as it was.";

    length = before.length;
    const unsigned size = unsigned(buffer.size());
    unsigned chunk = length <= std::int64_t(size) ? unsigned(length) : size;
    std::int64_t copied = 0;
    passes.started(length);

    // Every read must bring the bytes asked for and every write must take them all: the sizes of
    // the passes follow the length taken above, and a whole copy promises the from-file's bytes.
    do {
        if (!passes.beforePass(copied, length))
            return fail(nullptr, COPY_STOPPED, {});
        std::int64_t position = 0;
        unsigned done = 0;
        if (DosTell(from, position) != DOS_OK || DosSeek(from, copied) != DOS_OK
            || DosRead(from, buffer.data(), chunk, done) != DOS_OK)
            return fail(unreadable, COPY_STOPPED, DosGetExtendedError());
        if (done != chunk)
            return fail(shrunk, COPY_STOPPED, Changed(fromPath));
        copied += chunk;
        // A write that succeeds has taken every byte.
        if (DosSeek(to, position) != DOS_OK || DosWrite(to, buffer.data(), chunk, done) != DOS_OK)
            return fail(unwritable, COPY_STOPPED, DosGetExtendedError());
        if (!passes.afterPass(copied, length))
            return fail(nullptr, COPY_STOPPED, {});
        if (copied + chunk > length)
            chunk = unsigned(length - copied);
    } while (chunk != 0);

    // The copy is given the from-file's time, which later runs trust; a from-file written to while
    // it was read would make a torn copy look up to date. A write leaves its mark on the length or
    // on the times at full precision, even within the two seconds of one stamp.
    DosFileState after;
    if (DosGetFileState(from, after) != DOS_OK)
        return fail(unreadable, COPY_STOPPED, DosGetExtendedError());
    if (after != before)
        return fail("Copying stopped: the source file changed while it was being copied. "
                    "The target file was left as it was.",
                    COPY_STOPPED, Changed(fromPath));
    if (DosSetModifiedTime(to, before.modified) != DOS_OK)
        return fail("Copying stopped: the copy could not be given the date and time of the source "
                    "file. The target file was left as it was.",
                    COPY_STOPPED, DosGetExtendedError());
    (void)DosClose(from);
    return true;
}

namespace {

// The passes of a run's copy: the waiting copies go in place once the group is due, also in the
// middle of a long copy; its observers hear how far it has come; a stop asked ends it.
class RunPasses : public CopyPasses {
public:
    RunPasses(RunState& run, std::string_view from, std::string_view to) : run_(run), from_(from), to_(to) {}

    void started(std::int64_t length) override { RunEvents().copyStarted(std::string(from_), std::string(to_), length); }
    bool beforePass(std::int64_t copied, std::int64_t length) override
    {
        return !run_.group.due(length - copied) || CommitWaitingCopies(run_);
    }
    bool afterPass(std::int64_t copied, std::int64_t length) override
    {
        RunEvents().bytesCopied(copied, length);
        return run_.control.goOn();
    }

private:
    RunState& run_;
    std::string_view from_, to_;
};

enum : int { COPY_NO_ROOM = -1 }; // given up silently, to be tried again once there is room

// The copies waiting in the group hold files open, and each keeps the to-file it replaces on the
// disk beside it until it is in place. A copy that finds no file left to open or no room left is
// tried again once they are in place, as it would have found them without the group; one larger
// than a file may be here (EFBIG) would fail again. With nothing waiting, a copy that finds its
// disk full is tried again once versions of replaced files have made room there.
bool WantsRoom(const DosErrorInfo& cause, const RunState& run, std::int64_t length)
{
    const bool full = cause.error == DOS_DISK_FULL && cause.hostError != EFBIG;
    if (!run.group.empty() && (cause.error == DOS_TOO_MANY_OPEN_FILES || full))
        return true;
    // The versions of replaced files on that disk make room, the oldest first.
    return full && DosFreeVersionRoom(cause.dosPath, length);
}

// A copy that failed: the copies made before it go in place first, as they would have had each
// been committed at once, and where one of those fails, that is the failure the run stops at. A
// stop asked is no failure to tell. The box says what failed, then why.
int ReportCopyFailure(RunState& run, const CopyFailure& failure, std::int64_t length)
{
    if (!failure.text || run.control.stop() != RunControl::Stop::None)
        return COPY_STOPPED;
    if (WantsRoom(failure.cause, run, length))
        return COPY_NO_ROOM;
    const DosErrorInfo kept = failure.cause; // a commit may make another call fail
    if (!run.group.empty() && !CommitWaitingCopies(run))
        return COPY_STOPPED;
    if (run.group.outdated)
        return COPY_AGAIN; // its pair comes first
    RunEvents().pairFailed(kept);
    MessageBox(run.dialog, std::string(failure.text) + "\n\n" + DosErrorText(kept), COPY_CAPTION, MB_ICONSTOP);
    return failure.result;
}

int TryCopy(RunState& run, std::string_view fromPath, std::string_view toPath, std::int64_t& length)
{
    DosHandle from = DOS_NO_HANDLE;
    if (DosOpen(fromPath, from) != DOS_OK)
        return ReportCopyFailure(run, {"Unable to open source file", COPY_NO_SOURCE, DosGetExtendedError()}, length);
    RunPasses passes(run, fromPath, toPath);
    DosHandle to = DOS_NO_HANDLE;
    CopyFailure failure;
    if (!CopyIntoReplacement(from, fromPath, toPath, {CopyBuffer, COPY_BUFFER_SIZE}, passes, to, length, failure))
        return ReportCopyFailure(run, failure, length);
    run.group.add({to, std::string(toPath), run.source, run.target, length, ++run.tally.made, run.deciding, run.exact});
    RunEvents().copyWaiting(run.tally.made);
    return COPY_DONE;
}

} // namespace

int CopyOneFile(RunState& run, std::string_view fromPath, std::string_view toPath)
{
    SetCursor(LoadCursor(HINSTANCE{}, IDC_WAIT));
    std::int64_t length = 0;
    int result = TryCopy(run, fromPath, toPath, length);
    // Each try again follows copies put in place or versions removed, and these run out.
    while (result == COPY_NO_ROOM) {
        if (!run.group.empty() && !CommitWaitingCopies(run))
            return COPY_STOPPED;
        if (run.group.outdated)
            return COPY_AGAIN;
        result = TryCopy(run, fromPath, toPath, length);
    }
    if (result == COPY_DONE)
        SetCursor(LoadCursor(HINSTANCE{}, IDC_ARROW));
    return result;
}
