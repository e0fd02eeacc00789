// The report of a run on tervane-run's output.
#include "runner/report.h"

#include "runner/output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum : int { EXIT_STOPPED = 1 };

} // namespace

void RunReport::pairShown(const std::string& source, const std::string& target)
{
    EndIfStopped();
    printKnown(false);
    // A person at a terminal sees the pair while it is decided and copied; its mark ends the
    // line. Only the first of the lines that wait can be begun.
    RunnerOutput& output = Output();
    const bool begin = output.lineByLine && !output.quiet && !output.lost && pairs_.empty();
    pairs_.push_back({source + arrow_ + target, Mark::Deciding, 0, begin});
    if (begin) {
        std::fputs(pairs_.back().line.c_str(), output.out);
        std::fflush(output.out);
    }
}

void RunReport::copyWaiting(int copy)
{
    EndIfStopped();
    if (Pair* pair = deciding()) {
        pair->mark = Mark::Waiting;
        pair->copy = copy;
    }
}

void RunReport::copyFailed(int copy, const DosErrorInfo& cause)
{
    // The run stands at this copy, as it would have had each copy been put in place at once:
    // the pairs after it were given up, and are not told of.
    const auto at = std::find_if(pairs_.begin(), pairs_.end(), [copy](const Pair& pair) { return pair.copy == copy; });
    if (at != pairs_.end())
        pairs_.erase(at + 1, pairs_.end());
    markCopy(copy, Mark::NotCopied);
    fail(cause);
}

void RunReport::pairFailed(const DosErrorInfo& cause)
{
    markShown(Mark::NotCopied);
    fail(cause);
}

void RunReport::outcome(RunOutcome outcome, const std::string& text)
{
    (void)text;
    failed_ = failed_ || outcome == RunOutcome::Stopped;
    outcomeNext_ = true;
}

void RunReport::box(const ShownModal& shown, bool question)
{
    EndIfStopped();
    printKnown(false);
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
        printReasons();
    }
}

void RunReport::end()
{
    printKnown(true);
    printReasons();
}

void RunReport::EndIfStopped()
{
    const int signal = DosStopRequested();
    if (signal == 0)
        return;
    printKnown(true);
    Output().flush();
    std::fprintf(Output().err,
                 "tervane-run: stopped by SIG%s before the run was complete; the files not yet copied were left as they were\n",
                 sigabbrev_np(signal));
    std::exit(EXIT_STOPPED);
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
    EndIfStopped();
    if (Pair* pair = deciding())
        pair->mark = mark;
    printKnown(false);
}

void RunReport::markCopy(int copy, Mark mark)
{
    EndIfStopped();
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

// Prints the marks that are known from the first pair on; once the run has ended or stopped
// (`ended`), a pair not in place never will be.
void RunReport::printKnown(bool ended)
{
    RunnerOutput& output = Output();
    while (!pairs_.empty()) {
        const Pair& pair = pairs_.front();
        const bool open = pair.mark == Mark::Deciding || pair.mark == Mark::Waiting;
        if (open && !ended)
            return;
        const char* mark = open || pair.mark == Mark::NotCopied ? "  [not copied]"
            : pair.mark == Mark::UpToDate                        ? "  [up to date]"
            : pair.mark == Mark::Copied                          ? "  [copied]"
                                                                 : "  [changed meanwhile; decided again]";
        // A pair decided again is shown anew; only a line begun already is ended.
        const bool told = pair.mark != Mark::Outdated && (!output.quiet || open || pair.mark == Mark::NotCopied);
        if (told)
            output.line((pair.begun ? "" : pair.line) + mark);
        else if (pair.begun)
            output.line(pair.mark == Mark::Outdated ? mark : "");
        pairs_.pop_front();
    }
}

void RunReport::printReasons()
{
    for (const std::string& reason : reasons_)
        Output().error(reason);
    reasons_.clear();
}
