/*
 * Local, offline forms of the three services: the tracker keeps a bounded in-memory history, crash
 * reporting records its services and each event name, and the update checker prints a fixed
 * message naming the installed version and hands it to `show`.
 */
#include "platform/base/PrintLine.h"
#include "platform/local/AnalyticsTracker.h"
#include "platform/local/CrashReporting.h"
#include "platform/local/UpdateChecker.h"

namespace zt {

void LocalAnalyticsTracker::activateConfiguration(const std::string& trackingIdentifier) {
    // Any non-empty identifier counts as configured; an empty one clears it.
    configured_ = !trackingIdentifier.empty();
}

void LocalAnalyticsTracker::trackEvent(const std::string& category, const std::string& action,
                                       const std::string& label, AnalyticsValue value) {
    // A capacity of zero keeps nothing; without this the size test below would pop from an empty
    // queue.
    if (capacity_ == 0) return;
    if (events_.size() == capacity_) events_.pop_front();
    events_.push_back(AnalyticsEvent{category, action, label, value});
}

void LocalCrashReporting::start(const std::string& /*appSecret*/, const std::vector<CrashReportingService>& services) {
    started_ = true;
    services_ = services;
}

void LocalCrashReporting::trackEvent(const std::string& name) { events_.push_back(name); }

LocalUpdateChecker::LocalUpdateChecker(std::string programName, std::string version,
                                       std::function<void(const std::string&)> show)
    : programName_(std::move(programName)), version_(std::move(version)), show_(std::move(show)) {}

std::string LocalUpdateChecker::message() const {
    return programName_ + " " + version_ +
           " is installed. Updates come with your system's packages: install them with your package manager.";
}

void LocalUpdateChecker::checkForUpdates() {
    const std::string text = message();
    printLine(text);
    if (show_) show_(text);
}

}  // namespace zt
