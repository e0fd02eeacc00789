// SPDX-License-Identifier: GPL-3.0-or-later
// tervane-run: runs a stored script without a display, as Open followed by OK would, for cron jobs
// and timers. It prints each pair as the run shows it and every message box as one line, answers
// No to every question, and tells by its exit code whether the run completed. It also tells what a
// run would copy, and whether the copies still hold what their stamps say.
#include "backup/run_observer.h"
#include "runner/output.h"
#include "runner/report.h"
#include "platform/ascii.h"
#include "platform/hooks.h"
#include "platform/startup.h"
#include "backup/backup.h"
#include "backup/check.h"
#include "scripts/scripts.h"
#include "shell/shell.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <getopt.h>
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
    "       tervane-run [--restore] --progress NAME\n"
    "       tervane-run --versions NAME | --undo [--check] NAME\n"
    "       tervane-run --list | --help | --version\n";

const char* const HELP =
    "Runs the Tervane Backup script NAME as Open followed by OK would, without a display.\n"
    "\n"
    "  NAME           the script, as Speed Scripts lists it (letters in any case)\n"
    "  --restore      copy each target back over its source instead of backing up\n"
    "  -q, --quiet    print only failures and the outcome (no first line, totals or progress)\n"
    "  --progress     show the progress of long copies in a file or a pipe too, a line at\n"
    "                 each tenth of a copy (a terminal always shows it)\n"
    "  --check        copy nothing; print the pairs that a run would copy or stop at\n"
    "  --verify       copy nothing; compare each pair whose stamps are equal byte for byte\n"
    "  --versions     list the versions kept of each pair's files: the files that runs\n"
    "                 replaced, with when, their size and where they are, and the room\n"
    "                 they take\n"
    "  --undo         put back every file that the last run of NAME to replace files\n"
    "                 replaced as it was before that run, from its version (with --check:\n"
    "                 say what it would put back)\n"
    "  --list         list the stored scripts, one per line\n"
    "  -h, --help     show this text\n"
    "  -V, --version  show the version\n"
    "\n"
    "Each pair is printed as it is processed (SOURCE -> TARGET, or SOURCE <- TARGET in a\n"
    "restore) with [copied], [up to date] or [not copied], and every message box as one line:\n"
    "its caption, a colon, its text. Questions are answered No, so a run never saves a script.\n"
    "A failure also goes to stderr, with a line that says why it failed, as the system said\n"
    "it where it failed.\n"
    "\n"
    "The first line names the script, the direction and the local date and time, and the\n"
    "outcome of a run is followed by its totals (--check and --verify end with a summary\n"
    "of their own):\n"
    "  Running WEEKLY (backup) on 2024-05-06 at 23:30:00 +0200\n"
    "  Totals: 12 files copied, 300 up to date, 0 not copied, 104857600 bytes copied in 3.2 s\n"
    "A file counts as copied once its copy is in place. On a terminal, a copy that lasts\n"
    "more than about a second shows its progress on its pair's line, redrawn at most ten\n"
    "times a second, until the mark ends the line; --progress writes such a line into a\n"
    "file or a pipe at each tenth of the copy, after two spaces (1 MB is 1000000 bytes):\n"
    "    C:\\BIG.BIN -> D:\\BIG.BIN  40% 419430400 of 1048576000 bytes, 85.3 MB/s, 7 s left\n"
    "\n"
    "SIGTERM, SIGINT or SIGHUP stop a run at once: the copies not yet in place are removed,\n"
    "their targets are left as they were, and the exit status is 1. Output that cannot be\n"
    "written (a closed pipe) is given up; the run goes on.\n"
    "\n"
    "A file that a run replaces is kept as a version, in the folder .tervane-versions beside\n"
    "it, under its name, the date and time in UTC it was replaced and its number in the\n"
    "folder's order; a file only touched keeps none. At the end of a run, versions older than\n"
    "30 days, more than 10 of one file, and the oldest beyond a tenth of their drive are\n"
    "removed, never one the run kept ([Versions] Days=, Count= and Space= in the settings\n"
    "file; 0 keeps none). --undo puts each file back as it was before the last run, also\n"
    "after a run that was killed, and keeps the files it replaces as versions too, so a\n"
    "second --undo takes the first back. A file replaced without a version is said on\n"
    "stderr and counted in the totals.\n"
    "\n"
    "Exit status: 0 after a completed or up-to-date run, 1 after a run that stopped on a\n"
    "failure or a signal, 2 for bad usage, a script that does not exist or cannot be opened,\n"
    "or a start that failed. --check marks each pair a run would stop at [would fail: why]\n"
    "and exits with 0 when every pair is up to date, 3 when some would be copied, and 1 when\n"
    "a run would stop. --verify exits with 0 when every pair is up to date and holds the same\n"
    "bytes, and 1 otherwise.\n";
