// SPDX-License-Identifier: GPL-3.0-or-later
// The run's turns for the window, its stop, its progress figures and the window's status line.
#include "backup/progress.h"

#include "platform/dos.h"
#include "platform/statusline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The window is drawn and takes input at least this often (a screen reader's questions, too, are
// answered only then, one after another); the status line changes no more than four times a
// second.
constexpr DWORD AnswerEvery = 10; // milliseconds
constexpr auto ShowEvery = std::chrono::milliseconds(250);

double Seconds(ProgressClock::duration taken) { return std::chrono::duration<double>(taken).count(); }

} // namespace

// Messages are taken only when 10 ms have passed since the last turn, so a copy may ask this often
// at little cost. The unsigned difference stays right when the tick count wraps to zero.
bool RunControl::goOn()
{
    const DWORD now = GetTickCount();
    if (now - answered_ >= AnswerEvery) {
        answered_ = now;
        MSG message;
        // The null window takes in messages for every window of this thread, and the loop runs
        // until the queue is empty. The dialog gets first refusal, so that Tab, Escape and the
        // like work as dialog keys.
        while (PeekMessage(message, HWND(), 0, 0, PM_REMOVE)) {
            if (!IsDialogMessage(dialog_, message)) {
                TranslateMessage(message);
                DispatchMessage(message);
            }
        }
    }
    // Asked after the messages, so a Cancel answered in this very turn already ends the run.
    return stop() == Stop::None;
}

RunControl::Stop RunControl::stop() const
{
    // A signal outranks the person's stop when both are there.
    if (DosStopRequested() != 0)
        return Stop::Signal;
    return RunStopAsked != 0 ? Stop::Person : Stop::None;
}

void AskToStopRun(HWND dialog)
{
    // Once a stop is agreed to, a further Cancel asks nothing.
    if (RunStopAsked)
        return;
    const char* question = SendDlgItemMessage(dialog, IDC_BACKUP, BM_GETCHECK) ? "Stop the backup?" : "Stop the restore?";
    if (MessageBox(dialog, question, APP_CAPTION, MB_YESNO | MB_ICONQUESTION) == IDYES)
        RunStopAsked = 1;
}

ProgressClock::duration ProgressShownAfter()
{
    // Read once, at the first call; a later change of the variable has no effect.
    static const ProgressClock::duration after = [] {
        const char* hook = std::getenv("TERVANE_PROGRESS_AFTER_MS");
        char* end = nullptr;
        const long ms = hook ? std::strtol(hook, &end, 10) : -1;
        // Only a whole, non-negative number counts: "250" gives 250 ms, while an unset or empty
        // value, "5s" and "-1" all give 1000 ms.
        return std::chrono::duration_cast<ProgressClock::duration>(
            hook && *hook && *end == '\0' && ms >= 0 ? std::chrono::milliseconds(ms) : std::chrono::milliseconds(1000));
    }();
    return after;
}

void ProgressFigures::copyStarted(std::int64_t length, ProgressClock::time_point now)
{
    // done_ is left alone, so the bytes of an earlier copy that never became whole drop out of the
    // figures here.
    copyStarted_ = now;
    length_ = length;
    copied_ = 0;
}

void ProgressFigures::copyWhole()
{
    // The full length moves into done_ and copied_ goes back to zero, or done_ + copied_ would
    // count the copy twice.
    done_ += length_;
    length_ = copied_ = 0;
}

std::optional<double> ProgressFigures::copyRate(ProgressClock::time_point now) const
{
    const double seconds = Seconds(now - copyStarted_);
    if (seconds <= 0 || copied_ <= 0)
        return {};
    return double(copied_) / seconds;
}

std::optional<double> ProgressFigures::copySecondsLeft(ProgressClock::time_point now) const
{
    const std::optional<double> rate = copyRate(now);
    if (!rate || copied_ >= length_)
        return {};
    return double(length_ - copied_) / *rate;
}

int ProgressFigures::runPercent(std::int64_t total) const { return std::min(99, percentOf(done_ + copied_, total)); }

std::optional<double> ProgressFigures::runSecondsLeft(std::int64_t total, ProgressClock::time_point now) const
{
    const double seconds = Seconds(now - runStarted_);
    const std::int64_t runDone = done_ + copied_;
    if (seconds <= 0 || runDone <= 0)
        return {};
    // With 300 of 1200 bytes done in 10 s, the rate is 30 bytes a second and the 900 left take 30
    // s. The result is negative when more was copied than the total foresaw.
    return double(total - runDone) / (double(runDone) / seconds);
}

