// tervane-run: runs a stored script without a display, as Open followed by OK would, for cron jobs
// and timers. It prints each pair as the run shows it and every message box as one line, answers
// No to every question, and tells by its exit code whether the run completed. It also tells what a
// run would copy, and whether the copies still hold what their stamps say.
#include "platform/hooks.h"
#include "platform/startup.h"
#include "shell/appstate.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum ExitCode : int {
    EXIT_DONE = 0,    // a completed or up-to-date run, or a listing
    EXIT_STOPPED = 1, // the run stopped on a failure
    EXIT_USAGE = 2,   // bad usage, a script that does not exist, or no place to run in
    EXIT_WOULD_COPY = 3, // --check: some pairs would be copied
};

const char* const USAGE =
    "Usage: tervane-run [--restore] [--quiet] [--check | --verify] NAME\n"
    "       tervane-run --list | --help | --version\n";

const char* const HELP =
    "Runs the Tervane Backup script NAME as Open followed by OK would, without a display.\n"
    "\n"
    "  NAME           the script, as Speed Scripts lists it (letters in any case)\n"
    "  --restore      copy each target back over its source instead of backing up\n"
    "  -q, --quiet    print only failures and the outcome\n"
    "  --check        copy nothing; print the pairs that a run would copy\n"
    "  --verify       copy nothing; compare each pair whose stamps are equal byte for byte\n"
    "  --list         list the stored scripts, one per line\n"
    "  -h, --help     show this text\n"
    "  -V, --version  show the version\n"
    "\n"
    "Each pair is printed as it is processed (SOURCE -> TARGET, or SOURCE <- TARGET in a\n"
    "restore) with [copied], [up to date] or [not copied], and every message box as one line:\n"
    "its caption, a colon, its text. Questions are answered No, so a run never saves a script.\n"
    "A failure also goes to stderr, with a line that names the file on the host and why it\n"
    "failed.\n"
    "\n"
    "SIGTERM, SIGINT or SIGHUP stop a run at once: the copies not yet in place are removed,\n"
    "their targets are left as they were, and the exit status is 1. Output that cannot be\n"
    "written (a closed pipe) is given up; the run goes on.\n"
    "\n"
    "Exit status: 0 after a completed or up-to-date run, 1 after a run that stopped on a\n"
    "failure or a signal, 2 for bad usage, a script that does not exist, or a start that\n"
    "failed. --check exits with 0 when every pair is up to date, 3 when some would be copied,\n"
    "and 1 on a missing source, where a run would stop. --verify exits with 0 when every pair\n"
    "is up to date and holds the same bytes, and 1 otherwise.\n";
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
bool quiet = false;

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

// A failure goes to stdout in its place among the pairs, and to stderr for whoever watches that,
// unless both are one file (a terminal, a log of both), where it would stand twice.
bool stderrApart = true;

// A line on stderr comes after what stdout has been given, in a log that takes both.
void PrintError(const std::string& line)
{
    if (!outputLost)
        std::fflush(stdout);
    std::fprintf(stderr, "tervane-run: %s\n", line.c_str());
}

void PrintFailure(const std::string& line)
{
    PrintLine(line);
    if (stderrApart)
        PrintError(line);
}

