// The reader's table over given dictionaries, and over the real fixtures.
#include <gtest/gtest.h>

#include "metadata/reading/ReadImageTagsService.h"
#include "tests/metadata/reading/FakeImageProperties.h"

namespace zt {
namespace {

// Builds the service over a FakeImageProperties holding the given dictionaries and reads once;
// std::nullopt makes a fake with no dictionary at all, which NothingReadableGivesAnEmptyDictionary
// expects to read as no tags.
TagDictionary readWith(std::optional<PropertyDictionary> properties) {
    FakeImageProperties fake(std::move(properties));
    return ReadImageTagsService("/any/image.jpg", fake).readTags();
}

// Returns std::nullopt for a tag that is absent, so an absent tag and a tag whose string value is
// empty stay apart, as the empty-list case needs.
std::optional<std::string> valueOf(const TagDictionary& tags, const std::string& name) {
    const auto it = tags.find(name);
    if (it == tags.end()) return std::nullopt;
    return it->second.stringValue();
}

// Lists are joined, GPS keys gain a GPS prefix, and numbers keep both a numeric and a string
// value; the size check shows that nothing beyond the four input keys is added.
TEST(ReadImageTagsService, ConvertsTextsListsAndNumbers) {
    const TagDictionary tags = readWith(PropertyDictionary{
        {"{IPTC}", dictionary({{"Keywords", texts({"Ann", "Bob"})}, {"City", text("Lyon")}})},
        {"{GPS}", dictionary({{"Latitude", number(48.8584)}, {"LatitudeRef", text("N")}})},
    });
    // The list is joined with a bare comma and no space.
    EXPECT_EQ(valueOf(tags, "Keywords"), "Ann,Bob");
    EXPECT_EQ(valueOf(tags, "City"), "Lyon");
    // ASSERT rather than EXPECT, so at() below is never called on a missing key, where it would
    // throw.
    ASSERT_EQ(tags.count("GPSLatitude"), 1u);
    const ETag& latitude = tags.at("GPSLatitude");
    EXPECT_EQ(latitude.name(), "GPSLatitude");
    EXPECT_EQ(latitude.numericValue(), 48.8584);
    // 48.8584 comes back as written, with no trailing zeros.
    EXPECT_EQ(latitude.stringValue(), "48.8584");
    EXPECT_EQ(valueOf(tags, "GPSLatitudeRef"), "N");
    EXPECT_EQ(tags.size(), 4u);
}

// Dictionary names match in any letter case ({exif}, {TiFf}), while keys inside them must match
// exactly; top-level values, {JFIF}, and a {GPS} entry that is text rather than a dictionary all
// yield nothing.
TEST(ReadImageTagsService, ReadsOnlyTheFourDictionariesInAnyLetterCase) {
    const TagDictionary tags = readWith(PropertyDictionary{
        {"City", text("top level")},
        {"{exif}", dictionary({{"DateTimeOriginal", text("2020:01:02 03:04:05")}})},
        {"{TiFf}", dictionary({{"ImageDescription", text("tiff")}})},
        {"{GPS}", text("not a dictionary")},
        {"{JFIF}", dictionary({{"City", text("jfif")}})},
        {"{Iptc}", dictionary({{"city", text("lower-case key")}})},
    });
    EXPECT_EQ(valueOf(tags, "DateTimeOriginal"), "2020:01:02 03:04:05");
    EXPECT_EQ(valueOf(tags, "ImageDescription"), "tiff");
    EXPECT_EQ(tags.count("City"), 0u);  // keys match exactly; other dictionaries are ignored
    // Only the Exif date and the TIFF description remain.
    EXPECT_EQ(tags.size(), 2u);
}

// Each case reads one set of dictionaries and checks one output tag: result is the tag name looked
// up and expected is its string value; the later cases check how input keys are renamed, such as
// Caption/Abstract to Caption-Abstract and DateTimeDigitized to CreateDate.
TEST(ReadImageTagsService, LaterKeysAndDictionariesWin) {
    struct Case {
        const char* name;
        PropertyDictionary properties;
        const char* result;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"later key of a group",
         {{"{IPTC}", dictionary({{"Sub-location", text("first")}, {"SubLocation", text("second")}})}},
         "Sub-location", "second"},
        {"key order is the group's, not the dictionary's",
         {{"{IPTC}", dictionary({{"SubLocation", text("second")}, {"Sub-location", text("first")}})}},
         "Sub-location", "second"},
        {"later dictionary",
         {{"{TIFF}", dictionary({{"ImageDescription", text("tiff")}})},
          {"{Exif}", dictionary({{"ImageDescription", text("exif")}})}},
         "ImageDescription", "exif"},
        {"a value of another kind stores nothing",
         {{"{IPTC}", dictionary({{"Keywords", texts({"Ann"})}})}, {"{Exif}", dictionary({{"Keywords", other()}})}},
         "Keywords", "Ann"},
        {"IPTC caption", {{"{IPTC}", dictionary({{"Caption/Abstract", text("caption")}})}}, "Caption-Abstract",
         "caption"},
        {"digitized date", {{"{Exif}", dictionary({{"DateTimeDigitized", text("2020:01:02 03:04:05")}})}},
         "CreateDate", "2020:01:02 03:04:05"},
        {"GPS time", {{"{GPS}", dictionary({{"TimeStamp", text("10:11:12")}})}}, "GPSTimeStamp", "10:11:12"},
        {"province", {{"{IPTC}", dictionary({{"Province/State", text("Bavaria")}})}}, "Province-State", "Bavaria"},
        {"country", {{"{IPTC}", dictionary({{"Country/PrimaryLocationName", text("Peru")}})}},
         "Country-PrimaryLocationName", "Peru"},
        {"country code", {{"{IPTC}", dictionary({{"Country/PrimaryLocationCode", text("PE")}})}},
         "Country-PrimaryLocationCode", "PE"},
        {"longitude number", {{"{GPS}", dictionary({{"Longitude", number(2.0)}})}}, "GPSLongitude", "2"},
        {"user comment", {{"{Exif}", dictionary({{"UserComment", text("note")}})}}, "UserComment", "note"},
        {"empty list", {{"{IPTC}", dictionary({{"Keywords", texts({})}})}}, "Keywords", ""},
    };
    // SCOPED_TRACE puts the case name in any failure message, since all cases share one EXPECT.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valueOf(readWith(c.properties), c.result), c.expected);
    }
}

