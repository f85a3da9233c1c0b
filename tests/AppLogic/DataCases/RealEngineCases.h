#pragma once
// A data store over the real text-recognition engine (English unless told,
// UTC) and gazetteer, with Anna and Bob in the people list: sentences end to
// end.
#include "DataCasesHarness.h"
#include "platform/textrecognition/RuleTextRecognition.h"

namespace zt::testing {

class RealEngineCasesTest : public DataCasesTest {
protected:
    void startWithRealEngine(const std::string& language = "en") {
        auto config = realEngine.localConfigurationUsingLanguage(language);
        ASSERT_TRUE(config);
        DataContext c = context();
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
