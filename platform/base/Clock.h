/*
 * Wall-clock time sits behind a virtual now(): code takes a Clock, and SystemClock supplies the
 * real system_clock reading.
 */
#pragma once
#include <chrono>

namespace zt {

// Injected time source.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() const = 0;
};

class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
    static SystemClock& shared();
};

}  // namespace zt
