// SPDX-License-Identifier: GPL-3.0-or-later
// A run that shows itself while it works and can be stopped: the control that each step of a run
// asks whether to go on, the figures of how far a copy and the run have come, and the window's
// status line and title, which are an observer of the run.
#pragma once

#include "backup/run_observer.h"
#include "shell/appstate.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Whether a run goes on. The window has its turns now and then, so that it is drawn and a
// person's Cancel is heard; a stop that the person or a signal asked for ends the run.
class RunControl {
public:
    enum class Stop { None, Person, Signal };

    explicit RunControl(HWND dialog) : dialog_(dialog) {}
    // Gives the window its turn where it has waited long enough; false once a stop is asked.
    bool goOn();
    Stop stop() const;

private:
    HWND dialog_;
    DWORD answered_ = 0;
};

// Cancel, Escape or the close box during a run: asks whether to stop it.
void AskToStopRun(HWND dialog);

using ProgressClock = std::chrono::steady_clock;

// A copy shows how far it has come once it has lasted this long: a second, or less where the
// tests ask for less (TERVANE_PROGRESS_AFTER_MS, which no person is to set), since they cannot
// rely on a copy lasting a second on every machine.
ProgressClock::duration ProgressShownAfter();

// How far the copy under way and the whole run have come, from the run's events.
class ProgressFigures {
public:
    ProgressFigures() = default;
    explicit ProgressFigures(ProgressClock::time_point runStarted) : runStarted_(runStarted) {}

    void copyStarted(std::int64_t length, ProgressClock::time_point now);
    void bytesCopied(std::int64_t copied) { copied_ = copied; }
    // The copy is whole: its bytes count as done.
    void copyWhole();

    bool copyLasted(ProgressClock::time_point now) const { return now - copyStarted_ >= ProgressShownAfter(); }
    std::int64_t done() const { return done_; }
    std::int64_t copied() const { return copied_; }
    std::int64_t length() const { return length_; }
    int copyPercent() const { return percentOf(copied_, length_); }
    // Bytes a second over the copy, and the time it still takes; none before any time has passed.
    std::optional<double> copyRate(ProgressClock::time_point now) const;
    std::optional<double> copySecondsLeft(ProgressClock::time_point now) const;
    // Of a run that is to copy `total` bytes in all: never 100 before it ends, and the time left
    // at the rate of the run so far.
    int runPercent(std::int64_t total) const;
    std::optional<double> runSecondsLeft(std::int64_t total, ProgressClock::time_point now) const;

    static int percentOf(std::int64_t part, std::int64_t whole);

private:
    ProgressClock::time_point runStarted_;
    ProgressClock::time_point copyStarted_;
    std::int64_t done_ = 0; // bytes of the copies that are whole
    std::int64_t copied_ = 0;
    std::int64_t length_ = 0;
};

// A time still to go, in whole seconds rounded up ("7 s", "2 min 05 s", "1 h 02 min"): a copy
// never claims to be done before it is.
std::string TimeStillToGo(double seconds);
// The outcome of a run that the person stopped.
std::string StoppedByPersonOutcome(bool backup, int copied);

// The window's status line and title while a copy lasts: the file, how far it and the run have
// come, the time left. `bytesLeft` estimates, once a copy lasts, what the run still has to copy
// after it. Only a window that is shown is given one.
class WindowProgress : public RunObserver {
public:
    WindowProgress(HWND dialog, std::function<std::int64_t()> bytesLeft);

    // A folder or pattern entry counts its files and what of them is copied on the status line,
    // the file being decided first: its path may be longer than the boxes hold.
    void entryBegun(const std::string& source, const std::string& target) override;
    void entryEnded() override;
    void pairShown(const std::string& source, const std::string& target) override;
    void copyStarted(const std::string& from, const std::string& to, std::int64_t length) override;
    void bytesCopied(std::int64_t copied, std::int64_t length) override;
    void copyWaiting(int copy) override;
    void outcome(RunOutcome outcome, const std::string& text) override;

private:
    HWND dialog_;
    std::function<std::int64_t()> bytesLeft_;
    std::string caption_;
    ProgressFigures figures_;
    std::string from_;
    std::int64_t total_ = 0; // what the run copies in all, estimated once a copy lasts
    bool shown_ = false;
    ProgressClock::time_point lastShown_;
    struct Entry {
        std::string source;
        std::int64_t files = 0, copied = 0, bytes = 0;
    };
    std::optional<Entry> entry_;
    void showEntry(const std::string& file);
};
