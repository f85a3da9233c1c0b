/*
 * End-to-end checks that run the real parsing engine and gazetteer through the dispatch loop. A
 * typed description is parsed away from the main turn, and the test drains the queue until an
 * action arrives. It then reads the parsed result from the active state and, after applying it,
 * from the edited metadata. A parameterised suite clears the locale variables, sets LANG for each
 * case and starts the engine with the first preferred language, so one numeric date string must be
 * read month-first or day-first depending on the country.
 */
#include "RealEngineCases.h"

#include <cstdlib>
#include <map>

#include "AppLogic/Settings/Settings.h"

namespace zt::testing {
namespace {

using namespace std::chrono;
using Names = std::vector<std::string>;

// The real engine and gazetteer: a typed sentence ends up in the edited metadata.
TEST_F(RealEngineCasesTest, SentenceIsParsedAndMergedIntoTheEditedMetadata) {
    ASSERT_NO_FATAL_FAILURE(startWithRealEngine());
    dispatch(DataAction::initiateImageDescriptionParsing{"Anna and Bob in Krak\u00f3w on 4 July 2019"});
    // Parsing completes on a later turn, so drainUntil runs queued work until some action has been
    // dispatched, within the 30000 limit passed to it; a false result stops the test before it
    // reads a half-filled state.
    ASSERT_TRUE(queue->drainUntil([&] { return !dispatched.empty(); }, 30000));
    const auto describe = state().active->describe;
    ASSERT_TRUE(describe);
    EXPECT_EQ(describe->people, (Names{"Anna", "Bob"}));
    EXPECT_EQ(describe->date, TimePoint(sys_days(year(2019) / July / 4).time_since_epoch()));
    ASSERT_TRUE(describe->place);
    EXPECT_EQ(describe->place->location->city, "Krak\u00f3w");
    EXPECT_EQ(describe->place->location->countryCode, "PL");

    dispatch(DataAction::applyImageDescription{});
    // The parsed text, people and date are copied into the edited record, and the place is reduced
    // to its city and coordinates, hence the loose latitude check.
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

// The preferred language keeps the region of the user's locale, so a typed
// numeric date is read in the order the user's country writes it.
struct LocaleDate {
    const char* lang;
    unsigned month, day;
};

// Gives gtest the locale string to print in failure messages instead of the struct's raw bytes.
void PrintTo(const LocaleDate& locale, std::ostream* out) { *out << locale.lang; }

class PreferredLanguageDatesTest : public RealEngineCasesTest, public ::testing::WithParamInterface<LocaleDate> {
protected:
    void SetUp() override {
        // Every variable that can decide the locale is saved and unset before the base SetUp, so
        // only the LANG set in the test body reaches Settings::preferredLanguages().
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            if (const char* value = std::getenv(name)) saved[name] = value;
            ::unsetenv(name);
        }
        RealEngineCasesTest::SetUp();
    }
    // All four variables are unset first, and only those that held a value are then restored, so a
    // variable that was absent before the test stays absent.
    void TearDown() override {
        RealEngineCasesTest::TearDown();
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
        for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::map<std::string, std::string> saved;
};

TEST_P(PreferredLanguageDatesTest, NumericDateIsReadInTheOrderOfTheUsersCountry) {
    ::setenv("LANG", GetParam().lang, 1);
    // preferredLanguages() is read only after LANG is set, and its first entry carries the
    // locale's region into the engine.
    ASSERT_NO_FATAL_FAILURE(startWithRealEngine(Settings::preferredLanguages().front()));
    dispatch(DataAction::initiateImageDescriptionParsing{"Anna on 04/07/2019"});
    ASSERT_TRUE(queue->drainUntil([&] { return !dispatched.empty(); }, 30000));
    const auto describe = state().active->describe;
    ASSERT_TRUE(describe);
    // For en_US the expected value is month 4, day 7; the GB, AU and DE cases expect month 7, day
    // 4 for the same string.
    const auto expected = sys_days(year(2019) / month(GetParam().month) / day(GetParam().day));
    EXPECT_EQ(describe->date, TimePoint(expected.time_since_epoch()));
}

INSTANTIATE_TEST_SUITE_P(LocaleFamilies, PreferredLanguageDatesTest,
                         ::testing::Values(LocaleDate{"en_US.UTF-8", 4, 7}, LocaleDate{"en_GB.UTF-8", 7, 4},
                                           LocaleDate{"en_AU.UTF-8", 7, 4}, LocaleDate{"de_DE.UTF-8", 7, 4}),
                         [](const ::testing::TestParamInfo<LocaleDate>& info) {
                             // gtest names allow only letters, digits and underscores, so the
                             // codeset after the dot is cut off: en_US.UTF-8 becomes en_US.
                             std::string name = info.param.lang;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace zt::testing
