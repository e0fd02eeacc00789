// Stopping on SIGTERM, SIGINT and SIGHUP without leaving anything half written. The partial files
// that are being written at the moment are kept in a list that the signal handler can read; it
// removes them at once, so that every file they were to replace stays as it was, and then either
// ends the process or leaves a flag for the program to end itself at its next step.
#pragma once

#include <csignal>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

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

// Starts up to `count` threads, the `t`th running work(t), with the stop signals blocked in them:
// the handler must find the main thread's state whole. Gives those that could be started, fewer
// where the system had no thread or no memory left for one; the caller joins them.
template <typename Work>
std::vector<std::thread> startThreads(std::size_t count, const Work& work)
{
    std::vector<std::thread> threads;
    try {
        threads.reserve(count); // so that no thread is started where it could not be kept
        const StopSignalsBlocked blocked;
        for (std::size_t t = 0; t < count; ++t)
            threads.emplace_back(work, t);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return threads;
}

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
