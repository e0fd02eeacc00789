// SPDX-License-Identifier: GPL-3.0-or-later
// Worker threads of the DOS services: the look ahead's and the commit's. They start with the stop
// signals blocked (the handler must find the main thread's state whole), on small stacks (they
// resolve, stat and flush; eight megabytes each would take a run's address space for nothing), and
// are joined when the set ends.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>
#include <pthread.h>

namespace posix {

class Workers {
public:
    Workers() = default;
    ~Workers() { join(); }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Starts up to `count` threads, the `t`th running work(t). With `allOrNone`, when fewer can be
    // had (no thread or no memory left for one) those started end without working and none is
    // kept; otherwise those started work. Gives how many work.
    std::size_t start(std::size_t count, std::function<void(std::size_t)> work, bool allOrNone);
    // Whether the work is asked to end early: it looks now and then, and leaves the rest undone.
    bool stopping() const { return stopping_.load(std::memory_order_relaxed); }
    // Asks the work to end early, then waits for it.
    void stop();
    // Waits for the work to end.
    void join();

private:
    // What a thread is started with. The set keeps it: a thread that freed it would make the
    // allocator give the thread a heap of its own, which stays after the thread has ended.
    struct Start {
        Workers* workers;
        std::size_t t;
    };
    static void* enter(void* start);

    std::function<void(std::size_t)> work_;
    std::vector<pthread_t> threads_;
    std::vector<Start> starts_;
    // 1 once every thread needed has started, -1 when they are to end without working.
    std::atomic<int> gate_{0};
    std::atomic<bool> stopping_{false};
};

} // namespace posix
