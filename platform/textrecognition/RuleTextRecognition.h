#pragma once
// Our own text-recognition engine: rules over the words of a sentence typed to
// describe photographs. It finds a date (forms of the configured language
// through ICU; only a text that names the day gives one), the known people
// and relationship words it is given (longest whole-word match,
// case-insensitive), and a place: a known place named in the text (matched
// before people's words), else the phrase after a place preposition found in
// the gazetteer. Everything runs on this machine.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvane/Placemark.h"
#include "corvane/ZVCorvane.h"
#include "platform/base/TextRecognition.h"

namespace zt {

// A place of the user's list: its name and, when known, its location record.
struct KnownPlace {
    std::string name;
    std::shared_ptr<const ZVCorvane> location;
};

// One answer of the place look-up: the address, how many people live there
// (0 when unknown), and whether the phrase's first part is one of the place's
// names in any language ("München" for Munich).
struct GeocodedPlace {
    GeocoderAddress address;
    std::uint64_t population = 0;
    bool namedByPhrase = false;
};

struct RuleTextRecognitionOptions {
    // The user's places; asked when a parser is made, on the caller's thread.
    std::function<std::vector<KnownPlace>()> knownPlaces;
    // Forward geocoding of a place phrase, best first; by default the offline
    // gazetteer. Called on the engine's worker thread.
    std::function<std::vector<GeocodedPlace>(const std::string& text)> geocode;
    // The zone whose midnight starts a recognised day (ICU id); empty: the
    // process's default zone.
    std::string timeZone;
};

// Error text given to the completions of parses that never ran.
inline constexpr const char* kTextRecognitionStoppedError = "Text recognition stopped";

class RuleTextRecognitionEngine final : public TextRecognitionEngine {
public:
    explicit RuleTextRecognitionEngine(RuleTextRecognitionOptions options = {});
    ~RuleTextRecognitionEngine() override;  // waits for the running parse

    // None for a language ICU has no date data for.
    std::shared_ptr<ZVTextRecognitionConfig> localConfigurationUsingLanguage(const std::string& language) override;
    std::vector<std::shared_ptr<ZVRelationship>> buildRelationshipsListUsing(const std::vector<std::string>& relationships) override;
    ZVRelationships composeRelationshipsFrom(const std::vector<std::shared_ptr<ZVRelationship>>& list) override;
    std::shared_ptr<ZVPeopleEntitled> entitledUsingPeople(const std::vector<std::string>& people,
                                                          const ZVRelationships& relationships) override;
    // None without a configuration of this engine or without people.
    std::shared_ptr<ZVEventParser> parserUsingConfiguration(std::shared_ptr<ZVTextRecognitionConfig> config,
                                                            std::shared_ptr<ZVPeopleEntitled> people) override;
    // None without a configuration of this engine; people are not needed.
    std::shared_ptr<ZVLogicDateDetector> detectorUsingConfiguration(std::shared_ptr<ZVTextRecognitionConfig> config,
                                                                    std::shared_ptr<ZVPeopleEntitled> people) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zt
