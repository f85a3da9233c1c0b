#pragma once
// The main queue: work that must run on the main thread (state, gallery items,
// stores). Callable from any thread.
#include <functional>
#include <memory>

namespace zt {

class MainQueue {
public:
    virtual ~MainQueue() = default;
    virtual void post(std::function<void()> fn) = 0;
    virtual void postAfter(int milliseconds, std::function<void()> fn) = 0;
};

// A repeating timer on a main queue. Stopping (or destroying) it guarantees
// that no further tick runs after the current one.
class RepeatingTimer {
public:
    RepeatingTimer(MainQueue& queue, int intervalMs, std::function<void()> tick);
    ~RepeatingTimer();
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;
    void stop();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// A real main queue for programs and tests without a UI toolkit: run() on the
// thread that should be "main" processes posted work until stop().
class EventLoopMainQueue final : public MainQueue {
public:
    EventLoopMainQueue();
    ~EventLoopMainQueue() override;
    void post(std::function<void()> fn) override;
    void postAfter(int milliseconds, std::function<void()> fn) override;
    void run();                       // until stop()
    bool runFor(int milliseconds);    // processes work for a while; false if stopped
    bool runUntil(const std::function<bool()>& done, int timeoutMs);  // true when done() held
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zt
