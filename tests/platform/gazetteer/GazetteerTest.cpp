#include "platform/gazetteer/Gazetteer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <random>
#include <tuple>

#include "platform/base/PrintLine.h"
#include "platform/gazetteer/GazetteerBorders.h"
#include "tests/platform/gazetteer/GazetteerFixture.h"

namespace {

using zt::Gazetteer;
using zt::GazetteerCity;
using zt::testing::fixtureGazetteer;
using zt::testing::PlaceRow;

std::string describe(const GazetteerCity& city) { return city.name + ", " + city.state + ", " + city.countryCode; }

TEST(FoldForSearchTest, RemovesAccentsCaseAndPunctuation) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Kraków", "krakow"},          {"KRAKÓW", "krakow"},           {"krakow", "krakow"},
        {"Łódź", "lodz"},              {"Saint-Étienne", "saint etienne"}, {"  São   Paulo ", "sao paulo"},
        {"Straße", "strasse"},         {"Washington D.C.", "washington d c"}, {"Zürich", "zurich"},
        {"Ærøskøbing", "aeroskobing"}, {"", ""},                       {" ,;- ", ""},
        {"東京", "東京"},              {"Москва", "москва"},
    };
    for (const auto& [text, folded] : cases) EXPECT_EQ(zt::foldForSearch(text), folded) << text;
}

// ---- small fixtures: one rule at a time

const std::vector<PlaceRow>& fixtureRows() {
    static const std::vector<PlaceRow> rows{
        {"Portland", "Portland i Maine,PWM", 43.65737, -70.2589, "US", "ME", 66881},
        {"Portland", "Portlend", 45.52345, -122.67621, "US", "OR", 632309},
        {"Sevilla", "Seville,Siviglia", 37.38283, -5.97317, "ES", "51", 703206},
        {"Sevilla", "", 4.26425, -75.93085, "CO", "29", 41612},
        {"Springfield", "", 39.80, -89.64, "US", "IL", 114000},
        {"Springfield", "", 42.10, -72.59, "US", "MA", 155000},
        {"Springfield Gardens", "", 40.66, -73.76, "US", "NY", 200000},
        {"Springfields", "", -27.0, 153.0, "AU", "04", 900000},
        {"Munich", "München,Muenchen,Monaco di Baviera", 48.13743, 11.57549, "DE", "02", 1260391},
        {"Paris", "Lutetia,Paname", 48.85341, 2.3488, "FR", "11", 2138551},
        {"Neuilly-sur-Seine", "Neuilly", 48.8846, 2.26965, "FR", "11", 61300},
        {"Paris 07 Palais-Bourbon", "", 48.8562, 2.312, "FR", "11", 55000, "PPLX"},
        {"Lyon", "", 45.74846, 4.84671, "FR", "84", 472317},
    };
    return rows;
}

std::shared_ptr<const Gazetteer> fixture() {
    static const std::shared_ptr<const Gazetteer> gazetteer = fixtureGazetteer(fixtureRows());
    return gazetteer;
}

std::vector<std::string> found(const Gazetteer& gazetteer, const std::string& query) {
    std::vector<std::string> out;
    for (auto i : gazetteer.search(query)) {
        const GazetteerCity c = gazetteer.city(i);
        out.push_back(c.name + "/" + (c.state.empty() ? c.countryCode : c.state));
    }
    return out;
}

TEST(GazetteerRankingTest, QualifiersFilterWhenTheyNameACandidateAndOnlyOrderWhenNot) {
    ASSERT_TRUE(fixture());
    using V = std::vector<std::string>;
    const std::vector<std::pair<std::string, V>> cases{
        // Without a qualifier: whole names first, then the most people.
        {"Portland", V{"Portland/Oregon", "Portland/Maine"}},
        {"Springfield", V{"Springfield/Massachusetts", "Springfield/Illinois", "Springfield Gardens/New York"}},
        // A division by name, code or with its generic words; a country by
        // name in any language or code: only the places it names.
        {"Portland, Maine", V{"Portland/Maine"}},
        {"portland, me", V{"Portland/Maine"}},
        {"Portland, State of Maine", V{"Portland/Maine"}},
        {"Sevilla, Spain", V{"Sevilla/Andalusia"}},
        {"Sevilla, España", V{"Sevilla/Andalusia"}},
        {"sevilla, ES", V{"Sevilla/Andalusia"}},
        {"Sevilla, Spanien", V{"Sevilla/Andalusia"}},
        {"Springfield, Illinois, USA", V{"Springfield/Illinois"}},
        {"Springfield, New York", V{"Springfield Gardens/New York"}},
        // A qualifier naming none of the candidates changes nothing.
        {"Portland, Narnia", V{"Portland/Oregon", "Portland/Maine"}},
        // Leading parts that name no place are passed over.
        {"12 Main Street, Springfield, Illinois", V{"Springfield/Illinois"}},
        // Alternate names find the place; the answer keeps its own name.
        {"München", V{"Munich/Bavaria"}},
        {"munchen, deutschland", V{"Munich/Bavaria"}},
        {"Seville", V{"Sevilla/Andalusia"}},
        {"", V{}},
        {" , ", V{}},
        {"Atlantis", V{}},
    };
    for (const auto& [query, expected] : cases) EXPECT_EQ(found(*fixture(), query), expected) << query;
    EXPECT_EQ(fixture()->search("Springfield", 1).size(), 1u);
    EXPECT_EQ(fixture()->search("Springfield", 0).size(), 0u);
}

// The first part that names a place is the place, whatever the later parts
// name; among places named alike, one's own name outweighs another's other
// name unless that place is very much larger.
TEST(GazetteerRankingTest, TheFirstPartIsThePlaceAndOwnNamesComeFirst) {
    const auto gazetteer = fixtureGazetteer({
        {"Portland", "", 45.52345, -122.67621, "US", "OR", 632309},
        {"Portland", "", 43.65737, -70.2589, "US", "ME", 66881},
        {"Eaunes", "On", 43.42, 1.35, "FR", "84", 6000},
        {"Victoria", "", 48.43, -123.37, "CA", "", 289625},
        {"Hong Kong", "Victoria,Xianggang", 22.28, 114.16, "HK", "", 7012738},
        {"Rome", "Roma", 41.89, 12.48, "IT", "", 2318895},
        {"Roma", "", 26.4, -99.0, "US", "TX", 10223},
        {"Roma", "", -26.57, 148.79, "AU", "04", 7105},
    });
    ASSERT_TRUE(gazetteer);
    using V = std::vector<std::string>;
    const std::vector<std::pair<std::string, V>> cases{
        {"Portland, ON", V{"Portland/Oregon", "Portland/Maine"}},
        {"Portland, On, France", V{"Portland/Oregon", "Portland/Maine"}},
        {"On", V{"Eaunes/Auvergne-Rhône-Alpes"}},
        {"Victoria", V{"Victoria/CA", "Hong Kong/HK"}},
        {"Xianggang", V{"Hong Kong/HK"}},
        {"Roma", V{"Rome/IT", "Roma/Texas", "Roma/Queensland"}},
        {"Roma, Australia", V{"Roma/Queensland"}},
    };
    for (const auto& [query, expected] : cases) {
        EXPECT_EQ(found(*gazetteer, query), expected) << query;
        EXPECT_EQ(gazetteer->search(query), gazetteer->searchByScan(query)) << query;
    }
}