int UsageError(const std::string& problem)
{
    std::fprintf(stderr, "tervane-run: %s\n%s", problem.c_str(), USAGE);
    return EXIT_USAGE;
}

// --check and --verify over the open script, copying nothing: the pairs that a run would copy or
// would stop at, or the pairs whose stamps are equal and whose bytes are not. Gives the exit
// status.
int CheckPairs(HWND dialog, bool restore, bool verify)
{
    const char* const arrow = restore ? " <- " : " -> ";
    int count = 0, copies = 0, failures = 0, different = 0;
    // A folder or pattern entry under way: its files are told as pairs, those up to date only by
    // its own line at its end.
    bool inEntry = false;
    int entryCopies = 0, entryUpToDate = 0, entryDifferent = 0;
    CheckEntries(dialog, !restore, verify, [&](const EntryPair& entry, const PairCheck& check) {
        const std::string pair = entry.source + arrow + entry.target;
        switch (check.finding) {
        case PairCheck::Finding::EntryBegun:
            inEntry = true;
            entryCopies = entryUpToDate = entryDifferent = 0;
            return;
        case PairCheck::Finding::EntryEnded: {
            inEntry = false;
            std::string counts = std::to_string(entryUpToDate) + " up to date";
            if (verify)
                counts += ", " + std::to_string(entryDifferent) + " not the same";
            else
                counts = std::to_string(entryCopies) + " would copy, " + counts;
            counts += ", " + std::to_string(check.onlyWritten) + (restore ? " only in the source" : " only in the target");
            Output().line(pair + "  [" + counts + "]");
            return;
        }
        case PairCheck::Finding::LeftOut:
            Output().line(entry.source + "  [left out: not a regular file]");
            return;
        default:
            break;
        }
        ++count;
        switch (check.finding) {
        case PairCheck::Finding::WouldFail:
            ++failures;
            ++entryDifferent;
            Output().failure(pair + "  [would fail: " + DosErrorText(check.cause) + "]");
            break;
        case PairCheck::Finding::WouldCopy:
            if (verify) {
                ++different;
                ++entryDifferent;
                Output().failure(pair + "  [the stamps differ: a run would copy it]");
            } else {
                ++copies;
                ++entryCopies;
                Output().line(pair + "  [would copy]");
            }
            break;
        case PairCheck::Finding::ContentsDiffer:
            ++different;
            ++entryDifferent;
            Output().failure(pair + "  [the contents differ although the stamps are equal]");
            break;
        case PairCheck::Finding::Unreadable:
            ++different;
            ++entryDifferent;
            Output().failure(pair + "  [could not be read through: " + DosErrorText(check.cause) + "]");
            break;
        default:
            ++entryUpToDate;
            if (!Output().quiet && !inEntry)
                Output().line(pair + "  [up to date]");
            break;
        }
    });
    const auto pairs = [count](int n) { return std::to_string(n) + " of " + std::to_string(count) + (count == 1 ? " pair" : " pairs"); };
    const std::string all = "All " + std::to_string(count) + (count == 1 ? " pair" : " pairs");
    if (verify) {
        Output().line(failures + different == 0 ? all + " up to date and the same" : pairs(failures + different) + " not the same");
        return failures + different == 0 ? EXIT_DONE : EXIT_STOPPED;
    }
    if (failures > 0)
        Output().line(pairs(failures) + " would fail" + (copies > 0 ? ", " + std::to_string(copies) + " would be copied" : ""));
    else
        Output().line(copies == 0 ? all + " up to date" : pairs(copies) + " would be copied");
    return failures > 0 ? EXIT_STOPPED : copies > 0 ? EXIT_WOULD_COPY : EXIT_DONE;
}

// "2027-01-02 09:47:00", a local date and time.
std::string LocalTime(std::int64_t seconds)
{
    const std::time_t when = std::time_t(seconds);
    std::tm local {};
    localtime_r(&when, &local);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local));
}

// --versions: each pair of the open script, and under it the versions kept of either of its files;
// last, what they take on the disk.
void ListVersions(HWND dialog)
{
    const VersionsTaken taken = ListEntryVersions(dialog, [](const EntryPair& pair, const std::vector<KeptVersion>& versions) {
        Output().line(pair.source + " -> " + pair.target);
        for (const auto& [file, version] : versions)
            Output().line("  " + *file + "  " + LocalTime(version.replaced) + "  " + std::to_string(version.size)
                          + (version.size == 1 ? " byte  " : " bytes  ") + version.hostPath);
        if (versions.empty())
            Output().line("  no versions");
    });
    Output().line("In all: " + std::to_string(taken.count) + (taken.count == 1 ? " version, " : " versions, ")
                  + std::to_string(taken.bytes) + (taken.bytes == 1 ? " byte" : " bytes") + " on the disk");
}

