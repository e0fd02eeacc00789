// What tervane-run tells of a run: each pair once its mark is known, every box as one line, and
// the reasons of a failure after the outcome. It learns all of it from the run's events and boxes;
// whether the run failed comes from the events alone, never from the words of a box.
#pragma once

#include "backup/run_observer.h"
#include "platform/hooks.h"

#include <deque>
#include <string>
#include <vector>

class RunReport : public RunObserver {
public:
    explicit RunReport(bool restore) : arrow_(restore ? " <- " : " -> ") {}

    // Whether the run has stopped at a failure.
    bool failed() const { return failed_; }

    void pairShown(const std::string& source, const std::string& target) override;
    void pairUpToDate() override { markShown(Mark::UpToDate); }
    void copyWaiting(int copy) override;
    void copyInPlace(int copy) override { markCopy(copy, Mark::Copied); }
    void copyOutdated(int copy) override { markCopy(copy, Mark::Outdated); }
    void copyFailed(int copy, const DosErrorInfo& cause) override;
    void pairFailed(const DosErrorInfo& cause) override;
    void fromFileMissing(const DosErrorInfo& cause) override { fail(cause); }
    void outcome(RunOutcome outcome, const std::string& text) override;

    // A box: printed after the pairs whose marks are known, as one line (its first paragraph; the
    // rest, the cause of a failure, is its reason line). A box shown as an error, and every box
    // once the run has failed, goes to stderr too; the reasons follow the outcome.
    void box(const ShownModal& shown, bool question);

    // After the run: whatever is still to be told.
    void end();

    // A stop signal removed the copies not yet in place at once; the run ends at its next step.
    void EndIfStopped();

private:
    enum class Mark { Deciding, Waiting, UpToDate, Copied, Outdated, NotCopied };
    struct Pair {
        std::string line;
        Mark mark;
        int copy;   // the copy's number among the run's copies, 0 for none
        bool begun; // on a terminal already, waiting for its mark
    };

    Pair* deciding();
    void markShown(Mark mark);
    void markCopy(int copy, Mark mark);
    void fail(const DosErrorInfo& cause);
    void printKnown(bool ended);
    void printReasons();

    const char* arrow_;
    std::deque<Pair> pairs_;
    std::vector<std::string> reasons_;
    bool failed_ = false;
    bool outcomeNext_ = false; // the next box is the run's outcome
};
