#pragma once
// Crash reporting and named analytics events of panels and menu commands. The
// local service records the event names and sends nothing; the secret it is
// started with is neither kept nor written anywhere.
#include <string>
#include <vector>

namespace zt {

enum class CrashReportingService { analytics, crashes };

class CrashReporting {
public:
    virtual ~CrashReporting() = default;
    virtual void start(const std::string& appSecret, const std::vector<CrashReportingService>& services) = 0;
    virtual void trackEvent(const std::string& name) = 0;
};

class LocalCrashReporting final : public CrashReporting {
public:
    void start(const std::string& appSecret, const std::vector<CrashReportingService>& services) override;
    void trackEvent(const std::string& name) override;

    bool isStarted() const { return started_; }
    const std::vector<CrashReportingService>& services() const { return services_; }
    const std::vector<std::string>& events() const { return events_; }

private:
    bool started_ = false;
    std::vector<CrashReportingService> services_;
    std::vector<std::string> events_;
};

}  // namespace zt
