#include "RealEngineCases.h"

namespace zt::testing {
namespace {

using namespace std::chrono;
using Names = std::vector<std::string>;

// The real engine and gazetteer: a typed sentence ends up in the edited metadata.
TEST_F(RealEngineCasesTest, SentenceIsParsedAndMergedIntoTheEditedMetadata) {
    ASSERT_NO_FATAL_FAILURE(startWithRealEngine());
    dispatch(DataAction::initiateImageDescriptionParsing{"Anna and Bob in Krak\u00f3w on 4 July 2019"});
    ASSERT_TRUE(queue->drainUntil([&] { return !dispatched.empty(); }, 30000));
    const auto describe = state().active->describe;
    ASSERT_TRUE(describe);
    EXPECT_EQ(describe->people, (Names{"Anna", "Bob"}));
    EXPECT_EQ(describe->date, TimePoint(sys_days(year(2019) / July / 4).time_since_epoch()));
    ASSERT_TRUE(describe->place);
    EXPECT_EQ(describe->place->location->city, "Krak\u00f3w");
    EXPECT_EQ(describe->place->location->countryCode, "PL");

    dispatch(DataAction::applyImageDescription{});
    const auto& metadata = *edited()->metadata();
    EXPECT_EQ(metadata.describe, "Anna and Bob in Krak\u00f3w on 4 July 2019");
    EXPECT_EQ(metadata.people, (Names{"Anna", "Bob"}));
    EXPECT_EQ(metadata.date, describe->date);
    ASSERT_TRUE(metadata.place);
    EXPECT_EQ(metadata.place->city, "Krak\u00f3w");
    ASSERT_TRUE(metadata.place->location);
    EXPECT_NEAR(metadata.place->location->latitude, 50.06, 0.1);
    EXPECT_EQ(settingsRecords->saves, 1);
}

}  // namespace
}  // namespace zt::testing