// Each of four unreadable inputs reads as an empty tag dictionary: no properties, an empty
// property dictionary, a text file and a path with no file.
TEST(ReadImageTagsService, NothingReadableGivesAnEmptyDictionary) {
    EXPECT_TRUE(readWith(std::nullopt).empty());
    EXPECT_TRUE(readWith(PropertyDictionary{}).empty());
    // Without a fake, the service reads the file itself; ZT_FIXTURES is the fixture directory,
    // given as a macro at compile time.
    EXPECT_TRUE(ReadImageTagsService(std::string(ZT_FIXTURES) + "/not-an-image.txt").readTags().empty());
    EXPECT_TRUE(ReadImageTagsService(std::string(ZT_FIXTURES) + "/no-such-file.jpg").readTags().empty());
}

class ReadFullFixture : public ::testing::TestWithParam<const char*> {};

// Every format must yield the same tags; the Exif date is expected under both DateTimeOriginal and
// CreateDate, and the description under both ImageDescription and Caption-Abstract.
TEST_P(ReadFullFixture, ReturnsTheWrittenNames) {
    const TagDictionary tags = ReadImageTagsService(std::string(ZT_FIXTURES) + "/" + GetParam()).readTags();
    const std::map<std::string, std::string> expected = {
        {"DateTimeOriginal", "2021:07:14 09:30:05"},
        {"CreateDate", "2021:07:14 09:30:05"},
        {"ImageDescription", "Picnic by the river"},
        {"Caption-Abstract", "Picnic by the river"},
        {"Keywords", "Ann,Bob"},
        {"Sub-location", "Champ de Mars"},
        {"City", "Paris"},
        {"Province-State", "Île-de-France"},
        {"Country-PrimaryLocationName", "France"},
        {"GPSLatitude", "48.8584"},
        {"GPSLatitudeRef", "N"},
        {"GPSLongitude", "2.2945"},
        {"GPSLongitudeRef", "E"},
        {"GPSTimeStamp", "10:11:12"},
    };
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(valueOf(tags, name), value);
    }
}

// Runs ReturnsTheWrittenNames once per file: the same metadata in JPEG, PNG, TIFF and HEIC.
INSTANTIATE_TEST_SUITE_P(Formats, ReadFullFixture,
                         ::testing::Values("exif-iptc-gps.jpg", "exif-iptc-gps.png", "exif-iptc-gps.tif",
                                           "exif-iptc-gps.heic"));

}  // namespace
}  // namespace zt
