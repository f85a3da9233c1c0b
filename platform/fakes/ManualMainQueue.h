#pragma once
// A main queue that tests drive by hand: nothing runs until drain()/advance().
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/base/MainQueue.h"

namespace zt {

class ManualMainQueue final : public MainQueue {
public:
    void post(std::function<void()> fn) override;
    void postAfter(int milliseconds, std::function<void()> fn) override;

    // Runs everything due now, including work posted while draining.
    // Returns how many blocks ran.
    std::size_t drain();
    // Moves the virtual clock on, running what becomes due in time order.
    std::size_t advance(int milliseconds);
    // Drains from other threads' posts until `done()` or the real-time limit.
    bool drainUntil(const std::function<bool()>& done, int timeoutMs = 5000);
    std::size_t pendingCount() const;
    long long nowMs() const;

private:
    struct Item {
        long long due;
        unsigned long long seq;
        std::function<void()> fn;
    };
    bool popDue(std::function<void()>& out);
    mutable std::mutex mutex_;
    std::vector<Item> items_;
    long long now_ = 0;
    unsigned long long seq_ = 0;
};

}  // namespace zt