// What the data tells of a place's standing weighs in: a capital or a
// division seat is found by its own name, however much larger a place that
// bears it as another name; a name with a comma is found by its first part;
// a seat's name spelt with a letter single weighs more than another name. A
// plain town's own name still outweighs a larger place's other name.
TEST(GazetteerRankingTest, CapitalsAndDivisionSeatsAreFoundByTheirOwnNames) {
    const auto gazetteer = fixtureGazetteer({
        {"Delhi", "Dili,Dilli", 28.65, 77.23, "IN", "", 10927986, "PPLA"},
        {"Dili", "", -8.56, 125.57, "TL", "", 150000, "PPLC"},
        {"Washington", "", 54.9, -1.52, "GB", "", 53526},
        {"Washington, D.C.", "Washington,Vashington", 38.9, -77.04, "US", "", 601723, "PPLC"},
        {"Hanover", "", 39.19, -76.72, "US", "", 38088},
        {"Hannover", "Hanover,Hanovre", 52.37, 9.73, "DE", "", 515140, "PPLA"},
        {"Harlem", "", 40.81, -73.95, "US", "", 116345, "PPLX"},
        {"Haarlem", "Harlem", 52.38, 4.64, "NL", "", 147590, "PPLA"},
        {"Hamilton", "", 43.25, -79.85, "CA", "", 519949},
        {"Hamilton", "", -37.78, 175.28, "NZ", "", 152641, "PPLA"},
        {"Franklin", "", 35.93, -86.87, "US", "", 72639, "PPLA2"},
        {"Columbus", "Franklin", 39.96, -83.0, "US", "", 850106, "PPLA"},
        {"Victoria", "", 48.43, -123.37, "CA", "", 289625, "PPLA"},
        {"Hong Kong", "Victoria", 22.28, 114.16, "HK", "", 7012738, "PPLC"},
    });
    ASSERT_TRUE(gazetteer);
    using V = std::vector<std::string>;
    const std::vector<std::pair<std::string, V>> cases{
        {"Dili", V{"Dili/TL", "Delhi/IN"}},
        {"Dilli", V{"Delhi/IN"}},
        {"Washington", V{"Washington, D.C./US", "Washington/GB"}},
        {"Washington, D.C.", V{"Washington, D.C./US", "Washington/GB"}},
        {"Hanover", V{"Hannover/DE", "Hanover/US"}},
        {"Harlem", V{"Harlem/US", "Haarlem/NL"}},  // Haarlem is not so much larger
        {"Hamilton", V{"Hamilton/CA", "Hamilton/NZ"}},  // own names: the most people
        {"Franklin", V{"Franklin/US", "Columbus/US"}},
        {"Victoria", V{"Victoria/CA", "Hong Kong/HK"}},
    };
    for (const auto& [query, expected] : cases) {
        EXPECT_EQ(found(*gazetteer, query), expected) << query;
        EXPECT_EQ(gazetteer->search(query), gazetteer->searchByScan(query)) << query;
    }
}

// A later part that names a city: the candidates near it come first, and
// with none near it the city itself is the answer.
TEST(GazetteerRankingTest, APlaceAfterTheCommaPutsTheCandidatesNearItFirst) {
    const auto gazetteer = fixtureGazetteer({
        {"Camden", "", 39.93, -75.12, "US", "", 76119, "PPLA2"},
        {"Camden Town", "Camden", 51.54, -0.14, "GB", "", 26122, "PPLA3"},
        {"London", "Londres", 51.51, -0.13, "GB", "", 7556900, "PPLC"},
        {"London", "", 42.98, -81.23, "CA", "", 346765},
        {"Dover", "", 51.13, 1.31, "GB", "", 28000},
        {"Waikiki", "", -31.75, 115.75, "AU", "", 12008, "PPLX"},
        {"Honolulu", "", 21.31, -157.86, "US", "", 371657, "PPLA"},
        {"Portland", "", 45.52, -122.68, "US", "OR", 632309},
        {"Portland", "", 43.66, -70.26, "US", "ME", 66881},
    });
    ASSERT_TRUE(gazetteer);
    using V = std::vector<std::string>;
    const std::vector<std::pair<std::string, V>> cases{
        {"Camden", V{"Camden/US", "Camden Town/GB"}},
        {"Camden, London", V{"Camden Town/GB", "Camden/US"}},
        {"Camden, Londres", V{"Camden/US", "Camden Town/GB"}},  // a city by another of its names: nothing changes
        {"Waikiki, Honolulu", V{"Honolulu/US", "Waikiki/AU"}},
        {"Dover, London", V{"London/GB", "Dover/GB"}},  // 110 km: beyond a city's reach
        {"Portland, Maine", V{"Portland/Maine"}},
        {"Portland, London", V{"London/GB", "Portland/Oregon", "Portland/Maine"}},
    };
    for (const auto& [query, expected] : cases) {
        EXPECT_EQ(found(*gazetteer, query), expected) << query;
        EXPECT_EQ(gazetteer->search(query), gazetteer->searchByScan(query)) << query;
    }
}

// ISO 3166-2 codes name the divisions whose names match, in the form of the
// iso-3166 package's list.
TEST(GazetteerRankingTest, SubdivisionCodesNameTheDivisionsOfTheirName) {
    const char* subdivisions = R"(export const iso31662 = [
  {
    code: 'AU-QLD',
    name: 'Queensland',
    parent: 'AU'
  },
  {
    code: 'ES-AN',
    name: "Andalusia, Comunidad de",
    parent: 'ES'
  },
  {
    code: 'CO-VAC',
    name: 'Valle del Cauca',
    parent: 'CO'
  },
  {
    code: 'FR-69',
    name: 'Rhône',
    parent: 'FR-ARA'
  },
  {
    code: 'FR-ARA',
    name: 'Auvergne-Rhône-Alpes',
    parent: 'FR'
  },
  {
    code: 'US-ZZ',
    name: 'Nowhere',
    parent: 'US'
  }
]
)";
    const std::string places = zt::testing::dump(fixtureRows());
    const auto bytes = zt::gazetteer_index::build(
        {.places = places, .divisions = zt::testing::kFixtureDivisions, .subdivisions = subdivisions});
    ASSERT_TRUE(bytes);
    const auto gazetteer = Gazetteer::fromIndex(*bytes, "en");
    ASSERT_TRUE(gazetteer);
    using V = std::vector<std::string>;
    const std::vector<std::pair<std::string, V>> cases{
        {"Springfields, QLD", V{"Springfields/Queensland"}},
        {"Sevilla, AN", V{"Sevilla/Andalusia"}},
        {"Sevilla, VAC", V{"Sevilla/Valle del Cauca"}},
        {"Lyon, ARA", V{"Lyon/Auvergne-Rhône-Alpes"}},
        {"Portland, ME", V{"Portland/Maine"}},                      // the place data's own code still names it
        {"Lyon, 69", V{"Lyon/Auvergne-Rhône-Alpes"}},              // a second-level code names nothing: only orders
        {"Portland, ZZ", V{"Portland/Oregon", "Portland/Maine"}},  // a code whose name matches no division
    };
    for (const auto& [query, expected] : cases) EXPECT_EQ(found(*gazetteer, query), expected) << query;
}

