#pragma once
// A data store over the real text-recognition engine (English unless told,
// UTC) and gazetteer, with Anna and Bob in the people list: sentences end to
// end.
#include "DataCasesHarness.h"
#include "platform/textrecognition/RuleTextRecognition.h"

namespace zt::testing {

class RealEngineCasesTest : public DataCasesTest {
protected:
    // `mainQueue`: where follow-up actions go; none: the manual queue.
    void startWithRealEngine(const std::string& language = "en", std::shared_ptr<MainQueue> mainQueue = nullptr) {
        auto config = realEngine.localConfigurationUsingLanguage(language);
        ASSERT_TRUE(config);
        DataContext c = context();
        if (mainQueue) c.mainQueue = std::move(mainQueue);
        c.textRecognition = &realEngine;
        c.textRecognitionConfig = [config] { return config; };
        start(c);
        dispatch(DataAction::updatePeople{{"Anna", "Bob"}});
    }

    static RuleTextRecognitionOptions inUtc() {
        RuleTextRecognitionOptions options;
        options.timeZone = "UTC";
        return options;
    }
    RuleTextRecognitionEngine realEngine{inUtc()};
};

}  // namespace zt::testing
