/*
 * A fake main queue whose blocks run only when a test drains or advances it, against a virtual
 * millisecond clock. Each post records a due time and a sequence number. popDue picks one due
 * block under the lock, and drain runs it after the lock is released, so a running block may post
 * more. advance steps the clock from due time to due time up to its target, so each block sees the
 * clock at its own due time.
 */
#include "platform/fakes/ManualMainQueue.h"

#include <chrono>
#include <thread>

namespace zt {

void ManualMainQueue::post(std::function<void()> fn) { postAfter(0, std::move(fn)); }

void ManualMainQueue::postAfter(int milliseconds, std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    // A negative delay counts as zero, so the block is due at once.
    items_.push_back({now_ + (milliseconds > 0 ? milliseconds : 0), seq_++, std::move(fn)});
}

bool ManualMainQueue::popDue(std::function<void()>& out) {
    std::lock_guard lock(mutex_);
    auto best = items_.end();
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->due > now_) continue;
        // Among blocks with the same due time, the one posted first runs first, e.g. seq 3 before
        // seq 5.
        if (best == items_.end() || it->due < best->due || (it->due == best->due && it->seq < best->seq)) best = it;
    }
    if (best == items_.end()) return false;
    out = std::move(best->fn);
    items_.erase(best);
    return true;
}

std::size_t ManualMainQueue::drain() {
    std::size_t ran = 0;
    std::function<void()> fn;
    while (popDue(fn)) {
        fn();
        ++ran;
    }
    return ran;
}

std::size_t ManualMainQueue::advance(int milliseconds) {
    long long target;
    {
        std::lock_guard lock(mutex_);
        target = now_ + milliseconds;
    }
    std::size_t ran = drain();
    for (;;) {
        long long next = -1;
        {
            std::lock_guard lock(mutex_);
            for (auto& item : items_)
                if (item.due <= target && (next < 0 || item.due < next)) next = item.due;
            if (next < 0) {
                now_ = target;
                break;
            }
            now_ = next;
        }
        ran += drain();
    }
    return ran + drain();
}

bool ManualMainQueue::drainUntil(const std::function<bool()>& done, int timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        drain();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        // Polls every 2 ms of real time, so blocks posted by other threads get drained.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::size_t ManualMainQueue::pendingCount() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

long long ManualMainQueue::nowMs() const {
    std::lock_guard lock(mutex_);
    return now_;
}

}  // namespace zt
