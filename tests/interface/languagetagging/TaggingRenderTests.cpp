/*
 * Checks how the tagging panel turns recent values and recognised description data into menus and
 * fields, and how a chosen menu item maps back to a recent value. The recent people, places and
 * dates from recentTags are listed only when something is selected, and a place without an address
 * is left out of the menu. Because of that gap, placeIndexes records which recent place each place
 * item stands for. reusedIndexForChoice uses those indexes to turn an item number back into a
 * recent index.
 */
#include <gtest/gtest.h>

#include "AppLogic/Storage/RecentlyUsedNLTTags.h"
#include "interface/panels/languagetagging/TaggingRender.h"
#include "tagging/places/Place.h"

namespace zt::ui {
namespace {

using namespace std::chrono;
using Strings = std::vector<std::string>;

// Builds a place whose record carries only a city. If the factory returns no record, a default one
// is used, so the place never holds a null record.
std::shared_ptr<LocatedPlace> placeIn(std::optional<std::string> city, const char* searchText) {
    auto record = ZVCorvane::corvaneUsingSublocation(std::nullopt, std::move(city), std::nullopt, std::nullopt,
                                                     std::nullopt, nullptr);
    if (!record) record = std::make_shared<ZVCorvane>();
    return std::make_shared<LocatedPlace>(searchText, record);
}

RecentlyUsedNLTTags recentTags() {
    RecentlyUsedNLTTags recent;
    recent.people = {{"Anna", "Bob"}, {"Cy"}};
    // The middle place has no city. The menu skips it, so placeIndexes has to map the items past
    // it.
    recent.places = {placeIn("Kraków", "krk"), placeIn(std::nullopt, "nowhere"), placeIn("Wien", "vie")};
    recent.dates = {TimePoint(sys_days(year(2019) / July / 4).time_since_epoch())};
    return recent;
}

TEST(TaggingRender, RecentValuesOnlyWithASelection) {
    const auto recent = recentTags();
    // The last argument acts as the selection count. With 0, each menu holds only its title item
    // and the buttons stay disabled.
    const TaggingView none = renderTagging(nullptr, &recent, 0);
    EXPECT_EQ(none.peopleItems, Strings{"People"});
    EXPECT_EQ(none.placeItems, Strings{"Place"});
    EXPECT_EQ(none.dateItems, Strings{"Date"});
    EXPECT_FALSE(none.buttonsEnabled);
    EXPECT_FALSE(none.text);

    const TaggingView some = renderTagging(nullptr, &recent, 2);
    EXPECT_EQ(some.peopleItems, (Strings{"People", "Anna, Bob", "Cy"}));
    // A place with no address shows no item and shifts no index.
    EXPECT_EQ(some.placeItems, (Strings{"Place", "Kraków", "Wien"}));
    // Item 1 is recent place 0 ("Kraków") and item 2 is recent place 2 ("Wien"); recent place 1
    // has no item.
    EXPECT_EQ(some.placeIndexes, (std::vector<int>{0, 2}));
    EXPECT_EQ(some.dateItems, (Strings{"Date", mediumDateText(recent.dates[0])}));
    EXPECT_TRUE(some.buttonsEnabled);
}

TEST(TaggingRender, RecognisedValuesFillTheFields) {
    DescribeData describe("Anna and Bob in Kraków", placeIn("Kraków", "Kraków"),
                          TimePoint(sys_days(year(2019) / July / 4).time_since_epoch()), Strings{"Anna", "Bob"});
    const TaggingView view = renderTagging(&describe, nullptr, 1);
    EXPECT_EQ(view.text, "Anna and Bob in Kraków");
    EXPECT_EQ(view.dateField, describe.formattedDate().value());
    EXPECT_EQ(view.locationField, "Kraków");
    EXPECT_EQ(view.peopleField, "Anna, Bob");

    // With no place, date or people, each field renders as an empty string, not as a missing
    // value.
    DescribeData empty("typed", nullptr, std::nullopt, std::nullopt);
    const TaggingView bare = renderTagging(&empty, nullptr, 1);
    EXPECT_EQ(bare.text, "typed");
    EXPECT_EQ(bare.dateField, "");
    EXPECT_EQ(bare.locationField, "");
    EXPECT_EQ(bare.peopleField, "");
}

TEST(TaggingRender, ChoiceIndexes) {
    struct Case {
        TaggingValue value;
        int item;
        std::optional<int> index;
    };
    const std::vector<int> places{0, 2};
    // Item 0 is the title and gives -1. People and date items shift down by one (people item 2
    // gives 1). Place items go through places (item 2 gives places[1], which is 2). An item past
    // the end of places, such as 3, gives no index.
    const Case cases[] = {
        {TaggingValue::people, 2, 1},  {TaggingValue::people, 0, -1}, {TaggingValue::date, 1, 0},
        {TaggingValue::place, 2, 2},   {TaggingValue::place, 1, 0},   {TaggingValue::place, 0, -1},
        {TaggingValue::place, 3, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reusedIndexForChoice(c.value, c.item, places), c.index)
            << static_cast<int>(c.value) << " item " << c.item;
    }
}

}  // namespace
}  // namespace zt::ui
