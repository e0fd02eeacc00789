// SPDX-License-Identifier: GPL-3.0-or-later
// Stopping on SIGTERM, SIGINT and SIGHUP without leaving anything half written. The partial files
// that are being written at the moment are kept in a list that the signal handler can read; it
// removes them at once, so that every file they were to replace stays as it was, and then either
// ends the process or leaves a flag for the program to end itself at its next step.
#pragma once

#include <csignal>
#include <string>

namespace posix {

// Blocks the stop signals for its lifetime, so that the handler never sees the list of partial
// files half changed, nor a partial file made but not yet listed.
class StopSignalsBlocked {
public:
    StopSignalsBlocked();
    ~StopSignalsBlocked();
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

// A partial file that the handler removes: its name in the directory `directory` (a descriptor
// that stays open until the partial is forgotten). Call with the stop signals blocked, after
// reserveForPartial, which makes room for one more before the file is made: listing it then
// allocates nothing.
void reserveForPartial();
void rememberPartial(int directory, std::string name);
void forgetPartial(int directory, const std::string& name);

// Installs the handler; call it from the thread that makes and removes the partial files. A stop
// signal that another thread takes is passed on to that one. Without `cooperative` it removes the
// partial files, writes one line to stderr naming `programName` and the signal, and ends the
// process with exit code 1. With it, it removes them and sets the flag; a second signal ends the
// process at once.
void stopOnSignals(const char* programName, bool cooperative);
// The signal that asked for a stop, or 0.
int stopRequested();
// Forgets a stop that was asked for (tests).
void resetStop();

} // namespace posix
