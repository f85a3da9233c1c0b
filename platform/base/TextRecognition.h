#pragma once
// The calls the program makes on a text-recognition engine: dates, people,
// relationships and places in a typed sentence. The engine lives behind these
// interfaces; none from a factory is a normal outcome.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZVCorvane;  // location information (libraries/corvane)

namespace zt {

class ZVTextRecognitionConfig {
public:
    virtual ~ZVTextRecognitionConfig() = default;
    virtual void updateEventParserServiceProvider(int provider) = 0;
    virtual void updateGeocoderServiceProvider(int provider) = 0;
    virtual std::string description() const = 0;
    virtual std::string language() const = 0;
};

class ZVRelationship {
public:
    virtual ~ZVRelationship() = default;
    virtual std::string name() const = 0;
};
using ZVRelationships = std::map<std::string, std::vector<std::shared_ptr<ZVRelationship>>>;

class ZVPeopleEntitled {
public:
    virtual ~ZVPeopleEntitled() = default;
    virtual std::string description() const = 0;
};

class ZVParserResult {
public:
    virtual ~ZVParserResult() = default;
    virtual std::vector<std::string> persons() const = 0;
    virtual std::optional<std::chrono::system_clock::time_point> date() const = 0;
    virtual std::shared_ptr<ZVCorvane> location() const = 0;
    virtual std::string description() const = 0;
};

// Exactly one call per parse, on any thread.
using ZVParseCompletion = std::function<void(std::shared_ptr<ZVParserResult> result, std::optional<std::string> error)>;

class ZVEventParser {
public:
    virtual ~ZVEventParser() = default;
    // The parser stays alive until its completion has run.
    virtual void parseText(const std::string& text, ZVParseCompletion completion) = 0;
};

class ZVLogicDateDetector {
public:
    virtual ~ZVLogicDateDetector() = default;
    // Detection has finished when this returns; the completion may be ignored.
    virtual void detectDataUsingString(const std::string& text, std::function<void()> completion) = 0;
    virtual std::optional<std::chrono::system_clock::time_point> detectedDate() const = 0;
};

// The factories of an engine. The program holds one engine (injected).
class TextRecognitionEngine {
public:
    virtual ~TextRecognitionEngine() = default;
    virtual std::shared_ptr<ZVTextRecognitionConfig> localConfigurationUsingLanguage(const std::string& language) = 0;
    virtual std::vector<std::shared_ptr<ZVRelationship>> buildRelationshipsListUsing(const std::vector<std::string>& relationships) = 0;
    virtual ZVRelationships composeRelationshipsFrom(const std::vector<std::shared_ptr<ZVRelationship>>& list) = 0;
    virtual std::shared_ptr<ZVPeopleEntitled> entitledUsingPeople(const std::vector<std::string>& people, const ZVRelationships& relationships) = 0;
    virtual std::shared_ptr<ZVEventParser> parserUsingConfiguration(std::shared_ptr<ZVTextRecognitionConfig> config, std::shared_ptr<ZVPeopleEntitled> people) = 0;
    virtual std::shared_ptr<ZVLogicDateDetector> detectorUsingConfiguration(std::shared_ptr<ZVTextRecognitionConfig> config, std::shared_ptr<ZVPeopleEntitled> people) = 0;
};

// The engine the program uses; until one is installed, an engine whose every
// factory answers none.
TextRecognitionEngine& textRecognitionEngine();
void setTextRecognitionEngine(std::shared_ptr<TextRecognitionEngine> engine);

}  // namespace zt