// Why the host refuses a file of a failing pair: the drive letter that is not mapped, or where the
// file is on disk and the system's reason. Empty when the host finds nothing wrong with it.
std::string HostReason(const std::string& dosPath, bool reading)
{
    if (dosPath.size() < 2 || dosPath[1] != ':')
        return {};
    const char letter = dosPath[0] >= 'a' && dosPath[0] <= 'z' ? char(dosPath[0] - 'a' + 'A') : dosPath[0];
    const std::string root = letter >= 'A' && letter <= 'Z' ? DosDriveDirectory(unsigned(letter - 'A')) : "";
    if (root.empty())
        return dosPath.substr(0, 2) + " is not mapped (see " + DosSettingsFile() + ")";
    std::string host = DosResolve(dosPath, false);
    int error = 0;
    if (host.empty()) {
        // A folder on the way does not exist: the path is shown as the drive would hold it.
        std::string rest = dosPath.substr(dosPath.size() > 2 && dosPath[2] == '\\' ? 3 : 2);
        std::replace(rest.begin(), rest.end(), '\\', '/');
        host = root + (root.ends_with('/') ? "" : "/") + rest;
        error = ENOENT;
    } else if (struct stat status; stat(host.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            error = EISDIR;
        else if (access(host.c_str(), reading ? R_OK : W_OK) != 0)
            error = errno;
    } else if (reading || errno != ENOENT) {
        error = errno;
    } else {
        const std::string folder = host.substr(0, host.find_last_of('/') + 1);
        if (access(folder.c_str(), W_OK | X_OK) != 0)
            error = errno;
    }
    if (error == 0)
        return {};
    return dosPath + " is " + host + ": " + std::strerror(error);
}

void PrintReason(const std::string& dosPath, bool reading)
{
    if (std::string reason = HostReason(dosPath, reading); !reason.empty())
        PrintError(reason);
}

// The pair a run shows, printed once it is known whether it was copied.
struct ShownPair {
    std::string line;
    std::string from;
    std::string to;
    int writtenBefore = 0;
    bool shown = false;
    bool begun = false; // the pair is on a terminal already, waiting for its mark
} shownPair;

// Pairs whose lines wait for their marks, in the run's order: a copy is marked once it is in
// place, which may be a moment after the run has gone on to the next pairs.
struct DecidedPair {
    std::string line;
    int copy = 0; // the copy's number among the files written, 0 for a pair left as it was
    bool begun = false;
    bool failed = false; // the run stopped at it
};
std::deque<DecidedPair> decidedPairs;

// A person at a terminal sees the pair while it is copied; its mark ends the line.
void ShowPair()
{
    shownPair.shown = true;
    shownPair.begun = lineByLine && !quiet && !outputLost && decidedPairs.empty();
    if (shownPair.begun) {
        std::fputs(shownPair.line.c_str(), stdout);
        std::fflush(stdout);
    }
}

void PrintMark(const DecidedPair& pair, const char* mark) { PrintLine((pair.begun ? "" : pair.line) + mark); }

// Prints the marks that are known: a pair left as it was, a copy that is in place, and, once the
// run has stopped (`stopped`), a copy that never will be.
void PrintDecidedPairs(bool stopped)
{
    while (!decidedPairs.empty()) {
        const DecidedPair& pair = decidedPairs.front();
        const bool inPlace = !pair.failed && pair.copy <= FilesCopied;
        if (!inPlace && !stopped)
            return;
        if (!inPlace)
            PrintMark(pair, "  [not copied]");
        else if (!quiet)
            PrintMark(pair, pair.copy ? "  [copied]" : "  [up to date]");
        decidedPairs.pop_front();
    }
}

// How far the run has gone when a pair is done with.
enum class RunState {
    Going,
    Failed,  // stopped at a failure
    Stopped, // by a signal
};

// The shown pair is done with: written, left as it was, or stopped at. A pair that the run was
// not copying when it stopped is marked for what it is. After a failure the run stands at the
// first copy not in place, as it would have had each copy been put in place at once: the pairs
// after it were given up, and are not told of.
void PrintShownPair(RunState state)
{
    const auto waiting = std::find_if(decidedPairs.begin(), decidedPairs.end(),
                                      [](const DecidedPair& pair) { return pair.copy > FilesCopied; });
    if (state == RunState::Failed && waiting != decidedPairs.end()) {
        decidedPairs.erase(waiting + 1, decidedPairs.end());
        shownPair.shown = false;
    }
    if (shownPair.shown) {
        shownPair.shown = false;
        const bool written = FilesWritten > shownPair.writtenBefore;
        decidedPairs.push_back({shownPair.line, written ? FilesWritten : 0, shownPair.begun,
                                state != RunState::Going && !written && !PairUpToDate(shownPair.from, shownPair.to)});
    }
    PrintDecidedPairs(state != RunState::Going);
}

// A stop signal removed the copies not yet in place at once; the run ends at its next step.
void EndIfStopped()
{
    const int signal = DosStopRequested();
    if (signal == 0)
        return;
    PrintShownPair(RunState::Stopped);
    if (!outputLost)
        std::fflush(stdout);
    std::fprintf(stderr,
                 "tervane-run: stopped by SIG%s before the run was complete; the files not yet copied were left as they were\n",
                 sigabbrev_np(signal));
    std::exit(EXIT_STOPPED);
}

// Whether two files hold the same bytes; `readable` is false when either cannot be read through.
bool SameBytes(const std::string& one, const std::string& other, bool& readable)
{
    readable = false;
    DosHandle first = -1, second = -1;
    if (DosOpen(one, first) != DOS_OK)
        return false;
    if (DosOpen(other, second) != DOS_OK) {
        DosClose(first);
        return false;
    }
    std::vector<char> firstBytes(1 << 16), secondBytes(1 << 16);
    bool same = true;
    readable = true;
    for (;;) {
        unsigned firstDone = 0, secondDone = 0;
        if (DosRead(first, firstBytes.data(), unsigned(firstBytes.size()), firstDone) != DOS_OK
            || DosRead(second, secondBytes.data(), unsigned(secondBytes.size()), secondDone) != DOS_OK) {
            readable = false;
            same = false;
            break;
        }
        if (firstDone != secondDone || std::memcmp(firstBytes.data(), secondBytes.data(), firstDone) != 0) {
            same = false;
            break;
        }
        if (firstDone < firstBytes.size())
            break;
    }
    DosClose(first);
    DosClose(second);
    return same;
}

// --check and --verify over the open script, copying nothing: the pairs that a run would copy, or
// the pairs whose stamps are equal and whose bytes are not. Gives the exit status.
int CheckPairs(HWND dialog, bool restore, bool verify)
{
    HWND sources = GetDlgItem(dialog, IDC_SOURCELIST);
    HWND targets = GetDlgItem(dialog, IDC_TARGETLIST);
    const int count = SendMessage(sources, LB_GETCOUNT);
    const char* const arrow = restore ? " <- " : " -> ";
    int found = 0;
    for (int i = 0; i < count; ++i) {
        std::string source;
        std::string target;
        SendMessage(sources, LB_GETTEXT, i, source);
        SendMessage(targets, LB_GETTEXT, i, target);
        const std::string& from = restore ? target : source;
        const std::string& to = restore ? source : target;
        const std::string pair = source + arrow + target;

        unsigned attributes = 0;
        if (DosGetAttributes(from, attributes) != DOS_OK) {
            PrintFailure(pair + "  [" + from + " does not exist]");
            PrintReason(from, true);
            if (!verify)
                return EXIT_STOPPED;
            ++found;
            continue;
        }
        if (!PairUpToDate(source, target)) {
            ++found;
            if (verify)
                PrintFailure(pair + "  [the stamps differ: a run would copy it]");
            else
                PrintLine(pair + "  [would copy]");
            continue;
        }
        if (verify) {
            bool readable = false;
            if (!SameBytes(from, to, readable)) {
                ++found;
                PrintFailure(pair + (readable ? "  [the contents differ although the stamps are equal]"
                                              : "  [could not be read through]"));
                if (!readable) {
                    PrintReason(from, true);
                    PrintReason(to, true);
                }
                continue;
            }
        }
        if (!quiet)
            PrintLine(pair + "  [up to date]");
    }
    const std::string pairs = std::to_string(count) + (count == 1 ? " pair" : " pairs");
    if (verify)
        PrintLine(found == 0 ? "All " + pairs + " up to date and the same"
                             : std::to_string(found) + " of " + pairs + " not the same");
    else
        PrintLine(found == 0 ? "All " + pairs + " up to date" : std::to_string(found) + " of " + pairs + " would be copied");
    return found == 0 ? EXIT_DONE : verify ? EXIT_STOPPED : EXIT_WOULD_COPY;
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
    bool check = false;
    bool verify = false;
    std::string name;
    bool named = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            std::fputs(USAGE, stdout);
            std::fputs("\n", stdout);
            std::fputs(HELP, stdout);
            return EXIT_DONE;
        } else if (!optionsEnded && (arg == "--version" || arg == "-V")) {
            std::puts("tervane-run " TERVANE_VERSION);
            return EXIT_DONE;
        } else if (!optionsEnded && arg == "--restore") {
            restore = true;
        } else if (!optionsEnded && arg == "--list") {
            list = true;
        } else if (!optionsEnded && (arg == "--quiet" || arg == "-q")) {
            quiet = true;
        } else if (!optionsEnded && arg == "--check") {
            check = true;
        } else if (!optionsEnded && arg == "--verify") {
            verify = true;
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
    if (list && (named || restore || check || verify))
        return UsageError("--list takes no script name and no --restore, --check or --verify");
    if (check && verify)
        return UsageError("--check or --verify, not both");
    if (!list && !named)
        return UsageError("no script name given");
    if (named && name.empty())
        return UsageError("the script name is empty");

    // A reader that goes away ends nothing but the output.
    std::signal(SIGPIPE, SIG_IGN);
    lineByLine = isatty(STDOUT_FILENO) != 0;
    struct stat out, err;
    stderrApart = fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0 || out.st_dev != err.st_dev
        || out.st_ino != err.st_ino;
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
        const std::string_view text = box.text;
        const bool pathFailed = text.ends_with(PATH_STATEMENT_ERROR);
        PrintShownPair((box.flags & MB_ICONSTOP) != 0 || pathFailed ? RunState::Failed : RunState::Going);
        bool dialogBox = box.kind == ShownModal::Kind::DialogBox;
        bool question = dialogBox || (box.flags & MB_YESNO) != 0;
        std::string line = box.caption;
        line += ": ";
        line += box.text;
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::replace(line.begin(), line.end(), '\r', ' ');
        if (question)
            line += " [answered No]";
        if (ReportsFailure(box)) {
            failed = true;
            PrintFailure(line);
        } else {
            PrintLine(line);
        }
        // An outcome that names the file at fault: what the host says of it.
        for (const char* missing : {BACKUP_SOURCE_MISSING, RESTORE_SOURCE_MISSING})
            if (text.ends_with(missing))
                PrintReason(std::string(text.substr(0, text.size() - std::strlen(missing))), true);
        if (pathFailed) {
            // The copy that failed may be one of several that the run was putting in place.
            const std::string to(text.substr(0, text.size() - std::strlen(PATH_STATEMENT_ERROR)));
            if (to == shownPair.to)
                PrintReason(shownPair.from, true);
            PrintReason(to, false);
        }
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
            std::fprintf(stderr, "tervane-run: no scripts are stored (in %s)\n", DosResolve(directory, true).c_str());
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
    std::string shownSource;
    SetTextObserver([&shownSource, restore](HWND, int id, const std::string& text) {
        EndIfStopped();
        if (id == IDC_SOURCEFILE) {
            PrintShownPair(RunState::Going);
            shownSource = text;
        } else if (id == IDC_TARGETPATH && !shownSource.empty()) {
            shownPair.line = shownSource + (restore ? " <- " : " -> ") + text;
            shownPair.from = restore ? text : shownSource;
            shownPair.to = restore ? shownSource : text;
            shownPair.writtenBefore = FilesWritten;
            ShowPair();
            shownSource.clear();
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
    if (check || verify) {
        const int status = CheckPairs(dialog, restore, verify);
        std::fflush(stdout);
        std::_Exit(status);
    }
    RunBackupRestore(dialog);
    EndIfStopped();

    // Nothing is left to write but stdout; the kernel takes back the rest at once, which freeing
    // every entry, row and name one by one would not.
    std::fflush(stdout);
    std::_Exit(failed ? EXIT_STOPPED : EXIT_DONE);
}
