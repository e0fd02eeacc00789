// SPDX-License-Identifier: GPL-3.0-or-later
// What a run tells those that follow it: each pair as the run decides it, each copy as it goes on,
// is put in place or given up, and each stop with its cause, in the order things happen. The
// window's status line, tervane-run's report and a test's recorder are observers, each told the
// same events. An observer only listens: it never ends the process nor changes the run.
#pragma once

#include "platform/dos.h"

#include <cstdint>
#include <string>

// How a run ended, as its outcome box tells a person.
enum class RunOutcome {
    Complete,     // every pair is up to date now, and some were copied
    UpToDate,     // every pair was up to date already; nothing was copied
    Stopped,      // the run stopped at a failure; the copies in place before it stay
    NothingToRun, // no script is open, or it has no entries
};

class RunObserver {
public:
    virtual ~RunObserver() = default;

    // A folder or pattern entry (as the entry table holds it) whose files are decided next, each
    // shown as a pair of its own, up to entryEnded(). A run that stops among them ends no entry.
    virtual void entryBegun(const std::string& source, const std::string& target) { (void)source, (void)target; }
    virtual void entryEnded() {}
    // A link, or no file or folder, met in an entry's folder at `path`, left as it is: no run
    // follows a link or opens anything but a regular file.
    virtual void fileLeftOut(const std::string& path, const std::string& why) { (void)path, (void)why; }
    // The edit boxes show the pair (as the entry table holds it): the run is deciding it. The
    // events up to the next pair shown are about this one.
    virtual void pairShown(const std::string& source, const std::string& target) { (void)source, (void)target; }
    // Its stamps are equal: it is left as it is.
    virtual void pairUpToDate() {}
    // Its copy begins: `length` bytes are to be read from `from` into a replacement of `to`.
    virtual void copyStarted(const std::string& from, const std::string& to, std::int64_t length)
    {
        (void)from, (void)to, (void)length;
    }
    // So many bytes of the copy begun are written, of its `length`.
    virtual void bytesCopied(std::int64_t copied, std::int64_t length) { (void)copied, (void)length; }
    // Its copy is whole and waits to be put in place; `copy` numbers it among the run's copies.
    virtual void copyWaiting(int copy) { (void)copy; }
    virtual void copyInPlace(int copy) { (void)copy; }
    // Its to-file or from-file changed after the copy was made: the copy was given up, and its
    // pair is decided again, shown anew.
    virtual void copyOutdated(int copy) { (void)copy; }
    // It could not be put in place: the run stops at its pair, and the copies after it are given
    // up without a word.
    virtual void copyFailed(int copy, const DosErrorInfo& cause) { (void)copy, (void)cause; }
    // A copy went in place over `to` without keeping the file it replaced as a version, for `why`.
    virtual void replacedWithoutVersion(const std::string& to, const std::string& why) { (void)to, (void)why; }
    // The run stops at the pair being decided, for this cause.
    virtual void pairFailed(const DosErrorInfo& cause) { (void)cause; }
    // The run stops at an entry whose from-file does not exist, before it is shown.
    virtual void fromFileMissing(const DosErrorInfo& cause) { (void)cause; }
    // The run has ended so; its outcome box, `text`, comes next.
    virtual void outcome(RunOutcome outcome, const std::string& text) { (void)outcome, (void)text; }
};

// Adds an observer of every run from now on, told after those added before it; or takes it away.
void AddRunObserver(RunObserver* observer);
void RemoveRunObserver(RunObserver* observer);
// Observes the runs for as long as it lives.
class ObservingRuns {
public:
    explicit ObservingRuns(RunObserver* observer) : observer_(observer) { AddRunObserver(observer_); }
    ~ObservingRuns() { RemoveRunObserver(observer_); }
    ObservingRuns(const ObservingRuns&) = delete;
    ObservingRuns& operator=(const ObservingRuns&) = delete;

private:
    RunObserver* observer_;
};
// What the run tells: every observer hears it.
RunObserver& RunEvents();
