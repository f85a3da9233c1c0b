#pragma once
// Memory that work in flight may take, counted in estimated bytes. A claim
// waits while the bytes held and its own would pass the limit, except when
// nothing is held (so one claim larger than the limit still runs, alone).
// Claims are served in the order they were made: a large one is not starved
// by a run of small ones. Used from any thread.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace zt {

class InFlightBudget {
public:
    explicit InFlightBudget(std::size_t limit) : limit_(limit) {}
    InFlightBudget(const InFlightBudget&) = delete;
    InFlightBudget& operator=(const InFlightBudget&) = delete;

    // Held bytes, given back when it ends.
    class Claim {
    public:
        Claim() = default;
        Claim(Claim&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) { other.budget_ = nullptr; }
        Claim& operator=(Claim&& other) noexcept;
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        ~Claim() { release(); }
        void release();
        std::size_t bytes() const { return budget_ ? bytes_ : 0; }

    private:
        friend class InFlightBudget;
        Claim(InFlightBudget* budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {}
        InFlightBudget* budget_ = nullptr;
        std::size_t bytes_ = 0;
    };

    // Waits until `bytes` fit, then holds them.
    Claim claim(std::size_t bytes);
    void setLimit(std::size_t limit);
    std::size_t limit() const;
    std::size_t held() const;
    // Claims made and not granted yet.
    std::size_t waiting() const;
    // The most held at once since the last reset (for measurements).
    std::size_t mostHeld() const;
    void resetMostHeld();

private:
    void give(std::size_t bytes);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t limit_;
    std::size_t held_ = 0;
    std::size_t mostHeld_ = 0;
    std::uint64_t nextTicket_ = 0;  // order of the claims
    std::uint64_t serving_ = 0;     // the claim whose turn it is
};

}  // namespace zt
