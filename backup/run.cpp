// SPDX-License-Identifier: GPL-3.0-or-later
// The OK command: a backup or a restore over every entry of the open script, copying each pair
// whose file stamps differ, then the outcome, the offer to save, and the closing of the script.
#include "backup/backup.h"
#include "backup/pending.h"
#include "scripts/scripts.h"

#include "backup/run_observer.h"
#include "platform/dos.h"
#include "platform/statusline.h"

#include <algorithm>

namespace {

void ShowPair(HWND dialog, PendingCopies& pending, const std::string& source, const std::string& target)
{
    SetDlgItemText(dialog, IDC_SOURCEFILE, source);
    SetDlgItemText(dialog, IDC_TARGETPATH, target);
    pending.source = source;
    pending.target = target;
}

// Every control but Cancel takes no input while a run works, so that no command starts inside
// it; gives those it disabled. Cancel asks whether to stop the run.
std::vector<HWND> HoldControlsDuringRun(HWND dialog)
{
    RunGoing = 1;
    RunStopAsked = 0;
    std::vector<HWND> held;
    for (int id : {IDC_CREATE, IDC_OPEN, IDC_ADD, IDC_SUB, IDC_SAVE, IDC_REMOVE, IDC_HELP, IDC_SCRIPTS, IDC_BROWSER,
                   IDC_BACKUP, IDC_RESTORE, IDC_SOURCEFILE, IDC_TARGETPATH, IDC_SOURCELIST, IDC_TARGETLIST, IDC_RUN}) {
        HWND control = GetDlgItem(dialog, id);
        if (control && IsWindowEnabled(control)) {
            EnableWindow(control, FALSE);
            held.push_back(control);
        }
    }
    return held;
}

void ReleaseControlsAfterRun(const std::vector<HWND>& held)
{
    for (HWND control : held)
        EnableWindow(control, TRUE);
    RunGoing = 0;
    RunStopAsked = 0;
}

// The second paragraph of the outcome, where the run replaced files without keeping a version of
// them: nothing a run replaces is lost without a word.
std::string UnversionedNote(const std::vector<DosReplaced>& replaced)
{
    constexpr std::size_t Named = 5;
    std::vector<const DosReplaced*> unkept;
    for (const DosReplaced& file : replaced)
        if (file.versionPath.empty())
            unkept.push_back(&file);
    if (unkept.empty())
        return {};
    std::string note = "\n\n" + (unkept.size() == 1 ? std::string("1 file was") : std::to_string(unkept.size()) + " files were")
        + " replaced without keeping a version: ";
    for (std::size_t i = 0; i < unkept.size() && i < Named; ++i)
        note += (i > 0 ? "; " : "") + unkept[i]->dosPath + " (" + unkept[i]->whyNone + ")";
    if (unkept.size() > Named)
        note += "; and " + std::to_string(unkept.size() - Named) + " more";
    return note + ".";
}

void ReleaseCopyBuffer(HLOCAL memory)
{
    LocalUnlock(memory);
    LocalFree(memory);
    CopyBuffer = nullptr;
}

// One entry of the run: the pair is judged on its files as they are now, shown, and copied when
// its stamps differ. False when the run stops at it; `outcome` then says why.
bool RunPair(HWND dialog, const std::string& source, const std::string& target, PendingCopies& pending,
             std::string& outcome)
{
    const bool backup = pending.backup;
    if (!KeepAnswering(dialog, pending.progress))
        return false; // the person stopped the run; its outcome says so
    const std::string& from = backup ? source : target;
    const std::string& to = backup ? target : source;

    // The waiting copies are put in place before a file that one of them is to replace is
    // looked at, when they have waited long enough, and before a copy that would fill their
    // group, so that a long copy never holds them back.
    if (!pending.copies.empty() && (DosReplacing(from) || DosReplacing(to)) && !SettlePendingCopies(dialog, pending)) {
        outcome = pending.stop;
        return false;
    }
    std::string at;
    std::uint64_t fromSize = 0;
    const PairVerdict verdict = JudgePair(source, target, backup, at, fromSize);
    if (PendingCopiesDue(pending, verdict == PairVerdict::Copy ? std::int64_t(fromSize) : 0)
        && !SettlePendingCopies(dialog, pending)) {
        outcome = pending.stop;
        return false;
    }

    if (verdict == PairVerdict::FromMissing) {
        Observer().fromFileMissing(DosGetExtendedError());
        outcome = from;
        lstrcat(outcome, backup ? BACKUP_SOURCE_MISSING : RESTORE_SOURCE_MISSING);
        return false;
    }

    ShowPair(dialog, pending, source, target);
    Observer().pairShown(source, target);
    if (verdict == PairVerdict::NotAFile) {
        // A folder is never up to date, and nothing can be copied over one or out of one.
        Observer().pairFailed(NotAFileCause(at));
        outcome = at;
        lstrcat(outcome, backup ? BACKUP_NOT_A_FILE : RESTORE_NOT_A_FILE);
        return false;
    }
    if (verdict == PairVerdict::UpToDate) {
        Observer().pairUpToDate();
        return true;
    }

    if (CopyOneFile(dialog, from, to, pending) != 0) {
        outcome = pending.stop.empty() ? StoppedAt(to) : pending.stop;
        return false;
    }
    outcome = backup ? "BACKUP Complete!" : "RESTORE Complete!";
    return true;
}

} // namespace

