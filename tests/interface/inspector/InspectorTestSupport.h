/*
 * Sets up the inspector tests: a fixed time zone and ICU locale, a date reader, records built from
 * plain values, and an inspector panel placed in a window. pinLocale does its work once per
 * process, and local calls it first, so a time point is never built before the zone is set.
 * testDates pairs one reader with one engine, and both live for the whole process. Every engine
 * method returns null or an empty list, so the reader gets no recognition results from it.
 */
#pragma once
// Shared by the inspector tests: the pinned locale and time zone, a date
// reader without a text-recognition engine, and records built from values.
#include <unicode/locid.h>

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/panels/inspector/InspectorPanel.h"
#include "metadata/reading/ReadableMetadata.h"
#include "platform/base/ExifDate.h"

namespace zt::testing {

// Dates in the tests are in this zone and shown in US English.
inline void pinLocale() {
    // The lambda runs only on the first call, as a function-local static. Later calls just read
    // the flag, so TZ, tzset and the ICU default are set once per process.
    static const bool pinned = [] {
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        return true;
    }();
    (void)pinned;
}

// No engine answers: only the short and medium styles read dates.
class NoRecognition final : public TextRecognitionEngine {
public:
    std::shared_ptr<ZVTextRecognitionConfig> localConfigurationUsingLanguage(const std::string&) override {
        return nullptr;
    }
    std::vector<std::shared_ptr<ZVRelationship>> buildRelationshipsListUsing(const std::vector<std::string>&) override {
        return {};
    }
    ZVRelationships composeRelationshipsFrom(const std::vector<std::shared_ptr<ZVRelationship>>&) override {
        return {};
    }
    std::shared_ptr<ZVPeopleEntitled> entitledUsingPeople(const std::vector<std::string>&,
                                                          const ZVRelationships&) override {
        return nullptr;
    }
    std::shared_ptr<ZVEventParser> parserUsingConfiguration(std::shared_ptr<ZVTextRecognitionConfig>,
                                                            std::shared_ptr<ZVPeopleEntitled>) override {
        return nullptr;
    }
    std::shared_ptr<ZVLogicDateDetector> detectorUsingConfiguration(std::shared_ptr<ZVTextRecognitionConfig>,
                                                                    std::shared_ptr<ZVPeopleEntitled>) override {
        return nullptr;
    }
};

inline DateTextReader& testDates() {
    static NoRecognition engine;
    // The reader and the engine are both function statics, so the reference the first callback
    // returns stays valid as long as the reader. The second callback always gives null.
    static DateTextReader reader([]() -> TextRecognitionEngine& { return engine; }, [] { return nullptr; });
    return reader;
}

inline std::chrono::system_clock::time_point local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    // pinLocale runs before localTimePoint. This holds whichever test builds a time first, so the
    // same arguments always give the same instant.
    pinLocale();
    return localTimePoint(y, mo, d, h, mi, s);
}

// Read from a file: every flag `file`.
inline std::shared_ptr<const ReadableMetadata> fromFile(std::optional<Metadata::Date> date,
                                                        std::optional<std::string> describe,
                                                        std::optional<std::vector<std::string>> people,
                                                        std::shared_ptr<ZVCorvane> place) {
    // The description and the people are moved into the new Metadata. The place is shared through
    // its pointer, and the source is a default-built MetadataSource.
    return std::make_shared<const ReadableMetadata>(
        std::make_shared<const Metadata>(date, std::move(describe), std::move(people), std::move(place)),
        MetadataSource{});
}

inline std::shared_ptr<ZVCorvane> lyon() {
    return ZVCorvane::corvaneUsingSublocation(std::string("Vieux Lyon"), std::string("Lyon"),
                                              std::string("Auvergne-Rh\u00f4ne-Alpes"), std::string("France"),
                                              std::string("FR"), ZVLocation::locationUsing(45.76, 4.83, std::nullopt));
}

// An inspector filling a shown, active window of a right-hand column's size.
inline ui::InspectorPanel* openInspector(ui::PanelEnvironment& env, QWidget& window) {
    // The window is sized before the panel is built, so panel->resize(window.size()) gives the
    // panel the full 380 by 900.
    window.resize(380, 900);
    auto* panel = new ui::InspectorPanel(env, &window, &testDates());
    panel->resize(window.size());
    window.show();
    // The window is shown and made active before returning, so the panel is on screen with an
    // active window when the test starts using it.
    QApplication::setActiveWindow(&window);
    return panel;
}

}  // namespace zt::testing
