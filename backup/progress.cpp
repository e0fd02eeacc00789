// SPDX-License-Identifier: GPL-3.0-or-later
// The run's turns for the window, its progress and the person's stop.
#include "backup/progress.h"

#include "backup/backup.h"
#include "platform/statusline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The window is drawn and takes input at least this often (a screen reader's questions, too, are
// answered only then, one after another); a copy shows itself once it has lasted the second, and
// its line changes no more than four times a second.
constexpr DWORD AnswerEvery = 10;  // milliseconds
constexpr DWORD ShowAfter = 1000;
constexpr DWORD ShowEvery = 250;

// What the run still has to copy after the entry being decided: the lengths of the from-files whose
// stamps differ from their to-files'. A guess, since files may change while the run goes on. The
// window has its turns meanwhile; a stop asked ends the guess there.
std::int64_t BytesStillToCopy(HWND dialog, RunProgress& progress)
{
    std::int64_t bytes = 0;
    if (!progress.pairs)
        return 0;
    for (std::size_t i = progress.next; i < progress.pairs->size() && KeepAnswering(dialog, progress); ++i) {
        const EntryPair& pair = (*progress.pairs)[i];
        std::string at;
        std::uint64_t size = 0;
        if (JudgePair(pair.source, pair.target, progress.backup, at, size) == PairVerdict::Copy)
            bytes += std::int64_t(size);
    }
    return bytes;
}

int Percent(std::int64_t part, std::int64_t whole) { return whole > 0 ? int(std::min<std::int64_t>(100, part * 100 / whole)) : 100; }

} // namespace

bool KeepAnswering(HWND dialog, RunProgress& progress)
{
    const DWORD now = GetTickCount();
    if (now - progress.answered >= AnswerEvery) {
        progress.answered = now;
        MSG message;
        while (PeekMessage(message, HWND(), 0, 0, PM_REMOVE)) {
            if (!IsDialogMessage(dialog, message)) {
                TranslateMessage(message);
                DispatchMessage(message);
            }
        }
    }
    return RunStopAsked == 0;
}

void CopyBegins(RunProgress& progress, std::int64_t length)
{
    progress.copyStarted = GetTickCount();
    progress.copyLength = length;
}

bool CopyGoesOn(HWND dialog, RunProgress& progress, std::string_view from, std::int64_t copied)
{
    const DWORD now = GetTickCount();
    const DWORD lasted = now - progress.copyStarted;
    // A window nobody sees (tervane-run's) is spared the estimate and the lines.
    if (lasted >= ShowAfter && (!progress.shown || now - progress.lastShown >= ShowEvery) && IsWindowVisible(dialog)) {
        if (!progress.shown)
            progress.total = progress.done + progress.copyLength + BytesStillToCopy(dialog, progress);
        progress.shown = true;
        progress.lastShown = now;
        const std::int64_t runDone = progress.done + copied;
        const int pair = Percent(copied, progress.copyLength);
        const int run = std::min(99, Percent(runDone, progress.total));
        const double elapsed = double(now - progress.started) / 1000.0;
        const double rate = elapsed > 0 ? double(runDone) / elapsed : 0; // bytes a second, over the run
        std::string line = std::string(from) + ": " + std::to_string(pair) + "% copied; the run " + std::to_string(run) + "%";
        if (rate > 0)
            line += ", about " + TimeStillToGo(double(progress.total - runDone) / rate) + " left";
        SetStatusLine(dialog, line, run);
        SetWindowText(dialog, std::to_string(run) + "% - " + APP_CAPTION);
    }
    return KeepAnswering(dialog, progress);
}

void CopyEnds(RunProgress& progress)
{
    progress.done += progress.copyLength;
    progress.copyLength = 0;
}

void AskToStopRun(HWND dialog)
{
    if (RunStopAsked)
        return;
    const char* question = SendDlgItemMessage(dialog, IDC_BACKUP, BM_GETCHECK) ? "Stop the backup?" : "Stop the restore?";
    if (MessageBox(dialog, question, APP_CAPTION, MB_YESNO | MB_ICONQUESTION) == IDYES)
        RunStopAsked = 1;
}

std::string StoppedByPerson(bool backup, int copied)
{
    return std::string(backup ? "BACKUP" : "RESTORE") + " Stopped - " + std::to_string(copied)
        + (copied == 1 ? " File" : " Files") + " Copied!";
}

std::string TimeStillToGo(double seconds)
{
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
