/*
 * Checks how actions become analytics events. Event::analyticsParts splits an action's printed
 * form into parts, and Event's track methods send category, action, label and value to an
 * AnalyticsTracker. RecordingTracker captures those calls in the order they arrive. The file also
 * checks that GoogleAnalyticsIntegration passes the bundle's tracking identifier to the tracker,
 * or prints one line naming the missing key path. It checks that Integration activates its three
 * parts in the order they were passed. Tests that print hold a PrintLineCapture, so the printed
 * lines can be checked or kept out of the test output.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppLogic/Integrations/Event.h"
#include "AppLogic/Integrations/Integration.h"
#include "platform/base/Bundle.h"
#include "platform/base/PrintLine.h"
#include "platform/local/AnalyticsTracker.h"

namespace zt {
namespace {

// A bracketed piece keeps only its text after the last point, so "size: 1.5" gives "5". Empty
// pieces and pieces made only of points are dropped. A part made only of closing brackets stays,
// as an empty string, and empty text gives no parts.
TEST(AnalyticsParts, SplitsPrintedForms) {
    struct Case {
        std::string text;
        std::vector<std::string> parts;
    };
    const std::vector<Case> cases = {
        {"gallery(ZarvoTag.GalleryUserAction.didChangeGridSlider(value: 200))",
         {"gallery", "didChangeGridSlider", "value: 200"}},
        {"openSupport", {"openSupport"}},
        {"updateScreen(forScene: ZarvoTag.UIScene.people)", {"updateScreen", "people"}},
        {"changeGridItem(size: 1.5)", {"changeGridItem", "5"}},  // the last part after a point
        {"a((b", {"a", "b"}},                                    // empty pieces dropped
        {"x(...", {"x"}},                                        // a piece of points only is skipped
        {"x(y.))", {"x", ""}},                                   // a part of brackets only stays, empty
        {"", {}},
    };
    for (const auto& c : cases) {
        // Each pass gets a fresh capture, so its printed line stays out of the test output. Only
        // the single call below has its print checked.
        PrintLineCapture capture;
        EXPECT_EQ(Event::analyticsParts(c.text), c.parts) << c.text;
    }
    PrintLineCapture capture;
    Event::analyticsParts("gallery(ZarvoTag.GalleryUserAction.didChangeGridSlider(value: 200))");
    // analyticsParts prints the parts it found as one line, in quoted list form.
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"[\"gallery\", \"didChangeGridSlider\", \"value: 200\"]"});
}

// Keeps every configuration identifier and every event in call order, so tests can check them by
// index.
class RecordingTracker final : public AnalyticsTracker {
public:
    void activateConfiguration(const std::string& id) override { identifiers.push_back(id); }
    void trackEvent(const std::string& category, const std::string& action, const std::string& label,
                    AnalyticsValue value) override {
        events.push_back(AnalyticsEvent{category, action, label, value});
    }
    std::vector<std::string> identifiers;
    std::vector<AnalyticsEvent> events;
};

void expectEvent(const AnalyticsEvent& e, const std::string& category, const std::string& action,
                 const std::string& label, AnalyticsValue value) {
    EXPECT_EQ(e.category, category);
    EXPECT_EQ(e.action, action);
    EXPECT_EQ(e.label, label);
    EXPECT_EQ(e.value, value);
}

// Six actions, two of each kind, give six events in call order. A user action uses its first part
// as the category. Interface and data actions use a fixed bracketed category and move their first
// part into action. Interface values are given as double and the others as std::int64_t.
TEST(Event, SendsOneEventPerActionKind) {
    PrintLineCapture capture;
    RecordingTracker tracker;
    Event event(tracker);

    event.trackUserAction(UserAction::gallery{GalleryUserAction::didChangeGridSlider{200}});
    event.trackUserAction(UserAction::openSupport{});
    event.trackInterfaceAction(InterfaceAction::updateScreen{UIScene::people});
    event.trackInterfaceAction(InterfaceAction::toggleSidebar{});
    event.trackDataAction(DataAction::hideTaggedItems{true});
    event.trackDataAction(DataAction::savePlaces{});

    ASSERT_EQ(tracker.events.size(), 6u);
    expectEvent(tracker.events[0], "gallery", "didChangeGridSlider", "value: 200", std::int64_t{0});
    // A user action without payload sends empty action and label texts.
    expectEvent(tracker.events[1], "openSupport", "", "", std::int64_t{0});
    expectEvent(tracker.events[2], "<Interface>", "updateScreen", "people", 0.0);
    expectEvent(tracker.events[3], "<Interface>", "toggleSidebar", "", 0.0);
    expectEvent(tracker.events[4], "<Data>", "hideTaggedItems", "active: true", std::int64_t{0});
    expectEvent(tracker.events[5], "<Data>", "savePlaces", "", std::int64_t{0});
}

// interfaceValue reads the text as a number only when the whole text is a finite decimal.
// Surrounding spaces, trailing letters, nan, inf, hex notation and empty text all give 0.0.
TEST(Event, InterfaceValueIsAWholeDecimalNumberOrZero) {
    struct Case {
        std::string third;
        double value;
    };
    const std::vector<Case> cases = {
        {"42", 42.0}, {"-7.25", -7.25}, {" 42", 0.0}, {"42 ", 0.0}, {"4x", 0.0},
        {"nan", 0.0}, {"inf", 0.0},     {"0x10", 0.0}, {"", 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(Event::interfaceValue(c.third), c.value) << c.third;
    // Through a real action: the grid size is labelled, so it is not a number.
    PrintLineCapture capture;
    RecordingTracker tracker;
    // The category stays the interface name, while the nested gallery action's names fill action
    // and label.
    Event(tracker).trackInterfaceAction(InterfaceAction::gallery{GalleryInterfaceAction::changeGridItem{300}});
    expectEvent(tracker.events.at(0), "<Interface>", "gallery", "changeGridItem", 0.0);
}

// The first bundle holds the tracking identifier, so the tracker is configured and nothing is
// printed. The second bundle has another key under Google but not GA-TrackingID. It adds no
// identifier and prints the message naming the missing key path.
TEST(GoogleAnalyticsIntegration, ConfiguresTheTrackerFromTheBundleOrSaysWhy) {
    RecordingTracker tracker;
    MapBundle withId;
    withId.set("Google", "GA-TrackingID", "UA-0000-1");
    {
        PrintLineCapture capture;
        GoogleAnalyticsIntegration(withId, tracker).activate();
        EXPECT_EQ(tracker.identifiers, std::vector<std::string>{"UA-0000-1"});
        EXPECT_TRUE(capture.lines().empty());
    }
    MapBundle without;
    without.set("Google", "GeocoderApiKey", "k");
    PrintLineCapture capture;
    GoogleAnalyticsIntegration(without, tracker).activate();
    EXPECT_EQ(tracker.identifiers.size(), 1u);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{
                                   "Failed to read Google Analytics identifier from the info.plist file "
                                   "(Google->GA-TrackingID)"});
}

// Each callback records its own name, so the order list shows which part activate called first.
TEST(Integration, ActivatesInFieldOrder) {
    std::vector<std::string> order;
    Integration integrations(std::make_shared<CallbackIntegration>([&] { order.push_back("realm"); }),
                             std::make_shared<CallbackIntegration>([&] { order.push_back("analytics"); }),
                             std::make_shared<CallbackIntegration>([&] { order.push_back("geocoder"); }));
    integrations.activate();
    EXPECT_EQ(order, (std::vector<std::string>{"realm", "analytics", "geocoder"}));
}

}  // namespace
}  // namespace zt
