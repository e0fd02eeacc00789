// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry: the options answered without a window, then the stand-in's start-up, which
// calls WinMain.
#include "platform/startup.h"
#include "shell/shell.h"

#include <cstdio>
#include <string_view>

namespace {

const char* const USAGE = "Usage: tervane [--help | --version]\n";

const char* const HELP =
    "Opens the Tervane Backup window, in which scripts of file pairs are built, saved and run.\n"
    "It needs a display (an X or Wayland session); tervane-run NAME runs a stored script\n"
    "without one.\n"
    "\n"
    "  -h, --help     show this text\n"
    "  -V, --version  show the version\n"
    "\n"
    "Nothing else on the command line has any effect: other words, Qt's own options such as\n"
    "-style or -platform among them, are passed over. An unknown option of the form --word is\n"
    "bad usage.\n"
    "\n"
    "Exit status: 0 when the window is closed, or when a copy already running was handed the\n"
    "focus; 1 without a display, or when the start failed; 2 for bad usage.\n";

} // namespace

int main(int argc, char** argv)
{
    // The program's own options have the form --word. Other words are passed over, so that a
    // launcher that hands on Qt's options or a file name still opens the window, as it always did.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            std::fputs("\n", stdout);
            std::fputs(HELP, stdout);
            return 0;
        }
        if (arg == "--version" || arg == "-V") {
            std::puts("tervane " TERVANE_VERSION);
            return 0;
        }
        if (arg.starts_with("--")) {
            std::fprintf(stderr, "tervane: unknown option %s\n%s", argv[i], USAGE);
            return 2;
        }
    }
    return PlatformMain(argc, argv, TervaneResources(), WinMain, "tervane-run NAME runs a script without one");
}
