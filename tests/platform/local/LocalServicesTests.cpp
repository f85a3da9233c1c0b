/*
 * Checks three local services. An analytics tracker keeps a bounded list of its most recent
 * events. A crash reporter records its services and event names and keeps the secret out of
 * printed output. An update checker hands one message to a callback and prints that same message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/PrintLine.h"
#include "platform/local/AnalyticsTracker.h"
#include "platform/local/CrashReporting.h"
#include "platform/local/UpdateChecker.h"

namespace zt {
namespace {

TEST(LocalAnalyticsTracker, KeepsOnlyTheMostRecentEvents) {
    // A capacity of 2 with three events tracked means "a" must fall out, leaving b then c, oldest
    // first.
    LocalAnalyticsTracker tracker(2);
    EXPECT_FALSE(tracker.isConfigured());
    // Events are kept whether or not a configuration is active; only the capacity decides what
    // survives.
    tracker.trackEvent("a", "1", "", std::int64_t{0});  // tracked even while unconfigured
    tracker.activateConfiguration("UA-1");
    // The double overload; the check below expects it back as AnalyticsValue(1.5), not converted
    // to an integer.
    tracker.trackEvent("b", "2", "", 1.5);
    tracker.trackEvent("c", "3", "l", std::int64_t{0});
    EXPECT_TRUE(tracker.isConfigured());
    const auto events = tracker.recentEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].category, "b");
    EXPECT_EQ(events[0].value, AnalyticsValue(1.5));
    EXPECT_EQ(events[1].label, "l");
}

TEST(LocalCrashReporting, RecordsServicesAndEventNamesButNotTheSecret) {
    PrintLineCapture capture;
    LocalCrashReporting crashes;
    crashes.start("test-secret", {CrashReportingService::analytics, CrashReportingService::crashes});
    crashes.trackEvent("Menu-OpenFeedback");
    EXPECT_TRUE(crashes.isStarted());
    EXPECT_EQ(crashes.services(),
              (std::vector<CrashReportingService>{CrashReportingService::analytics, CrashReportingService::crashes}));
    EXPECT_EQ(crashes.events(), std::vector<std::string>{"Menu-OpenFeedback"});
    // Searching for "secret" also catches the whole passed value "test-secret" as a substring of
    // any printed line.
    for (const auto& line : capture.lines()) EXPECT_EQ(line.find("secret"), std::string::npos);
}

TEST(LocalUpdateChecker, TellsThatUpdatesComeWithTheSystemPackages) {
    PrintLineCapture capture;
    std::vector<std::string> shown;
    LocalUpdateChecker checker("ZarvoTag", "1.2.3", [&](const std::string& m) { shown.push_back(m); });
    checker.checkForUpdates();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("ZarvoTag 1.2.3"), std::string::npos);
    EXPECT_NE(shown[0].find("system's packages"), std::string::npos);
    // Equality with the shown messages means each message is printed exactly once and nothing else
    // is printed.
    EXPECT_EQ(capture.lines(), shown);
}

}  // namespace
}  // namespace zt
