// SPDX-License-Identifier: GPL-3.0-or-later
// tervane-run's report of a run, fed the run's events and boxes directly, at the times a clock of
// the test's own gives: whether the run failed, and so the exit code, follows the events, whatever
// the boxes say; the progress of a long copy, the first line and the totals.
#include "runner/output.h"
#include "runner/report.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// What one run told, as the report wrote it.
struct Told {
    std::string out, err;
    bool failed = false;
};

struct Step {
    enum Kind { Start, Shown, UpToDate, Started, Bytes, Waiting, InPlace, Outdated, PairFailed, Outcome, Box } kind;
    std::string text = {}; // the box's text, the outcome's, the script's name, or the file of the pair shown
    UINT flags = MB_ICONINFORMATION;
    RunOutcome outcome = RunOutcome::Complete;
    std::int64_t bytes = 0; // the length of the copy started, or the bytes copied so far
    int ms = 0;             // when it happens, after the report was made
    int copy = 1;           // the copy's number
};

// Where the report writes: a terminal, or a log with or without --progress.
struct Watch {
    bool terminal = false;
    bool progress = false;
    bool quiet = false;
    bool restore = false;
};

Told Report(const std::vector<Step>& steps, const Watch& watch = {})
{
    char* out = nullptr;
    char* err = nullptr;
    std::size_t outSize = 0, errSize = 0;
    RunnerOutput& output = Output();
    const RunnerOutput saved = output;
    output = {};
    output.out = open_memstream(&out, &outSize);
    output.err = open_memstream(&err, &errSize);
    output.lineByLine = watch.terminal;
    output.progress = watch.progress;
    output.quiet = watch.quiet;
    Told told;
    {
        const RunReport::Clock::time_point made{};
        RunReport::Clock::time_point now = made;
        RunReport report(watch.restore, [&now] { return now; });
        std::int64_t length = 0;
        DosErrorInfo cause;
        cause.error = DOS_ACCESS_DENIED;
        cause.cause = DosCause::ReadOnly;
        cause.dosPath = "D:\\A.TXT";
        cause.hostPath = "/d/A.TXT";
        for (const Step& step : steps) {
            now = made + std::chrono::milliseconds(step.ms);
            const std::string file = step.text.empty() ? "A.TXT" : step.text;
            switch (step.kind) {
            case Step::Start: report.start("Running", step.text, 1717243200); break; // 2024-06-01 12:00:00 UTC
            case Step::Shown: report.pairShown("C:\\" + file, "D:\\" + file); break;
            case Step::UpToDate: report.pairUpToDate(); break;
            case Step::Started:
                length = step.bytes;
                report.copyStarted("C:\\" + file, "D:\\" + file, length);
                break;
            case Step::Bytes: report.bytesCopied(step.bytes, length); break;
            case Step::Waiting: report.copyWaiting(step.copy); break;
            case Step::InPlace: report.copyInPlace(step.copy); break;
            case Step::Outdated: report.copyOutdated(step.copy); break;
            case Step::PairFailed: report.pairFailed(cause); break;
            case Step::Outcome: report.outcome(step.outcome, step.text); break;
            case Step::Box:
                report.box({ShownModal::Kind::MessageBox, HWND{}, step.flags & MB_ICONSTOP ? "Copy File" : "Tervane Backup",
                            step.text, step.flags},
                           false);
                break;
            }
        }
        report.end();
        told.failed = report.failed();
    }
    std::fclose(output.out);
    std::fclose(output.err);
    told.out.assign(out, outSize);
    told.err.assign(err, errSize);
    std::free(out);
    std::free(err);
    output = saved;
    return told;
}

