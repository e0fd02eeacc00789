// SPDX-License-Identifier: GPL-3.0-or-later
// Copies that are whole and carry their from-files' times, waiting to take their to-files' places.
// A group is flushed to the disk at once, its write-back started as each copy was finished, and
// then each copy is renamed over its to-file in the order the run made them: that takes a
// fraction of the time that flushing each copy before the next is written takes.
#include "backup/backup.h"
#include "backup/pending.h"

#include "backup/run_observer.h"
#include "platform/dos.h"

namespace {

// Chosen by measurement: 2000 files of 16 KiB took 1.8 s flushed one by one, 1.0 s in groups of
// 16, 0.8 s in groups of 64 (0.65 s with the flushes on threads), and no less in larger groups;
// 9999 files of 1 KiB in 100 folders, taken in turn, took 2.2 s in groups of 64 and 1.8 s in
// groups of 256, each group syncing the folders it reached once; 200 files of 1 MiB took 0.75 s
// one by one, 0.59 s in groups of 16 MiB, 0.56 s in groups of 64 MiB. The bytes keep a slow disk
// from holding much unwritten; the time keeps a copy from waiting long for a group to fill.
constexpr std::size_t GroupCopies = 256;
constexpr std::int64_t GroupBytes = 16 << 20;
constexpr DWORD GroupWait = 1000; // milliseconds

// Shows the pair of a copy that the run stops at, when the boxes have gone on to a later pair.
void ShowPairAgain(HWND window, const PendingCopies::Copy& copy)
{
    std::string source, target;
    GetDlgItemText(window, IDC_SOURCEFILE, source, PATH_LIMIT + 1);
    GetDlgItemText(window, IDC_TARGETPATH, target, PATH_LIMIT + 1);
    if (source != copy.source || target != copy.target) {
        SetDlgItemText(window, IDC_SOURCEFILE, copy.source);
        SetDlgItemText(window, IDC_TARGETPATH, copy.target);
    }
}

// The run stops at this copy, as it would have had it been committed at once.
bool StopAt(HWND window, PendingCopies& pending, const PendingCopies::Copy& copy, const DosErrorInfo& cause,
            const std::string& text)
{
    pending.stop = StoppedAt(copy.to);
    Observer().copyFailed(copy.number, cause);
    ShowPairAgain(window, copy);
    MessageBox(window, text + "\n\n" + DosErrorText(cause), COPY_CAPTION, MB_ICONSTOP);
    return false;
}

} // namespace

void AddPendingCopy(PendingCopies& pending, DosHandle handle, std::string_view to, std::int64_t length)
{
    DosStartWriteBack(handle);
    if (pending.copies.empty())
        pending.since = GetTickCount();
    pending.copies.push_back(
        {handle, std::string(to), pending.source, pending.target, length, ++pending.made, pending.deciding});
    pending.bytes += length;
    Observer().copyWaiting(pending.made);
}

bool PendingCopiesDue(const PendingCopies& pending, std::int64_t adding)
{
    return !pending.copies.empty()
        && (pending.copies.size() >= GroupCopies || pending.bytes + adding > GroupBytes
            || GetTickCount() - pending.since >= GroupWait);
}

bool CommitPendingCopies(HWND window, PendingCopies& pending)
{
    std::vector<DosHandle> handles;
    for (const PendingCopies::Copy& copy : pending.copies)
        handles.push_back(copy.handle);
    std::size_t committed = 0;
    const DosError error = DosCommitReplacements(handles, committed);
    for (DosReplaced& replaced : DosTakeReplaced()) {
        if (!replaced.whyNone.empty())
            Observer().replacedWithoutVersion(replaced.dosPath, replaced.whyNone);
        pending.replaced.push_back(std::move(replaced));
    }
    std::vector<PendingCopies::Copy> copies;
    copies.swap(pending.copies);
    pending.bytes = 0;
    for (std::size_t i = 0; i < committed; ++i)
        Observer().copyInPlace(copies[i].number);
    pending.placed += int(committed);
    if (error == DOS_OK)
        return true;
    const PendingCopies::Copy& at = copies[committed];
    if (error == DOS_STAMP_NOT_KEPT) {
        // The copies after it are given up.
        return StopAt(window, pending, at, DosGetExtendedError(),
                      "Copying stopped: the copy is in place, but its drive did not keep the date and time of "
                      "the source file, so every run would copy it again.");
    }
    if (error == DOS_NOT_ON_DISK) {
        // It and the copies after it are in place, but may not be there after a power failure.
        return StopAt(window, pending, at, DosGetExtendedError(),
                      "Copying stopped: the copy is in place, but the system could not write its folder to the "
                      "disk, so it may be lost if the power fails.");
    }
    if (error != DOS_FILE_CHANGED) {
        // The copies after the one that failed are given up.
        return StopAt(window, pending, at, DosGetExtendedError(),
                      "Copying stopped: the copy could not be stored in place of the target. The target file "
                      "was left as it was.");
    }
    // A file changed after its copy was made: its pair is decided again before the copies after
    // it go in place, unless it was being decided again already.
    if (at.deciding) {
        for (std::size_t i = committed + 1; i < copies.size(); ++i)
            DosAbandonReplacement(copies[i].handle);
        return StopAt(window, pending, at, DosGetExtendedError(),
                      "Copying stopped: another program changed the target or the source file again while "
                      "its copy was being put in place. The target file was left as that program made it.");
    }
    Observer().copyOutdated(at.number);
    pending.outdated = at;
    pending.copies.assign(copies.begin() + std::ptrdiff_t(committed) + 1, copies.end());
    for (const PendingCopies::Copy& copy : pending.copies)
        pending.bytes += copy.length;
    return true;
}
