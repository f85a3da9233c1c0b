#pragma once
// Subscriptions to observable values and the bags that end them with their owner.
#include <functional>
#include <vector>

namespace zt {

// A move-only handle; ending it (dispose or destruction) stops delivery at once,
// even in the middle of a notification round.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> end);
    ~Subscription();
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void dispose();
    bool isActive() const { return static_cast<bool>(end_); }

private:
    std::function<void()> end_;
};

// Owns a panel's subscriptions and ends them in reverse order of insertion.
class DisposeBag {
public:
    DisposeBag() = default;
    ~DisposeBag();
    DisposeBag(DisposeBag&&) = default;
    DisposeBag& operator=(DisposeBag&&) = delete;
    DisposeBag(const DisposeBag&) = delete;
    DisposeBag& operator=(const DisposeBag&) = delete;

    void insert(Subscription subscription);
    void dispose();
    std::size_t size() const { return subscriptions_.size(); }

private:
    std::vector<Subscription> subscriptions_;
};

inline DisposeBag& operator<<(DisposeBag& bag, Subscription subscription) {
    bag.insert(std::move(subscription));
    return bag;
}

}  // namespace zt