TEST(GazetteerRankingTest, IndexAndScanGiveTheSameAnswers) {
    for (const std::string query : {"Portland", "Portland, Maine", "Springfield", "Spring", "München, Spain", "Paris",
                                    "neuilly", "x"}) {
        EXPECT_EQ(fixture()->search(query), fixture()->searchByScan(query)) << query;
    }
}

TEST(GazetteerRankingTest, KnowsEachPlacesNames) {
    auto index = fixture()->search("Munich");
    ASSERT_EQ(index.size(), 1u);
    EXPECT_TRUE(fixture()->isNamed(index[0], "München"));
    EXPECT_TRUE(fixture()->isNamed(index[0], "MONACO DI BAVIERA"));
    EXPECT_FALSE(fixture()->isNamed(index[0], "Monaco"));
    EXPECT_FALSE(fixture()->isNamed(index[0], ""));
}

// "St" of "St. Louis" is one of Sète's other names: a fragment of one or two
// letters names a place only by its own name.
TEST(GazetteerRankingTest, ShortTextNamesAPlaceOnlyByItsOwnName) {
    auto gazetteer = fixtureGazetteer({{"Sète", "Cette,St,Sete", 43.40, 3.69, "FR", "76", 43000},
                                       {"Ai", "A", 35.0, 135.0, "JP", "01", 5000}});
    ASSERT_TRUE(gazetteer);
    const auto seteFound = gazetteer->search("Sète"), aiFound = gazetteer->search("Ai");
    ASSERT_EQ(seteFound.size(), 1u);
    ASSERT_EQ(aiFound.size(), 1u);
    const std::size_t sete = seteFound[0], ai = aiFound[0];
    const std::vector<std::tuple<std::size_t, std::string, bool>> cases{
        {sete, "St", false}, {sete, "Cette", true}, {sete, "Sete", true}, {sete, "Sète", true},
        {ai, "Ai", true},    {ai, "A", false},     {ai, "AI", true},
    };
    for (const auto& [index, text, named] : cases) EXPECT_EQ(gazetteer->isNamed(index, text), named) << text;
}

TEST(GazetteerRankingTest, CountryNamesFollowTheGazetteersLanguage) {
    auto german = fixtureGazetteer(fixtureRows(), "de");
    ASSERT_TRUE(german);
    const GazetteerCity munich = german->city(german->search("Munich")[0]);
    EXPECT_EQ(munich.country, "Deutschland");
    EXPECT_EQ(munich.countryCode, "DE");
    EXPECT_EQ(fixture()->city(fixture()->search("Munich")[0]).country, "Germany");
}

// The look-up weighs distance against size: a point well inside a large city
// is in it even when a smaller place's centre is nearer.
TEST(GazetteerReverseTest, APointIsInThePlaceItLiesDeepestWithin) {
    struct Case {
        double latitude, longitude, radiusKm;
        std::optional<std::string> name;
    };
    const std::vector<Case> cases{
        {48.8584, 2.2945, 150, "Paris"},              // 4 km from Paris, 3.4 km from Neuilly's centre
        {48.8846, 2.2697, 150, "Neuilly-sur-Seine"},  // Neuilly's own centre
        {48.8562, 2.312, 150, "Paris"},               // a section of Paris is never the answer
        {46.9, 4.85, 150, "Lyon"},                    // 128 km from Lyon
        {47.2, 4.85, 150, std::nullopt},              // 161 km from Lyon, farther from Paris
        {45.9, 4.85, 10, std::nullopt},               // 17 km from Lyon, asked within 10
        {30.0, -40.0, 150, std::nullopt},             // the open sea
        {std::nan(""), 2.0, 150, std::nullopt},
    };
    for (const auto& c : cases) {
        auto index = fixture()->nearest(c.latitude, c.longitude, c.radiusKm);
        EXPECT_EQ(index.has_value(), c.name.has_value()) << c.latitude << ", " << c.longitude;
        if (index && c.name) {
            EXPECT_EQ(fixture()->city(*index).name, *c.name) << c.latitude << ", " << c.longitude;
        }
        EXPECT_EQ(index, fixture()->nearestByScan(c.latitude, c.longitude, c.radiusKm));
    }
}

TEST(GazetteerBoxTest, PlacesInABoxMostPeopleFirst) {
    auto names = [](const std::vector<std::size_t>& indices) {
        std::vector<std::string> out;
        for (auto i : indices) out.push_back(fixture()->city(i).name);
        return out;
    };
    using V = std::vector<std::string>;
    const zt::GazetteerBox france{42.0, -5.0, 51.0, 8.0};
    EXPECT_EQ(names(fixture()->placesIn(france, 10)), (V{"Paris", "Lyon", "Neuilly-sur-Seine", "Paris 07 Palais-Bourbon"}));
    EXPECT_EQ(names(fixture()->placesIn(france, 2)), (V{"Paris", "Lyon"}));
    EXPECT_EQ(names(fixture()->placesIn(france, 10, 100000)), (V{"Paris", "Lyon"}));
    // Across the antimeridian: from 150°E eastwards to 100°W.
    EXPECT_EQ(names(fixture()->placesIn({-30.0, 150.0, 50.0, -100.0}, 10)), (V{"Springfields", "Portland"}));
}

// Two countries side by side, sharing a border along 2°E, and a third as an
// enclave in the first (a hole in its shape), in TopoJSON without a transform.
constexpr const char* kBorderShapes = R"({"type": "Topology",
  "arcs": [[[2, 0], [2, 2]], [[2, 2], [0, 2], [0, 0], [2, 0]], [[2, 0], [4, 0], [4, 2], [2, 2]],
           [[0.5, 0.5], [1, 0.5], [1, 1], [0.5, 1], [0.5, 0.5]]],
  "objects": {"countries": {"type": "GeometryCollection", "geometries": [
    {"type": "Polygon", "id": "840", "properties": {"name": "A"}, "arcs": [[0, 1], [3]]},
    {"type": "Polygon", "id": "124", "properties": {"name": "B"}, "arcs": [[2, -1]]},
    {"type": "Polygon", "id": "492", "properties": {"name": "C"}, "arcs": [[-4]]},
    {"type": "Polygon", "properties": {"name": "no code"}, "arcs": [[2, -1]]}]}}})";

