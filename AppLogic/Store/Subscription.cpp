/*
 * Ends subscriptions by running their stored end callback at most once. DisposeBag ends a whole
 * set of them in reverse order of insertion.
 */
#include "AppLogic/Store/Subscription.h"

#include <utility>

namespace zt {

Subscription::Subscription(std::function<void()> end) : end_(std::move(end)) {}

Subscription::~Subscription() { dispose(); }

Subscription::Subscription(Subscription&& other) noexcept : end_(std::exchange(other.end_, nullptr)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        dispose();
        end_ = std::exchange(other.end_, nullptr);
    }
    return *this;
}

void Subscription::dispose() {
    // Clearing end_ before calling it makes a second or re-entrant dispose do nothing.
    if (auto end = std::exchange(end_, nullptr)) end();
}

DisposeBag::~DisposeBag() { dispose(); }

void DisposeBag::insert(Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }

void DisposeBag::dispose() {
    // Subscriptions inserted while these end go into the emptied member list.
    std::vector<Subscription> ending = std::move(subscriptions_);
    subscriptions_.clear();
    while (!ending.empty()) {
        ending.back().dispose();
        ending.pop_back();
    }
}

}  // namespace zt
