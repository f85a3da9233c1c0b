/*
 * Two pieces on the MainQueue interface. RepeatingTimer re-posts itself with postAfter after each
 * tick; the queued block holds its State only weakly. EventLoopMainQueue keeps immediate blocks in
 * a FIFO and delayed ones in an unsorted vector, all under one mutex. Its runOne picks one block
 * and runs it outside the lock, while run, runFor and runUntil loop over runOne with different
 * deadlines; stop makes runOne return false at once, even with work queued.
 */
#include "platform/base/MainQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace zt {

struct RepeatingTimer::State {
    MainQueue* queue;
    int interval;
    std::function<void()> tick;
    // Atomic because stop() writes it while a queued block may read it on the queue's thread.
    std::atomic<bool> stopped{false};
};

namespace {
void schedule(const std::shared_ptr<RepeatingTimer::State>& state);
}

RepeatingTimer::RepeatingTimer(MainQueue& queue, int intervalMs, std::function<void()> tick)
    : state_(std::make_shared<State>()) {
    state_->queue = &queue;
    state_->interval = intervalMs;
    state_->tick = std::move(tick);
    // The first tick comes one interval after construction.
    schedule(state_);
}

RepeatingTimer::~RepeatingTimer() { stop(); }

void RepeatingTimer::stop() { state_->stopped.store(true); }

namespace {
void schedule(const std::shared_ptr<RepeatingTimer::State>& state) {
    // Weak, so a block left in the queue doesn't keep a destroyed timer's state alive; once the
    // timer is gone the lock fails and the block does nothing.
    std::weak_ptr<RepeatingTimer::State> weak = state;
    state->queue->postAfter(state->interval, [weak] {
        auto s = weak.lock();
        if (!s || s->stopped.load()) return;
        s->tick();
        // Checked again after the tick, so a tick that calls stop() isn't rescheduled.
        if (!s->stopped.load()) schedule(s);
    });
}
}  // namespace

struct EventLoopMainQueue::Impl {
    using Clock = std::chrono::steady_clock;
    struct Timed {
        Clock::time_point due;
        // Posting order, used to break ties between equal due times.
        unsigned long long seq;
        std::function<void()> fn;
    };
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> ready;
    std::vector<Timed> timed;
    unsigned long long seq = 0;
    bool stopped = false;

    // Runs one block if one is due before `until`; false when none ran.
    bool runOne(Clock::time_point until) {
        std::function<void()> fn;
        {
            std::unique_lock lock(mutex);
            for (;;) {
                if (stopped) return false;
                auto now = Clock::now();
                auto best = timed.end();
                // Among the due blocks, the earliest due wins, then the lowest seq; a linear scan,
                // since timed is unsorted.
                for (auto it = timed.begin(); it != timed.end(); ++it)
                    if (it->due <= now && (best == timed.end() || it->due < best->due ||
                                           (it->due == best->due && it->seq < best->seq)))
                        best = it;
                // Immediate blocks go before due timed ones, so a steady stream of posts delays
                // timers.
                if (!ready.empty()) {
                    fn = std::move(ready.front());
                    ready.pop_front();
                    break;
                }
                if (best != timed.end()) {
                    fn = std::move(best->fn);
                    timed.erase(best);
                    break;
                }
                // Sleeps until the first timed block is due or the deadline, whichever comes
                // first; a post or stop wakes it sooner.
                auto wake = until;
                for (auto& t : timed) wake = std::min(wake, t.due);
                if (now >= until) return false;
                cv.wait_until(lock, wake);
            }
        }
        // Run with the mutex released, so the block can post or stop without deadlocking.
        fn();
        return true;
    }
};

EventLoopMainQueue::EventLoopMainQueue() : impl_(std::make_unique<Impl>()) {}
EventLoopMainQueue::~EventLoopMainQueue() = default;

void EventLoopMainQueue::post(std::function<void()> fn) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->ready.push_back(std::move(fn));
    }
    impl_->cv.notify_all();
}

void EventLoopMainQueue::postAfter(int milliseconds, std::function<void()> fn) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->timed.push_back({Impl::Clock::now() + std::chrono::milliseconds(milliseconds), impl_->seq++, std::move(fn)});
    }
    impl_->cv.notify_all();
}

void EventLoopMainQueue::run() {
    // A deadline of max means runOne only returns false on stop().
    while (impl_->runOne(Impl::Clock::time_point::max())) {
    }
}

bool EventLoopMainQueue::runFor(int milliseconds) {
    auto until = Impl::Clock::now() + std::chrono::milliseconds(milliseconds);
    while (impl_->runOne(until)) {
    }
    std::lock_guard lock(impl_->mutex);
    // runOne also returns false when the deadline passes, so the stopped flag tells the two apart.
    return !impl_->stopped;
}

bool EventLoopMainQueue::runUntil(const std::function<bool()>& done, int timeoutMs) {
    auto until = Impl::Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        // Slices of at most 10 ms make done() be rechecked at least that often, even with no work.
        auto slice = std::min(until, Impl::Clock::now() + std::chrono::milliseconds(10));
        impl_->runOne(slice);
        // A timeout still reports done(), in case the last block satisfied it.
        if (Impl::Clock::now() >= until) return done();
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopped) return done();
    }
    return true;
}

void EventLoopMainQueue::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        // The waiting runOne is woken and returns false; queued blocks stay unrun.
        impl_->stopped = true;
    }
    impl_->cv.notify_all();
}

}  // namespace zt
