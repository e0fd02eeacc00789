// SPDX-License-Identifier: GPL-3.0-or-later
// The observers of the runs: each event told to every one of them, in the order they were added.
#include "backup/run_observer.h"

#include <algorithm>
#include <vector>

namespace {

// Passes each event of a run on to a list of observers, so that the run tells one object and need
// not know who listens. RunEvents() hands out the single instance that AddRunObserver and
// RemoveRunObserver change. Events go out synchronously on the caller's thread, and with an empty
// list they do nothing. An event added to RunObserver needs an override here too, or the empty
// base body swallows it and no observer hears it.
class EveryObserver : public RunObserver {
public:
    // Not owned: an observer must be taken away before it is destroyed, as ObservingRuns does, or
    // the next event goes through a dangling pointer.
    std::vector<RunObserver*> observers;

    void entryBegun(const std::string& source, const std::string& target) override
    {
        tell([&](RunObserver& o) { o.entryBegun(source, target); });
    }
    void entryEnded() override { tell([](RunObserver& o) { o.entryEnded(); }); }
    void fileLeftOut(const std::string& path, const std::string& why) override
    {
        tell([&](RunObserver& o) { o.fileLeftOut(path, why); });
    }
    void pairShown(const std::string& source, const std::string& target) override
    {
        tell([&](RunObserver& o) { o.pairShown(source, target); });
    }
    void pairUpToDate() override { tell([](RunObserver& o) { o.pairUpToDate(); }); }
    void copyStarted(const std::string& from, const std::string& to, std::int64_t length) override
    {
        tell([&](RunObserver& o) { o.copyStarted(from, to, length); });
    }
    void bytesCopied(std::int64_t copied, std::int64_t length) override
    {
        tell([&](RunObserver& o) { o.bytesCopied(copied, length); });
    }
    void copyWaiting(int copy) override { tell([&](RunObserver& o) { o.copyWaiting(copy); }); }
    void copyInPlace(int copy) override { tell([&](RunObserver& o) { o.copyInPlace(copy); }); }
    void copyOutdated(int copy) override { tell([&](RunObserver& o) { o.copyOutdated(copy); }); }
    void copyFailed(int copy, const DosErrorInfo& cause) override
    {
        tell([&](RunObserver& o) { o.copyFailed(copy, cause); });
    }
    void replacedWithoutVersion(const std::string& to, const std::string& why) override
    {
        tell([&](RunObserver& o) { o.replacedWithoutVersion(to, why); });
    }
    void pairFailed(const DosErrorInfo& cause) override { tell([&](RunObserver& o) { o.pairFailed(cause); }); }
    void fromFileMissing(const DosErrorInfo& cause) override
    {
        tell([&](RunObserver& o) { o.fromFileMissing(cause); });
    }
    void outcome(RunOutcome outcome, const std::string& text) override
    {
        tell([&](RunObserver& o) { o.outcome(outcome, text); });
    }

private:
    // Observers are added and taken away between runs, never while an event is told.
    template <typename Event>
    void tell(const Event& event)
    {
        // Adding or erasing here would invalidate the iterators this loop holds.
        for (RunObserver* observer : observers)
            event(*observer);
    }
};

EveryObserver& every()
{
    // Built on first use, so an observer added during another file's static initialization finds
    // the list ready.
    static EveryObserver observers;
    return observers;
}

} // namespace

void AddRunObserver(RunObserver* observer)
{
    // A null is dropped here because tell() dereferences without a test. Duplicates are kept: an
    // observer added twice hears each event twice.
    if (observer)
        every().observers.push_back(observer);
}

void RemoveRunObserver(RunObserver* observer)
{
    std::vector<RunObserver*>& observers = every().observers;
    // Takes out every occurrence and keeps the others in order: A, B, A without A leaves B. An
    // observer not in the list changes nothing.
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

RunObserver& RunEvents() { return every(); }
