/*
 * A clock that reports only the time it was last given, starting at the epoch by default; the time
 * is kept as an atomic tick count so set() and now() may run on different threads.
 */
#pragma once
#include <atomic>
#include <chrono>

#include "platform/base/Clock.h"

namespace zt {

class FixedClock final : public Clock {
public:
    explicit FixedClock(std::chrono::system_clock::time_point t = {}) : t_(t.time_since_epoch().count()) {}
    std::chrono::system_clock::time_point now() const override {
        return std::chrono::system_clock::time_point(std::chrono::system_clock::duration(t_.load()));
    }
    void set(std::chrono::system_clock::time_point t) { t_.store(t.time_since_epoch().count()); }

private:
    std::atomic<std::chrono::system_clock::duration::rep> t_;
};

}  // namespace zt