int ProgressFigures::percentOf(std::int64_t part, std::int64_t whole)
{
    // The division rounds down, so 999 of 1000 is 99. An empty whole counts as 100, which also
    // avoids dividing by zero, and a part that outgrew its whole is held at 100.
    return whole > 0 ? int(std::min<std::int64_t>(100, part * 100 / whole)) : 100;
}

std::string TimeStillToGo(double seconds)
{
    // At least one second, also for zero or negative input. 59.2 becomes 60 and so reads "1 min 00
    // s"; 3725 reads "1 h 02 min", its seconds dropped.
    const long long whole = std::max(1LL, (long long)std::ceil(seconds));
    char text[48];
    if (whole < 60)
        std::snprintf(text, sizeof text, "%lld s", whole);
    else if (whole < 3600)
        std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld h %02lld min", whole / 3600, whole / 60 % 60);
    return text;
}

std::string StoppedByPersonOutcome(bool backup, int copied)
{
    return std::string(backup ? "BACKUP" : "RESTORE") + " Stopped - " + std::to_string(copied)
        + (copied == 1 ? " File" : " Files") + " Copied!";
}

WindowProgress::WindowProgress(HWND dialog, std::function<std::int64_t()> bytesLeft)
    : dialog_(dialog), bytesLeft_(std::move(bytesLeft)), figures_(ProgressClock::now())
{
    GetWindowText(dialog_, caption_, 256);
}

void WindowProgress::entryBegun(const std::string& source, const std::string&) { entry_ = Entry{source}; }

void WindowProgress::entryEnded() { entry_.reset(); }

void WindowProgress::pairShown(const std::string& source, const std::string&)
{
    // Pairs of single-file entries put nothing on the status line here.
    if (!entry_)
        return;
    ++entry_->files;
    showEntry(source);
}

void WindowProgress::showEntry(const std::string& file)
{
    const ProgressClock::time_point now = ProgressClock::now();
    // The count has already gone up, so a skipped showing loses nothing: the next one has the
    // current figures. bytesCopied shares this clock.
    if (shown_ && now - lastShown_ < ShowEvery)
        return;
    shown_ = true;
    lastShown_ = now;
    SetStatusLine(dialog_,
                  file + " - " + entry_->source + ": " + std::to_string(entry_->files) + " files looked at, "
                      + std::to_string(entry_->copied) + " copied (" + std::to_string(entry_->bytes) + " bytes)",
                  -1);
}

void WindowProgress::copyStarted(const std::string& from, const std::string&, std::int64_t length)
{
    from_ = from;
    figures_.copyStarted(length, ProgressClock::now());
}

void WindowProgress::bytesCopied(std::int64_t copied, std::int64_t)
{
    figures_.bytesCopied(copied);
    const ProgressClock::time_point now = ProgressClock::now();
    // Short copies never reach the status line through here; long ones do at most every 250 ms.
    if (!figures_.copyLasted(now) || (shown_ && now - lastShown_ < ShowEvery))
        return;
    if (entry_) {
        // What the entry's other files hold is not known before they are reached.
        shown_ = true;
        lastShown_ = now;
        SetStatusLine(dialog_, from_ + ": " + std::to_string(figures_.copyPercent()) + "% copied", figures_.copyPercent());
        return;
    }
    if (!shown_)
        total_ = figures_.done() + figures_.length() + bytesLeft_();
    shown_ = true;
    lastShown_ = now;
    const int run = figures_.runPercent(total_);
    std::string line = from_ + ": " + std::to_string(figures_.copyPercent()) + "% copied; the run " + std::to_string(run) + "%";
    if (const std::optional<double> left = figures_.runSecondsLeft(total_, now))
        line += ", about " + TimeStillToGo(*left) + " left";
    SetStatusLine(dialog_, line, run);
    SetWindowText(dialog_, std::to_string(run) + "% - " + APP_CAPTION);
}

void WindowProgress::copyWaiting(int)
{
    if (entry_) {
        ++entry_->copied;
        // The length must be read before copyWhole sets it to zero.
        entry_->bytes += figures_.length();
    }
    figures_.copyWhole();
}

void WindowProgress::outcome(RunOutcome, const std::string&)
{
    // A run that showed nothing leaves the status line and title untouched.
    if (!shown_)
        return;
    SetStatusLine(dialog_, "", -1);
    SetWindowText(dialog_, caption_);
    shown_ = false;
}
