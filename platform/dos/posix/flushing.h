// SPDX-License-Identifier: GPL-3.0-or-later
// Flushing many files to the disk at once, on threads kept for the whole process.
#pragma once

#include "platform/dos/posix/host_error.h"

#include <cstddef>
#include <vector>

namespace posix {

// Flushes are done on this many threads. Flushes that are under way at once end in one journal
// commit, and a disk takes many flushes at once: 9999 files of 1 KiB in 100 folders took 1.55 s
// on 32 threads, 1.67 s on 16 and 1.92 s on 8; on a USB stick, where a flush costs 10-50 ms, the
// saving is far larger.
inline constexpr std::size_t FlushThreads = 32;

// The flush of one descriptor, handed to the flushing threads. It is done once wait() has
// returned; one still waiting for a thread then is done by the caller itself, so that a flush
// never waits for threads that could not be had. One given up while it still waits for a thread
// is never done; one given up while it is under way is waited for.
class Flush {
public:
    // A flush of `fd`, which stays open until the flush is done or given up.
    explicit Flush(int fd) : fd_(fd) {}
    Flush(const Flush&) = delete;
    Flush& operator=(const Flush&) = delete;
    ~Flush();

    // Hands it to the flushing threads.
    void begin();
    // Waits for it to be done, and gives its result; one never handed out is done here.
    HostError wait();

private:
    friend class Flushers;
    enum class State { Idle, Waiting, Running, Done };
    int fd_;
    State state_ = State::Idle; // changed with the threads' lock held
    bool begun_ = false;        // by the thread that made it
    HostError result_;
    // In the list of those waiting for a thread.
    Flush* previous_ = nullptr;
    Flush* next_ = nullptr;
};

// Flushes every descriptor to the disk, all at once: a journalling file system then writes one
// commit for many files, where one flush after another would wait for a commit each. Gives each
// one's result. Where fewer threads can be had, this one flushes the rest.
std::vector<HostError> flushTogether(const std::vector<int>& fds);

} // namespace posix
