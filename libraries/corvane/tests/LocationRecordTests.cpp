/*
 * Checks the corvane location and place records. It covers when a coordinate pair counts as a
 * position, and how a missing timestamp is stamped once on first read, even when several threads
 * read at the same moment. It covers how the factories refuse input that names nothing. The
 * address, description and placemark tests fix the exact text formats, and which fields are
 * joined, skipped or carried over. The last tests fix when one place counts as a more specific
 * form of another, and the exported version symbols.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "corvane/Corvane.h"

namespace {

// Fixed instant so the description texts below can be compared exactly.
const ZVDate kReference = std::chrono::system_clock::from_time_t(978307200);  // 2001-01-01 00:00:00 UTC

// Only a pair that is zero in both coordinates is refused. -0.0 compares equal to 0.0, so it is
// refused too, while -0.0001 or a single zero coordinate still gives a position. Out-of-range
// values such as 95, 200 are kept as given.
TEST(ZVLocationTest, ZeroZeroIsNoPositionButOneZeroCoordinateIs) {
    struct Case {
        double latitude, longitude;
        bool position;
    };
    for (const auto& c : {Case{0.0, 0.0, false}, Case{-0.0, 0.0, false}, Case{0.0, 12.5, true},
                          Case{-0.0001, 0.0, true}, Case{95.0, 200.0, true}}) {
        auto location = ZVLocation::locationUsing(c.latitude, c.longitude, std::nullopt);
        EXPECT_EQ(location != nullptr, c.position) << c.latitude << "," << c.longitude;
        if (location) {
            // Coordinates are compared exactly, so the factory must store the inputs unchanged,
            // including the sign of -0.0001.
            EXPECT_EQ(location->latitude, c.latitude);
            EXPECT_EQ(location->longitude, c.longitude);
        }
    }
}

// Without a timestamp, the first read stamps the current time, which lies between the two clock
// readings around it; later reads return that same stamp.
TEST(ZVLocationTest, MissingTimestampIsStampedOnFirstReadAndKept) {
    auto location = ZVLocation::locationUsing(1, 2, std::nullopt);
    auto before = std::chrono::system_clock::now();
    auto first = location->timestamp();
    auto after = std::chrono::system_clock::now();
    EXPECT_LE(before, first);
    EXPECT_LE(first, after);
    // The 2 ms pause would make a restamp show as a different value, so equality proves the stamp
    // was kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(location->timestamp(), first);

    // Clearing the timestamp makes the next read stamp afresh, hence the strictly later time.
    location->setTimestamp(std::nullopt);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(location->timestamp(), first);

    location->setTimestamp(kReference);
    EXPECT_EQ(location->timestamp(), kReference);
}

// In each of 20 rounds, four threads race on the first read of a fresh record and all must see one
// stamp, so stamping on first read must happen once per record even under concurrency.
TEST(ZVLocationTest, ConcurrentFirstReadsSeeOneTimestamp) {
    for (int round = 0; round < 20; ++round) {
        auto location = ZVLocation::locationUsing(1, 2, std::nullopt);
        std::vector<ZVDate> seen(4);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            // Each thread writes only its own slot, so the vector needs no lock; join makes the
            // writes visible before the check.
            threads.emplace_back([&, i] { seen[i] = location->timestamp(); });
        }
        for (auto& thread : threads) thread.join();
        for (const auto& date : seen) EXPECT_EQ(date, seen.front());
    }
}

TEST(ZVLocationTest, Description) {
    auto location = ZVLocation::locationUsing(45.75, -4.85, kReference);
    // Coordinates print with six decimals separated by a space, then the timestamp in UTC with a
    // +0000 offset.
    EXPECT_EQ(location->description(), "45.750000 -4.850000 , timestamp: 2001-01-01 00:00:00 +0000");
    // 23 years of 365 days fall five leap days short, so the date lands on 27 December 2023; 3723
    // seconds give 01:02:03.
    EXPECT_EQ(ZVDateDescription(kReference + std::chrono::hours(24 * 365 * 23) + std::chrono::seconds(3723)),
              "2023-12-27 01:02:03 +0000");
}

TEST(ZVCorvaneFactoryTest, NilRuleAndEmptyFields) {
    auto position = ZVLocation::locationUsing(1, 2, std::nullopt);
    // A null location yields no record rather than an empty one.
    EXPECT_EQ(ZVCorvane::corvaneUsingLocation(nullptr), nullptr);
    auto onlyPosition = ZVCorvane::corvaneUsingLocation(position);
    ASSERT_NE(onlyPosition, nullptr);
    EXPECT_EQ(onlyPosition->location, position);
    EXPECT_FALSE(onlyPosition->city);

    // A postal code and a country code alone never make a record.
    EXPECT_EQ(ZVCorvane::corvaneUsingSublocation(std::nullopt, std::nullopt, std::nullopt, "69001", std::nullopt,
                                                 "FR", nullptr),
              nullptr);
    // The six-argument overload has no postal code. Empty texts count as absent, so all-empty
    // input with no location gives null.
    EXPECT_EQ(ZVCorvane::corvaneUsingSublocation("", "", "", "", "", nullptr), nullptr);

    // A country alone is enough; the other fields stay unset rather than holding empty strings.
    auto country = ZVCorvane::corvaneUsingSublocation(std::nullopt, std::nullopt, std::nullopt, "France",
                                                      std::nullopt, nullptr);
    ASSERT_NE(country, nullptr);
    EXPECT_EQ(country->country, "France");
    EXPECT_FALSE(country->sublocation || country->city || country->state || country->postalCode ||
                 country->countryCode || country->location);

    // Empty strings passed in are stored as unset, so only the city remains.
    auto city = ZVCorvane::corvaneUsingSublocation("", "Lyon", "", "", "", "", nullptr);
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(city->city, "Lyon");
    EXPECT_FALSE(city->sublocation || city->state || city->postalCode || city->country || city->countryCode);

    // With every field given, each is stored as passed and the record holds the same location
    // object.
    auto full = ZVCorvane::corvaneUsingSublocation("Rue X", "Lyon", "Rhone", "69001", "France", "FR", position);
    EXPECT_EQ(full->sublocation, "Rue X");
    EXPECT_EQ(full->state, "Rhone");
    EXPECT_EQ(full->postalCode, "69001");
    EXPECT_EQ(full->countryCode, "FR");
    EXPECT_EQ(full->location, position);
}

TEST(ZVCorvaneTest, Address) {
    // In the six-argument form the fourth and fifth arguments are country and country code; the
    // address joins city and country with a comma.
    auto lyon = ZVCorvane::corvaneUsingSublocation(std::nullopt, "Lyon", std::nullopt, "France", "FR", nullptr);
    EXPECT_EQ(lyon->address(), "Lyon, France");  // never the country code

    auto position = ZVCorvane::corvaneUsingLocation(ZVLocation::locationUsing(45.75, 4.85, std::nullopt));
    // With no texts the address falls back to the coordinates, six decimals each, separated by a
    // comma.
    EXPECT_EQ(position->address(), "45.750000, 4.850000");

    ZVCorvane empty;
    // A default record has nothing to show, so the address is absent rather than empty.
    EXPECT_EQ(empty.address(), std::nullopt);
    // Plain setters may leave empty texts; they never show in the address.
    empty.city = "";
    empty.country = "France";
    EXPECT_EQ(empty.address(), "France");

    // Absent and empty parts are both skipped and the rest are joined with a comma and a space;
    // when none remain, the result is absent.
    EXPECT_EQ(ZVCorvane::addressUsingSublocation("A", std::nullopt, "", "B", "C"), "A, B, C");
    EXPECT_EQ(ZVCorvane::addressUsingSublocation("", std::nullopt, "", std::nullopt, ""), std::nullopt);
}

TEST(ZVCorvaneTest, Description) {
    auto lyon = ZVCorvane::corvaneUsingSublocation(std::nullopt, "Lyon", std::nullopt, "France", std::nullopt,
                                                   ZVLocation::locationUsing(45.75, 4.85, kReference));
    // Each part is prefixed by its label, and the two parts are separated by a carriage return
    // between spaces.
    EXPECT_EQ(lyon->description(),
              "address: Lyon, France \r location: 45.750000 4.850000 , timestamp: 2001-01-01 00:00:00 +0000");
    ZVCorvane empty;
    // A missing address and a missing location both print as (null).
    EXPECT_EQ(empty.description(), "address: (null) \r location: (null)");
}

TEST(ZVCorvaneTest, PlainPlacemarkConversion) {
    Placemark placemark;
    // The placemark carries its own timestamp so the test can check that the conversion leaves it
    // behind.
    placemark.location = ZVPosition{{40.7, -74.0}, kReference};
    placemark.subThoroughfare = "12";
    placemark.thoroughfare = "Main Street";
    placemark.locality = "Springfield";
    placemark.administrativeArea = "NY";
    placemark.ISOcountryCode = "US";
    auto record = ZVCorvane::corvaneUsingPlacemark(placemark);
    ASSERT_NE(record, nullptr);
    // Street number and street are joined with a comma into the sublocation.
    EXPECT_EQ(record->sublocation, "12, Main Street");
    EXPECT_EQ(record->state, "NY");  // codes are kept here
    EXPECT_EQ(record->countryCode, "US");
    ASSERT_NE(record->location, nullptr);
    EXPECT_EQ(record->location->latitude, 40.7);
    EXPECT_NE(record->location->timestamp(), kReference);  // stamped on read, not taken over

    Placemark nowhere;
    // A zero coordinate gives no position and a postal code alone names nothing, so the conversion
    // yields null.
    nowhere.location = ZVPosition{{0, 0}, std::nullopt};
    nowhere.postalCode = "10001";
    EXPECT_EQ(ZVCorvane::corvaneUsingPlacemark(nowhere), nullptr);
}

// A record is more specific than another when every field the other names holds the same value in
// it. A record that names nothing accepts any place. A differing city refuses, and so does a
// record lacking a field the other names.
TEST(ZVCorvaneTest, SpecificPlaceComparesTheFieldsTheOtherNames) {
    auto lyon = ZVCorvane::corvaneUsingSublocation("Rue X", "Lyon", std::nullopt, "France", std::nullopt, nullptr);
    auto france = ZVCorvane::corvaneUsingSublocation(std::nullopt, std::nullopt, std::nullopt, "France",
                                                     std::nullopt, nullptr);
    auto paris = ZVCorvane::corvaneUsingSublocation(std::nullopt, "Paris", std::nullopt, "France", std::nullopt,
                                                    nullptr);
    ZVCorvane nothing;
    EXPECT_TRUE(lyon->isSpecificPlaceOfLocation(nothing));
    EXPECT_TRUE(lyon->isSpecificPlaceOfLocation(*france));
    EXPECT_FALSE(lyon->isSpecificPlaceOfLocation(*paris));
    EXPECT_FALSE(france->isSpecificPlaceOfLocation(*lyon));
}

TEST(CorvaneVersionTest, Symbols) {
    // Both symbols have C linkage, so they are used without a namespace; the string is compared
    // byte for byte, trailing newline included.
    EXPECT_EQ(CorvaneVersionNumber, 1.0);
    EXPECT_STREQ(reinterpret_cast<const char*>(CorvaneVersionString), "@(#)PROGRAM:Corvane  PROJECT:ZarvoKit-1\n");
}

}  // namespace
