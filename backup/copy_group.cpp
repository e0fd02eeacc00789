// SPDX-License-Identifier: GPL-3.0-or-later
// Copies that are whole and carry their from-files' times, waiting to take their to-files' places.
// A group is flushed to the disk at once, its write-back started as each copy was finished, and
// then each copy is renamed over its to-file in the order the run made them: that takes a
// fraction of the time that flushing each copy before the next is written takes.
#include "backup/run_state.h"

#include <algorithm>
#include <strings.h>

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
void ShowPairAgain(HWND window, const WaitingCopy& copy)
{
    std::string source, target;
    GetDlgItemText(window, IDC_SOURCEFILE, source, PATH_LIMIT + 1);
    GetDlgItemText(window, IDC_TARGETPATH, target, PATH_LIMIT + 1);
    if (source != copy.source || target != copy.target) {
        SetDlgItemText(window, IDC_SOURCEFILE, copy.source);
        SetDlgItemText(window, IDC_TARGETPATH, copy.target);
    }
}

// The run stops at this copy, as it would have had it been committed at once. A stop that a
// signal asked for is no failure to show: the run ends as the stop says.
bool StopAtWaitingCopy(RunState& run, const WaitingCopy& copy, const DosErrorInfo& cause, const std::string& text)
{
    run.stop = PathStatementError(copy.to);
    RunEvents().copyFailed(copy.number, cause);
    if (run.control.stop() == RunControl::Stop::Signal)
        return false;
    ShowPairAgain(run.dialog, copy);
    MessageBox(run.dialog, text + "\n\n" + DosErrorText(cause), COPY_CAPTION, MB_ICONSTOP);
    return false;
}

} // namespace

void CopyGroup::add(WaitingCopy copy)
{
    DosStartWriteBack(copy.handle);
    if (copies_.empty())
        since_ = GetTickCount();
    bytes_ += copy.length;
    copies_.push_back(std::move(copy));
}

bool CopyGroup::holdsTwinOf(const std::string& to) const
{
    return std::any_of(copies_.begin(), copies_.end(), [&](const WaitingCopy& copy) {
        return copy.to != to && copy.to.size() == to.size() && strcasecmp(copy.to.c_str(), to.c_str()) == 0;
    });
}

bool CopyGroup::due(std::int64_t adding) const
{
    return !outdated && !copies_.empty()
        && (copies_.size() >= GroupCopies || bytes_ + adding > GroupBytes || GetTickCount() - since_ >= GroupWait);
}

std::vector<WaitingCopy> CopyGroup::setAside()
{
    bytes_ = 0;
    return std::exchange(copies_, {});
}

void CopyGroup::putBack(std::vector<WaitingCopy> copies)
{
    for (WaitingCopy& copy : copies) {
        if (copies_.empty())
            since_ = GetTickCount();
        bytes_ += copy.length;
        copies_.push_back(std::move(copy));
    }
}

void CopyGroup::abandon()
{
    for (const WaitingCopy& copy : copies_)
        DosAbandonReplacement(copy.handle);
    copies_.clear();
    bytes_ = 0;
}

bool CommitWaitingCopies(RunState& run)
{
    CopyGroup& group = run.group;
    std::vector<DosHandle> handles;
    for (const WaitingCopy& copy : group.copies_)
        handles.push_back(copy.handle);
    std::size_t committed = 0;
    const DosError error = DosCommitReplacements(handles, committed);
    for (DosReplaced& replaced : DosTakeReplaced()) {
        if (!replaced.whyNone.empty())
            RunEvents().replacedWithoutVersion(replaced.dosPath, replaced.whyNone);
        run.tally.replaced.push_back(std::move(replaced));
    }
    std::vector<WaitingCopy> copies = group.setAside();
    for (std::size_t i = 0; i < committed; ++i)
        RunEvents().copyInPlace(copies[i].number);
    run.tally.placed += int(committed);
    if (error == DOS_OK)
        return true;
    const WaitingCopy& at = copies[committed];
    if (error == DOS_STAMP_NOT_KEPT) {
        // The copies after it are given up.
        return StopAtWaitingCopy(run, at, DosGetExtendedError(),
                                 "Copying stopped: the copy is in place, but its drive did not keep the date and time "
                                 "of the source file, so every run would copy it again.");
    }
    if (error == DOS_NOT_ON_DISK) {
        // It and the copies after it are in place, but may not be there after a power failure.
        return StopAtWaitingCopy(run, at, DosGetExtendedError(),
                                 "Copying stopped: the copy is in place, but the system could not write its folder to "
                                 "the disk, so it may be lost if the power fails.");
    }
    if (error != DOS_FILE_CHANGED) {
        // The copies after the one that failed are given up.
        return StopAtWaitingCopy(run, at, DosGetExtendedError(),
                                 "Copying stopped: the copy could not be stored in place of the target. The target "
                                 "file was left as it was.");
    }
    // A file changed after its copy was made: its pair is decided again before the copies after
    // it go in place, unless it was being decided again already.
    if (at.again) {
        for (std::size_t i = committed + 1; i < copies.size(); ++i)
            DosAbandonReplacement(copies[i].handle);
        return StopAtWaitingCopy(run, at, DosGetExtendedError(),
                                 "Copying stopped: another program changed the target or the source file again while "
                                 "its copy was being put in place. The target file was left as that program made it.");
    }
    RunEvents().copyOutdated(at.number);
    group.outdated = at;
    group.putBack({copies.begin() + std::ptrdiff_t(committed) + 1, copies.end()});
    return true;
}
