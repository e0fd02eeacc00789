// SPDX-License-Identifier: GPL-3.0-or-later
// The report of a run on tervane-run's output.
#include "runner/report.h"

#include "runner/output.h"

#include "backup/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace std::chrono_literals;

// A terminal's progress line is drawn at most ten times a second.
constexpr auto REDRAWN_AFTER = 100ms;

std::string Formatted(const char* format, auto... values)
{
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// A time taken, to a tenth of a second under a minute.
std::string TakenText(double seconds)
{
    const long long tenths = std::llround(std::max(seconds, 0.0) * 10);
    if (tenths < 600)
        return Formatted("%lld.%lld s", tenths / 10, tenths % 10);
    const long long whole = tenths / 10;
    if (whole < 3600)
        return Formatted("%lld min %02lld s", whole / 60, whole % 60);
    return Formatted("%lld h %02lld min %02lld s", whole / 3600, whole / 60 % 60, whole % 60);
}

// Bytes a second, in the decimal units that disks and networks are sold by.
std::string RateText(double rate)
{
    if (rate >= 1e9)
        return Formatted("%.1f GB/s", rate / 1e9);
    if (rate >= 1e6)
        return Formatted("%.1f MB/s", rate / 1e6);
    if (rate >= 1e3)
        return Formatted("%.1f kB/s", rate / 1e3);
    return Formatted("%.0f B/s", rate);
}

std::string Counted(long long n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "42% 440401920 of 1048576000 bytes, 85.3 MB/s, 7 s left": the rate and the time left once some
// time has passed, and no time left once the copy is whole.
std::string FiguresText(const ProgressFigures& figures, ProgressClock::time_point now)
{
    std::string text = std::to_string(figures.copyPercent()) + "% " + std::to_string(figures.copied()) + " of "
        + std::to_string(figures.length()) + " bytes";
    if (const std::optional<double> rate = figures.copyRate(now)) {
        text += ", " + RateText(*rate);
        if (const std::optional<double> left = figures.copySecondsLeft(now))
            text += ", " + TimeStillToGo(*left) + " left";
    }
    return text;
}

} // namespace

RunReport::RunReport(bool restore, std::function<Clock::time_point()> now)
    : arrow_(restore ? " <- " : " -> "), restore_(restore), now_(std::move(now)), started_(now_())
{
}

void RunReport::start(const char* doing, const std::string& name, std::time_t when)
{
    started_ = now_();
    if (Output().quiet)
        return;
    std::tm local{};
    char time[64] = "";
    if (localtime_r(&when, &local))
        std::strftime(time, sizeof time, "%Y-%m-%d at %H:%M:%S %z", &local);
    Output().line(std::string(doing) + " " + name + (restore_ ? " (restore)" : " (backup)")
                  + " on " + time);
}

void RunReport::pairShown(const std::string& source, const std::string& target)
{
    endCopy();
    printKnown(false);
    // A person at a terminal sees the pair while it is decided and copied; its mark ends the
    // line. Only the first of the lines that wait can be begun.
    RunnerOutput& output = Output();
    const bool watched = output.lineByLine && !output.quiet && !output.lost;
    const bool begin = watched && pairs_.empty() && !inEntry_;
    pairs_.push_back({source + arrow_ + target, Mark::Deciding, 0, begin});
    if (begin)
        output.begin(pairs_.back().line);
    // The files of a folder entry get a line only where there is something to tell of them; a
    // person at a terminal sees the one being decided drawn over the last line meanwhile.
    const Clock::time_point now = now_();
    if (watched && inEntry_ && now - fileDrawn_ >= REDRAWN_AFTER) {
        output.draw(pairs_.back().line, "");
        fileDrawn_ = now;
    }
}

void RunReport::entryBegun(const std::string& source, const std::string& target)
{
    endCopy();
    inEntry_ = true;
    pairs_.push_back({source + arrow_ + target, Mark::EntryBegun, 0, false});
    printKnown(false);
}

void RunReport::entryEnded()
{
    inEntry_ = false;
    pairs_.push_back({{}, Mark::EntryEnded, 0, false});
    printKnown(false);
}

void RunReport::fileLeftOut(const std::string& path, const std::string& why)
{
    pairs_.push_back({path + "  [not copied: " + why + "]", Mark::LeftOut, 0, false});
    printKnown(false);
}

void RunReport::copyStarted(const std::string& from, const std::string& to, std::int64_t length)
{
    Pair* pair = deciding();
    if (pair)
        pair->bytes = length;
    copy_ = {true, pair ? pair->line : from + arrow_ + to, ProgressFigures(started_), {}, false, 0};
    copy_.figures.copyStarted(length, now_());
}

// A copy that has lasted more than about a second: a person at a terminal sees its line redrawn,
// and a log that asked for it gets a line at each tenth. Nothing of it stays once it ends.
void RunReport::bytesCopied(std::int64_t copied, std::int64_t length)
{
    RunnerOutput& output = Output();
    if (!copy_.underWay || output.quiet || output.lost || length <= 0 || !(output.lineByLine || output.progress))
        return;
    copy_.figures.bytesCopied(copied);
    const Clock::time_point now = now_();
    if (!copy_.figures.copyLasted(now))
        return;
    if (output.lineByLine) {
        if (copy_.everDrawn && now - copy_.drawn < REDRAWN_AFTER)
            return;
        output.draw(copy_.pair, FiguresText(copy_.figures, now));
        copy_.everDrawn = true;
        copy_.drawn = now;
        return;
    }
    const int tenths = int(copied * 10 / length);
    if (tenths <= copy_.tenths)
        return;
    copy_.tenths = tenths;
    output.line("  " + copy_.pair + "  " + FiguresText(copy_.figures, now));
    output.flush();
}

void RunReport::endCopy()
{
    copy_.underWay = false;
    Output().settle();
}

void RunReport::copyWaiting(int copy)
{
    endCopy();
    if (Pair* pair = deciding()) {
        pair->mark = Mark::Waiting;
        pair->copy = copy;
    }
}

void RunReport::copyFailed(int copy, const DosErrorInfo& cause)
{
    // The run stands at this copy, as it would have had each copy been put in place at once:
    // the pairs after it were given up, and are not told of.
    endCopy();
    const auto at = std::find_if(pairs_.begin(), pairs_.end(), [copy](const Pair& pair) { return pair.copy == copy; });
    if (at != pairs_.end())
        pairs_.erase(at + 1, pairs_.end());
    markCopy(copy, Mark::NotCopied);
    fail(cause);
}

void RunReport::pairFailed(const DosErrorInfo& cause)
{
    endCopy();
    markShown(Mark::NotCopied);
    fail(cause);
}

void RunReport::outcome(RunOutcome outcome, const std::string& text)
{
    (void)text;
    failed_ = failed_ || outcome == RunOutcome::Stopped;
    outcomeNext_ = true;
    // A stop signal removed the copies not yet in place at once; the run has ended, and shows no
    // box. What a step found failing under the stop is the stop itself.
    if (const int signal = DosStopRequested()) {
        outcomeNext_ = false;
        endCopy();
        printKnown(true);
        Output().flush();
        std::fprintf(Output().err,
                     "tervane-run: stopped by SIG%s before the run was complete; the files not yet copied were left as "
                     "they were\n",
                     sigabbrev_np(signal));
        reasons_.clear();
    }
}

void RunReport::box(const ShownModal& shown, bool question)
{
    endCopy();
    // After the outcome nothing more is put in place.
    printKnown(outcomeNext_);
    std::string line = shown.caption;
    line += ": ";
    line += std::string_view(shown.text).substr(0, shown.text.find("\n\n"));
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    if (question)
        line += " [answered No]";
    if (failed_ || (shown.flags & MB_ICONSTOP) != 0)
        Output().failure(line);
    else
        Output().line(line);
    if (outcomeNext_) {
        outcomeNext_ = false;
        printTotals();
        printReasons();
    }
}

void RunReport::end()
{
    endCopy();
    printKnown(true);
    printReasons();
}

// The pair being decided: the last one shown whose mark is not known yet. (A pair decided again
// while a copy is made is shown after the copy's own, and decided before it ends.)
RunReport::Pair* RunReport::deciding()
{
    for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it)
        if (it->mark == Mark::Deciding)
            return &*it;
    return nullptr;
}

