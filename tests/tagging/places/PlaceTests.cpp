/*
 * Checks the place model through its public interface: equality between Place, LocatedPlace and
 * NamedPlace, their description strings, and their JSON form. The JSON tests fix the exact key
 * order and bytes written, the decoding error chosen for each malformed input, the clamping of far
 * timestamps, and that output stays the same under a comma-decimal locale. A shared helper builds
 * a fully filled location record whose position carries a fixed reference time, so expected
 * strings stay constant.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <locale>
#include <string>

#include "platform/base/ExifDate.h"
#include "tagging/places/Place.h"

namespace zt {
namespace {

// Encoded timestamps count seconds from this instant: a position stamped with it is written as
// "timestamp":0.0 below.
const ZVDate kReference = std::chrono::system_clock::from_time_t(978307200);  // 2001-01-01 UTC

// Each call makes a new record, and the equality test relies on two calls giving records that
// compare unequal.
std::shared_ptr<ZVCorvane> paris() {
    return ZVCorvane::corvaneUsingSublocation("Tour Eiffel", "Paris", "IDF", "75007", "France", "FR",
                                              ZVLocation::locationUsing(48.8584, 2.2945, kReference));
}

// Equality checks the dynamic type on both sides, so a LocatedPlace never equals a Place or
// NamedPlace with the same search text, and a NamedPlace also compares its name.
TEST(PlaceModelTest, EqualityByDynamicTypeAndFields) {
    auto record = paris();
    auto plain = std::make_shared<Place>("Lake");
    auto located = std::make_shared<LocatedPlace>("Lake", record);
    auto named = std::make_shared<NamedPlace>("Lake", record, "Lake");

    EXPECT_TRUE(*plain == Place("Lake"));
    // Search text compares exactly, so a trailing space is enough to differ.
    EXPECT_FALSE(*plain == Place("Lake "));
    EXPECT_FALSE(*plain == *located);
    EXPECT_FALSE(*located == *plain);
    EXPECT_FALSE(*located == *named);
    EXPECT_FALSE(*named == *located);
    EXPECT_TRUE(*located == LocatedPlace("Lake", record));
    EXPECT_TRUE(*named == NamedPlace("Lake", record, "Lake"));
    EXPECT_FALSE(*named == NamedPlace("Lake", record, "Other"));
    // Location records compare by object, not by their fields.
    EXPECT_FALSE(*located == LocatedPlace("Lake", paris()));

    // placeListsEqual compares element by element by value: fresh pointers to equal places match,
    // while a shorter list or the same places in another order do not.
    std::vector<std::shared_ptr<Place>> list{plain, located, named};
    EXPECT_TRUE(placeListsEqual(list, {std::make_shared<Place>("Lake"), std::make_shared<LocatedPlace>("Lake", record),
                                       std::make_shared<NamedPlace>("Lake", record, "Lake")}));
    EXPECT_FALSE(placeListsEqual(list, {plain, located}));
    EXPECT_FALSE(placeListsEqual(list, {plain, named, located}));
}

TEST(PlaceModelTest, Descriptions) {
    EXPECT_EQ(Place("Lake").description(), "<Place searchText: Lake>");
    auto city = ZVCorvane::corvaneUsingSublocation(std::nullopt, "Lyon", std::nullopt, std::nullopt, std::nullopt,
                                                   nullptr);
    // Missing address fields are left out of the address text, an absent position prints as
    // "(null)", and the address and position parts are separated by " \r ".
    EXPECT_EQ(LocatedPlace("Lyon", city).description(),
              "<LocatedPlace searchText: Lyon, location: address: Lyon \r location: (null)>");
    EXPECT_EQ(NamedPlace("Home", paris(), "Home").description(),
              "<NamedPlace searchText: Home, location: address: Tour Eiffel, Paris, IDF, 75007, France \r location: "
              "48.858400 2.294500 , timestamp: 2001-01-01 00:00:00 +0000, name: Home>");
}

TEST(PlaceJsonTest, EncodingOrderAndNamedPlaces) {
    LocatedPlace located("Eiffel", paris());
    // Address keys come first in a fixed order, then searchText, then lat, lon and timestamp;
    // postalCode is not written, so decoding loses it.
    EXPECT_EQ(located.toJson().dump(),
              R"({"sublocation":"Tour Eiffel","city":"Paris","state":"IDF","country":"France","countryCode":"FR",)"
              R"("searchText":"Eiffel","lat":48.8584,"lon":2.2945,"timestamp":0.0})");
    EXPECT_EQ(Place("Lake").toJson().dump(), R"({"searchText":"Lake"})");

    // A NamedPlace writes the same JSON as its LocatedPlace, without the name, so decoding gives
    // back a plain LocatedPlace.
    NamedPlace named("Eiffel", located.location, "My tower");
    EXPECT_EQ(named.toJson(), located.toJson());
    auto decoded = LocatedPlace::decode(named.toJson());
    ASSERT_TRUE(decoded);
    // Binding a reference makes typeid report the dynamic type of the decoded object instead of
    // the static pointer type.
    const Place& decodedPlace = *decoded.place;
    EXPECT_EQ(typeid(decodedPlace), typeid(LocatedPlace));
    EXPECT_EQ(decoded.place->searchText, "Eiffel");
    EXPECT_EQ(decoded.place->location->city, "Paris");
    EXPECT_FALSE(decoded.place->location->postalCode);  // not written
    EXPECT_EQ(decoded.place->location->location->latitude, 48.8584);
    EXPECT_EQ(decoded.place->location->location->timestamp(), kReference);

    // A position without a stored time is stamped when written.
    auto unstamped = ZVCorvane::corvaneUsingLocation(ZVLocation::locationUsing(1, 2, std::nullopt));
    auto json = LocatedPlace("X", unstamped).toJson();
    ASSERT_TRUE(json.contains("timestamp"));
    // The written value must match what the record's own timestamp() reports afterwards, to within
    // a microsecond of rounding.
    auto written = dateFromReferenceSeconds(json["timestamp"].get<double>());
    EXPECT_LT(std::chrono::abs(written - unstamped->location->timestamp()), std::chrono::microseconds(1));
}

TEST(PlaceJsonTest, PlaceWithoutPositionRoundTrips) {
    auto city = ZVCorvane::corvaneUsingSublocation(std::nullopt, "Lyon", std::nullopt, "France", std::nullopt,
                                                   nullptr);
    auto json = LocatedPlace("Lyon", city).toJson();
    // With no position, lat, lon and timestamp are all omitted, and decoding restores a null
    // position.
    EXPECT_EQ(json.dump(), R"({"city":"Lyon","country":"France","searchText":"Lyon"})");
    auto decoded = LocatedPlace::decode(json);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.place->location->city, "Lyon");
    EXPECT_EQ(decoded.place->location->location, nullptr);

    // Encoding a list and decoding it back keeps both entries in their order.
    auto list = decodeLocatedPlaces(encodeLocatedPlaces({std::make_shared<LocatedPlace>("Lyon", city),
                                                         std::make_shared<LocatedPlace>("Eiffel", paris())}));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[1]->searchText, "Eiffel");
}

TEST(PlaceJsonTest, DecodingFailures) {
    struct Case {
        const char* json;
        std::optional<PlaceDecodingError> error;
    };
    // Each case pairs an input with its expected error, or nullopt for success. A position of 0,0
    // with no address field fails, and one address field is enough to pass. lat without lon fails.
    // Wrong types in location keys give the generic common error, while null is accepted for
    // optional keys. Only problems with searchText produce the specific codes.
    const Case cases[] = {
        {R"({"lat":0,"lon":0,"searchText":"X"})", PlaceDecodingError::common},
        {R"({"lat":0,"lon":0,"city":"Lyon","searchText":"X"})", std::nullopt},
        {R"({"searchText":"X"})", PlaceDecodingError::common},
        {R"({"lat":1,"city":"Lyon","searchText":"X"})", PlaceDecodingError::common},
        {R"({"lat":"1","lon":2,"searchText":"X"})", PlaceDecodingError::common},
        {R"({"lat":1,"lon":2,"timestamp":"yesterday","searchText":"X"})", PlaceDecodingError::common},
        {R"({"lat":1,"lon":2,"city":5,"searchText":"X"})", PlaceDecodingError::common},
        {R"({"lat":1,"lon":2,"timestamp":null,"city":null,"searchText":"X"})", std::nullopt},
        {R"({"lat":1,"lon":2})", PlaceDecodingError::keyNotFound},
        {R"({"lat":1,"lon":2,"searchText":7})", PlaceDecodingError::typeMismatch},
        {R"({"lat":1,"lon":2,"searchText":null})", PlaceDecodingError::valueNotFound},
        // The location keys are read first: their failure wins.
        {R"({"lat":0,"lon":0})", PlaceDecodingError::common},
        {R"([1,2])", PlaceDecodingError::notAnObject},
    };
    for (const auto& c : cases) {
        auto decoded = LocatedPlace::decode(OrderedJson::parse(c.json));
        EXPECT_EQ(decoded.error, c.error) << c.json;
        // A result carries a place exactly when it carries no error.
        EXPECT_EQ(decoded.place != nullptr, !c.error) << c.json;
    }

    // A timestamp too large for the time type is clamped to TimePoint::max() instead of failing.
    auto farStamp = LocatedPlace::decode(OrderedJson::parse(R"({"lat":1,"lon":2,"timestamp":1e300,"searchText":"X"})"));
    ASSERT_TRUE(farStamp);
    EXPECT_EQ(farStamp.place->location->location->timestamp(), TimePoint::max());

    // Place::decode reads only searchText: a missing key gives keyNotFound, and extra location
    // keys are ignored.
    EXPECT_EQ(Place::decode(OrderedJson::parse(R"({"lat":0})")).error, PlaceDecodingError::keyNotFound);
    EXPECT_EQ(Place::decode(OrderedJson::parse(R"({"searchText":"Lake","city":"x"})")).place->searchText, "Lake");
    // A list fails as a whole if any element fails to decode, here the second, which has only
    // searchText; input that is not an array also fails.
    EXPECT_FALSE(decodeLocatedPlaces(OrderedJson::parse(R"([{"city":"Lyon","searchText":"A"},{"searchText":"B"}])")));
    EXPECT_FALSE(decodeLocatedPlaces(OrderedJson::parse(R"({"searchText":"B"})")));
}

TEST(PlaceJsonTest, CommaDecimalLocaleGivesTheSameBytes) {
    LocatedPlace located("Eiffel", paris());
    const auto text = located.toJson().dump();
    // The string copy is needed because the next setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    std::string previous = std::setlocale(LC_ALL, nullptr);
    // Both the C locale and the C++ global locale are switched, so number formatting through
    // either path would use a comma decimal separator; the test is skipped where the locale is
    // missing.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    auto previousGlobal = std::locale::global(std::locale("de_DE.UTF-8"));

    // Output bytes must equal those written under the original locale, and parsing them must still
    // read the point as the decimal separator.
    EXPECT_EQ(located.toJson().dump(), text);
    auto decoded = LocatedPlace::decode(OrderedJson::parse(text));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.place->location->location->latitude, 48.8584);

    // Restores the C++ global locale first, then the C locale, to the saved values.
    std::locale::global(previousGlobal);
    std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
}  // namespace zt
