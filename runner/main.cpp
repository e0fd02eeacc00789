// tervane-run: runs a stored script without a display, as Open followed by OK would, for cron jobs
// and timers. It prints each pair as the run shows it and every message box as one line, answers
// No to every question, and tells by its exit code whether the run completed.
#include "platform/hooks.h"
#include "platform/startup.h"
#include "shell/appstate.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

enum ExitCode : int {
    EXIT_DONE = 0,    // a completed or up-to-date run, or a listing
    EXIT_STOPPED = 1, // the run stopped on a failure
    EXIT_USAGE = 2,   // bad usage, a script that does not exist, or no place to run in
};

const char* const USAGE =
    "Usage: tervane-run [--restore] NAME\n"
    "       tervane-run --list | --help | --version\n";

const char* const HELP =
    "Runs the Tervane Backup script NAME as Open followed by OK would, without a display.\n"
    "\n"
    "  NAME        the script, as Speed Scripts lists it (letters in any case)\n"
    "  --restore   copy each target back over its source instead of backing up\n"
    "  --list      list the stored scripts, one per line\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "\n"
    "Each pair is printed as it is processed (SOURCE -> TARGET, or SOURCE <- TARGET in a\n"
    "restore), and every message box as one line: its caption, a colon, its text. Questions\n"
    "are answered No, so a run never saves a script.\n"
    "\n"
    "SIGTERM, SIGINT or SIGHUP stop a run at once: the copy being made is removed, its target\n"
    "is left as it was, and the exit status is 1. Output that cannot be written (a closed\n"
    "pipe) is given up; the run goes on.\n"
    "\n"
    "Exit status: 0 after a completed or up-to-date run, 1 after a run that stopped on a\n"
    "failure or a signal, 2 for bad usage, a script that does not exist, or a start that\n"
    "failed.\n";

int UsageError(const std::string& problem)
{
    std::fprintf(stderr, "tervane-run: %s\n%s", problem.c_str(), USAGE);
    return EXIT_USAGE;
}

// What the boxes of a run say about it: a stop icon, or an outcome that names a failure.
bool ReportsFailure(const ShownModal& box)
{
    const std::string_view text = box.text;
    return (box.flags & MB_ICONSTOP) != 0 || text.ends_with(BACKUP_SOURCE_MISSING)
        || text.ends_with(RESTORE_SOURCE_MISSING) || text.ends_with(PATH_STATEMENT_ERROR);
}

// Stdout is written in large blocks, unless a person watches it. Output that cannot be written
// (a pipe whose reader has gone) is given up and never stops the run.
bool lineByLine = false;
bool outputLost = false;

void PrintLine(const std::string& line)
{
    if (outputLost)
        return;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    if (lineByLine)
        std::fflush(stdout);
    outputLost = std::ferror(stdout) != 0;
}

// A stop signal removed the replacement being written at once; the run ends at its next step.
void EndIfStopped()
{
    const int signal = DosStopRequested();
    if (signal == 0)
        return;
    if (!outputLost)
        std::fflush(stdout);
    std::fprintf(stderr,
                 "tervane-run: stopped by SIG%s before the run was complete; the file being copied was left as it was\n",
                 sigabbrev_np(signal));
    std::exit(EXIT_STOPPED);
}

// The entry that a key of SOURCE or TARGET names: n for File_n (any case, n as "%d" writes it),
// else 0.
int EntryOfKey(std::string_view key)
{
    constexpr std::string_view prefix = "FILE_";
    if (key.size() <= prefix.size() || key.size() > prefix.size() + 4 || key[prefix.size()] == '0')
        return 0;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if ((key[i] >= 'a' && key[i] <= 'z' ? char(key[i] - 'a' + 'A') : key[i]) != prefix[i])
            return 0;
    int entry = 0;
    for (char c : key.substr(prefix.size())) {
        if (c < '0' || c > '9')
            return 0;
        entry = entry * 10 + (c - '0');
    }
    return entry;
}

// The paths a run of the script file asks about, in the order it asks: for each entry the file it
// copies from, then the source and the target. The script is read in one pass for them; what Open
// finds wrong with it, it says itself.
std::vector<std::string> RunPaths(const std::string& fileName, bool restore)
{
    std::string countText;
    GetPrivateProfileString("BACKUP", "NumFiles", "", countText, 5, fileName.c_str());
    const int count = std::max(0, std::atoi(countText.c_str()));
    // Entry n is the key File_n, as Open asks for it.
    std::vector<std::string> sources(static_cast<std::size_t>(count));
    std::vector<std::string> targets(static_cast<std::size_t>(count));
    for (auto [section, paths] : {std::pair{"SOURCE", &sources}, std::pair{"TARGET", &targets}}) {
        std::vector<std::pair<std::string, std::string>> keys;
        GetPrivateProfileSection(section, keys, fileName.c_str());
        for (auto& [key, value] : keys) {
            const int entry = EntryOfKey(key);
            if (entry >= 1 && entry <= count) {
                RaiseLetters(value);
                (*paths)[std::size_t(entry - 1)] = std::move(value);
            }
        }
    }
    std::vector<std::string> paths;
    paths.reserve(std::size_t(count) * (restore ? 3 : 2));
    for (int i = 0; i < count; ++i) {
        if (restore)
            paths.push_back(targets[std::size_t(i)]);
        paths.push_back(std::move(sources[std::size_t(i)]));
        paths.push_back(std::move(targets[std::size_t(i)]));
    }
    return paths;
}

} // namespace

