// SPDX-License-Identifier: GPL-3.0-or-later
// The OK command: a backup or a restore over every entry of the open script, copying each pair
// whose file stamps differ, then the outcome, the offer to save, and the closing of the script.
#include "backup/backup.h"
#include "backup/entry_files.h"
#include "backup/run_state.h"
#include "scripts/scripts.h"

#include "backup/run_observer.h"
#include "platform/dos.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

void ShowPair(RunState& run, const std::string& source, const std::string& target)
{
    SetDlgItemText(run.dialog, IDC_SOURCEFILE, source);
    SetDlgItemText(run.dialog, IDC_TARGETPATH, target);
    run.source = source;
    run.target = target;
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

// A paragraph of the outcome for the links and other things not files that the run met in its
// entries' folders and left as they are.
std::string LeftOutNote(const RunTally& tally)
{
    if (tally.leftOut == 0)
        return {};
    std::string note = "\n\n"
        + (tally.leftOut == 1 ? std::string("1 link or special file was") : std::to_string(tally.leftOut) + " links or special files were")
        + " left out (only regular files are copied): ";
    for (std::size_t i = 0; i < tally.leftOutNamed.size(); ++i)
        note += (i > 0 ? "; " : "") + tally.leftOutNamed[i];
    if (std::size_t(tally.leftOut) > tally.leftOutNamed.size())
        note += "; and " + std::to_string(tally.leftOut - int(tally.leftOutNamed.size())) + " more";
    return note + ".";
}

void ReleaseCopyBuffer(HLOCAL memory)
{
    LocalUnlock(memory);
    LocalFree(memory);
    CopyBuffer = nullptr;
}

// What deciding a pair came to.
enum class Decided {
    Next,       // judged, and copied where its stamps differed: the run goes on with the next pair
    Stop,       // the run stops at it; the outcome says why
    SettleFirst, // the waiting copies are to go in place before it is judged
    CopyAgain,  // its copy is to be tried again once an outdated pair has been decided again
};

// The copy of a pair whose stamps differ.
Decided CopyPair(RunState& run, const std::string& from, const std::string& to, std::string& outcome)
{
    const int result = CopyOneFile(run, from, to);
    if (result == COPY_AGAIN)
        return Decided::CopyAgain;
    if (result != COPY_DONE) {
        outcome = run.stop.empty() ? PathStatementError(to) : run.stop;
        return Decided::Stop;
    }
    outcome = run.backup ? "BACKUP Complete!" : "RESTORE Complete!";
    return Decided::Next;
}

// One entry of the run: the pair is judged on its files as they are now, shown, and copied when
// its stamps differ. A file of a tree comes with what its walk found of it and its counterpart
// (`looked`), which judges it as a fresh look would while it holds.
Decided DecidePair(RunState& run, const EntryPair& pair, std::string& outcome, const DosTreeEntry* looked = nullptr)
{
    if (!run.control.goOn())
        return Decided::Stop; // the stop's outcome is the run's
    const DosExactNames exact(pair.exact);
    run.exact = pair.exact;
    const std::string& from = run.backup ? pair.source : pair.target;
    const std::string& to = run.backup ? pair.target : pair.source;
    // The waiting copies are put in place before a file that one of them is to replace is looked
    // at. Those that wait while an outdated pair is decided again come after it in the script, so
    // that pair sees its files without them.
    if (!run.deciding && !run.group.empty()
        && (DosReplacing(from) || DosReplacing(to) || (pair.exact && run.group.holdsTwinOf(to))))
        return Decided::SettleFirst;
    if (looked && looked->counterpartIsFile && DosTreeLooksHold(*looked)
        && DosStampsEqual(looked->modified, looked->counterpartModified)) {
        RunEvents().pairShown(pair.source, pair.target);
        RunEvents().pairUpToDate();
        return Decided::Next;
    }
    std::string at;
    std::uint64_t fromSize = 0;
    const PairVerdict verdict = JudgePair(pair.source, pair.target, run.backup, at, fromSize);

    if (verdict == PairVerdict::FromMissing) {
        RunEvents().fromFileMissing(DosGetExtendedError());
        outcome = from;
        lstrcat(outcome, run.backup ? BACKUP_SOURCE_MISSING : RESTORE_SOURCE_MISSING);
        return Decided::Stop;
    }

    ShowPair(run, pair.source, pair.target);
    RunEvents().pairShown(pair.source, pair.target);
    if (verdict == PairVerdict::NotAFile) {
        // A folder is never up to date, and nothing can be copied over one or out of one.
        RunEvents().pairFailed(NotAFileCause(at));
        outcome = at;
        lstrcat(outcome, run.backup ? BACKUP_NOT_A_FILE : RESTORE_NOT_A_FILE);
        return Decided::Stop;
    }
    if (verdict == PairVerdict::UpToDate) {
        RunEvents().pairUpToDate();
        return Decided::Next;
    }
    // A file of a folder entry may go where its folders are still to be made, and may have a twin
    // in case there that its drive cannot tell from it.
    EntryFiles* walking = run.stream ? run.stream->walking() : nullptr;
    if (pair.exact && DosNameTakenByTwin(to)) {
        RunEvents().pairFailed(DosGetExtendedError());
        outcome = PathStatementError(to);
        return Decided::Stop;
    }
    if (walking && !run.deciding && !walking->makeFoldersFor(pair)) {
        RunEvents().pairFailed(DosGetExtendedError());
        outcome = PathStatementError(to);
        return Decided::Stop;
    }
    return CopyPair(run, from, to, outcome);
}

// Decides the pair of the outdated copy again, at once, and puts its copy in place by itself;
// the copies after it wait apart meanwhile, and are given up when the run stops there. False when
// it stops; `outcome` then says why.
bool DecideOutdatedAgain(RunState& run, std::string& outcome)
{
    const WaitingCopy copy = *run.group.outdated;
    run.group.outdated.reset();
    std::vector<WaitingCopy> later = run.group.setAside();
    const std::string source = run.source, target = run.target; // the pair it interrupts, if any
    const bool exact = run.exact;
    run.deciding = true;
    // Nothing waits beside it, so it is never to be settled first, nor its copy tried again.
    const Decided decided = DecidePair(run, {copy.source, copy.target, copy.exact}, outcome);
    const bool going = decided == Decided::Next && (run.group.empty() || CommitWaitingCopies(run));
    run.deciding = false;
    if (!going) {
        if (decided == Decided::Next)
            outcome = run.stop;
        for (const WaitingCopy& given : later)
            DosAbandonReplacement(given.handle);
        return false;
    }
    run.group.putBack(std::move(later));
    if (!source.empty())
        ShowPair(run, source, target);
    run.exact = exact;
    return true;
}

// Puts every waiting copy in place, deciding each outdated pair again in its turn. False when the
// run stops there; `outcome` then says why.
bool SettleWaitingCopies(RunState& run, std::string& outcome)
{
    for (;;) {
        if (run.group.outdated) {
            if (!DecideOutdatedAgain(run, outcome))
                return false;
        } else if (run.group.empty()) {
            return true;
        } else if (!CommitWaitingCopies(run)) {
            outcome = run.stop;
            return false;
        }
    }
}

// What the stream of the script's pairs came to before a pair.
enum class Pulled { Pair, End, Stop };

// The next pair to decide: the next entry's, or the next file of the folder or pattern entry
// under way; what comes between them is told. Stop, with `outcome` set, where the run stops at an
// entry's folder.
Pulled PullPair(RunState& run, EntryPair& pair, std::string& outcome)
{
    EntryStream& stream = *run.stream;
    for (;;) {
        const EntryStream::Step step = stream.next();
        switch (step) {
        case EntryStream::Step::Pair:
            pair = stream.pair();
            return Pulled::Pair;
        case EntryStream::Step::End:
            return Pulled::End;
        case EntryStream::Step::EntryBegins:
            RunEvents().entryBegun(stream.entry().source, stream.entry().target);
            continue;
        case EntryStream::Step::EntryEnds:
            RunEvents().entryEnded();
            continue;
        case EntryStream::Step::LeftOut: {
            const DosTreeEntry& found = stream.found();
            const std::string why = found.kind == DosTreeEntry::Kind::Link ? "a symbolic link, which is never followed"
                                                                            : "neither a file nor a folder";
            constexpr std::size_t Named = 5;
            if (run.tally.leftOutNamed.size() < Named)
                run.tally.leftOutNamed.push_back(found.relative + " (" + why + ")");
            ++run.tally.leftOut;
            RunEvents().fileLeftOut(found.relative, why);
            continue;
        }
        case EntryStream::Step::Missing: {
            const EntryPair& entry = stream.entry();
            RunEvents().fromFileMissing(DosGetExtendedError());
            outcome = run.backup ? entry.source : entry.target;
            lstrcat(outcome, run.backup ? BACKUP_SOURCE_MISSING : RESTORE_SOURCE_MISSING);
            return Pulled::Stop;
        }
        case EntryStream::Step::Unnamed:
        case EntryStream::Step::Failed: {
            // A name that no DOS path can carry is never passed over without a word: the run
            // stops at it, as at a file it cannot copy.
            const DosErrorInfo cause = step == EntryStream::Step::Unnamed ? stream.unnamedCause() : DosGetExtendedError();
            const EntryPair& entry = stream.entry();
            ShowPair(run, entry.source, entry.target);
            RunEvents().pairShown(entry.source, entry.target);
            RunEvents().pairFailed(cause);
            outcome = PathStatementError(run.backup ? entry.source : entry.target) + "\n\n" + DosErrorText(cause);
            return Pulled::Stop;
        }
        }
    }
}

// The pairs in their order, each decided, and the waiting copies put in place as they fall due.
// An outdated pair is decided again before anything else; a copy to be tried again once it has
// been, next. False when the run stops; `outcome` then says why.
bool RunPairs(RunState& run, std::string& outcome)
{
    std::optional<EntryPair> copyAgain; // a pair whose copy is to be tried again
    std::optional<EntryPair> waiting;   // a pair to be judged once the waiting copies are in place
    for (;;) {
        if ((run.group.outdated || run.group.due(0)) && !SettleWaitingCopies(run, outcome))
            return false;
        Decided decided;
        if (copyAgain) {
            const EntryPair pair = *std::exchange(copyAgain, std::nullopt);
            const DosExactNames exact(pair.exact);
            run.exact = pair.exact;
            ShowPair(run, pair.source, pair.target);
            decided = CopyPair(run, run.backup ? pair.source : pair.target, run.backup ? pair.target : pair.source,
                               outcome);
            if (decided == Decided::CopyAgain)
                copyAgain = pair;
        } else {
            EntryPair pair;
            const DosTreeEntry* looked = nullptr;
            if (waiting) {
                pair = *std::exchange(waiting, std::nullopt);
            } else if (const Pulled pulled = PullPair(run, pair, outcome); pulled != Pulled::Pair) {
                return pulled == Pulled::End;
            } else if (run.stream->walking()) {
                looked = &run.stream->found();
            }
            decided = DecidePair(run, pair, outcome, looked);
            if (decided == Decided::SettleFirst)
                waiting = pair;
            else if (decided == Decided::CopyAgain)
                copyAgain = pair;
        }
        if (decided == Decided::Stop)
            return false;
        if ((decided == Decided::SettleFirst || decided == Decided::CopyAgain) && !SettleWaitingCopies(run, outcome))
            return false;
    }
}

// What the run still has to copy after the entry being decided: the lengths of the from-files whose
// stamps differ from their to-files'. A guess, since files may change while the run goes on, and
// one that counts the entries of one file only: the files of a folder are known once it is walked.
// The window has its turns meanwhile; a stop asked ends the guess there.
std::int64_t BytesStillToCopy(RunState& run)
{
    std::int64_t bytes = 0;
    const EntryTable& entries = run.stream->entries();
    for (std::size_t i = run.stream->nextEntry(); i < entries.size() && run.control.goOn(); ++i) {
        const EntryPair pair = entries[i];
        std::string at;
        std::uint64_t size = 0;
        if (KindOfEntry(pair.source) == EntryKind::File
            && JudgePair(pair.source, pair.target, run.backup, at, size) == PairVerdict::Copy)
            bytes += std::int64_t(size);
    }
    return bytes;
}

} // namespace

