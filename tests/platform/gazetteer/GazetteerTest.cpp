#include "platform/gazetteer/Gazetteer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using zt::Gazetteer;
using zt::GazetteerCity;

const Gazetteer& geonames() {
    static std::shared_ptr<const Gazetteer> shared = Gazetteer::shared();
    return *shared;
}

std::string describe(const GazetteerCity& city) { return city.name + ", " + city.state + ", " + city.countryCode; }

TEST(FoldForSearchTest, RemovesAccentsCaseAndPunctuation) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Kraków", "krakow"},          {"KRAKÓW", "krakow"},           {"krakow", "krakow"},
        {"Łódź", "lodz"},              {"Saint-Étienne", "saint etienne"}, {"  São   Paulo ", "sao paulo"},
        {"Straße", "strasse"},         {"Washington D.C.", "washington d c"}, {"Zürich", "zurich"},
        {"Ærøskøbing", "aeroskobing"}, {"", ""},                       {" ,;- ", ""},
    };
    for (const auto& [text, folded] : cases) EXPECT_EQ(zt::foldForSearch(text), folded) << text;
}

TEST(GazetteerDataTest, ForwardFindsTheExpectedCityFirst) {
    struct Case {
        std::string query, name, countryCode, state;
    };
    const std::vector<Case> cases{
        {"Paris", "Paris", "FR", ""},
        {"Paris, Texas", "Paris", "US", "Texas"},
        {"paris, tx", "Paris", "US", "Texas"},
        {"Paris, France", "Paris", "FR", ""},
        {"Lyon, France", "Lyon", "FR", ""},
        {"Kraków", "Krakow", "PL", ""},
        {"krakow", "Krakow", "PL", ""},
        {"KRAKOW, Poland", "Krakow", "PL", ""},
        {"London, Canada", "London", "CA", "Ontario"},
        {"London", "London", "GB", ""},
        {"Eiffel Tower, Paris", "Paris", "FR", ""},
    };
    for (const auto& c : cases) {
        auto found = geonames().search(c.query);
        ASSERT_FALSE(found.empty()) << c.query;
        const GazetteerCity& first = geonames().city(found[0]);
        EXPECT_EQ(first.name, c.name) << c.query << " -> " << describe(first);
        EXPECT_EQ(first.countryCode, c.countryCode) << c.query << " -> " << describe(first);
        if (!c.state.empty()) {
            EXPECT_EQ(first.state, c.state) << c.query;
        }
    }
}

TEST(GazetteerDataTest, EmptyOrUnknownTextFindsNothing) {
    for (const std::string query : {"", "   ", ",,", "Qwertzuiopville", "Xyzzy, France"}) {
        EXPECT_TRUE(geonames().search(query).empty()) << query;
    }
}

TEST(GazetteerDataTest, ReverseNearTheEiffelTowerIsAParisAreaCity) {
    auto found = geonames().nearest(48.8584, 2.2945);
    ASSERT_TRUE(found);
    const GazetteerCity& city = geonames().city(*found);
    EXPECT_EQ(city.countryCode, "FR");
    EXPECT_EQ(city.state, "Île-de-France Region");
    EXPECT_LT(Gazetteer::distanceKm(48.8584, 2.2945, city.latitude, city.longitude), 10.0);
}

TEST(GazetteerDataTest, ReverseInTheMiddleOfAnOceanFindsNoCity) {
    EXPECT_FALSE(geonames().nearest(30.0, -40.0));  // North Atlantic
    EXPECT_FALSE(geonames().nearest(-40.0, -120.0));  // South Pacific
}

// The index must give what a scan of every city gives, also across the
// antimeridian and at the poles.
TEST(GazetteerDataTest, SpatialIndexAgreesWithAScan) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> latitude(-90.0, 90.0), longitude(-180.0, 180.0);
    std::vector<std::pair<double, double>> points{{0, 180}, {0, -180}, {90, 0}, {-90, 0}, {65.0, -179.99}, {-16.5, 179.9}};
    for (int i = 0; i < 600; ++i) points.emplace_back(latitude(random), longitude(random));
    for (const auto& [lat, lon] : points) {
        auto scanned = geonames().nearestByScan(lat, lon, 25000.0);
        ASSERT_TRUE(scanned);
        const GazetteerCity& b = geonames().city(*scanned);
        const double nearestKm = Gazetteer::distanceKm(lat, lon, b.latitude, b.longitude);
        for (double radius : {50.0, 150.0, 25000.0}) {
            auto indexed = geonames().nearest(lat, lon, radius);
            if (std::abs(nearestKm - radius) < 1e-6) continue;  // too close to call
            ASSERT_EQ(indexed.has_value(), nearestKm <= radius) << lat << ", " << lon << " r " << radius;
            if (!indexed) continue;
            const GazetteerCity& a = geonames().city(*indexed);
            EXPECT_NEAR(Gazetteer::distanceKm(lat, lon, a.latitude, a.longitude), nearestKm, 1e-6) << lat << ", " << lon;
        }
    }
}

TEST(GazetteerDataTest, NameIndexAgreesWithAScan) {
    for (const std::string query : {"Paris", "Paris, Texas", "San", "New York", "Krakow", "St", "saint", "Springfield, IL",
                                    "Washington", "ZZZ", "Rio"}) {
        EXPECT_EQ(geonames().search(query, 50), geonames().searchByScan(query, 50)) << query;
    }
}

// A small fixture shows the ranking rules one by one.
TEST(GazetteerRankingTest, QualifiersThenWholeNamesThenPopulation) {
    Gazetteer gazetteer({
        {"Springfield", "Illinois", "United States of America", "US", 39.80, -89.64, 114000, ""},
        {"Springfield", "Massachusetts", "United States of America", "US", 42.10, -72.59, 155000, ""},
        {"Springfield Gardens", "New York", "United States of America", "US", 40.66, -73.76, 200000, ""},
        {"Springfields", "Queensland", "Australia", "AU", -27.0, 153.0, 900000, ""},
        {"München", "Bayern", "Deutschland", "DE", 48.14, 11.58, 1260391, "Munich"},
    });
    auto names = [&gazetteer](const std::string& query) {
        std::vector<std::string> out;
        for (auto i : gazetteer.search(query)) out.push_back(gazetteer.city(i).name + "/" + gazetteer.city(i).state);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names("Springfield"), (V{"Springfield/Massachusetts", "Springfield/Illinois", "Springfield Gardens/New York"}));
    EXPECT_EQ(names("Springfield, Illinois")[0], "Springfield/Illinois");
    EXPECT_EQ(names("springfield, il")[0], "Springfield/Illinois");
    EXPECT_EQ(names("Springfield, New York")[0], "Springfield Gardens/New York");
    EXPECT_EQ(names("Springfield, United States")[0], "Springfield/Massachusetts");
    EXPECT_EQ(names("12 Main Street, Springfield, Illinois")[0], "Springfield/Illinois");
    EXPECT_EQ(names("Munich"), (V{"München/Bayern"}));
    EXPECT_EQ(names("munchen, deutschland"), (V{"München/Bayern"}));
    EXPECT_EQ(gazetteer.search("Springfield", 1).size(), 1u);
}

}  // namespace
