// SPDX-License-Identifier: GPL-3.0-or-later
// The built tervane-run as a child process: started as a cron job starts it (its output into a
// file) or on a terminal (its pairs read line by line while it works), killed and reaped; and the
// built tervane, as a command that may answer without a window.
#pragma once

#include <csignal>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

struct RunnerOutcome {
    int exitCode = -1; // 128 + the signal when a signal ended it
    std::string out; // on a terminal, its lines as they read once drawn (see ReadLine)
    std::string err;
    std::string terminal; // on a terminal, every byte as the program wrote it
};

// The program: $TERVANE_BUILD_DIR/tervane-run, or the built one when that is not set.
std::string RunnerProgram();
// The window program, found in the same way: $TERVANE_BUILD_DIR/tervane.
std::string WindowProgram();

class RunnerProcess {
public:
    // Starts tervane-run, or `program` where given, with `args`. Its stderr goes to `errPath`; its
    // stdout to `outPath`, or, when that is empty, to a terminal whose lines ReadLine gives as they
    // are printed, `columns` wide where given. `limits`, where given, are the shell's ulimit
    // options it runs under ("-v 40960").
    RunnerProcess(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath,
                  const std::string& limits = {}, unsigned short columns = 0, const std::string& program = {});
    ~RunnerProcess();

    RunnerProcess(const RunnerProcess&) = delete;
    RunnerProcess& operator=(const RunnerProcess&) = delete;

    bool Started() const { return pid_ > 0; }

    // The next line printed on the terminal, without its line end, as the terminal shows it once
    // it is drawn: a carriage return starts it over and an erase to its end cuts it where the
    // cursor stands. Nothing once the program has ended and everything it printed has been read.
    std::optional<std::string> ReadLine();

    // Whether the program has ended (it is reaped later by Wait).
    bool Ended();

    void Kill() { Signal(SIGKILL); }
    void Signal(int signal);

    // Waits for the end; everything it printed on the terminal and not read yet is in `out`.
    RunnerOutcome Wait();

private:
    std::string outPath_;
    std::string errPath_;
    pid_t pid_ = -1;
    int terminal_ = -1;
    unsigned short columns_ = 0;
    std::string pending_;
    std::string written_; // every byte read from the terminal
};

} // namespace testing_support
