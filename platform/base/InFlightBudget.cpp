/*
 * Implements the budget as a ticket queue under one mutex. claim takes the next ticket and sleeps
 * on changed_ until that ticket is being served and its bytes fit, then adds them, advances
 * serving_ and wakes the others. A Claim's destructor or release hands the bytes back through
 * give. Every change notifies all waiters, since each waits for its own ticket and its own size.
 */
#include "platform/base/InFlightBudget.h"

#include <algorithm>
#include <utility>

namespace zt {

InFlightBudget::Claim& InFlightBudget::Claim::operator=(Claim&& other) noexcept {
    if (this != &other) {
        // The bytes this claim already held go back before it takes over the other's.
        release();
        budget_ = std::exchange(other.budget_, nullptr);
        // other keeps its byte count, but with its budget cleared its bytes() reports 0 and it
        // releases nothing.
        bytes_ = other.bytes_;
    }
    return *this;
}

void InFlightBudget::Claim::release() {
    if (auto* budget = std::exchange(budget_, nullptr)) budget->give(bytes_);
}

InFlightBudget::Claim InFlightBudget::claim(std::size_t bytes) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    // The min keeps the subtraction from wrapping when held_ is above the limit. Example: limit
    // 100, held 150 after an oversized claim gives room 0, so the next claim waits until held_ is
    // 0.
    changed_.wait(lock, [&] { return ticket == serving_ && (held_ == 0 || bytes <= limit_ - std::min(held_, limit_)); });
    held_ += bytes;
    mostHeld_ = std::max(mostHeld_, held_);
    ++serving_;
    lock.unlock();
    changed_.notify_all();  // the next in line may fit too
    return Claim(this, bytes);
}

void InFlightBudget::give(std::size_t bytes) {
    {
        std::lock_guard lock(mutex_);
        // Clamped so held_ can't wrap below zero.
        held_ -= std::min(bytes, held_);
    }
    changed_.notify_all();
}

void InFlightBudget::setLimit(std::size_t limit) {
    {
        std::lock_guard lock(mutex_);
        // Raising the limit may let the waiting head claim through, hence the notify.
        limit_ = limit;
    }
    changed_.notify_all();
}

std::size_t InFlightBudget::limit() const {
    std::lock_guard lock(mutex_);
    return limit_;
}

std::size_t InFlightBudget::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::size_t InFlightBudget::waiting() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(nextTicket_ - serving_);
}

std::size_t InFlightBudget::mostHeld() const {
    std::lock_guard lock(mutex_);
    return mostHeld_;
}

void InFlightBudget::resetMostHeld() {
    std::lock_guard lock(mutex_);
    // Set to what is still held, not zero, so the next peak counts the claims already in flight.
    mostHeld_ = held_;
}

}  // namespace zt
