/*
 * Keeps the program's single text-recognition engine in a mutex-guarded slot that starts out
 * holding NoEngine. Callers therefore always get an engine, and before one is installed every
 * factory simply answers none. setTextRecognitionEngine swaps the slot's content under the same
 * lock.
 */
#include "platform/base/TextRecognition.h"

#include <mutex>

namespace zt {

namespace {

// Answers none from every factory: recognition is then simply unavailable.
class NoEngine final : public TextRecognitionEngine {
public:
    std::shared_ptr<ZVTextRecognitionConfig> localConfigurationUsingLanguage(const std::string&) override { return nullptr; }
    std::vector<std::shared_ptr<ZVRelationship>> buildRelationshipsListUsing(const std::vector<std::string>&) override { return {}; }
    ZVRelationships composeRelationshipsFrom(const std::vector<std::shared_ptr<ZVRelationship>>&) override { return {}; }
    std::shared_ptr<ZVPeopleEntitled> entitledUsingPeople(const std::vector<std::string>&, const ZVRelationships&) override { return nullptr; }
    std::shared_ptr<ZVEventParser> parserUsingConfiguration(std::shared_ptr<ZVTextRecognitionConfig>, std::shared_ptr<ZVPeopleEntitled>) override { return nullptr; }
    std::shared_ptr<ZVLogicDateDetector> detectorUsingConfiguration(std::shared_ptr<ZVTextRecognitionConfig>, std::shared_ptr<ZVPeopleEntitled>) override { return nullptr; }
};

std::mutex engineMutex;
std::shared_ptr<TextRecognitionEngine>& engineSlot() {
    static std::shared_ptr<TextRecognitionEngine> slot = std::make_shared<NoEngine>();
    return slot;
}

}  // namespace

// The lock covers only the read of the slot; the returned reference is to whichever engine the
// slot held at the time of the call.
TextRecognitionEngine& textRecognitionEngine() {
    std::lock_guard lock(engineMutex);
    return *engineSlot();
}

void setTextRecognitionEngine(std::shared_ptr<TextRecognitionEngine> engine) {
    std::lock_guard lock(engineMutex);
    // Installing null puts a fresh NoEngine back instead of leaving the slot empty, so the
    // dereference in textRecognitionEngine() always has an object.
    engineSlot() = engine ? std::move(engine) : std::make_shared<NoEngine>();
}

}  // namespace zt