TEST(GazetteerIndexTest, DamagedOrForeignBytesAreRefusedWithALine) {
    auto bytes = zt::gazetteer_index::build(zt::testing::dump(fixtureRows()), zt::testing::kFixtureDivisions);
    ASSERT_TRUE(bytes);
    std::string truncated = bytes->substr(0, bytes->size() / 2);
    std::string foreign = *bytes;
    foreign[0] = 'X';
    std::string badOffset = *bytes;
    // The first place's name points far beyond the strings.
    zt::gazetteer_index::Header header;
    std::memcpy(&header, badOffset.data(), sizeof header);
    const auto nameField = header.sections[zt::gazetteer_index::kPlaces].offset + offsetof(zt::gazetteer_index::Place, name);
    const std::uint32_t farAway = 0x7FFFFFFF;
    std::memcpy(badOffset.data() + nameField, &farAway, sizeof farAway);
    // A file of an older layout is refused, not misread.
    std::string older = *bytes;
    const std::uint32_t olderVersion = zt::gazetteer_index::kVersion - 1;
    std::memcpy(older.data() + offsetof(zt::gazetteer_index::Header, version), &olderVersion, sizeof olderVersion);
    // A cell of the reverse look-up leads back to itself, or its places
    // lie beyond the file.
    auto withCell = [&](std::uint32_t entry) {
        std::string changed = *bytes;
        std::memcpy(changed.data() + header.sections[zt::gazetteer_index::kCells].offset, &entry, sizeof entry);
        return changed;
    };
    const std::string cellLoop = withCell(1u << zt::gazetteer_index::kBlockLevelShift);
    const std::string cellBeyond = withCell(zt::gazetteer_index::kCellLeaf | 4u << zt::gazetteer_index::kLeafCountShift | 0x1FFFFF);
    // A square of the country shapes leads beyond its records.
    std::string borderBeyond;
    if (auto withBorders = zt::gazetteer_index::build(
            {.places = zt::testing::dump(fixtureRows()), .divisions = zt::testing::kFixtureDivisions, .borders = kBorderShapes})) {
        zt::gazetteer_index::Header bordered;
        std::memcpy(&bordered, withBorders->data(), sizeof bordered);
        const std::uint32_t beyond = 0x7FFFFFF;
        for (std::uint32_t t = 0; t < zt::gazetteer_index::kBorderTopCount; ++t) {
            std::uint32_t entry = 0;
            const auto at = bordered.sections[zt::gazetteer_index::kBorderTop].offset + t * sizeof entry;
            std::memcpy(&entry, withBorders->data() + at, sizeof entry);
            if (!(entry & zt::gazetteer_index::kBorderWhole)) {
                std::memcpy(withBorders->data() + at, &beyond, sizeof beyond);
                break;
            }
        }
        borderBeyond = *withBorders;
    }
    ASSERT_FALSE(borderBeyond.empty());
    for (const std::string& damaged : {std::string(), truncated, foreign, badOffset, older, cellLoop, cellBeyond, borderBeyond}) {
        zt::PrintLineCapture capture;
        EXPECT_FALSE(Gazetteer::fromIndex(damaged));
        EXPECT_EQ(capture.lines(), std::vector<std::string>{"Gazetteer: the place index is not valid"});
    }
    zt::PrintLineCapture capture;
    EXPECT_FALSE(Gazetteer::open("/nonexistent/gazetteer.idx"));
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"Gazetteer: cannot read the place index /nonexistent/gazetteer.idx"});
}

TEST(GazetteerIndexTest, BuilderSkipsUnreadableLinesAndRefusesEmptyInput) {
    const std::string good = zt::testing::dumpLine({"Lyon", "", 45.74846, 4.84671, "FR", "84", 472317});
    const std::string input = "broken line\n" + good + "1\tNowhere\tNowhere\t\tnot a number\t1\tP\tPPL\tFR" +
                              std::string(10, '\t') + "\n" + good.substr(0, good.size() - 1) + "\r\n";
    std::string error;
    auto bytes = zt::gazetteer_index::build(input, zt::testing::kFixtureDivisions, &error);
    ASSERT_TRUE(bytes) << error;
    auto gazetteer = Gazetteer::fromIndex(*bytes, "en");
    ASSERT_TRUE(gazetteer);
    EXPECT_EQ(gazetteer->size(), 2u);
    EXPECT_EQ(gazetteer->city(0).state, "Auvergne-Rhône-Alpes");

    EXPECT_FALSE(zt::gazetteer_index::build("", zt::testing::kFixtureDivisions, &error));
    EXPECT_EQ(error, "no place could be read");
    EXPECT_FALSE(zt::gazetteer_index::build(good, "{not json", &error));
    EXPECT_EQ(error, "the division names are not a JSON array");
}

std::shared_ptr<const Gazetteer> borderFixture(const std::string& shapes = kBorderShapes) {
    const std::string places = zt::testing::dump({
        {"Bigtown", "", 1.0, 2.1, "CA", "", 2000000},
        {"Nearville", "", 1.2, 1.9, "US", "", 2000},
        {"Smallville", "", 1.0, 1.5, "US", "", 2000},
        {"Bordertown", "", 1.6, 1.999, "US", "", 3000},
        {"Enclave", "", 0.75, 0.75, "MC", "", 1000},
    });
    std::string error;
    auto bytes = zt::gazetteer_index::build({.places = places, .divisions = zt::testing::kFixtureDivisions, .borders = shapes}, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes ? Gazetteer::fromIndex(*bytes, "en") : nullptr;
}

// A pin inside a country's borders gets a place of that country that a person
// would name for it: one weighing no more than 10 km over the best place
// across the border. A pin at a place's centre gets that place, whatever the
// coarse border shapes say.
TEST(GazetteerBordersTest, APinGetsAPlaceOfItsOwnCountryAPersonWouldName) {
    const auto gazetteer = borderFixture();
    ASSERT_TRUE(gazetteer);
    struct Case {
        double latitude, longitude;
        std::string country;                // the point lies in
        std::optional<std::string> place;   // the look-up's answer
    };
    const std::vector<Case> cases{
        {1.1, 1.99, "US", "Nearville"},    // Bigtown, 17 km off and large, weighs 4 km less: across the border
        {0.9, 1.999, "US", "Bigtown"},     // Nearville is 35 km off, Bigtown 16
        {1.0, 2.001, "CA", "Bigtown"},
        {1.0, 3.0, "CA", "Bigtown"},
        {0.8, 0.8, "MC", "Enclave"},
        {0.4, 1.25, "US", "Smallville"},   // the enclave's place is 4 km nearer
        {1.6, 2.003, "CA", "Bordertown"},  // 450 m from its centre
        {1.6, 2.03, "CA", "Bordertown"},   // 3 km from it; Bigtown is 67 km off
        {-0.05, 1.95, "", "Bigtown"},      // at sea: no border weighs in
        {1.0, 40.0, "", std::nullopt},     // out of reach of all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gazetteer->countryCodeAt(c.latitude, c.longitude), c.country) << c.latitude << ", " << c.longitude;
        const auto found = gazetteer->nearest(c.latitude, c.longitude);
        EXPECT_EQ(found.has_value(), c.place.has_value()) << c.latitude << ", " << c.longitude;
        if (found && c.place) {
            EXPECT_EQ(gazetteer->city(*found).name, *c.place) << c.latitude << ", " << c.longitude;
        }
        EXPECT_EQ(found, gazetteer->nearestByScan(c.latitude, c.longitude)) << c.latitude << ", " << c.longitude;
        for (double radius : {20.0, 400.0}) {
            EXPECT_EQ(gazetteer->nearest(c.latitude, c.longitude, radius), gazetteer->nearestByScan(c.latitude, c.longitude, radius))
                << c.latitude << ", " << c.longitude << " r " << radius;
        }
    }
}

TEST(GazetteerBordersTest, ShapesThatCannotBeReadAreRefused) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"{not json", "the country shapes are not JSON"},
        {R"({"arcs": []})", "the country shapes have no arcs or no countries"},
        {R"({"arcs": [[[0, 0], [1e9, 0]]], "objects": {"countries": {"geometries": []}}})",
         "a position of the country shapes lies outside the world"},
        {R"({"arcs": [[[0, 0], [1, 0]]], "objects": {"countries": {"geometries": [{"id": "840", "arcs": [[7]]}]}}})",
         "a country's rings name arcs that are not there"},
    };
    const std::string places = zt::testing::dump({{"Smallville", "", 1.0, 1.5, "US", "", 2000}});
    for (const auto& [shapes, line] : cases) {
        std::string error;
        EXPECT_FALSE(zt::gazetteer_index::build({.places = places, .divisions = zt::testing::kFixtureDivisions, .borders = shapes}, &error)) << shapes;
        EXPECT_EQ(error, line) << shapes;
    }
}

