// SPDX-License-Identifier: GPL-3.0-or-later
// The flushing threads, kept for the whole process, and the flushes handed to them.
#include "platform/dos/posix/flushing.h"

#include "platform/dos/posix/workers.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace posix {

// The threads, started at the first flush and kept until the process ends, and the flushes
// waiting for one, in the order given. The threads allocate and free nothing: a thread's first
// free would give it a heap of its own, for as long as the process lives.
class Flushers {
public:
    // Never destroyed: its threads may still wait for work as the process ends.
    static Flushers& get()
    {
        static Flushers* const flushers = new Flushers;
        return *flushers;
    }

    void begin(Flush& flush)
    {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            if (!started_) {
                started_ = true;
                // Fewer threads, or none, leave more to the flushes' own waits.
                threads_.start(FlushThreads, [this](std::size_t) { work(); }, false);
            }
            flush.state_ = Flush::State::Waiting;
            flush.previous_ = last_;
            flush.next_ = nullptr;
            (last_ ? last_->next_ : first_) = &flush;
            last_ = &flush;
        }
        waiting_.notify_one();
    }

    HostError wait(Flush& flush)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        // One that no thread has taken yet, or that was never handed out, is done here.
        if (flush.state_ == Flush::State::Waiting || flush.state_ == Flush::State::Idle) {
            if (flush.state_ == Flush::State::Waiting)
                take(flush);
            flush.state_ = Flush::State::Running;
            hold.unlock();
            run(flush);
            hold.lock();
            flush.state_ = Flush::State::Done;
        }
        done_.wait(hold, [&] { return flush.state_ != Flush::State::Running; });
        return flush.result_;
    }

    void giveUp(Flush& flush)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        if (flush.state_ == Flush::State::Waiting) {
            take(flush);
            flush.state_ = Flush::State::Idle;
        }
        done_.wait(hold, [&] { return flush.state_ != Flush::State::Running; });
    }

private:
    Flushers() = default;

    // Takes it off the list, with the lock held; it is running from then on.
    void take(Flush& flush)
    {
        (flush.previous_ ? flush.previous_->next_ : first_) = flush.next_;
        (flush.next_ ? flush.next_->previous_ : last_) = flush.previous_;
        flush.previous_ = flush.next_ = nullptr;
        flush.state_ = Flush::State::Running;
    }

    static void run(Flush& flush) { flush.result_ = fsync(flush.fd_) == 0 ? HostError{} : HostError::last(); }

    void work()
    {
        std::unique_lock<std::mutex> hold(mutex_);
        for (;;) {
            waiting_.wait(hold, [&] { return first_ != nullptr; });
            Flush& flush = *first_;
            take(flush);
            hold.unlock();
            run(flush);
            hold.lock();
            flush.state_ = Flush::State::Done;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable waiting_; // a flush is waiting for a thread
    std::condition_variable done_;    // a flush a thread ran is done
    Flush* first_ = nullptr;
    Flush* last_ = nullptr;
    bool started_ = false;
    Workers threads_;
};

Flush::~Flush()
{
    if (begun_)
        Flushers::get().giveUp(*this);
}

void Flush::begin()
{
    begun_ = true;
    Flushers::get().begin(*this);
}

HostError Flush::wait() { return Flushers::get().wait(*this); }

std::vector<HostError> flushTogether(const std::vector<int>& fds)
{
    // Every flush is handed out before the first is waited for, so that they are under way at once.
    std::vector<std::unique_ptr<Flush>> flushes;
    flushes.reserve(fds.size());
    for (int fd : fds) {
        flushes.push_back(std::make_unique<Flush>(fd));
        flushes.back()->begin();
    }
    std::vector<HostError> flushed;
    flushed.reserve(fds.size());
    for (const std::unique_ptr<Flush>& flush : flushes)
        flushed.push_back(flush->wait());
    return flushed;
}

} // namespace posix
