// SPDX-License-Identifier: GPL-3.0-or-later
// The stop handler and the list of partial files it removes.
#include "platform/dos/posix/stop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace posix {

namespace {

struct Partial {
    int directory = -1;
    std::string name;
};

// Changed only with the stop signals blocked, and read by the handler, which never runs while a
// change is under way.
std::vector<Partial>& partials()
{
    static std::vector<Partial> list;
    return list;
}

volatile std::sig_atomic_t requested = 0;
bool cooperativeStop = false;
char stopProgram[64] = "program";

const int StopSignals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t stopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : StopSignals)
        sigaddset(&set, signal);
    return set;
}

void say(const char* text) { (void)!write(STDERR_FILENO, text, std::strlen(text)); }

const char* signalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    default:
        return "SIGHUP";
    }
}

// The thread that changes the list; it blocks the stop signals while it does, and counts here
// the changes under way, which an abort on another thread must not read half made.
pid_t listThread = 0;
std::atomic<int> changesUnderWay{0};

// Only async-signal-safe calls here: unlinkat, write, _exit and plain system calls.
void onStopSignal(int signal)
{
    // A signal taken by another thread (one the toolkit started, which does not block the stop
    // signals) is passed on to the thread that changes the list, which takes it only while no
    // change is under way.
    const int savedErrno = errno;
    if (listThread != 0 && pid_t(syscall(SYS_gettid)) != listThread
        && syscall(SYS_tgkill, getpid(), listThread, signal) == 0) {
        errno = savedErrno;
        return;
    }
    for (const Partial& partial : partials())
        (void)unlinkat(partial.directory, partial.name.c_str(), 0);
    if (cooperativeStop && requested == 0) {
        requested = signal;
        errno = savedErrno;
        return;
    }
    say(stopProgram);
    say(": stopped by ");
    say(signalName(signal));
    say("; the files not yet copied were left as they were\n");
    _exit(1);
}

// An abort or a fault, which no mask holds back: a library that gave up, as libxcb does when its
// own memory runs out, or one that went on with memory it did not get, as the toolkit's text
// layout does. What is being written never takes a file's place, and the program ends as a stop
// does, saying why, rather than with a signal that leaves partial files behind. A list in the
// middle of a change is left alone: its leftovers go with the next run.
void onGivingUp(int signal)
{
    if (changesUnderWay.load() == 0)
        for (const Partial& partial : partials())
            (void)unlinkat(partial.directory, partial.name.c_str(), 0);
    say(stopProgram);
    if (signal == SIGABRT) {
        say(": ended, since a library it uses gave up (SIGABRT; its memory may have run out)");
    } else {
        say(signal == SIGSEGV ? ": ended by a fault (SIGSEGV" : ": ended by a fault (SIGBUS");
        say(" in the program or a library it uses; a library's memory may have run out)");
    }
    say("; the files not yet copied were left as they were\n");
    _exit(1);
}

// Where the fault is a stack that could not grow, its handler runs on this one.
alignas(16) char faultStack[64 << 10];

} // namespace

StopSignalsBlocked::StopSignalsBlocked()
{
    const sigset_t set = stopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
    ++changesUnderWay;
}

StopSignalsBlocked::~StopSignalsBlocked()
{
    --changesUnderWay;
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void reserveForPartial()
{
    auto& list = partials();
    if (list.size() == list.capacity())
        list.reserve(std::max<std::size_t>(16, list.size() * 2));
}

void rememberPartial(int directory, std::string name) { partials().push_back({directory, std::move(name)}); }

void forgetPartial(int directory, const std::string& name)
{
    std::vector<Partial>& list = partials();
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const Partial& p) { return p.directory == directory && p.name == name; });
    if (it != list.end())
        list.erase(it);
}

void stopOnSignals(const char* programName, bool cooperative)
{
    const StopSignalsBlocked blocked;
    listThread = pid_t(syscall(SYS_gettid));
    cooperativeStop = cooperative;
    std::strncpy(stopProgram, programName && *programName ? programName : "program", sizeof stopProgram - 1);
    partials().reserve(64);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_mask = stopSignalSet();
    // Without SA_RESTART a read or write that the signal interrupts returns at once, so a long
    // copy notices the stop at its next step.
    action.sa_flags = 0;
    for (int signal : StopSignals)
        sigaction(signal, &action, nullptr);
    stack_t alternate {};
    alternate.ss_sp = faultStack;
    alternate.ss_size = sizeof faultStack;
    sigaltstack(&alternate, nullptr);
    struct sigaction givingUp {};
    givingUp.sa_handler = onGivingUp;
    // A fault in the handler itself ends the program as the fault would have.
    givingUp.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS})
        sigaction(signal, &givingUp, nullptr);
}

int stopRequested() { return requested; }

void resetStop() { requested = 0; }

} // namespace posix