EntryTable::EntryTable(HWND dialog)
    : sources_(GetDlgItem(dialog, IDC_SOURCELIST)), targets_(GetDlgItem(dialog, IDC_TARGETLIST)),
      count_(std::size_t(std::max(SendMessage(sources_, LB_GETCOUNT), 0)))
{
}

EntryPair EntryTable::operator[](std::size_t index) const
{
    EntryPair pair;
    SendMessage(sources_, LB_GETTEXT, int(index), pair.source);
    SendMessage(targets_, LB_GETTEXT, int(index), pair.target);
    return pair;
}

void LookAheadAtPairs(const EntryTable& pairs, bool backup)
{
    std::vector<std::string> paths;
    paths.reserve(pairs.size() * 2);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        EntryPair pair = pairs[i];
        paths.push_back(std::move(backup ? pair.source : pair.target));
        paths.push_back(std::move(backup ? pair.target : pair.source));
    }
    DosLookAhead(std::move(paths));
}

std::string PathStatementError(std::string_view to)
{
    std::string outcome(to);
    lstrcat(outcome, PATH_STATEMENT_ERROR);
    return outcome;
}

void RunBackupRestore(HWND dialog)
{
    if (ScriptOpen == 0) {
        RunEvents().outcome(RunOutcome::NothingToRun, "Script Not Open!");
        MessageBox(dialog, "Script Not Open!", APP_CAPTION, MB_ICONINFORMATION);
        return;
    }

    HLOCAL memory = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, COPY_BUFFER_SIZE);
    CopyBuffer = static_cast<BYTE*>(LocalLock(memory));
    if (CopyBuffer == nullptr) {
        RunEvents().outcome(RunOutcome::Stopped, "Unable To Allocate Memory");
        MessageBox(dialog, "Unable To Allocate Memory", COPY_CAPTION, MB_ICONSTOP);
        LocalFree(memory);
        return;
    }

    SetCursor(LoadCursor(HINSTANCE{}, IDC_WAIT));

    bool backup = SendDlgItemMessage(dialog, IDC_BACKUP, BM_GETCHECK) != 0;

    const EntryTable pairs(dialog);
    if (pairs.empty()) {
        SetCursor(LoadCursor(HINSTANCE{}, IDC_ARROW));
        ReleaseCopyBuffer(memory);
        RunEvents().outcome(RunOutcome::NothingToRun, "No Script Entries");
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
    RunState run(dialog, backup);
    EntryStream stream(pairs, backup);
    run.stream = &stream;
    // The window's status line and title tell of a long copy, where there is a window to see.
    std::optional<WindowProgress> shown;
    if (IsWindowVisible(dialog))
        shown.emplace(dialog, [&run] { return BytesStillToCopy(run); });
    const ObservingRuns showing(shown ? &*shown : nullptr);
    const std::vector<HWND> held = HoldControlsDuringRun(dialog);
    bool stopped = !RunPairs(run, outcome);
    // The outcome is told once every copy made is in place. A stop at a pair stays the outcome
    // unless an earlier pair's copy fails to go in place. A stop asked for ends the run as a stop
    // signal does: the copies not yet in place are removed, their to-files left as they were.
    if (run.control.stop() == RunControl::Stop::None && !SettleWaitingCopies(run, outcome)) {
        stopped = true;
    } else if (run.control.stop() == RunControl::Stop::None && !stopped && run.tally.placed == 0) {
        outcome = upToDate; // nothing copied, or every copy made given up: another program had made the same
    }
    // The stop may also have been asked while the last copies went in place.
    const RunControl::Stop stop = run.control.stop();
    if (stop != RunControl::Stop::None) {
        outcome = StoppedByPersonOutcome(backup, run.tally.placed);
        stopped = true;
    }
    run.group.abandon(); // given up by a stop
    DosLookAhead({});
    DosRecordReplacementsAs({});
    // The versions of what the run replaced are kept; the old ones go.
    DosPruneVersions();
    outcome += UnversionedNote(run.tally.replaced) + LeftOutNote(run.tally);
    ReleaseControlsAfterRun(held);

    SetCursor(LoadCursor(HINSTANCE{}, IDC_ARROW));
    ReleaseCopyBuffer(memory);

    RunEvents().outcome(stopped ? RunOutcome::Stopped : run.tally.placed > 0 ? RunOutcome::Complete : RunOutcome::UpToDate,
                        outcome);
    // A signal ends the program: nothing is left to show or offer.
    if (stop == RunControl::Stop::Signal)
        return;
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
