// SPDX-License-Identifier: GPL-3.0-or-later
// Figures of the script commands: Save and Open of a 9999-entry script through the real main
// dialog, the list updates included, on the window services' state alone (as tervane-run runs) and
// with the Qt view showing it on the offscreen platform (as tervane runs). Runs in a temporary
// home of its own and prints each figure with whether its target holds.
#include "platform/hooks.h"
#include "platform/startup.h"
#include "scripts/scripts.h"
#include "shell/shell.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Entries = 9999;
constexpr double TargetMs = 100.0;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(const char* what, double ms)
{
    std::printf("%-44s %9.2f ms  target under %.0f ms  %s\n", what, ms, TargetMs, ms < TargetMs ? "holds" : "MISSED");
}

// Fills the entry table as Add would have, and marks the script as changed.
void fillEntries(HWND dialog)
{
    HWND sources = GetDlgItem(dialog, IDC_SOURCELIST);
    HWND targets = GetDlgItem(dialog, IDC_TARGETLIST);
    SendMessage(sources, LB_RESETCONTENT);
    SendMessage(targets, LB_RESETCONTENT);
    for (int i = 1; i <= Entries; ++i) {
        std::string name = "FILE" + std::to_string(i) + ".TXT";
        SendMessage(sources, LB_ADDSTRING, "C:\\DATA\\LETTERS\\" + name);
        SendMessage(targets, LB_ADDSTRING, "D:\\BACKUP\\LETTERS\\" + name);
    }
    ScriptOpen = 1;
    ScriptModified = 1;
}

// Best of five rounds of Save and Open; false when Open did not bring the entries back.
bool measure(HINSTANCE instance, const char* how)
{
    ResetAppState();
    AppInstance = instance;
    HWND dialog = StartMainDialog(instance);
    ShowWindow(dialog, SW_SHOWNORMAL);
    ScriptFileName = "BIG.TVS";

    double save = 1e300;
    double open = 1e300;
    for (int round = 0; round < 5; ++round) {
        fillEntries(dialog);
        Clock::time_point start = Clock::now();
        SaveScript(dialog); // writes, flushes, empties the table, refills the catalogue
        save = std::min(save, millisecondsSince(start));

        SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_SELECTSTRING, -1, "BIG");
        start = Clock::now();
        OpenScript(dialog); // reads the file and fills both lists
        PumpMessages();     // and lets a view lay them out, as the message loop would
        open = std::min(open, millisecondsSince(start));
        if (SendDlgItemMessage(dialog, IDC_SOURCELIST, LB_GETCOUNT) != Entries) {
            std::fprintf(stderr, "Open gave %d rows\n", SendDlgItemMessage(dialog, IDC_SOURCELIST, LB_GETCOUNT));
            return false;
        }
    }
    std::printf("Save and Open of a %d-entry script %s (best of 5)\n", Entries, how);
    report("Save (writes, flush, list updates)", save);
    report("Open (reads, both lists filled)", open);
    DestroyWindow(dialog);
    return true;
}

// The main dialog made and shown as start-up makes it, from nothing, and the same with the
// 9999-entry script then opened in it (best of five each).
void measureStart(HINSTANCE instance)
{
    double shown = 1e300;
    double opened = 1e300;
    for (int round = 0; round < 5; ++round) {
        for (bool open : {false, true}) {
            ResetAppState();
            AppInstance = instance;
            Clock::time_point start = Clock::now();
            HWND dialog = StartMainDialog(instance);
            ShowWindow(dialog, SW_SHOWNORMAL);
            PumpMessages();
            if (open) {
                SendDlgItemMessage(dialog, IDC_SCRIPTS, CB_SELECTSTRING, -1, "BIG");
                OpenScript(dialog);
                PumpMessages();
            }
            const double ms = millisecondsSince(start);
            (open ? opened : shown) = std::min(open ? opened : shown, ms);
            DestroyWindow(dialog);
            PumpMessages();
        }
    }
    std::printf("Start with the Qt view (best of 5)\n");
    std::printf("%-44s %9.2f ms\n", "to a shown window", shown);
    std::printf("%-44s %9.2f ms\n", "to a shown window, the script opened", opened);
}

} // namespace

int main()
{
    std::string root = (std::filesystem::temp_directory_path() / "tervane-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/home/.local/share").c_str(), 1);

    const auto unexpected = [](const ShownModal& box) {
        std::fprintf(stderr, "unexpected box: %s\n", box.text.c_str());
        std::exit(1);
        return ModalAnswer{};
    };
    std::string error;
    HINSTANCE instance = PlatformStartHeadless("tervane-bench", TervaneResources(), error);
    SetModalHandler(unexpected);
    bool measured = instance && measure(instance, "without a view");
    if (instance) {
        ResetPlatformForTest();
        instance = PlatformStartWithView("tervane-bench", TervaneResources(), error);
        SetModalHandler(unexpected);
        measured = measured && instance && measure(instance, "with the Qt view");
        if (measured)
            measureStart(instance);
    }
    if (!instance)
        std::fprintf(stderr, "%s\n", error.c_str());
    std::filesystem::remove_all(root);
    return measured ? 0 : 1;
}
