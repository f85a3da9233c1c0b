#pragma once
// The analytics tracker: every action as category, action, label and a value.
// The local tracker keeps the recent events in memory for the program's own
// use and sends nothing anywhere.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <variant>
#include <vector>

namespace zt {

// An integer or a floating-point value, as the event's kind asks.
using AnalyticsValue = std::variant<std::int64_t, double>;

struct AnalyticsEvent {
    std::string category;
    std::string action;
    std::string label;
    AnalyticsValue value;
};

class AnalyticsTracker {
public:
    virtual ~AnalyticsTracker() = default;
    virtual void activateConfiguration(const std::string& trackingIdentifier) = 0;
    virtual void trackEvent(const std::string& category, const std::string& action, const std::string& label,
                            AnalyticsValue value) = 0;
};

class LocalAnalyticsTracker final : public AnalyticsTracker {
public:
    explicit LocalAnalyticsTracker(std::size_t capacity = 200) : capacity_(capacity) {}

    void activateConfiguration(const std::string& trackingIdentifier) override;
    void trackEvent(const std::string& category, const std::string& action, const std::string& label,
                    AnalyticsValue value) override;

    bool isConfigured() const { return configured_; }
    // The most recent events, oldest first.
    std::vector<AnalyticsEvent> recentEvents() const { return {events_.begin(), events_.end()}; }

private:
    std::size_t capacity_;
    bool configured_ = false;
    std::deque<AnalyticsEvent> events_;
};

}  // namespace zt