std::vector<EntryPair> ReadEntryTable(HWND dialog)
{
    HWND sources = GetDlgItem(dialog, IDC_SOURCELIST);
    HWND targets = GetDlgItem(dialog, IDC_TARGETLIST);
    const int count = SendMessage(sources, LB_GETCOUNT);
    std::vector<EntryPair> pairs(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        SendMessage(sources, LB_GETTEXT, i, pairs[std::size_t(i)].source);
        SendMessage(targets, LB_GETTEXT, i, pairs[std::size_t(i)].target);
    }
    return pairs;
}

void LookAheadAtPairs(const std::vector<EntryPair>& pairs, bool backup)
{
    std::vector<std::string> paths;
    paths.reserve(pairs.size() * 2);
    for (const EntryPair& pair : pairs) {
        paths.push_back(backup ? pair.source : pair.target);
        paths.push_back(backup ? pair.target : pair.source);
    }
    DosLookAhead(std::move(paths));
}

std::string StoppedAt(std::string_view to)
{
    std::string outcome(to);
    lstrcat(outcome, PATH_STATEMENT_ERROR);
    return outcome;
}

bool SettlePendingCopies(HWND dialog, PendingCopies& pending)
{
    for (;;) {
        if (pending.outdated) {
            // The pair is decided again at once, and its copy put in place by itself; the copies
            // after it wait meanwhile, and are given up when the run stops there.
            const PendingCopies::Copy copy = *pending.outdated;
            pending.outdated.reset();
            std::vector<PendingCopies::Copy> later;
            later.swap(pending.copies);
            const std::int64_t laterBytes = pending.bytes;
            pending.bytes = 0;
            pending.deciding = true;
            // It may be decided in the middle of another pair's copy, which goes on afterwards.
            const std::string source = std::move(pending.source), target = std::move(pending.target);
            const DWORD copyStarted = pending.progress.copyStarted; // of the copy it interrupts, if any
            const std::int64_t copyLength = pending.progress.copyLength;
            std::string outcome;
            const bool going = RunPair(dialog, copy.source, copy.target, pending, outcome)
                && CommitPendingCopies(dialog, pending);
            pending.deciding = false;
            pending.progress.copyStarted = copyStarted;
            pending.progress.copyLength = copyLength;
            if (!going) {
                if (pending.stop.empty())
                    pending.stop = outcome;
                for (const PendingCopies::Copy& given : later)
                    DosAbandonReplacement(given.handle);
                return false;
            }
            pending.copies = std::move(later);
            pending.bytes = laterBytes;
            if (!source.empty())
                ShowPair(dialog, pending, source, target);
        }
        if (pending.copies.empty())
            return true;
        if (!CommitPendingCopies(dialog, pending))
            return false;
    }
}

