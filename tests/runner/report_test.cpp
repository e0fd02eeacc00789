// tervane-run's report of a run, fed the run's events and boxes directly: whether the run failed,
// and so the exit code, follows the events, whatever the boxes say.
#include "runner/output.h"
#include "runner/report.h"

#include <gtest/gtest.h>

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
    enum Kind { Shown, UpToDate, Waiting, InPlace, PairFailed, Outcome, Box } kind;
    std::string text;        // the box's text, or the outcome's
    UINT flags = MB_ICONINFORMATION;
    RunOutcome outcome = RunOutcome::Complete;
};

Told Report(const std::vector<Step>& steps)
{
    char* out = nullptr;
    char* err = nullptr;
    std::size_t outSize = 0, errSize = 0;
    RunnerOutput& output = Output();
    const RunnerOutput saved = output;
    output = {};
    output.out = open_memstream(&out, &outSize);
    output.err = open_memstream(&err, &errSize);
    Told told;
    {
        RunReport report(false);
        DosErrorInfo cause;
        cause.error = DOS_ACCESS_DENIED;
        cause.cause = DosCause::ReadOnly;
        cause.dosPath = "D:\\A.TXT";
        cause.hostPath = "/d/A.TXT";
        for (const Step& step : steps) {
            switch (step.kind) {
            case Step::Shown: report.pairShown("C:\\A.TXT", "D:\\A.TXT"); break;
            case Step::UpToDate: report.pairUpToDate(); break;
            case Step::Waiting: report.copyWaiting(1); break;
            case Step::InPlace: report.copyInPlace(1); break;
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
        EXPECT_EQ(told.out, pair + failure + "Tervane Backup: " + c.outcome + "\n");
        // A failure goes to stderr too, and the outcome after it; the reason follows the outcome.
        EXPECT_EQ(told.err, c.stops ? "tervane-run: " + failure + "tervane-run: Tervane Backup: " + c.outcome
                                          + "\ntervane-run: D:\\A.TXT is /d/A.TXT, which is read-only\n"
                                    : "");
    }
}

} // namespace
