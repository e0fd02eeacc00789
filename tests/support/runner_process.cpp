// SPDX-License-Identifier: GPL-3.0-or-later
// The built programs as child processes.
#include "tests/support/runner_process.h"

#include "tests/support/fixture.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Starts the runner with posix_spawn, with input from /dev/null, errors in a file, and output in a
// file or on a pseudo-terminal that this process reads. ReadLine takes finished lines out of
// pending_; Wait drains the rest, reaps the child and collects both outputs. pid_ is above zero
// only while there is a child to reap: Wait sets it to -1, after which Signal does nothing and
// Ended gives true.
extern char** environ;

namespace testing_support {
namespace {

// A line of a terminal `columns` wide (0: as wide as it needs) as it reads once drawn, its rows
// put together again: a carriage return goes back to the start of the cursor's row, an erasure
// clears the row from the cursor on (from the last column, as xterm does, once a row is full),
// and a character after the last column starts the next row.
std::string Drawn(const std::string& bytes, std::size_t columns)
{
    const std::string erase = "\x1b[K";
    std::vector<std::string> rows(1);
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::string& row = rows.back();
        if (bytes[i] == '\r') {
            cursor = 0;
        } else if (bytes.compare(i, erase.size(), erase) == 0) {
            row.resize(std::min(row.size(), columns > 0 && cursor == columns ? cursor - 1 : cursor));
            cursor = std::min(cursor, row.size());
            i += erase.size() - 1;
        } else if (columns > 0 && cursor == columns) {
            rows.emplace_back(1, bytes[i]);
            cursor = 1;
        } else {
            if (cursor < row.size())
                row[cursor] = bytes[i];
            else
                row += bytes[i];
            ++cursor;
        }
    }
    std::string line;
    for (const std::string& row : rows)
        line += row;
    return line;
}

std::string BuiltProgram(const char* name, const char* built)
{
    if (const char* dir = std::getenv("TERVANE_BUILD_DIR"))
        return std::string(dir) + "/" + name;
    return built;
}

} // namespace

std::string RunnerProgram()
{
    return BuiltProgram("tervane-run", TERVANE_RUN_PROGRAM);
}

std::string WindowProgram()
{
    return BuiltProgram("tervane", TERVANE_PROGRAM);
}

RunnerProcess::RunnerProcess(const std::vector<std::string>& args, const std::string& outPath,
                             const std::string& errPath, const std::string& limits, unsigned short columns,
                             const std::string& which)
    : outPath_(outPath), errPath_(errPath), columns_(columns)
{
    std::string program = which.empty() ? RunnerProgram() : which;
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    // The limits are set by a shell that then becomes the program.
    std::string shell = "/bin/sh", option = "-c", command = "ulimit " + limits + " && exec \"$0\" \"$@\"";
    if (!limits.empty())
        argv = {shell.data(), option.data(), command.data()};
    argv.push_back(program.data());
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    std::string terminal;
    if (outPath.empty()) {
        terminal_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal_ < 0 || grantpt(terminal_) != 0 || unlockpt(terminal_) != 0 || !ptsname(terminal_)) {
            ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
            return;
        }
        terminal = ptsname(terminal_);
        winsize size{};
        size.ws_col = columns;
        if (columns > 0 && ioctl(terminal_, TIOCSWINSZ, &size) != 0)
            ADD_FAILURE() << "the terminal's width could not be set: " << std::strerror(errno);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (terminal.empty())
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    else
        posix_spawn_file_actions_addopen(&actions, 1, terminal.c_str(), O_WRONLY | O_NOCTTY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int failed = posix_spawn(&pid_, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        pid_ = -1;
        ADD_FAILURE() << program << ": " << std::strerror(failed);
    }
}

RunnerProcess::~RunnerProcess()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        (void)Wait();
    }
    if (terminal_ >= 0)
        close(terminal_);
}

std::optional<std::string> RunnerProcess::ReadLine()
{
    for (;;) {
        std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return Drawn(line, columns_);
        }
        char chunk[4096];
        ssize_t n = terminal_ < 0 ? 0 : read(terminal_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) // EIO once every writer of the terminal has gone
            return std::nullopt;
        pending_.append(chunk, std::size_t(n));
        written_.append(chunk, std::size_t(n));
    }
}

bool RunnerProcess::Ended()
{
    siginfo_t info{};
    // WNOWAIT leaves the status for Wait to collect. With WNOHANG a child still running also gives
    // 0, but si_pid stays 0, so the pid decides.
    return pid_ <= 0 || (waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_);
}

void RunnerProcess::Signal(int signal)
{
    if (pid_ > 0)
        kill(pid_, signal);
}

RunnerOutcome RunnerProcess::Wait()
{
    RunnerOutcome outcome;
    // The terminal is read to its end first, so that the program never waits to write.
    if (outPath_.empty()) {
        while (std::optional<std::string> line = ReadLine())
            outcome.out += *line + "\n";
        outcome.out += pending_;
        pending_.clear();
        outcome.terminal = written_;
    }
    int status = 0;
    if (pid_ > 0) {
        pid_t reaped;
        while ((reaped = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        if (reaped == pid_)
            outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
    }
    if (!outPath_.empty())
        outcome.out = ReadFile(outPath_);
    outcome.err = ReadFile(errPath_);
    return outcome;
}

} // namespace testing_support