void RunReport::markShown(Mark mark)
{
    if (Pair* pair = deciding())
        pair->mark = mark;
    printKnown(false);
}

void RunReport::markCopy(int copy, Mark mark)
{
    for (Pair& pair : pairs_)
        if (pair.copy == copy)
            pair.mark = mark;
    printKnown(false);
}

void RunReport::fail(const DosErrorInfo& cause)
{
    failed_ = true;
    reasons_.push_back(DosErrorText(cause));
}

// The lines of a folder or pattern entry: its beginning is remembered, and its end told as one
// line with what its files came to. False for a pair's line.
bool RunReport::printEntryLine(const Pair& pair)
{
    switch (pair.mark) {
    case Mark::EntryBegun:
        entry_ = Entry{pair.line};
        return true;
    case Mark::EntryEnded:
        if (entry_ && !Output().quiet)
            Output().line(entry_->line + "  [" + std::to_string(entry_->copied) + " copied, "
                          + std::to_string(entry_->upToDate) + " up to date"
                          + (entry_->notCopied > 0 ? ", " + std::to_string(entry_->notCopied) + " not copied" : "") + "]");
        entry_.reset();
        return true;
    case Mark::LeftOut:
        ++leftOut_;
        Output().error(pair.line);
        return true;
    default:
        return false;
    }
}

