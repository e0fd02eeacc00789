// SPDX-License-Identifier: GPL-3.0-or-later
// Worker threads on small stacks, started with the stop signals blocked.
#include "platform/dos/posix/workers.h"

#include "platform/dos/posix/stop.h"

#include <algorithm>
#include <climits>
#include <new>

namespace posix {

namespace {

// What a worker's deepest call needs (a folder read a buffer at a time, a path put together, both
// on its stack), with room to spare; the default of eight megabytes is address space each thread
// holds.
constexpr std::size_t StackBytes = 512 << 10;

} // namespace

void* Workers::enter(void* start)
{
    const Start begun = *static_cast<const Start*>(start);
    Workers& self = *begun.workers;
    self.gate_.wait(0, std::memory_order_acquire);
    if (self.gate_.load(std::memory_order_acquire) > 0)
        self.work_(begun.t);
    return nullptr;
}

std::size_t Workers::start(std::size_t count, std::function<void(std::size_t)> work, bool allOrNone)
{
    join();
    work_ = std::move(work);
    gate_ = 0;
    stopping_ = false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return 0;
    pthread_attr_setstacksize(&attributes, std::max<std::size_t>(StackBytes, PTHREAD_STACK_MIN));
    try {
        threads_.reserve(count); // so that no thread is started where it could not be kept
        starts_.clear();
        for (std::size_t t = 0; t < count; ++t)
            starts_.push_back({this, t});
        const StopSignalsBlocked blocked;
        for (std::size_t t = 0; t < count; ++t) {
            pthread_t thread;
            if (pthread_create(&thread, &attributes, &Workers::enter, &starts_[t]) != 0)
                break;
            threads_.push_back(thread);
        }
    } catch (const std::bad_alloc&) {
    }
    pthread_attr_destroy(&attributes);
    const bool go = !allOrNone || threads_.size() == count;
    gate_.store(go ? 1 : -1, std::memory_order_release);
    gate_.notify_all();
    if (!go)
        join();
    return threads_.size();
}

void Workers::stop()
{
    stopping_.store(true, std::memory_order_relaxed);
    join();
}

void Workers::join()
{
    if (gate_.load(std::memory_order_relaxed) == 0 && !threads_.empty()) {
        // started, but the gate never opened: they end without working
        gate_.store(-1, std::memory_order_release);
        gate_.notify_all();
    }
    for (pthread_t thread : threads_)
        pthread_join(thread, nullptr);
    threads_.clear();
}

} // namespace posix