// --undo: puts back every file that the last run of the script to replace files replaced as it
// was before that run, or with `check` says what it would put back. Gives the exit status.
int Undo(const std::string& name, bool check)
{
    int putBack = 0, failures = 0;
    const bool recorded = UndoLastRun(name, check, [&](const UndoneFile& file) {
        const std::string when = LocalTime(file.replaced);
        switch (file.finding) {
        case UndoneFile::Finding::NoVersionKept:
            Output().failure(file.dosPath + "  [no version was kept: " + file.why + "]");
            ++failures;
            break;
        case UndoneFile::Finding::VersionGone:
            Output().failure(file.dosPath + "  [its version is gone: " + file.why + "]");
            ++failures;
            break;
        case UndoneFile::Finding::WouldPutBack:
            Output().line(file.dosPath + "  [would put back the version of " + when + "]");
            ++putBack;
            break;
        case UndoneFile::Finding::NotPutBack:
            Output().failure(file.dosPath + "  [not put back: " + DosErrorText(file.cause) + "]");
            ++failures;
            break;
        case UndoneFile::Finding::PutBack:
            Output().line(file.dosPath + "  [put back: the version of " + when + "]");
            ++putBack;
            break;
        }
    });
    const auto files = [](int n) { return std::to_string(n) + (n == 1 ? " file" : " files"); };
    if (!recorded)
        Output().line("The last run of " + name + " replaced no file");
    else
        Output().line(files(putBack) + (check ? " would be put back" : " put back")
                      + (failures > 0 ? ", " + files(failures) + " not" : ""));
    return failures > 0 ? EXIT_STOPPED : EXIT_DONE;
}

// The printer of the run under way; it outlives the run, so that it can still tell what it knows
// when memory runs out.
std::optional<RunReport> printing;

// Memory has run out: the copies not yet in place are removed, their to-files left as they were,
// and the run ends as a failure. What is printed here needs no memory beyond what stdio holds.
[[noreturn]] void EndForWantOfMemory()
{
    DosReleaseMemoryReserve();
    DosAbandonReplacements();
    try {
        if (printing)
            printing->end();
    } catch (const std::bad_alloc&) {
        // the pairs not yet printed stay untold; the outcome below is what counts
    }
    const char* const box = "Copy File: Unable To Allocate Memory\n";
    if (!Output().lost) {
        std::fputs(box, stdout);
        std::fflush(stdout);
    }
    if (Output().errApart)
        std::fputs(box, stderr);
    std::fputs("tervane-run: memory ran out before the run was complete; the files not yet copied were left as they "
               "were\n",
               stderr);
    std::_Exit(EXIT_STOPPED);
}

// What the command line asks for.
struct Options {
    bool restore = false;
    bool list = false;
    bool check = false;
    bool verify = false;
    bool progress = false;
    bool versions = false;
    bool undo = false;
    bool named = false;
    std::string name; // the script's, in capitals
};

// The long options that only set a flag: one line each.
struct FlagOption {
    const char* name;
    bool Options::*flag;
};
const FlagOption FlagOptions[] = {
    {"restore", &Options::restore}, {"list", &Options::list},         {"progress", &Options::progress},
    {"check", &Options::check},     {"verify", &Options::verify},     {"versions", &Options::versions},
    {"undo", &Options::undo},
};
constexpr int FirstFlag = 256; // getopt_long's value of the first of them

