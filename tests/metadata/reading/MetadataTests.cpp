// The record's tag list, its reading from tag values, and its indicators.
#include <gtest/gtest.h>

#include <utility>

#include "AppLogic/Settings/Settings.h"
#include "metadata/reading/Metadata.h"
#include "tests/metadata/reading/TestSetup.h"

namespace zt {
namespace {

using testing_support::localDate;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Flattens tags into name and value pairs, writing ? for a missing name and (none) for a missing
// value, so a gtest diff shows the gap instead of dereferencing an empty optional.
Pairs pairsOf(const std::vector<ETag>& tags) {
    Pairs pairs;
    for (const auto& tag : tags) pairs.emplace_back(tag.name().value_or("?"), tag.stringValue().value_or("(none)"));
    return pairs;
}

// Reorders the factory's arguments so the country code comes last and can default to nullopt; it
// is forwarded between country and location.
std::shared_ptr<ZVCorvane> placeOf(ZVText sublocation, ZVText city, ZVText state, ZVText country,
                                   std::shared_ptr<ZVLocation> location, ZVText countryCode = std::nullopt) {
    return ZVCorvane::corvaneUsingSublocation(sublocation, city, state, country, countryCode, location);
}

// insert_or_assign lets a later pair with the same name replace an earlier one.
TagDictionary tagsOf(const Pairs& pairs) {
    TagDictionary tags;
    for (const auto& [name, value] : pairs) tags.insert_or_assign(name, ETag::tagUsingName(name, value));
    return tags;
}

// 2021-07-14 09:30:05 in the local zone set up for the tests; its tag text is 2021:07:14 09:30:05.
const auto kDate = localDate(2021, 7, 14, 9, 30, 5);

// Nine tags: two dates, five description tags written empty so any existing description is
// removed, and the program name and version. Keyword and place tags are left out when people is
// nullopt and the place is null.
TEST(MetadataMakeTags, OnlyADateWritesNineTagsAndDeletesTheDescription) {
    const Metadata metadata(kDate, std::nullopt, std::nullopt, nullptr);
    EXPECT_EQ(pairsOf(metadata.makeTags()), (Pairs{
                                                {"DateTimeOriginal", "2021:07:14 09:30:05"},
                                                {"CreateDate", "2021:07:14 09:30:05"},
                                                {"Caption-Abstract", ""},
                                                {"XMP-dc:Description-x-default", ""},
                                                {"PNG:Description", ""},
                                                {"EXIF:ImageDescription", ""},
                                                {"XMP-tiff:ImageDescription-x-default", ""},
                                                {"OriginatingProgram", Settings::bundleName()},
                                                {"ProgramVersion", Settings::bundleShortVersion()},
                                            }));
}

TEST(MetadataMakeTags, AFullRecordWritesEveryTagInOrder) {
    const auto stamp = localDate(2021, 7, 14, 18, 5, 9);
    const Metadata metadata(kDate, "Picnic", std::vector<std::string>{"Ann", "Bob"},
                            placeOf("Plaza", "Santiago", "RM", "Chile", ZVLocation::locationUsing(-33.5, -70.25, stamp),
                                    "CL"));
    EXPECT_EQ(pairsOf(metadata.makeTags()), (Pairs{
                                                {"DateTimeOriginal", "2021:07:14 09:30:05"},
                                                {"CreateDate", "2021:07:14 09:30:05"},
                                                {"Caption-Abstract", "Picnic"},
                                                {"XMP-dc:Description-x-default", "Picnic"},
                                                {"PNG:Description", "Picnic"},
                                                {"EXIF:ImageDescription", "Picnic"},
                                                {"XMP-tiff:ImageDescription-x-default", "Picnic"},
                                                {"Keywords", "Ann,Bob"},
                                                {"Subject", "Ann,Bob"},
                                                {"Sub-location", "Plaza"},
                                                {"Location", "Plaza"},
                                                {"City", "Santiago"},
                                                {"XMP-photoshop:City", "Santiago"},
                                                {"Province-State", "RM"},
                                                {"State", "RM"},
                                                {"Country-PrimaryLocationName", "Chile"},
                                                {"Country", "Chile"},
                                                {"GPSLatitude", "33.5"},
                                                {"GPSLatitudeRef", "S"},
                                                {"GPSLongitude", "70.25"},
                                                {"GPSLongitudeRef", "W"},
                                                {"GPSTimeStamp", "18:05:09"},
                                                {"OriginatingProgram", Settings::bundleName()},
                                                {"ProgramVersion", Settings::bundleShortVersion()},
                                            }));
}

// Unlike nullopt people, an empty list writes empty Keywords and Subject. A place always writes
// its sublocation tags, empty when it has none, while tags for a missing city, state or country
// are omitted.
TEST(MetadataMakeTags, AbsentFieldsAndPartialPlaces) {
    struct Case {
        const char* name;
        Metadata metadata;
        Pairs middle;  // the tags between the description and the program name
    };
    const std::vector<Case> cases = {
        {"no date, no place", Metadata(), {}},
        {"empty people list deletes keywords",
         Metadata(std::nullopt, std::nullopt, std::vector<std::string>{}, nullptr),
         {{"Keywords", ""}, {"Subject", ""}}},
        {"city without state or sublocation",
         Metadata(std::nullopt, std::nullopt, std::nullopt, placeOf(std::nullopt, "Lyon", std::nullopt, std::nullopt, nullptr)),
         {{"Sub-location", ""}, {"Location", ""}, {"City", "Lyon"}, {"XMP-photoshop:City", "Lyon"}}},
        {"country code is never written",
         Metadata(std::nullopt, std::nullopt, std::nullopt, placeOf(std::nullopt, std::nullopt, std::nullopt, "Peru", nullptr, "PE")),
         {{"Sub-location", ""}, {"Location", ""}, {"Country-PrimaryLocationName", "Peru"}, {"Country", "Peru"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Date and description tags are always written, empty when absent; only the middle part
        // differs between cases.
        Pairs expected = {{"DateTimeOriginal", ""},
                          {"CreateDate", ""},
                          {"Caption-Abstract", ""},
                          {"XMP-dc:Description-x-default", ""},
                          {"PNG:Description", ""},
                          {"EXIF:ImageDescription", ""},
                          {"XMP-tiff:ImageDescription-x-default", ""}};
        expected.insert(expected.end(), c.middle.begin(), c.middle.end());
        expected.emplace_back("OriginatingProgram", Settings::bundleName());
        expected.emplace_back("ProgramVersion", Settings::bundleShortVersion());
        EXPECT_EQ(pairsOf(c.metadata.makeTags()), expected);
    }
}

// Coordinates print in their shortest round-tripping decimal form with no exponent: 0.00001 stays
// as written and 179.99999999999997 keeps every digit. Negative zero prints as 0 with N, so the
// hemisphere follows the value being below zero, not its sign bit.
TEST(MetadataMakeTags, CoordinatesAreShortestDecimalTexts) {
    struct Case {
        double latitude, longitude;
        const char *lat, *latRef, *lon, *lonRef;
    };
    for (const Case& c : {Case{48.8584, 2.0, "48.8584", "N", "2", "E"},
                          Case{0.00001, -0.1, "0.00001", "N", "0.1", "W"},
                          Case{-0.0, 179.99999999999997, "0", "N", "179.99999999999997", "E"},
                          Case{0.0, -12.5, "0", "N", "12.5", "W"}}) {
        SCOPED_TRACE(c.lat);
        const Metadata metadata(std::nullopt, std::nullopt, std::nullopt,
                                placeOf(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                        ZVLocation::locationUsing(c.latitude, c.longitude, kDate)));
        TagDictionary tags;
        // Indexes the written tags by name so each GPS tag can be looked up whatever its position.
        for (const auto& tag : metadata.makeTags()) tags.insert_or_assign(*tag.name(), tag);
        EXPECT_EQ(tags.at("GPSLatitude").stringValue(), c.lat);
        EXPECT_EQ(tags.at("GPSLatitudeRef").stringValue(), c.latRef);
        EXPECT_EQ(tags.at("GPSLongitude").stringValue(), c.lon);
        EXPECT_EQ(tags.at("GPSLongitudeRef").stringValue(), c.lonRef);
    }
}

TEST(MetadataMakeTags, OnlyALocationWithItsOwnTimeWritesTheGpsTime) {
    const auto untimed = ZVLocation::locationUsing(10, 20, std::nullopt);
    (void)untimed->description();  // a log line stamps it with the clock: still no time of its own
    // A location timed at 18:05:09 local time; only its time of day is expected in the tag.
    const auto timed = ZVLocation::locationUsing(10, 20, localDate(2000, 1, 1, 18, 5, 9));
    for (const auto& [location, expected] : {std::pair{untimed, std::optional<std::string>{}},
                                             std::pair{timed, std::optional<std::string>{"18:05:09"}}}) {
        const Metadata metadata(std::nullopt, std::nullopt, std::nullopt,
                                placeOf(std::nullopt, std::nullopt, std::nullopt, std::nullopt, location));
        std::optional<std::string> written;
        // Keeps the last GPSTimeStamp found; nullopt means no such tag was written.
        for (const auto& tag : metadata.makeTags())
            if (tag.name() == "GPSTimeStamp") written = tag.stringValue();
        EXPECT_EQ(written, expected);
    }
}

TEST(MetadataFromTags, Dates) {
    struct Case {
        const char* name;
        Pairs tags;
        std::optional<Metadata::Date> expected;
    };
    // DateTimeOriginal wins whenever it is present, even if it cannot be parsed: CreateDate is
    // read only when the original tag is missing.
    const std::vector<Case> cases = {
        {"original date", {{"DateTimeOriginal", "2021:07:14 09:30:05"}}, kDate},
        {"create date when no original tag", {{"CreateDate", "2021:07:14 09:30:05"}}, kDate},
        {"an unparsable original is not replaced by the create date",
         {{"DateTimeOriginal", "yesterday"}, {"CreateDate", "2021:07:14 09:30:05"}}, std::nullopt},
        {"second format with fraction and zone",
         {{"DateTimeOriginal", "2021:07:14 07:30:05.5+0000"}},
         kDate + std::chrono::milliseconds(500)},
        {"no such day", {{"DateTimeOriginal", "2020:02:31 10:00:00"}}, std::nullopt},
        {"all zeros", {{"DateTimeOriginal", "0000:00:00 00:00:00"}}, std::nullopt},
        {"non-ASCII digits", {{"DateTimeOriginal", "٢٠٢١:07:14 09:30:05"}}, std::nullopt},
        {"no tag", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fractional case equals kDate plus 500 ms only if the test zone is two hours ahead of
        // UTC on that day, since 07:30:05.5+0000 is read as UTC. Impossible days such as
        // 2020:02:31 and all-zero dates give nullopt rather than rolling over, and digits outside
        // ASCII are refused.
        EXPECT_EQ(Metadata(tagsOf(c.tags)).date, c.expected);
    }
}

TEST(MetadataFromTags, LocationsAndPlaces) {
    const Pairs gps = {{"GPSLatitude", "33.5"}, {"GPSLatitudeRef", "s"}, {"GPSLongitude", "70.25"},
                       {"GPSLongitudeRef", "W"}, {"GPSTimeStamp", "18:05:09"}};
    {
        SCOPED_TRACE("lower-case reference, time of day");
        // A lower-case s still gives a southern latitude, -33.5.
        const Metadata metadata(tagsOf(gps));
        ASSERT_TRUE(metadata.place && metadata.place->location);
        EXPECT_EQ(metadata.place->location->latitude, -33.5);
        EXPECT_EQ(metadata.place->location->longitude, -70.25);
        // A GPS time alone carries no day; it is compared with 18:05:09 on 2000-01-01 from
        // localDate.
        EXPECT_EQ(metadata.place->location->timestamp(), localDate(2000, 1, 1, 18, 5, 9));
    }
    struct Case {
        const char* name;
        Pairs tags;
        bool hasLocation;
        bool hasPlace;
    };
    // A location needs valid references, finite numbers and not exactly 0, 0; one zero axis is
    // fine. A place exists when there is a location or a place text. The country code alone makes
    // none, and a failed location still leaves the texts, as the City case shows.
    const std::vector<Case> cases = {
        {"missing latitude reference keeps the texts", {{"GPSLatitude", "1"}, {"GPSLongitude", "2"}, {"GPSLongitudeRef", "E"}, {"City", "Lyon"}}, false, true},
        {"bad reference", {{"GPSLatitude", "1"}, {"GPSLatitudeRef", "X"}, {"GPSLongitude", "2"}, {"GPSLongitudeRef", "E"}}, false, false},
        {"not a number", {{"GPSLatitude", "nan"}, {"GPSLatitudeRef", "N"}, {"GPSLongitude", "2"}, {"GPSLongitudeRef", "E"}}, false, false},
        {"zero zero is no position", {{"GPSLatitude", "0"}, {"GPSLatitudeRef", "N"}, {"GPSLongitude", "0"}, {"GPSLongitudeRef", "E"}}, false, false},
        {"position only", {{"GPSLatitude", "0"}, {"GPSLatitudeRef", "N"}, {"GPSLongitude", "2"}, {"GPSLongitudeRef", "E"}}, true, true},
        {"country code alone makes no place", {{"Country-PrimaryLocationCode", "FR"}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Metadata metadata(tagsOf(c.tags));
        EXPECT_EQ(metadata.place != nullptr, c.hasPlace);
        // place && location converts to bool, so it compares directly with hasLocation.
        EXPECT_EQ(metadata.place && metadata.place->location, c.hasLocation);
    }
    {
        SCOPED_TRACE("a bad time keeps the position without time");
        Pairs tags = gps;
        // The last pair is GPSTimeStamp; 25:00:00 is no valid time, yet the position is kept.
        tags.back().second = "25:00:00";
        const Metadata metadata(tagsOf(tags));
        ASSERT_TRUE(metadata.place && metadata.place->location);
    }
    {
        SCOPED_TRACE("texts and their alternatives");
        // Location, State and Country fill the place when the preferred tags are missing, and the
        // country code is read even though it is never written.
        const Metadata metadata(tagsOf({{"Location", "Quay"}, {"City", "Lyon"}, {"State", "Rhône"},
                                        {"Country", "France"}, {"Country-PrimaryLocationCode", "FR"}}));
        ASSERT_TRUE(metadata.place);
        EXPECT_EQ(metadata.place->sublocation, "Quay");
        EXPECT_EQ(metadata.place->state, "Rhône");
        EXPECT_EQ(metadata.place->country, "France");
        EXPECT_EQ(metadata.place->countryCode, "FR");
        // When both are present, Sub-location beats Location and Province-State beats State.
        const Metadata preferred(tagsOf({{"Sub-location", "Dock"}, {"Location", "Quay"},
                                         {"Province-State", "ARA"}, {"State", "Rhône"}}));
        ASSERT_TRUE(preferred.place);
        EXPECT_EQ(preferred.place->sublocation, "Dock");
        EXPECT_EQ(preferred.place->state, "ARA");
    }
}

TEST(MetadataFromTags, PeopleAndDescription) {
    using People = std::optional<std::vector<std::string>>;
    struct Case {
        Pairs tags;
        People people;
        std::optional<std::string> describe;
    };
    // Keywords are split on commas: empty pieces are dropped, spaces are kept, and Keywords wins
    // over Subject. Caption-Abstract wins the description even when empty, ImageDescription beats
    // UserComment, and UserComment is used when nothing else is there.
    const std::vector<Case> cases = {
        {{{"Keywords", "Ann,,Bob"}}, std::vector<std::string>{"Ann", "Bob"}, std::nullopt},
        {{{"Keywords", "Ann, Bob"}}, std::vector<std::string>{"Ann", " Bob"}, std::nullopt},
        {{{"Subject", "Cy"}}, std::vector<std::string>{"Cy"}, std::nullopt},
        {{{"Keywords", "Ann"}, {"Subject", "Cy"}}, std::vector<std::string>{"Ann"}, std::nullopt},
        {{{"UserComment", "u"}, {"ImageDescription", "i"}}, std::nullopt, "i"},
        {{{"UserComment", "u"}, {"ImageDescription", "i"}, {"Description", "d"}, {"Caption-Abstract", "c"}},
         std::nullopt, "c"},
        {{{"UserComment", "u"}}, std::nullopt, "u"},
        {{{"Caption-Abstract", ""}, {"ImageDescription", "i"}}, std::nullopt, ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The index names the failing case, since the cases carry no name.
        SCOPED_TRACE(i);
        const Metadata metadata(tagsOf(cases[i].tags));
        EXPECT_EQ(metadata.people, cases[i].people);
        EXPECT_EQ(metadata.describe, cases[i].describe);
    }
}

TEST(MetadataDetectors, DescriptionsPerField) {
    using Map = std::map<MetadataDetector, std::string>;
    // Both places have coordinates and differ only in the state.
    const auto full = placeOf(std::nullopt, "Paris", "IDF", "France", ZVLocation::locationUsing(48.8, 2.3, kDate));
    const auto noState = placeOf(std::nullopt, "Paris", std::nullopt, "France", ZVLocation::locationUsing(48.8, 2.3, kDate));
    // A default place with no texts and no location.
    const auto empty = std::make_shared<ZVCorvane>();
    struct Case {
        const char* name;
        Metadata metadata;
        Map expected;
        int raw;
    };
    // The raw values show the bits: date and keyword together make 9, describe is 16, fullLocation
    // 2 and partialLocation 4, so a described full location is 18. Keywords display joined by
    // comma and space, unlike the tags. Without a state the place counts as partial, and a place
    // with no texts shows Unknown.
    const std::vector<Case> cases = {
        {"nothing", Metadata(), {}, 0},
        {"date and people",
         Metadata(kDate, std::nullopt, std::vector<std::string>{"Ann", "Bob"}, nullptr),
         {{MetadataDetector::date, "2021:07:14 09:30:05"}, {MetadataDetector::keyword, "Ann, Bob"}},
         9},
        {"full location", Metadata(std::nullopt, "x", std::nullopt, full),
         {{MetadataDetector::describe, "x"}, {MetadataDetector::fullLocation, "Paris, IDF, France"}}, 18},
        {"partial location", Metadata(std::nullopt, std::nullopt, std::nullopt, noState),
         {{MetadataDetector::partialLocation, "Paris, France"}}, 4},
        {"place without address", Metadata(std::nullopt, std::nullopt, std::nullopt, empty),
         {{MetadataDetector::partialLocation, "Unknown"}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.metadata.detectorDescriptions(), c.expected);
        EXPECT_EQ(c.metadata.detectors().rawValue(), c.raw);
    }
}

TEST(MetadataDetectors, FlagSetOperations) {
    // Built from a list of flags; its bits match MetadataDetector(9).
    const MetadataDetector set{MetadataDetector::date, MetadataDetector::keyword};
    EXPECT_EQ(set.rawValue(), 9);
    EXPECT_TRUE(set.contains(MetadataDetector::keyword));
    EXPECT_FALSE(set.contains(MetadataDetector::describe));
    // set is const, so | yields a new value: describe, 16, added to 9 gives 25.
    EXPECT_EQ((set | MetadataDetector::describe).rawValue(), 25);
    // Equal bits hash equally, whether the set was built from flags or from its raw value.
    EXPECT_EQ(std::hash<MetadataDetector>{}(set), std::hash<MetadataDetector>{}(MetadataDetector(9)));
}

}  // namespace
}  // namespace zt