// Places of the same size that crowd together: ties go to the lower index
// however the look-up comes to them, and where more can answer than a cell
// lists (a ring of villages around a point) the look-up still gives what a
// scan gives.
TEST(GazetteerReverseTest, CrowdedPlacesAreAnsweredAsAScanAnswers) {
    std::vector<PlaceRow> twice, ring;
    for (int i = 0; i < 80; ++i) twice.push_back({"Spot " + std::to_string(i), "", 10.0, 20.0 + (i % 2) * 1e-5, "FR", "", 5000});
    for (int i = 0; i < 70; ++i) {
        const double angle = i * 2 * std::numbers::pi / 70;
        ring.push_back({"Ring " + std::to_string(i), "", 10.0 + 0.009 * std::sin(angle), 20.0 + 0.009 * std::cos(angle), "FR", "", 5000});
    }
    for (auto rows : {twice, ring}) {
        rows.push_back({"Town", "", 10.3, 20.0, "FR", "", 50000});
        auto crowded = fixtureGazetteer(rows);
        ASSERT_TRUE(crowded);
        for (const auto& [lat, lon] : std::vector<std::pair<double, double>>{
                 {10.0, 20.0}, {10.0, 20.00001}, {10.01, 20.0}, {10.001, 20.002}, {10.29, 20.0}, {12.0, 20.0}}) {
            for (double radius : {150.0, 20.0}) {
                EXPECT_EQ(crowded->nearest(lat, lon, radius), crowded->nearestByScan(lat, lon, radius))
                    << rows[0].name << " " << lat << ", " << lon << " r " << radius;
            }
        }
    }
}

// ---- the program's own index, made from the GeoNames data at build time

const Gazetteer& geonames() {
    static const std::shared_ptr<const Gazetteer> shared = Gazetteer::open(Gazetteer::defaultIndexPath(), "en");
    if (!shared) {
        ADD_FAILURE() << "no place index at " << Gazetteer::defaultIndexPath() << ": run scripts/setup and build";
        static const std::shared_ptr<const Gazetteer> none = fixtureGazetteer({{"None", "", 0, 0, "FR", "", 0}});
        return *none;
    }
    return *shared;
}

TEST(GazetteerDataTest, HoldsTheSmallTownsToo) {
    EXPECT_GT(geonames().size(), 130000u);
}

TEST(GazetteerDataTest, ForwardFindsTheExpectedPlaceFirst) {
    struct Case {
        std::string query, name, state, countryCode;
    };
    const std::vector<Case> cases{
        {"Portland, Maine", "Portland", "Maine", "US"},
        {"Portland, ME", "Portland", "Maine", "US"},
        {"Portland, State of Maine", "Portland", "Maine", "US"},
        {"Portland", "Portland", "Oregon", "US"},
        {"Sevilla, Spain", "Sevilla", "Andalusia", "ES"},
        {"Sevilla, España", "Sevilla", "Andalusia", "ES"},
        {"St. Petersburg, Russia", "Saint Petersburg", "St.-Petersburg", "RU"},
        {"St. Petersburg, FL", "St. Petersburg", "Florida", "US"},
        {"München", "Munich", "Bavaria", "DE"},
        {"Wien", "Vienna", "Vienna", "AT"},
        {"Zürich", "Zürich", "Zurich", "CH"},
        {"zurich", "Zürich", "Zurich", "CH"},
        {"Kraków", "Kraków", "Lesser Poland", "PL"},
        {"krakow", "Kraków", "Lesser Poland", "PL"},
        {"東京", "Tokyo", "Tokyo", "JP"},
        {"Москва", "Moscow", "Moscow", "RU"},
        {"Paris, Texas", "Paris", "Texas", "US"},
        {"paris, tx", "Paris", "Texas", "US"},
        {"Paris, Narnia", "Paris", "Île-de-France", "FR"},  // a qualifier naming nothing only orders
        {"London, Canada", "London", "Ontario", "CA"},
        {"London", "London", "England", "GB"},
        {"Eiffel Tower, Paris", "Paris", "Île-de-France", "FR"},
        {"Springfield, IL", "Springfield", "Illinois", "US"},
        {"Zakopane", "Zakopane", "Lesser Poland", "PL"},
        {"Rothenburg ob der Tauber", "Rothenburg ob der Tauber", "Bavaria", "DE"},
        // A short part after the comma never replaces the city before it.
        {"Toronto, ON", "Toronto", "Ontario", "CA"},
        {"Calgary, AB", "Calgary", "Alberta", "CA"},
        {"Melbourne, VIC", "Melbourne", "Victoria", "AU"},
        {"Adelaide, SA", "Adelaide", "South Australia", "AU"},
        {"Perth, WA", "Perth", "Western Australia", "AU"},
        {"Halifax, NS", "Halifax", "Nova Scotia", "CA"},
        // ISO 3166-2 codes name their divisions.
        {"London, ON", "London", "Ontario", "CA"},
        {"Kingston, ON", "Kingston", "Ontario", "CA"},
        {"Victoria, BC", "Victoria", "British Columbia", "CA"},
        {"Newcastle, NSW", "Newcastle", "New South Wales", "AU"},
        {"Perth, TAS", "Perth", "Tasmania", "AU"},
        // A place's own name before another place's other name, unless that
        // place is very much larger.
        {"Victoria", "Victoria", "British Columbia", "CA"},
        {"Georgetown", "Georgetown", "Demerara-Mahaica", "GY"},
        {"Roma", "Rome", "Lazio", "IT"},
        {"Moskva", "Moscow", "Moscow", "RU"},
        {"Cologne", "Köln", "North Rhine-Westphalia", "DE"},
        {"Bombay", "Mumbai", "Maharashtra", "IN"},
        {"Sevilla", "Sevilla", "Andalusia", "ES"},
    };
    for (const auto& c : cases) {
        auto found = geonames().search(c.query);
        ASSERT_FALSE(found.empty()) << c.query;
        const GazetteerCity first = geonames().city(found[0]);
        EXPECT_EQ(first.name, c.name) << c.query << " -> " << describe(first);
        EXPECT_EQ(first.state, c.state) << c.query << " -> " << describe(first);
        EXPECT_EQ(first.countryCode, c.countryCode) << c.query << " -> " << describe(first);
    }
    for (const std::string query : {"", "   ", ",,", "Qwertzuiopville"}) EXPECT_TRUE(geonames().search(query).empty()) << query;
}