// A run that copies one pair and one that stops at it, each told with the boxes' own words and
// with other words: the reworded boxes change the lines that quote them and nothing else.
TEST(RunReportTest, RewordedBoxesLeaveTheExitCodeAsTheEventsSayIt)
{
    struct Case {
        const char* name;
        bool stops;
        const char* failure; // the Copy File box of a stop
        const char* outcome;
    };
    const Case cases[] = {
        {"a complete run", false, "", "BACKUP Complete!"},
        // Regression: an outcome that ended in the words of a failed copy was taken for one.
        {"a complete run reworded", false, "", "Sauvegarde terminée - Error in Path Statement!"},
        {"a stopped run", true, "Unable to open target file", "D:\\A.TXT - Error in Path Statement!"},
        {"a stopped run reworded", true, "Impossible d'ouvrir le fichier cible", "Sauvegarde interrompue à D:\\A.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Step> steps = {{Step::Shown, ""}};
        if (c.stops)
            steps.insert(steps.end(), {{Step::PairFailed, ""},
                                       {Step::Box, std::string(c.failure) + "\n\nD:\\A.TXT is read-only", MB_ICONSTOP},
                                       {Step::Outcome, c.outcome, MB_ICONINFORMATION, RunOutcome::Stopped}});
        else
            steps.insert(steps.end(), {{Step::Waiting, ""},
                                       {Step::InPlace, ""},
                                       {Step::Outcome, c.outcome, MB_ICONINFORMATION, RunOutcome::Complete}});
        steps.push_back({Step::Box, c.outcome});
        const Told told = Report(steps);

        EXPECT_EQ(told.failed, c.stops);
        const std::string pair = c.stops ? "C:\\A.TXT -> D:\\A.TXT  [not copied]\n" : "C:\\A.TXT -> D:\\A.TXT  [copied]\n";
        const std::string failure = c.stops ? "Copy File: " + std::string(c.failure) + "\n" : "";
        const std::string totals = c.stops ? "Totals: 0 files copied, 0 up to date, 1 not copied, 0 bytes copied in 0.0 s\n"
                                           : "Totals: 1 file copied, 0 up to date, 0 not copied, 0 bytes copied in 0.0 s\n";
        EXPECT_EQ(told.out, pair + failure + "Tervane Backup: " + c.outcome + "\n" + totals);
        // A failure goes to stderr too, and the outcome after it; the reason follows the outcome.
        EXPECT_EQ(told.err, c.stops ? "tervane-run: " + failure + "tervane-run: Tervane Backup: " + c.outcome
                                          + "\ntervane-run: D:\\A.TXT is /d/A.TXT, which is read-only\n"
                                    : "");
    }
}

// A complete run of one pair whose copy of 1000 bytes is told at these times; its first passes
// come before a second has gone by.
std::vector<Step> LongCopy()
{
    return {{.kind = Step::Shown},
            {.kind = Step::Started, .bytes = 1000},
            {.kind = Step::Bytes, .bytes = 100, .ms = 500},
            {.kind = Step::Bytes, .bytes = 300, .ms = 1000},
            {.kind = Step::Bytes, .bytes = 350, .ms = 1050},
            {.kind = Step::Bytes, .bytes = 400, .ms = 1200},
            {.kind = Step::Bytes, .bytes = 1000, .ms = 2000},
            {.kind = Step::Waiting, .ms = 2000},
            {.kind = Step::InPlace, .ms = 2000},
            {.kind = Step::Outcome, .text = "BACKUP Complete!", .ms = 2000},
            {.kind = Step::Box, .text = "BACKUP Complete!", .ms = 2000}};
}

std::vector<Step> ShortCopy()
{
    std::vector<Step> steps = LongCopy();
    for (Step& step : steps)
        step.ms = step.ms * 9 / 20; // the whole copy within 900 ms
    return steps;
}

// A copy is drawn on a terminal once it has lasted a second, at most every tenth of a second, and
// its pair's line is given back before its mark ends it; a log gets a line at each tenth of it
// only with --progress. A copy that ends sooner, and a quiet run, show nothing of it.
TEST(RunReportTest, OnlyACopyThatLastsASecondShowsItsProgress)
{
    const std::string pair = "C:\\A.TXT -> D:\\A.TXT";
    const std::string outcome = "Tervane Backup: BACKUP Complete!\n";
    struct Case {
        const char* name;
        Watch watch;
        std::vector<Step> steps;
        std::string out;
    };
    const std::string over = "\r\x1b[K"; // back to the start of the line, erased
    const std::string drawn = pair + over + pair + "  30% 300 of 1000 bytes, 300 B/s, 3 s left" // 1050 ms: too soon after
        + over + pair + "  40% 400 of 1000 bytes, 333 B/s, 2 s left"                           //
        + over + pair + "  100% 1000 of 1000 bytes, 500 B/s"                                   //
        + over + pair + "  [copied]\n" + outcome;
    const Case cases[] = {
        {"on a terminal", {.terminal = true}, LongCopy(), drawn},
        {"on a terminal with --progress", {.terminal = true, .progress = true}, LongCopy(), drawn},
        {"into a log with --progress", {.progress = true}, LongCopy(),
         "  " + pair + "  30% 300 of 1000 bytes, 300 B/s, 3 s left\n" // 350 bytes: the same tenth
             + "  " + pair + "  40% 400 of 1000 bytes, 333 B/s, 2 s left\n" + "  " + pair
             + "  100% 1000 of 1000 bytes, 500 B/s\n" + pair + "  [copied]\n" + outcome},
        {"into a log", {}, LongCopy(), pair + "  [copied]\n" + outcome},
        {"a short copy on a terminal", {.terminal = true}, ShortCopy(), pair + "  [copied]\n" + outcome},
        {"a short copy into a log with --progress", {.progress = true}, ShortCopy(), pair + "  [copied]\n" + outcome},
        {"quietly on a terminal", {.terminal = true, .quiet = true}, LongCopy(), outcome},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Told told = Report(c.steps, c.watch);
        EXPECT_EQ(told.out.substr(0, told.out.find("Totals: ")), c.out);
        EXPECT_EQ(told.err, "");
    }
}

// Copies wait in groups to be put in place, also while a later copy is made: a pair's line begun
// on a terminal is given back, and ended with its mark, while the later copy's progress is drawn
// over it; that progress goes on below it, and nothing of it is left once that copy is whole.
TEST(RunReportTest, AProgressLineGivesBackTheLineItWasDrawnOver)
{
    const std::string first = "C:\\A.TXT -> D:\\A.TXT", second = "C:\\B.TXT -> D:\\B.TXT";
    const Told told = Report({{.kind = Step::Shown},
                              {.kind = Step::Started, .bytes = 10},
                              {.kind = Step::Bytes, .bytes = 10},
                              {.kind = Step::Waiting},
                              {.kind = Step::Shown, .text = "B.TXT"},
                              {.kind = Step::Started, .text = "B.TXT", .bytes = 1000},
                              {.kind = Step::Bytes, .bytes = 500, .ms = 1000},
                              {.kind = Step::InPlace, .ms = 1000},
                              {.kind = Step::Bytes, .bytes = 600, .ms = 1200},
                              {.kind = Step::Bytes, .bytes = 1000, .ms = 1250},
                              {.kind = Step::Waiting, .ms = 1250, .copy = 2},
                              {.kind = Step::InPlace, .ms = 1250, .copy = 2}},
                             {.terminal = true});
    const std::string over = "\r\x1b[K"; // back to the start of the line, erased
    EXPECT_EQ(told.out, first + over + second + "  50% 500 of 1000 bytes, 500 B/s, 1 s left" + over + first + "  [copied]\n"
                            + over + second + "  60% 600 of 1000 bytes, 500 B/s, 1 s left" + over + second + "  [copied]\n");
}

// The totals count a file as copied once its copy is in place, and its bytes with it; a pair
// decided again once, by its final mark.
TEST(RunReportTest, TheTotalsFollowTheOutcomeAndCountEachPairByItsMark)
{
    // Each run makes a copy of `bytes` bytes of its first pair, and then ends so after `ms`.
    struct Case {
        const char* name;
        std::int64_t bytes;
        std::vector<Step> then;
        RunOutcome outcome;
        int ms;
        std::string totals;
    };
    const Case cases[] = {
        {"two copies in place and a pair up to date", 1000,
         {{.kind = Step::Shown, .text = "B.TXT"},
          {.kind = Step::UpToDate},
          {.kind = Step::Shown, .text = "C.TXT"},
          {.kind = Step::Started, .bytes = 500},
          {.kind = Step::Waiting, .copy = 2},
          {.kind = Step::InPlace},
          {.kind = Step::InPlace, .copy = 2}},
         RunOutcome::Complete, 2500, "Totals: 2 files copied, 1 up to date, 0 not copied, 1500 bytes copied in 2.5 s\n"},
        {"a copy never put in place", 1000, {}, RunOutcome::Stopped, 75000,
         "Totals: 0 files copied, 0 up to date, 1 not copied, 0 bytes copied in 1 min 15 s\n"},
        {"a pair decided again", 1000, {{.kind = Step::Outdated}, {.kind = Step::Shown}, {.kind = Step::UpToDate}},
         RunOutcome::UpToDate, 3725000, "Totals: 0 files copied, 1 up to date, 0 not copied, 0 bytes copied in 1 h 02 min 05 s\n"},
        {"one byte of one file", 1, {{.kind = Step::InPlace}}, RunOutcome::Complete, 59949,
         "Totals: 1 file copied, 0 up to date, 0 not copied, 1 byte copied in 59.9 s\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Step> steps = {{.kind = Step::Shown}, {.kind = Step::Started, .bytes = c.bytes}, {.kind = Step::Waiting}};
        steps.insert(steps.end(), c.then.begin(), c.then.end());
        steps.push_back({.kind = Step::Outcome, .text = "the outcome", .outcome = c.outcome});
        steps.push_back({.kind = Step::Box, .text = "the outcome", .ms = c.ms});

        const Told told = Report(steps);

        const std::string outcome = "Tervane Backup: the outcome\n";
        ASSERT_NE(told.out.find(outcome), std::string::npos) << told.out;
        EXPECT_EQ(told.out.substr(told.out.find(outcome) + outcome.size()), c.totals) << "right after the outcome";
        EXPECT_EQ(Report(steps, {.quiet = true}).out.find("Totals"), std::string::npos) << "none when quiet";
    }
}

TEST(RunReportTest, TheFirstLineNamesTheScriptItsDirectionAndTheLocalTime)
{
    const testing_support::TzGuard zone("JST-9");
    EXPECT_EQ(Report({{.kind = Step::Start, .text = "WEEKLY"}}).out, "Running WEEKLY (backup) on 2024-06-01 at 21:00:00 +0900\n");
    EXPECT_EQ(Report({{.kind = Step::Start, .text = "WEEKLY"}}, {.restore = true}).out,
              "Running WEEKLY (restore) on 2024-06-01 at 21:00:00 +0900\n");
    EXPECT_EQ(Report({{.kind = Step::Start, .text = "WEEKLY"}}, {.quiet = true}).out, "");
}

} // namespace