// Reads the command line: the options in the order given, --help and --version answering where
// they stand, then what they ask for together. Bad usage is said in this program's own words, so
// getopt stays quiet. Gives the exit status where the program is to end now, or -1.
int ReadOptions(int argc, char** argv, Options& options)
{
    std::vector<option> table = {{"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, 'V'},
                                 {"quiet", no_argument, nullptr, 'q'}};
    for (const FlagOption& flag : FlagOptions)
        table.push_back({flag.name, no_argument, nullptr, FirstFlag + int(&flag - FlagOptions)});
    table.push_back({});
    opterr = 0;
    for (int option; (option = getopt_long(argc, argv, "hVq", table.data(), nullptr)) != -1;) {
        if (option == 'h') {
            std::fputs(USAGE, stdout);
            std::fputs("\n", stdout);
            std::fputs(HELP, stdout);
            return EXIT_DONE;
        }
        if (option == 'V') {
            std::puts("tervane-run " TERVANE_VERSION);
            return EXIT_DONE;
        }
        if (option == 'q') {
            Output().quiet = true;
        } else if (option >= FirstFlag && option < FirstFlag + int(std::size(FlagOptions))) {
            options.*FlagOptions[option - FirstFlag].flag = true;
        } else { // a short option not known, or a long one not known or given a value
            const std::string given = argv[optind - 1];
            return UsageError("unknown option " + (given.starts_with("--") ? given : std::string("-") + char(optopt)));
        }
    }
    if (argc - optind > 1)
        return UsageError("one script name only, not also " + std::string(argv[optind + 1]));
    options.named = optind < argc;
    options.name = options.named ? argv[optind] : "";
    RaiseAscii(options.name);
    const auto& [restore, list, check, verify, progress, versions, undo, named, name] = options;
    if (list && (named || restore || check || verify))
        return UsageError("--list takes no script name and no --restore, --check or --verify");
    if (check && verify)
        return UsageError("--check or --verify, not both");
    if ((versions || undo) && (list || restore || verify || progress || (versions && (undo || check))))
        return UsageError("--versions or --undo take a script name and nothing else (--undo may take --check)");
    if (progress && (list || check || verify))
        return UsageError("--progress goes with a run, which copies; --list, --check and --verify copy nothing");
    if (progress && Output().quiet)
        return UsageError("--quiet or --progress, not both");
    if (!list && !named)
        return UsageError("no script name given");
    if (named && name.empty())
        return UsageError("the script name is empty");
    return -1;
}

// How the output goes: line by line to a terminal, in blocks elsewhere; a reader that goes away
// ends nothing but the output.
void PrepareOutput(bool progress)
{
    std::signal(SIGPIPE, SIG_IGN);
    RunnerOutput& output = Output();
    output.lineByLine = isatty(STDOUT_FILENO) != 0;
    output.progress = progress;
    struct stat out, err;
    output.errApart = fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0 || out.st_dev != err.st_dev
        || out.st_ino != err.st_ino;
    if (!output.lineByLine)
        std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
}

// --list: the stored scripts, one a line.
int ListScripts(HWND scripts)
{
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
        Output().line(item);
    }
    std::fflush(stdout);
    return EXIT_DONE;
}

int Run(int argc, char** argv)
{
    Options options;
    if (const int status = ReadOptions(argc, argv, options); status >= 0)
        return status;
    const auto& [restore, list, check, verify, progress, versions, undo, named, name] = options;
    PrepareOutput(progress);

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
    RunReport& printer = printing.emplace(restore);
    AddRunObserver(&printer);
    SetModalHandler([&printer](const ShownModal& box) {
        const bool dialogBox = box.kind == ShownModal::Kind::DialogBox;
        const bool question = dialogBox || (box.flags & MB_YESNO) != 0;
        printer.box(box, question);
        return ModalAnswer{dialogBox ? IDCANCEL : question ? IDNO : IDOK, {}};
    });

    HWND dialog = StartMainDialog(instance);
    if (!dialog) {
        std::fputs("tervane-run: the main dialog could not be made\n", stderr);
        return EXIT_USAGE;
    }
    HWND scripts = GetDlgItem(dialog, IDC_SCRIPTS);
    if (list)
        return ListScripts(scripts);

    // The placeholder of an empty catalogue is listed but is no script.
    std::string placeholder = NO_SCRIPTS;
    RaiseAscii(placeholder);
    int index = name == placeholder ? CB_ERR : SendMessage(scripts, CB_FINDSTRINGEXACT, -1, name);
    if (index == CB_ERR) {
        std::fprintf(stderr, "tervane-run: there is no script named %s (tervane-run --list shows them)\n",
                     name.c_str());
        return EXIT_USAGE;
    }
    if (undo) {
        const int status = Undo(name, check);
        std::fflush(stdout);
        std::_Exit(status);
    }
    if (!versions)
        printer.start(check ? "Checking" : verify ? "Verifying" : "Running", name);
    SendMessage(scripts, CB_SETCURSEL, index);
    CheckRadioButton(dialog, IDC_BACKUP, IDC_RESTORE, restore ? IDC_RESTORE : IDC_BACKUP);

    OpenScript(dialog);
    if (ScriptOpen == 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "tervane-run: the script %s could not be opened\n", name.c_str());
        return EXIT_USAGE;
    }
    // Between Open and OK the window's loop writes what is pending and lets go of the profiles
    // read, and so does the runner: the script's parsed text is as large as its entries, which
    // the list rows hold now. A profile that cannot be written is reported by the flush itself.
    (void)FlushProfiles();
    if (versions) {
        ListVersions(dialog);
        std::fflush(stdout);
        std::_Exit(EXIT_DONE);
    }
    if (check || verify) {
        const int status = CheckPairs(dialog, restore, verify);
        std::fflush(stdout);
        std::_Exit(status);
    }
    RunBackupRestore(dialog);
    printer.end();

    // Nothing is left to write but stdout; the kernel takes back the rest at once, which freeing
    // every entry, row and name one by one would not.
    std::fflush(stdout);
    std::_Exit(printer.failed() ? EXIT_STOPPED : EXIT_DONE);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        EndForWantOfMemory();
    }
}