// A table of forward queries over the whole data: every capital by the name
// the data gives it, the hundred largest places by their own names, names in
// the places' own languages and common English names, division codes and
// country names after a comma, and neighbourhoods with their city. The count
// of hits is printed, so that a change of ranking shows what it wins and
// loses; every row but the few marked as missed must hold.
TEST(GazetteerDataTest, ForwardTableOfCapitalsLargestPlacesExonymsAndQualifiers) {
    struct Row {
        std::string query, expected;  // "Name|CC"
        // Still missed: a town bears the English name as its own, and the
        // place meant is not so much larger ("Geneva", Illinois; Genève is 8
        // times larger). Counted, not required.
        bool missed = false;
    };
    std::vector<Row> rows{
        {"Wien", "Vienna|AT"}, {"Moskva", "Moscow|RU"}, {"Roma", "Rome|IT"}, {"Praha", "Prague|CZ"},
        {"Warszawa", "Warsaw|PL"}, {"København", "Copenhagen|DK"}, {"Lisboa", "Lisbon|PT"}, {"Bucureşti", "Bucharest|RO"},
        {"Beograd", "Belgrade|RS"}, {"Athína", "Athens|GR"}, {"Bruxelles", "Brussels|BE"}, {"Sofiya", "Sofia|BG"},
        {"Kyiv", "Kyiv|UA"}, {"Kiev", "Kyiv|UA"}, {"Tiranë", "Tirana|AL"}, {"Al Qahirah", "Cairo|EG"},
        {"Ciudad de México", "Mexico City|MX"}, {"Peking", "Beijing|CN"}, {"Den Haag", "The Hague|NL"},
        {"Hanover", "Hannover|DE"}, {"Washington", "Washington, D.C.|US"}, {"Dili", "Dili|TL"}, {"Cologne", "Köln|DE"},
        {"Bombay", "Mumbai|IN"}, {"Calcutta", "Kolkata|IN"}, {"Madras", "Chennai|IN"}, {"Canton", "Guangzhou|CN"},
        {"Leghorn", "Livorno|IT"}, {"Aix-la-Chapelle", "Aachen|DE"}, {"Basle", "Basel|CH"}, {"Geneva", "Genève|CH", true},
        {"Lucerne", "Luzern|CH", true}, {"Munich", "Munich|DE"}, {"Nuremberg", "Nürnberg|DE"}, {"Florence", "Florence|IT"},
        {"Venice", "Venice|IT"}, {"Naples", "Naples|IT"}, {"Milan", "Milan|IT"}, {"Turin", "Turin|IT"},
        {"Genoa", "Genoa|IT"}, {"Seville", "Sevilla|ES"}, {"Saragossa", "Zaragoza|ES"}, {"Cracow", "Kraków|PL"},
        {"Danzig", "Gdańsk|PL"}, {"Breslau", "Wrocław|PL"}, {"Constantinople", "Istanbul|TR"},
        {"Saigon", "Ho Chi Minh City|VN"}, {"Rangoon", "Yangon|MM"}, {"Gothenburg", "Göteborg|SE"},
        {"Antwerp", "Antwerpen|BE"}, {"Bruges", "Brugge|BE", true}, {"Ghent", "Gent|BE"}, {"Victoria", "Victoria|CA"},
        {"Georgetown", "Georgetown|GY"}, {"Sevilla", "Sevilla|ES"}, {"Hamilton", "Hamilton|CA"}, {"Kingston", "Kingston|JM"},
        {"Alexandria", "Alexandria|EG"}, {"Portland", "Portland|US"}, {"London", "London|GB"}, {"Paris", "Paris|FR"},
        {"Portland, ME", "Portland|US"}, {"Toronto, ON", "Toronto|CA"}, {"Calgary, AB", "Calgary|CA"},
        {"Melbourne, VIC", "Melbourne|AU"}, {"Paris, TX", "Paris|US"}, {"Springfield, IL", "Springfield|US"},
        {"Springfield, MO", "Springfield|US"}, {"Columbus, OH", "Columbus|US"}, {"Columbus, GA", "Columbus|US"},
        {"Kansas City, KS", "Kansas City|US"}, {"Vancouver, BC", "Vancouver|CA"}, {"Vancouver, WA", "Vancouver|US"},
        {"London, ON", "London|CA"}, {"Perth, WA", "Perth|AU"}, {"Newcastle, NSW", "Newcastle|AU"},
        {"Sevilla, Spain", "Sevilla|ES"}, {"Córdoba, Argentina", "Córdoba|AR"}, {"Córdoba, Spain", "Córdoba|ES"},
        {"Valencia, Venezuela", "Valencia|VE"}, {"San Jose, CA", "San Jose|US"}, {"San José, Costa Rica", "San José|CR"},
        {"Birmingham, AL", "Birmingham|US"}, {"Cambridge, MA", "Cambridge|US"}, {"Hamilton, NZ", "Hamilton|NZ"},
        {"Camden, London", "Camden Town|GB"}, {"Waikiki, Honolulu", "Honolulu|US"}, {"Kreuzberg, Berlin", "Kreuzberg|DE"},
        {"Gràcia, Barcelona", "Gràcia|ES"}, {"Chelsea, London", "Chelsea|GB"}, {"Hollywood, Los Angeles", "Hollywood|US"},
        {"Montmartre, Paris", "Paris|FR"}, {"Santa Monica, Los Angeles", "Santa Monica|US"},
        {"Greenwich, London", "London|GB"}, {"Kensington, London", "Kensington|GB"}, {"Hampstead, London", "London|GB"},
        {"Paddington, London", "London|GB"}, {"Paddington, Sydney", "Paddington|AU"}, {"Fremantle, Perth", "Fremantle|AU"},
        {"Bondi, Sydney", "Bondi|AU"}, {"Manly, Sydney", "Manly|AU"}, {"St Kilda, Melbourne", "Saint Kilda|AU"},
        {"Salford, Manchester", "Salford|GB"}, {"Leith, Edinburgh", "Edinburgh|GB"}, {"Neukölln, Berlin", "Neukölln|DE"},
        {"Kowloon, Hong Kong", "Kowloon|HK"}, {"Palermo, Buenos Aires", "Buenos Aires|AR"},
        {"Copacabana, Rio de Janeiro", "Rio de Janeiro|BR"}, {"Coyoacán, Mexico City", "Coyoacán|MX"},
        {"Södermalm, Stockholm", "Södermalm|SE"}, {"Soho, London", "London|GB"},
        {"Richmond, London", "Richmond|GB"}, {"Brooklyn, New York", "Brooklyn|US"}, {"Harlem, New York", "Harlem|US"},
        {"Westminster, London", "City of Westminster|GB"}, {"Shinjuku, Tokyo", "Tokyo|JP"}, {"Bandra, Mumbai", "Mumbai|IN"},
        {"Miraflores, Lima", "Miraflores|PE"}, {"Altona, Hamburg", "Altona|DE"},
    };
    // A capital by its name, or the larger place that bears the same name ("Hamilton|BM|Hamilton|CA").
    for (const char* capital : {
        "Abu Dhabi|AE", "Abuja|NG", "Accra|GH", "Adamstown|PN|Adamstown|AU", "Addis Ababa|ET", "Algiers|DZ", "Alofi|NU",
        "Amman|JO", "Amsterdam|NL", "Andorra la Vella|AD", "Ankara|TR", "Antananarivo|MG", "Apia|WS", "Ashgabat|TM",
        "Asmara|ER", "Asunción|PY", "Athens|GR", "Avarua|CK", "Baghdad|IQ", "Baku|AZ", "Bamako|ML", "Bandar Seri Begawan|BN",
        "Bangkok|TH", "Bangui|CF", "Banjul|GM", "Basse-Terre|GP", "Basseterre|KN", "Beijing|CN", "Beirut|LB", "Belgrade|RS",
        "Belmopan|BZ", "Berlin|DE", "Bern|CH", "Bishkek|KG", "Bissau|GW", "Bogotá|CO", "Brasília|BR", "Bratislava|SK",
        "Brazzaville|CG", "Bridgetown|BB", "Brussels|BE", "Bucharest|RO", "Budapest|HU", "Buenos Aires|AR", "Cairo|EG",
        "Canberra|AU", "Caracas|VE", "Castries|LC", "Cayenne|GF", "Charlotte Amalie|VI", "Chisinau|MD", "Cockburn Town|TC",
        "Colombo|LK", "Conakry|GN", "Copenhagen|DK", "Dakar|SN", "Damascus|SY", "Dhaka|BD", "Dili|TL", "Djibouti|DJ",
        "Dodoma|TZ", "Doha|QA", "Douglas|IM", "Dublin|IE", "Dushanbe|TJ", "Flying Fish Cove|CX", "Fort-de-France|MQ",
        "Freetown|SL", "Funafuti|TV", "Gaborone|BW", "George Town|KY|George Town|MY", "Georgetown|GY", "Gibraltar|GI",
        "Gitega|BI", "Grytviken|GS", "Guatemala City|GT", "Gustavia|BL", "Hagåtña|GU", "Hamilton|BM|Hamilton|CA", "Hanoi|VN",
        "Harare|ZW", "Havana|CU", "Helsinki|FI", "Hong Kong|HK", "Honiara|SB", "Islamabad|PK", "Jakarta|ID",
        "Jamestown|SH|Jamestown|US", "Juba|SS", "Kabul|AF", "Kampala|UG", "Kathmandu|NP", "Khartoum|SD", "Kigali|RW",
        "Kingston|JM", "Kingstown|VC", "Kinshasa|CD", "Kralendijk|BQ", "Kuala Lumpur|MY", "Kuwait City|KW", "Kyiv|UA",
        "Libreville|GA", "Lilongwe|MW", "Lima|PE", "Lisbon|PT", "Ljubljana|SI", "Lomé|TG", "London|GB", "Longyearbyen|SJ",
        "Luanda|AO", "Lusaka|ZM", "Luxembourg|LU", "Macau|MO", "Madrid|ES", "Majuro|MH", "Malabo|GQ", "Male|MV",
        "Mamoudzou|YT", "Managua|NI", "Manama|BH", "Manila|PH", "Maputo|MZ", "Mariehamn|AX", "Marigot|MF", "Maseru|LS",
        "Mata-Utu|WF", "Mbabane|SZ", "Mexico City|MX", "Minsk|BY", "Mogadishu|SO", "Monaco|MC", "Monrovia|LR",
        "Montevideo|UY", "Moroni|KM", "Moscow|RU", "Muscat|OM", "N'Djamena|TD", "Nairobi|KE", "Nassau|BS", "Nay Pyi Taw|MM",
        "New Delhi|IN", "Ngerulmud|PW", "Niamey|NE", "Nicosia|CY", "Nouakchott|MR", "Nouméa|NC", "Nuku‘alofa|TO",
        "Nur-Sultan|KZ", "Nuuk|GL", "Oranjestad|AW", "Oslo|NO", "Ottawa|CA", "Ouagadougou|BF", "Pago Pago|AS",
        "Palikir - National Government Center|FM", "Panamá|PA", "Papeete|PF", "Paramaribo|SR", "Paris|FR",
        "Philipsburg|SX|Philipsburg|US", "Phnom Penh|KH", "Plymouth|MS|Plymouth|GB", "Podgorica|ME", "Port Louis|MU",
        "Port Moresby|PG", "Port of Spain|TT", "Port-Vila|VU", "Port-au-Prince|HT", "Port-aux-Français|TF", "Porto-Novo|BJ",
        "Prague|CZ", "Praia|CV", "Pretoria|ZA", "Pristina|XK", "Pyongyang|KP", "Quito|EC", "Rabat|MA", "Reykjavík|IS",
        "Riga|LV", "Riyadh|SA", "Road Town|VG", "Rome|IT", "Roseau|DM", "Saint George's|GD", "Saint Helier|JE",
        "Saint John’s|AG", "Saint Peter Port|GG", "Saint-Denis|RE", "Saint-Pierre|PM|Saint-Pierre|RE", "Saipan|MP",
        "San José|CR|San Jose|US", "San Juan|PR|San Juan|AR", "San Marino|SM|San Marino|US", "San Salvador|SV", "Sanaa|YE",
        "Santiago|CL", "Santo Domingo|DO", "Sarajevo|BA", "Seoul|KR", "Singapore|SG", "Skopje|MK", "Sofia|BG",
        "Stanley|FK|Stanley|GB", "Stockholm|SE", "Sucre|BO", "Suva|FJ", "São Tomé|ST", "Taipei|TW", "Tallinn|EE",
        "Tarawa|KI", "Tashkent|UZ", "Tbilisi|GE", "Tegucigalpa|HN", "Tehran|IR", "The Valley|AI", "Thimphu|BT", "Tirana|AL",
        "Tokyo|JP", "Tripoli|LY", "Tunis|TN", "Tórshavn|FO", "Ulan Bator|MN", "Vaduz|LI", "Valletta|MT", "Vatican City|VA",
        "Victoria|SC|Victoria|CA", "Vienna|AT", "Vientiane|LA", "Vilnius|LT", "Warsaw|PL", "Washington, D.C.|US",
        "Wellington|NZ", "West Island|CC", "Willemstad|CW", "Windhoek|NA", "Yamoussoukro|CI", "Yaoundé|CM", "Yaren|NR",
        "Yerevan|AM", "Zagreb|HR",
         }) {
        const std::string text = capital;
        const std::size_t bar = text.find('|'), other = text.find('|', bar + 1);
        rows.push_back({text.substr(0, bar), other == std::string::npos ? text : text.substr(other + 1)});
    }
    for (std::size_t index : geonames().placesIn(zt::GazetteerBox{}, 100)) {
        const GazetteerCity c = geonames().city(index);
        rows.push_back({c.name, c.name + "|" + c.countryCode});
    }
    std::size_t hits = 0;
    for (const Row& row : rows) {
        const auto found = geonames().search(row.query, 1);
        const std::string answer = found.empty() ? "none" : geonames().city(found[0]).name + "|" + geonames().city(found[0]).countryCode;
        hits += answer == row.expected;
        if (!row.missed) {
            EXPECT_EQ(answer, row.expected) << row.query;
        }
    }
    std::printf("forward table: %zu of %zu queries give the expected place first\n", hits, rows.size());
}