int main(int argc, char** argv)
{
    bool restore = false;
    bool list = false;
    std::string name;
    bool named = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--help") {
            std::fputs(USAGE, stdout);
            std::fputs("\n", stdout);
            std::fputs(HELP, stdout);
            return EXIT_DONE;
        } else if (!optionsEnded && arg == "--version") {
            std::puts("tervane-run " TERVANE_VERSION);
            return EXIT_DONE;
        } else if (!optionsEnded && arg == "--restore") {
            restore = true;
        } else if (!optionsEnded && arg == "--list") {
            list = true;
        } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
            return UsageError("unknown option " + std::string(arg));
        } else if (named) {
            return UsageError("one script name only, not also " + std::string(arg));
        } else {
            name = std::string(arg);
            RaiseLetters(name);
            named = true;
        }
    }
    if (list && (named || restore))
        return UsageError("--list takes no script name and no --restore");
    if (!list && !named)
        return UsageError("no script name given");
    if (named && name.empty())
        return UsageError("the script name is empty");

    // A reader that goes away ends nothing but the output.
    std::signal(SIGPIPE, SIG_IGN);
    lineByLine = isatty(STDOUT_FILENO) != 0;
    if (!lineByLine)
        std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);

    std::string error;
    HINSTANCE instance = PlatformStartHeadless("tervane-run", TervaneResources(), error);
    if (!instance) {
        std::fprintf(stderr, "tervane-run: %s\n", error.c_str());
        return EXIT_USAGE;
    }

    ResetAppState();
    AppInstance = instance;
    DosStopOnSignals("tervane-run", true);

    // Every box is one line, and every question is answered No: a run never saves a script and
    // never waits for a person.
    bool failed = false;
    SetModalHandler([&failed](const ShownModal& box) {
        EndIfStopped();
        bool dialogBox = box.kind == ShownModal::Kind::DialogBox;
        bool question = dialogBox || (box.flags & MB_YESNO) != 0;
        std::string line = box.caption;
        line += ": ";
        line += box.text;
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::replace(line.begin(), line.end(), '\r', ' ');
        if (question)
            line += " [answered No]";
        PrintLine(line);
        if (ReportsFailure(box))
            failed = true;
        return ModalAnswer{dialogBox ? IDCANCEL : question ? IDNO : IDOK, {}};
    });

    HWND dialog = StartMainDialog(instance);
    if (!dialog) {
        std::fputs("tervane-run: the main dialog could not be made\n", stderr);
        return EXIT_USAGE;
    }
    HWND scripts = GetDlgItem(dialog, IDC_SCRIPTS);

    if (list) {
        int count = SendMessage(scripts, CB_GETCOUNT);
        std::string item;
        if (count == 1 && SendMessage(scripts, CB_GETLBTEXT, 0, item) != CB_ERR && item == NO_SCRIPTS) {
            std::string directory;
            GetWindowsDirectory(directory, 4096);
            std::fprintf(stderr, "tervane-run: no scripts are stored (in %s)\n", directory.c_str());
            return EXIT_DONE;
        }
        for (int i = 0; i < count; ++i) {
            item.clear();
            SendMessage(scripts, CB_GETLBTEXT, i, item);
            PrintLine(item);
        }
        std::fflush(stdout);
        return EXIT_DONE;
    }

    // The placeholder of an empty catalogue is listed but is no script.
    std::string placeholder = NO_SCRIPTS;
    RaiseLetters(placeholder);
    int index = name == placeholder ? CB_ERR : SendMessage(scripts, CB_FINDSTRINGEXACT, -1, name);
    if (index == CB_ERR) {
        std::fprintf(stderr, "tervane-run: there is no script named %s (tervane-run --list shows them)\n",
                     name.c_str());
        return EXIT_USAGE;
    }
    SendMessage(scripts, CB_SETCURSEL, index);
    CheckRadioButton(dialog, IDC_BACKUP, IDC_RESTORE, restore ? IDC_RESTORE : IDC_BACKUP);

    // The run shows each pair by setting the Source File box and then the Target Path box.
    std::string pendingSource;
    const char* const arrow = restore ? " <- " : " -> ";
    SetTextObserver([&pendingSource, arrow](HWND, int id, const std::string& text) {
        EndIfStopped();
        if (id == IDC_SOURCEFILE) {
            pendingSource = text;
        } else if (id == IDC_TARGETPATH && !pendingSource.empty()) {
            PrintLine(pendingSource + arrow + text);
            pendingSource.clear();
        }
    });

    // The run looks at every file of the script in turn, as the direction asks: the file it copies
    // from, then the source and the target. Those looks are fetched ahead, several at once, while
    // the script is opened; a file the run writes is looked at afresh.
    DosLookAhead(RunPaths(name + SCRIPT_EXTENSION, restore));

    OpenScript(dialog);
    if (ScriptOpen == 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "tervane-run: the script %s could not be opened\n", name.c_str());
        return EXIT_USAGE;
    }
    RunBackupRestore(dialog);
    EndIfStopped();

    // Nothing is left to write but stdout; the kernel takes back the rest at once, which freeing
    // every entry, row and name one by one would not.
    std::fflush(stdout);
    std::_Exit(failed ? EXIT_STOPPED : EXIT_DONE);
}
