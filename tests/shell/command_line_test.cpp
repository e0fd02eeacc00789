// SPDX-License-Identifier: GPL-3.0-or-later
// tervane as a command, the built program run as a process of its own: what it answers without a
// window, what it says where it cannot show one, and bad usage.
#include "tests/support/fixture.h"
#include "tests/support/runner_process.h"

#include <optional>
#include <string>
#include <vector>

namespace testing_support {
namespace {

// Starts the built program as a separate process and checks its exit status and both output
// streams. RunProgram strips the window system from the environment, so the answers cannot depend
// on the desktop the tests run on. Help and version end with 0 and write to standard output; a
// missing display ends with 1 and an unknown option with 2, both writing to standard error alone.
const char* const USAGE = "Usage: tervane [--help | --version]\n";

class CommandLineTest : public PlatformTest {
protected:
    // Runs tervane with no window system in its environment but `display` as DISPLAY, where given.
    RunnerOutcome RunProgram(const std::vector<std::string>& args, const std::optional<std::string>& display = {})
    {
        // The guards stay in force until Wait has returned, so they cover the process's whole run.
        // A variable given as nullopt is unset, which is the case for DISPLAY unless the test
        // names one.
        EnvGuard x("DISPLAY", display), wayland("WAYLAND_DISPLAY", std::nullopt);
        // Qt picks its platform from these two as well, so a value set for the test run must not
        // reach the program.
        EnvGuard platform("QT_QPA_PLATFORM", std::nullopt), session("XDG_SESSION_TYPE", std::nullopt);
        return RunnerProcess(args, Root() + "/tervane.out", Root() + "/tervane.err", {}, 0, WindowProgram()).Wait();
    }
};

TEST_F(CommandLineTest, HelpAndVersionAreAnsweredWithoutADisplay)
{
    const RunnerOutcome version = RunProgram({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tervane 1.0.0\n");
    EXPECT_EQ(version.err, "");
    // The short option is compared with the long one's output, so the two cannot drift apart.
    EXPECT_EQ(RunProgram({"-V"}).out, version.out);

    const RunnerOutcome help = RunProgram({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the help begins with the usage line.
    EXPECT_EQ(help.out.rfind(USAGE, 0), 0u) << help.out;
    for (const char* told : {"--version", "tervane-run NAME", "-platform", "Exit status"})
        EXPECT_NE(help.out.find(told), std::string::npos) << told;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(RunProgram({"-h"}).out, help.out);
    // Qt's options are passed over, neither taken nor refused.
    EXPECT_EQ(RunProgram({"-style", "fusion", "--help"}).out, help.out);
}

TEST_F(CommandLineTest, WithoutADisplayItSaysSoInOneLineNamingTervaneRunAndEndsWithOne)
{
    // The second case would let Qt start without a display, yet the program must still refuse. The
    // third has DISPLAY set but unreachable, so the cause names the failed connection instead of
    // the missing variables.
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::optional<std::string> display;
        const char* cause;
    } cases[] = {
        {"nothing on the command line", {}, std::nullopt, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"Qt's -platform and a script's name, which change nothing", {"-platform", "offscreen", "WEEKLY"},
         std::nullopt, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"a display that no server answers", {}, ":4711", "could not connect to display :4711"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const RunnerOutcome run = RunProgram(each.args, each.display);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        // The whole text is compared, so any extra line, such as a message from Qt itself, fails
        // the test.
        EXPECT_EQ(run.err, std::string("tervane: no display to show the window on (") + each.cause
                               + "); tervane-run NAME runs a script without one\n");
    }
}

TEST_F(CommandLineTest, AnUnknownOptionIsBadUsageThatEndsWithTwo)
{
    // The last case shows that WEEKLY passes as a script name and that --help does not rescue an
    // unknown option before it. --style=fusion is refused although -style fusion is passed over.
    const struct {
        std::vector<std::string> args;
        std::string unknown;
    } cases[] = {
        {{"--restore"}, "--restore"},
        {{"--style=fusion"}, "--style=fusion"},
        {{"WEEKLY", "--fast", "--help"}, "--fast"},
    };
    for (const auto& [args, unknown] : cases) {
        SCOPED_TRACE(unknown);
        const RunnerOutcome run = RunProgram(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "tervane: unknown option " + unknown + "\n" + USAGE);
    }
}

} // namespace
} // namespace testing_support