void RunBackupRestore(HWND dialog)
{
    if (ScriptOpen == 0) {
        Observer().outcome(RunOutcome::NothingToRun, "Script Not Open!");
        MessageBox(dialog, "Script Not Open!", APP_CAPTION, MB_ICONINFORMATION);
        return;
    }

    HLOCAL memory = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, COPY_BUFFER_SIZE);
    CopyBuffer = static_cast<BYTE*>(LocalLock(memory));
    if (CopyBuffer == nullptr) {
        Observer().outcome(RunOutcome::Stopped, "Unable To Allocate Memory");
        MessageBox(dialog, "Unable To Allocate Memory", COPY_CAPTION, MB_ICONSTOP);
        LocalFree(memory);
        return;
    }

    SetCursor(LoadCursor(HINSTANCE{}, IDC_WAIT));

    bool backup = SendDlgItemMessage(dialog, IDC_BACKUP, BM_GETCHECK) != 0;

    const std::vector<EntryPair> pairs = ReadEntryTable(dialog);
    if (pairs.empty()) {
        SetCursor(LoadCursor(HINSTANCE{}, IDC_ARROW));
        ReleaseCopyBuffer(memory);
        Observer().outcome(RunOutcome::NothingToRun, "No Script Entries");
        MessageBox(dialog, "No Script Entries", APP_CAPTION, MB_ICONINFORMATION);
        return;
    }

    const std::string upToDate = backup ? "All Files Up To Date - Nothing BACKED Up!"
                                        : "All Files Up To Date - Nothing RESTORED!";
    std::string outcome = upToDate;
    SetDlgItemText(dialog, IDC_TARGETPATH, "Accessing Drive...");

    // The run looks at every file of the script in turn: the file it copies from, then the file
    // it copies to. Those looks are fetched ahead, several at once; a file the run writes is
    // looked at afresh.
    LookAheadAtPairs(pairs, backup);
    // What the run replaces is recorded as it goes, so that it can be undone, also after a crash.
    DosRecordReplacementsAs(ScriptFileName.substr(0, ScriptFileName.find('.')));
    PendingCopies pending;
    pending.backup = backup;
    pending.progress.backup = backup;
    pending.progress.pairs = &pairs;
    pending.progress.started = pending.progress.answered = GetTickCount();
    std::string caption;
    GetWindowText(dialog, caption, 256);
    const std::vector<HWND> held = HoldControlsDuringRun(dialog);
    bool stopped = false;
    for (const EntryPair& pair : pairs) {
        ++pending.progress.next;
        if (!RunPair(dialog, pair.source, pair.target, pending, outcome)) {
            stopped = true;
            break;
        }
    }
    // The outcome is told once every copy made is in place. A stop at a pair stays the outcome
    // unless an earlier pair's copy fails to go in place. A stop the person asked for ends the run
    // as a stop signal does: the copies not yet in place are removed, their to-files left as they
    // were.
    if (!RunStopAsked && !SettlePendingCopies(dialog, pending)) {
        outcome = pending.stop;
        stopped = true;
    } else if (!RunStopAsked && !stopped && pending.placed == 0) {
        outcome = upToDate; // nothing copied, or every copy made given up: another program had made the same
    }
    // The stop may also have been asked while the last copies went in place.
    if (RunStopAsked) {
        outcome = StoppedByPerson(backup, pending.placed);
        stopped = true;
    }
    for (const PendingCopies::Copy& copy : pending.copies)
        DosAbandonReplacement(copy.handle); // given up by a stop
    DosLookAhead({});
    DosRecordReplacementsAs({});
    // The versions of what the run replaced are kept; the old ones go.
    DosPruneVersions();
    outcome += UnversionedNote(pending.replaced);
    ReleaseControlsAfterRun(held);
    if (pending.progress.shown) {
        SetStatusLine(dialog, "", -1);
        SetWindowText(dialog, caption);
    }

    SetCursor(LoadCursor(HINSTANCE{}, IDC_ARROW));
    ReleaseCopyBuffer(memory);

    Observer().outcome(stopped ? RunOutcome::Stopped : pending.placed > 0 ? RunOutcome::Complete : RunOutcome::UpToDate,
                       outcome);
    MessageBox(dialog, outcome, APP_CAPTION, MB_ICONINFORMATION);

    // A save that failed has said so and kept the entries; the script then stays open with them.
    if (ScriptModified != 0 && OfferToSave(dialog, "Current Script Not Saved!  Save?") == SaveOffer::SaveFailed)
        return;

    ScriptModified = 0;
    EmptyEntryTable(dialog);
    HWND browser = GetDlgItem(dialog, IDC_BROWSER);
    SendMessage(browser, LB_RESETCONTENT);
    SendMessage(browser, LB_DIR, FULL_LISTING, "*.*");
    ScriptOpen = 0;
}