// Prints the marks that are known from the first pair on; once the run has ended or stopped
// (`ended`), a pair not in place never will be.
void RunReport::printKnown(bool ended)
{
    RunnerOutput& output = Output();
    while (!pairs_.empty()) {
        const Pair& pair = pairs_.front();
        if (printEntryLine(pair)) {
            pairs_.pop_front();
            continue;
        }
        const bool open = pair.mark == Mark::Deciding || pair.mark == Mark::Waiting;
        if (open && !ended)
            return;
        const char* mark = open || pair.mark == Mark::NotCopied ? "  [not copied]"
            : pair.mark == Mark::UpToDate                        ? "  [up to date]"
            : pair.mark == Mark::Copied                          ? "  [copied]"
                                                                 : "  [changed meanwhile; decided again]";
        // A pair decided again counts once, by the mark it is told with anew.
        if (pair.mark == Mark::Copied) {
            ++copied_;
            bytesCopied_ += pair.bytes;
            if (entry_)
                ++entry_->copied;
        } else if (pair.mark == Mark::UpToDate) {
            ++upToDate_;
            if (entry_)
                ++entry_->upToDate;
        } else if (pair.mark != Mark::Outdated) {
            ++notCopied_;
            if (entry_)
                ++entry_->notCopied;
        }
        // A pair decided again is shown anew; only a line begun already is ended. The files of a
        // folder entry that are up to date are told by the entry's line alone.
        const bool quiet = output.quiet || (entry_ && pair.mark == Mark::UpToDate);
        const bool told = pair.mark != Mark::Outdated && (!quiet || open || pair.mark == Mark::NotCopied);
        if (told)
            output.line((pair.begun ? "" : pair.line) + mark);
        else if (pair.begun)
            output.line(pair.mark == Mark::Outdated ? mark : "");
        pairs_.pop_front();
    }
}

// "Totals: 2 files copied, 1 up to date, 0 not copied, 1048576 bytes copied in 0.4 s"
void RunReport::printTotals()
{
    if (Output().quiet)
        return;
    const double seconds = std::chrono::duration<double>(now_() - started_).count();
    Output().line("Totals: " + Counted(copied_, "file", "files") + " copied, " + std::to_string(upToDate_) + " up to date, "
                  + std::to_string(notCopied_) + " not copied, " + Counted(bytesCopied_, "byte", "bytes") + " copied in "
                  + TakenText(seconds)
                  + (unversioned_ > 0 ? ", " + std::to_string(unversioned_) + " replaced without keeping a version" : "")
                  + (leftOut_ > 0 ? ", " + Counted(leftOut_, "link or special file", "links or special files") + " left out" : ""));
}

void RunReport::printReasons()
{
    for (const std::string& reason : reasons_)
        Output().error(reason);
    reasons_.clear();
}

void RunReport::replacedWithoutVersion(const std::string& to, const std::string& why)
{
    ++unversioned_;
    Output().error(to + " was replaced without keeping a version of it (" + why + ")");
}
