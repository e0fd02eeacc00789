// SPDX-License-Identifier: GPL-3.0-or-later
// What tervane-run tells of a run: the script first, each pair once its mark is known, every box
// as one line, the reasons of a failure after the outcome, and the totals. It learns all of it from
// the run's events and boxes; whether the run failed comes from the events alone, never from the
// words of a box.
#pragma once

#include "backup/progress.h"
#include "backup/run_observer.h"
#include "platform/hooks.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class RunReport : public RunObserver {
public:
    using Clock = std::chrono::steady_clock;

    // `now` tells the time that the progress of copies and the time taken are measured by.
    explicit RunReport(bool restore, std::function<Clock::time_point()> now = Clock::now);

    // Whether the run has stopped at a failure.
    bool failed() const { return failed_; }

    // The first line: what is done ("Running", "Checking", "Verifying") with which script, in
    // which direction, at what local time. The time taken is measured from here.
    void start(const char* doing, const std::string& name, std::time_t when = std::time(nullptr));

    void entryBegun(const std::string& source, const std::string& target) override;
    void entryEnded() override;
    void fileLeftOut(const std::string& path, const std::string& why) override;
    void pairShown(const std::string& source, const std::string& target) override;
    void pairUpToDate() override { markShown(Mark::UpToDate); }
    void copyStarted(const std::string& from, const std::string& to, std::int64_t length) override;
    void bytesCopied(std::int64_t copied, std::int64_t length) override;
    void copyWaiting(int copy) override;
    void copyInPlace(int copy) override { markCopy(copy, Mark::Copied); }
    void copyOutdated(int copy) override { markCopy(copy, Mark::Outdated); }
    void copyFailed(int copy, const DosErrorInfo& cause) override;
    void replacedWithoutVersion(const std::string& to, const std::string& why) override;
    void pairFailed(const DosErrorInfo& cause) override;
    void fromFileMissing(const DosErrorInfo& cause) override { fail(cause); }
    void outcome(RunOutcome outcome, const std::string& text) override;

    // A box: printed after the pairs whose marks are known, as one line (its first paragraph; the
    // rest, the cause of a failure, is its reason line). A box shown as an error, and every box
    // once the run has failed, goes to stderr too; the outcome is followed by the totals, and the
    // reasons follow them.
    void box(const ShownModal& shown, bool question);

    // After the run: whatever is still to be told.
    void end();

private:
    // A line to tell: a pair, or the beginning or end of a folder or pattern entry, or a file of
    // one's folder that is left out.
    enum class Mark { Deciding, Waiting, UpToDate, Copied, Outdated, NotCopied, EntryBegun, EntryEnded, LeftOut };
    struct Pair {
        std::string line;
        Mark mark;
        int copy;   // the copy's number among the run's copies, 0 for none
        bool begun; // on a terminal already, waiting for its mark
        std::int64_t bytes = 0; // the length of its copy
    };
    // The folder or pattern entry whose files are being told, and what its files came to.
    struct Entry {
        std::string line;
        int copied = 0, upToDate = 0, notCopied = 0;
    };
    bool printEntryLine(const Pair& pair);
    // The copy being made, as its progress is told.
    struct Copy {
        bool underWay = false;
        std::string pair;
        ProgressFigures figures;
        Clock::time_point drawn;
        bool everDrawn = false;
        int tenths = 0; // the last tenth told in a log
    };

    Pair* deciding();
    void markShown(Mark mark);
    void markCopy(int copy, Mark mark);
    void fail(const DosErrorInfo& cause);
    void endCopy();
    void printKnown(bool ended);
    void printReasons();
    void printTotals();

    const char* arrow_;
    bool restore_;
    std::function<Clock::time_point()> now_;
    Clock::time_point started_;
    std::deque<Pair> pairs_;
    std::vector<std::string> reasons_;
    Copy copy_;
    bool failed_ = false;
    bool outcomeNext_ = false; // the next box is the run's outcome
    std::optional<Entry> entry_; // as its lines are told
    bool inEntry_ = false;       // as its events come
    Clock::time_point fileDrawn_{};
    int copied_ = 0, upToDate_ = 0, notCopied_ = 0, unversioned_ = 0, leftOut_ = 0;
    std::int64_t bytesCopied_ = 0;
};