TEST(GazetteerDataTest, ReverseNamesThePlaceThePinIsIn) {
    struct Case {
        std::string what;
        double latitude, longitude;
        std::optional<std::string> name;
        std::string countryCode;
    };
    const std::vector<Case> cases{
        {"Eiffel Tower", 48.8584, 2.2945, "Paris", "FR"},
        {"Empire State Building", 40.7484, -73.9857, "New York City", "US"},
        {"Brandenburg Gate", 52.5163, 13.3777, "Berlin", "DE"},
        {"Wawel Castle", 50.0540, 19.9354, "Kraków", "PL"},
        {"a village in the Alps", 46.0200, 7.7490, "Zermatt", "CH"},
        {"across the antimeridian", 66.3, 179.9, "Egvekinot", "RU"},
        // A pin inside a country's borders gets a place of that country
        // within reach, however much larger the city across the border.
        {"downtown Windsor", 42.3149, -83.0364, "Windsor", "CA"},
        {"San Ysidro", 32.5556, -117.0470, "Imperial Beach", "US"},
        {"downtown Detroit", 42.3314, -83.0458, "Detroit", "US"},
        {"Tijuana", 32.5149, -117.0382, "Tijuana", "MX"},
        // 300 m from Konstanz's centre; the coarse border shapes put it in Switzerland.
        {"Konstanz Minster", 47.6634, 9.1759, "Konstanz", "DE"},
        {"the North Atlantic", 30.0, -40.0, std::nullopt, ""},
        {"the South Pacific", -40.0, -120.0, std::nullopt, ""},
        {"the North Pole", 90.0, 0.0, std::nullopt, ""},
        {"the South Pole", -90.0, 0.0, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto found = geonames().nearest(c.latitude, c.longitude);
        EXPECT_EQ(found.has_value(), c.name.has_value()) << c.what;
        if (!found || !c.name) continue;
        const GazetteerCity city = geonames().city(*found);
        EXPECT_EQ(city.name, *c.name) << c.what << " -> " << describe(city);
        EXPECT_EQ(city.countryCode, c.countryCode) << c.what;
    }
}

// A pin at a place's own centre, for every place a pin can be named after:
// the answer is that place, or one that shares its spot. Coarse borders must
// not send it across a border to a town a person would not name for it.
TEST(GazetteerDataTest, APinAtAPlacesCentreIsNamedAfterIt) {
    std::size_t otherPlace = 0, otherCountry = 0, otherCountryTowns = 0;
    double farthestKm = 0;
    std::string farthest;
    for (std::size_t i = 0; i < geonames().reverseCount(); ++i) {
        const GazetteerCity here = geonames().city(i);
        const auto found = geonames().nearest(here.latitude, here.longitude);
        ASSERT_TRUE(found) << describe(here);
        if (*found == i) continue;
        ++otherPlace;
        const GazetteerCity there = geonames().city(*found);
        const double km = Gazetteer::distanceKm(here.latitude, here.longitude, there.latitude, there.longitude);
        if (there.countryCode != here.countryCode) {
            ++otherCountry;
            otherCountryTowns += here.population >= 5000;
        }
        if (km > farthestKm) {
            farthestKm = km;
            farthest = describe(here) + " -> " + describe(there);
        }
    }
    std::printf("pins at %zu centres: %zu named after another place, %zu of another country (%zu of them at towns of "
                "5,000 or more), the farthest answer %.1f km away (%s)\n",
                geonames().reverseCount(), otherPlace, otherCountry, otherCountryTowns, farthestKm, farthest.c_str());
    EXPECT_LT(otherCountry, 20u);
    EXPECT_LE(farthestKm, 30.0) << farthest;
    // For comparison only: pins 2 km north of each centre, within a town
    // but off its centre, where the border shapes still weigh in.
    std::size_t across = 0, acrossFar = 0;
    double farthestAcrossKm = 0;
    for (std::size_t i = 0; i < geonames().reverseCount(); ++i) {
        const GazetteerCity here = geonames().city(i);
        const double latitude = std::min(90.0, here.latitude + 2.0 / 111.2);
        const auto found = geonames().nearest(latitude, here.longitude);
        if (!found || geonames().city(*found).countryCode == here.countryCode) continue;
        const GazetteerCity there = geonames().city(*found);
        const double km = Gazetteer::distanceKm(latitude, here.longitude, there.latitude, there.longitude);
        ++across;
        acrossFar += km > 30.0;
        farthestAcrossKm = std::max(farthestAcrossKm, km);
    }
    std::printf("pins 2 km north of them: %zu named after a place of another country, %zu of those farther than 30 km, "
                "the farthest %.1f km away\n", across, acrossFar, farthestAcrossKm);
}

TEST(GazetteerDataTest, KnowsTheCountryAPointLiesIn) {
    struct Case {
        std::string what;
        double latitude, longitude;
        std::string countryCode;
    };
    const std::vector<Case> cases{
        {"downtown Windsor", 42.3149, -83.0364, "CA"}, {"downtown Detroit", 42.3314, -83.0458, "US"},
        {"San Ysidro", 32.5556, -117.0470, "US"},      {"Tijuana", 32.5149, -117.0382, "MX"},
        {"Maseru, inside South Africa", -29.31, 27.48, "LS"}, {"Bloemfontein", -29.12, 26.21, "ZA"},
        {"Baarle-Nassau", 51.4450, 4.9290, "NL"},      {"the North Atlantic", 30.0, -40.0, ""},
        {"the Gulf of Anadyr", 66.3, 179.9, ""},       {"Chukotka across the antimeridian", 66.3, -179.1, "RU"},
    };
    for (const auto& c : cases) EXPECT_EQ(geonames().countryCodeAt(c.latitude, c.longitude), c.countryCode) << c.what;
}

// The index must give what a scan of every place gives, also across the
// antimeridian and at the poles.
TEST(GazetteerDataTest, IndexesAgreeWithScans) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> latitude(-90.0, 90.0), longitude(-180.0, 180.0), jitter(-0.3, 0.3);
    std::uniform_int_distribution<std::size_t> anyPlace(0, geonames().size() - 1);
    std::vector<std::pair<double, double>> points{{0, 180}, {0, -180}, {90, 0}, {-90, 0}, {65.0, -179.99}, {-16.5, 179.9}};
    for (int i = 0; i < 400; ++i) points.emplace_back(latitude(random), longitude(random));
    for (int i = 0; i < 400; ++i) {
        const GazetteerCity c = geonames().city(anyPlace(random));
        points.emplace_back(std::clamp(c.latitude + jitter(random), -90.0, 90.0), c.longitude + jitter(random));
    }
    for (const auto& [lat, lon] : points) {
        for (double radius : {20.0, 150.0, 2000.0}) {
            EXPECT_EQ(geonames().nearest(lat, lon, radius), geonames().nearestByScan(lat, lon, radius)) << lat << ", " << lon << " r " << radius;
        }
    }
    for (const std::string query : {"Paris", "Paris, Texas", "San", "New York", "Krakow", "St", "saint", "Springfield, IL",
                                    "Washington", "ZZZ", "Rio", "Москва"}) {
        EXPECT_EQ(geonames().search(query, 50), geonames().searchByScan(query, 50)) << query;
    }
}

}  // namespace
