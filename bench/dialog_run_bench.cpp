// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog's run of a stored script with the Qt view present: Open is done first, then OK is
// clicked and the time to the outcome box is printed, in milliseconds. Run in the home that holds
// the script; the peak memory of the whole process is for the caller to take (GNU time). A run
// that showed a stop box ends with 1, so that no figure comes from a run that failed.
//   bench_dialog_run NAME
#include "platform/hooks.h"
#include "platform/startup.h"
#include "scripts/scripts.h"
#include "shell/shell.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <malloc.h>

namespace {

// The heap in use and the resident memory now and at its peak so far, on stderr, when asked.
void tellMemory(const char* when)
{
    if (!std::getenv("TERVANE_BENCH_SMAPS"))
        return;
    unsigned long rss = 0, peak = 0;
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    while (status && std::fgets(line, sizeof line, status)) {
        (void)std::sscanf(line, "VmRSS: %lu kB", &rss); // the lines that are not these leave them as they were
        (void)std::sscanf(line, "VmHWM: %lu kB", &peak);
    }
    if (status)
        std::fclose(status);
    std::fprintf(stderr, "%s: heap in use %zu KiB, resident %lu KiB, peak %lu KiB\n", when, mallinfo2().uordblks >> 10,
                 rss, peak);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: bench_dialog_run NAME\n", stderr);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string error;
    HINSTANCE instance = PlatformStartWithView("tervane-bench", TervaneResources(), error);
    if (!instance) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    Clock::time_point clicked, outcome;
    std::string text;
    bool stopped = false;
    SetModalHandler([&](const ShownModal& box) {
        stopped = stopped || (box.flags & MB_ICONSTOP);
        if (text.empty()) {
            outcome = Clock::now();
            tellMemory("at the outcome box");
            text = box.text;
        }
        return ModalAnswer{(box.flags & MB_YESNO) ? IDNO : IDOK, {}};
    });
    ResetAppState();
    AppInstance = instance;
    HWND dialog = StartMainDialog(instance);
    ShowWindow(dialog, SW_SHOWNORMAL);
    PumpMessages();
    if (SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_SELECTSTRING, -1, argv[1]) == CB_ERR) {
        std::fprintf(stderr, "no script %s\n", argv[1]);
        return 2;
    }
    tellMemory("before Open");
    OpenScript(dialog);
    PumpMessages();
    tellMemory("after Open");
    if (!text.empty() || ScriptOpen == 0) {
        std::fprintf(stderr, "Open said: %s\n", text.c_str());
        return 2;
    }
    clicked = Clock::now();
    SendMessage(dialog, WM_COMMAND, IDC_RUN, LPARAM(GetDlgItem(dialog, IDC_RUN).id));
    if (text.empty()) {
        std::fputs("the run showed no outcome\n", stderr);
        return 1;
    }
    std::printf("%.3f\n", std::chrono::duration<double, std::milli>(outcome - clicked).count());
    std::fprintf(stderr, "%s\n", text.c_str());
    if (stopped) {
        std::fputs("the run showed a stop box\n", stderr);
        return 1;
    }
    tellMemory("after the run");
    if (std::getenv("TERVANE_BENCH_SMAPS")) {
        // Where the resident memory lies, for a look at what a figure is made of.
        std::FILE* maps = std::fopen("/proc/self/smaps", "r");
        char line[512];
        std::string name;
        while (maps && std::fgets(line, sizeof line, maps)) {
            unsigned long kib = 0;
            if (std::sscanf(line, "Rss: %lu kB", &kib) == 1) {
                if (kib >= 256)
                    std::fprintf(stderr, "%8lu KiB  %s", kib, name.c_str());
            } else if (std::isxdigit(static_cast<unsigned char>(line[0])) && std::strchr(line, '-') < std::strchr(line, ' ')) {
                // a mapping: "start-end perms offset device inode [path]"
                const char* path = std::strpbrk(line, "/[");
                name = path ? path : "(anonymous)\n";
            }
        }
        if (maps)
            std::fclose(maps);
    }
    std::fflush(stdout);
    std::_Exit(0);
}
