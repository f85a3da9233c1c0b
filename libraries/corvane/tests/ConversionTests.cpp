/*
 * Checks the conversions end to end through a one-line rendering of each record, so a whole record
 * is compared as one string. The tests cover the state table, the placemark sublocation rules, and
 * records from placemarks and geocoder addresses. They also cover the comma-separated text in both
 * directions with its lenient numbers and escapes, map annotations, and unchanged texts under a
 * comma-decimal locale. Most cases are tables of input and expected line, and each failure is
 * tagged with its input or case name.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <locale>
#include <string>

#include "corvane/Corvane.h"

namespace {

// A fixed reference time, used to check that a given time stamp is passed through rather than
// replaced by the clock.
const ZVDate kReference = std::chrono::system_clock::from_time_t(978307200);

// Quotes text so "" (shown as two quotes) differs from none, shown as "-".
std::string show(const ZVText& text) { return text ? "\"" + *text + "\"" : "-"; }

// Fields of a record in one comparable line.
std::string fields(const std::shared_ptr<ZVCorvane>& record) {
    // The order is position, sublocation, city, state, postal code, country, country code.
    // std::to_string gives six decimals, e.g. "51.500000/-0.120000".
    if (!record) return "nil";
    std::string position = "-";
    if (record->location) {
        position = std::to_string(record->location->latitude) + "/" + std::to_string(record->location->longitude);
    }
    return position + " " + show(record->sublocation) + " " + show(record->city) + " " + show(record->state) + " " +
           show(record->postalCode) + " " + show(record->country) + " " + show(record->countryCode);
}

TEST(CorvaneStateTableTest, CodesAndNames) {
    auto states = ZVCorvaneAppleConvertion::statesByShortcut();
    // The expected count pins the table's size, so adding or removing a code fails here.
    EXPECT_EQ(states.size(), 59u);
    EXPECT_EQ(states.at("DC"), "District Of Columbia");
    EXPECT_EQ(states.at("FM"), "Federated States Of Micronesia");
    EXPECT_EQ(states.at("MP"), "Northern Mariana Islands");
    for (const auto& [code, name] : states) {
        EXPECT_EQ(code.size(), 2u);
        // Codes must be upper case, since lookup is exact and lower-case input is never expanded.
        EXPECT_EQ(code, std::string({static_cast<char>(std::toupper(code[0])), static_cast<char>(std::toupper(code[1]))}));
    }

    struct Case {
        ZVText in, out;
    };
    // Only exact codes expand. Lower case, a leading blank, unknown names, "" and none all come
    // back as given.
    for (const auto& c : {Case{"CA", "California"}, Case{"ca", "ca"}, Case{" CA", " CA"}, Case{"Bavaria", "Bavaria"},
                          Case{"", ""}, Case{std::nullopt, std::nullopt}}) {
        EXPECT_EQ(ZVCorvaneAppleConvertion::stateUsingStateString(c.in), c.out) << show(c.in);
    }
}

TEST(CorvanePlacemarkConversionTest, SublocationDropRulesAndFallbacks) {
    struct Case {
        const char* what;
        Placemark placemark;
        ZVText sublocation;
    };
    // Each case changes one copy of this placemark. Its sub-locality is the first fallback, so any
    // dropped name falls to "Montmartre".
    Placemark base;
    base.country = "France";
    base.locality = "Paris";
    base.administrativeArea = "CA";  // expands to California
    base.subLocality = "Montmartre";
    base.thoroughfare = "Rue Lepic";

    // Copies the base so every case starts from the same placemark.
    auto with = [&](auto change) {
        Placemark p = base;
        change(p);
        return p;
    };
    // A name is dropped when it equals the country, contains the city, or equals the expanded
    // state. "CA" survives because it is compared with "California", and "paris 1er" survives
    // because the substring test is case-sensitive.
    const Case cases[] = {
        {"name kept", with([](Placemark& p) { p.name = "Sacre Coeur"; }), "Sacre Coeur"},
        {"name is the country", with([](Placemark& p) { p.name = "France"; }), "Montmartre"},
        {"name contains the city", with([](Placemark& p) { p.name = "Paris 1er"; }), "Montmartre"},
        {"name is the expanded state", with([](Placemark& p) { p.name = "California"; }), "Montmartre"},
        {"name is the raw state code", with([](Placemark& p) { p.name = "CA"; }), "CA"},
        {"case matters", with([](Placemark& p) { p.name = "paris 1er"; }), "paris 1er"},
        {"empty name", with([](Placemark& p) { p.name = ""; }), "Montmartre"},
        {"thoroughfare next", with([](Placemark& p) { p.subLocality = ""; }), "Rue Lepic"},
        {"inland water next",
         with([](Placemark& p) {
             p.subLocality.reset();
             p.thoroughfare.reset();
             // With sub-locality and thoroughfare gone, inland water comes before ocean.
             p.inlandWater = "Seine";
             p.ocean = "Atlantic";
         }),
         "Seine"},
        {"ocean next",
         with([](Placemark& p) {
             p.subLocality.reset();
             p.thoroughfare.reset();
             // Ocean comes before areas of interest.
             p.ocean = "Atlantic";
             p.areasOfInterest = {"Park"};
         }),
         "Atlantic"},
        {"first area of interest last",
         with([](Placemark& p) {
             p.subLocality.reset();
             p.thoroughfare.reset();
             // Only the first area of interest is used.
             p.areasOfInterest = {"Park", "Zoo"};
         }),
         "Park"},
        {"nothing at all",
         with([](Placemark& p) {
             // No name and no fallback left gives none.
             p.subLocality.reset();
             p.thoroughfare.reset();
         }),
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZVCorvaneAppleConvertion::sublocationUsingPlacemark(c.placemark), c.sublocation) << c.what;
    }
}

TEST(CorvanePlacemarkConversionTest, RecordFromPlacemark) {
    Placemark placemark;
    // A given time stamp that must come through unchanged.
    placemark.location = ZVPosition{{37.77, -122.41}, kReference};
    placemark.name = "Ferry Building";
    placemark.locality = "San Francisco";
    placemark.administrativeArea = "CA";
    placemark.postalCode = "94111";
    placemark.country = "United States";
    placemark.ISOcountryCode = "US";
    auto record = ZVCorvaneAppleConvertion::corvaneUsingPlacemark(placemark);
    // The state code is expanded, and the name is kept since it repeats neither country, city nor
    // state.
    EXPECT_EQ(fields(record),
              "37.770000/-122.410000 \"Ferry Building\" \"San Francisco\" \"California\" \"94111\" "
              "\"United States\" \"US\"");
    // The placemark's own time, not the clock's.
    EXPECT_EQ(record->location->timestamp(), kReference);

    placemark.location.reset();
    // No position means no record, though the placemark still names places.
    EXPECT_EQ(ZVCorvaneAppleConvertion::corvaneUsingPlacemark(placemark), nullptr);

    // At (0, 0) with no address parts: nothing.
    Placemark empty;
    // (0, 0) gives no location, and a country code alone does not make a place.
    empty.location = ZVPosition{{0, 0}, std::nullopt};
    empty.ISOcountryCode = "XX";
    EXPECT_EQ(ZVCorvaneAppleConvertion::corvaneUsingPlacemark(empty), nullptr);

    // Only coordinates are checked, since clLocationUsing does not carry the time stamp.
    auto position = ZVCorvaneAppleConvertion::clLocationUsing(ZVLocation::locationUsing(1.5, 2.5, kReference));
    ASSERT_TRUE(position);
    EXPECT_EQ(position->coordinate.latitude, 1.5);
    EXPECT_EQ(position->coordinate.longitude, 2.5);
    EXPECT_FALSE(ZVCorvaneAppleConvertion::clLocationUsing(nullptr));
}

TEST(CorvaneGeocoderAddressConversionTest, Fields) {
    struct Case {
        const char* what;
        GeocoderAddress address;
        std::string expected;
    };
    // No street, neighbourhood, town or locality here; each case adds its own.
    GeocoderAddress base;
    base.coordinate = {51.5, -0.12};
    base.administrativeArea = "England";
    base.postalCode = "SW1A";
    base.country = "United Kingdom";
    base.ISOcountryCode = "GB";
    auto with = [&](auto change) {
        GeocoderAddress a = base;
        change(a);
        return a;
    };
    // State, postal code, country and country code shared by most expected lines.
    const std::string tail = " \"England\" \"SW1A\" \"United Kingdom\" \"GB\"";
    // A neighbourhood loses to street parts, and a number alone is enough. An empty route lets the
    // neighbourhood in. The postal town wins over the locality unless it is empty. The state is
    // never expanded on this path.
    const Case cases[] = {
        {"number and route", with([](GeocoderAddress& a) {
             a.streetNumber = "10";
             a.route = "Downing Street";
             a.neighborhood = "Westminster";
             a.locality = "London";
         }),
         "51.500000/-0.120000 \"10 Downing Street\" \"London\"" + tail},
        {"route alone", with([](GeocoderAddress& a) {
             a.route = "Downing Street";
             a.locality = "London";
         }),
         "51.500000/-0.120000 \"Downing Street\" \"London\"" + tail},
        {"number alone", with([](GeocoderAddress& a) { a.streetNumber = "10"; }),
         "51.500000/-0.120000 \"10\" -" + tail},
        {"neighbourhood", with([](GeocoderAddress& a) {
             a.route = "";
             a.neighborhood = "Westminster";
         }),
         "51.500000/-0.120000 \"Westminster\" -" + tail},
        {"postal town wins", with([](GeocoderAddress& a) {
             a.postalTown = "Westminster";
             a.locality = "London";
         }),
         "51.500000/-0.120000 - \"Westminster\"" + tail},
        {"empty postal town leaves the locality", with([](GeocoderAddress& a) {
             a.postalTown = "";
             a.locality = "London";
         }),
         "51.500000/-0.120000 - \"London\"" + tail},
        {"state code kept", with([](GeocoderAddress& a) { a.administrativeArea = "CA"; }),
         "51.500000/-0.120000 - - \"CA\" \"SW1A\" \"United Kingdom\" \"GB\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fields(ZVCorvaneBrellConvertion::corvaneUsingAddress(c.address)), c.expected) << c.what;
    }

    GeocoderAddress nothing;
    nothing.postalCode = "SW1A";
    // With only a postal code set, no record is made.
    EXPECT_EQ(ZVCorvaneBrellConvertion::corvaneUsingAddress(nothing), nullptr);

    // The service's own placemark takes over entirely.
    GeocoderAddress raw = base;
    // With a source placemark, the base's fields are ignored: the state is expanded, and postal
    // code, country and country code come out empty.
    raw.rawSource = Placemark{};
    raw.rawSource->location = ZVPosition{{1, 2}, kReference};
    raw.rawSource->locality = "Springfield";
    raw.rawSource->administrativeArea = "IL";
    EXPECT_EQ(fields(ZVCorvaneBrellConvertion::corvaneUsingAddress(raw)),
              "1.000000/2.000000 - \"Springfield\" \"Illinois\" - - -");
}

TEST(CorvaneStringConversionTest, Reading) {
    struct Case {
        std::optional<std::string> line;
        std::string expected;
    };
    // Cases cover: missing or too short input; (0, 0) with no parts; the five- and eight-field
    // layouts; other counts, which keep only the position; unsplit and untrimmed fields, where a
    // single blank still counts as text; lenient numbers; non-finite numbers, which drop the
    // position but keep the parts; and escaped commas and backslashes. A backslash before any
    // other character stays as it is.
    const Case cases[] = {
        {std::nullopt, "nil"},
        {"", "nil"},
        {"12.5", "nil"},
        {"0,0", "nil"},
        {"45.75,4.85", "45.750000/4.850000 - - - - - -"},
        {"45.75,4.85,Lyon", "45.750000/4.850000 - - - - - -"},
        {"0,0,,Lyon,,,France,", "- - \"Lyon\" - - \"France\" -"},
        {",,Paris,,France", "- - \"Paris\" - - \"France\" -"},
        {"1,2, Lyon, , France", "1.000000/2.000000 - \" Lyon\" \" \" - \" France\" -"},
        {"48.8584,2.2945,Tour,Paris,IDF,75007,France,FR",
         "48.858400/2.294500 \"Tour\" \"Paris\" \"IDF\" \"75007\" \"France\" \"FR\""},
        {"1,2,a,b,c,d", "1.000000/2.000000 - - - - - -"},
        {"1,2,a,b,c,d,e,f,g", "1.000000/2.000000 - - - - - -"},
        {"0,0,a,b,c,d", "nil"},
        // Lenient numbers: leading numeric part, else 0.
        {"12abc,x", "12.000000/0.000000 - - - - - -"},
        {" -3.5e1,+7", "-35.000000/7.000000 - - - - - -"},
        {"0x10,1", "0.000000/1.000000 - - - - - -"},
        {"48,2.5", "48.000000/2.500000 - - - - - -"},
        // Non-finite numbers give no position at all.
        {"nan,1", "nil"},
        {"1,inf", "nil"},
        {"1e999,1", "nil"},
        {"nan,1,,Lyon,,,,", "- - \"Lyon\" - - - -"},
        // Escaped commas and backslashes inside fields.
        {"1,2,12\\, Main Street,Lyon,,,France,FR",
         "1.000000/2.000000 \"12, Main Street\" \"Lyon\" - - \"France\" \"FR\""},
        {"1,2,C:\\\\x,C:\\y,,,,", "1.000000/2.000000 \"C:\\x\" \"C:\\y\" - - - -"},
        {"1,2,,trailing\\,,,,,", "1.000000/2.000000 - \"trailing,\" - - - -"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fields(ZVCorvaneStringConversion::corvaneUsingString(c.line)), c.expected)
            << (c.line ? *c.line : "(none)");
    }
}

TEST(CorvaneStringConversionTest, Writing) {
    // Built with the six-part builder, so there is no postal code.
    auto paris = ZVCorvane::corvaneUsingSublocation(std::nullopt, "Paris", std::nullopt, "France", "FR",
                                                    ZVLocation::locationUsing(48.8584, 2.2945, std::nullopt));
    // The missing sublocation, state and postal code leave empty fields between the commas.
    EXPECT_EQ(ZVCorvaneStringConversion::srtingRepresentationUsingCorvane(paris), "48.858400,2.294500,,Paris,,,France,FR");
    // Writing then reading gives back the same fields.
    EXPECT_EQ(fields(ZVCorvaneStringConversion::corvaneUsingString(
                  ZVCorvaneStringConversion::srtingRepresentationUsingCorvane(paris))),
              fields(paris));

    // A null record still gives eight empty fields.
    EXPECT_EQ(ZVCorvaneStringConversion::srtingRepresentationUsingCorvane(nullptr), ",,,,,,,");

    // A zero coordinate is written as an empty field.
    auto equator = ZVCorvane::corvaneUsingLocation(ZVLocation::locationUsing(0.0, 30.0, std::nullopt));
    // Latitude 0 is written as an empty field and read back as 0, so the position survives.
    EXPECT_EQ(ZVCorvaneStringConversion::srtingRepresentationUsingCorvane(equator), ",30.000000,,,,,,");
    EXPECT_EQ(fields(ZVCorvaneStringConversion::corvaneUsingString(",30.000000,,,,,,")), "0.000000/30.000000 - - - - - -");

    // Parts holding a comma and backslashes, to check escaping both ways.
    auto street = ZVCorvane::corvaneUsingSublocation("12, Main Street", "C:\\Temp", "a\\,b", std::nullopt,
                                                     std::nullopt, ZVLocation::locationUsing(-1.25, 2, std::nullopt));
    auto line = ZVCorvaneStringConversion::srtingRepresentationUsingCorvane(street);
    // Each backslash and comma in a part gets a backslash: "C:\Temp" becomes "C:\\Temp", and
    // "a\,b" becomes "a\\\,b".
    EXPECT_EQ(line, "-1.250000,2.000000,12\\, Main Street,C:\\\\Temp,a\\\\\\,b,,,");
    EXPECT_EQ(fields(ZVCorvaneStringConversion::corvaneUsingString(line)), fields(street));
}

TEST(CorvaneLocationAnnotationTest, OnlyWithPosition) {
    // A city with no position makes a record but no annotation.
    auto city = ZVCorvane::corvaneUsingSublocation(std::nullopt, "Lyon", std::nullopt, std::nullopt, std::nullopt, nullptr);
    EXPECT_EQ(ZVLocationAnnotation::annotationUsing(city), nullptr);
    EXPECT_EQ(ZVLocationAnnotation::annotationUsing(nullptr), nullptr);
    // Adding a position afterwards is enough for an annotation.
    city->location = ZVLocation::locationUsing(45.75, 4.85, std::nullopt);
    auto annotation = ZVLocationAnnotation::annotationUsing(city);
    ASSERT_NE(annotation, nullptr);
    EXPECT_EQ(annotation->title, " ");
    EXPECT_EQ(annotation->coordinate.latitude, 45.75);
    EXPECT_EQ(annotation->coordinate.longitude, 4.85);
}

// Under a comma-decimal locale the texts keep their "." and their fields.
TEST(CorvaneLocaleTest, CommaDecimalLocaleGivesTheSameBytes) {
    // Rendered under the starting locale, to be compared after the switch.
    auto record = ZVCorvane::corvaneUsingSublocation(std::nullopt, "Paris", std::nullopt, "France", "FR",
                                                     ZVLocation::locationUsing(48.8584, 2.2945, kReference));
    const auto line = ZVCorvaneStringConversion::srtingRepresentationUsingCorvane(record);
    // A record with only a location, so address() falls back to coordinates.
    const auto address = ZVCorvane::corvaneUsingLocation(record->location)->address();
    const auto description = record->description();

    // Copied into a string because later setlocale calls may overwrite the text the returned
    // pointer shows.
    std::string previous = std::setlocale(LC_ALL, nullptr);
    // Skips rather than fails where the locale is missing.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // Switches the C++ global locale as well, so neither the C nor the C++ locale stays at its
    // default.
    auto previousGlobal = std::locale::global(std::locale("de_DE.UTF-8"));
    char probe[32];
    std::snprintf(probe, sizeof probe, "%f", 1.5);

    // printf now writes a decimal comma, so the equal results below show that the library does not
    // follow the locale.
    EXPECT_EQ(std::string(probe), "1,500000");  // the locale is really in force
    EXPECT_EQ(line, "48.858400,2.294500,,Paris,,,France,FR");
    EXPECT_EQ(ZVCorvaneStringConversion::srtingRepresentationUsingCorvane(record), line);
    // fields() uses std::to_string, which follows the C locale, so both sides are rendered under
    // the same locale and compared with each other rather than with a literal.
    EXPECT_EQ(fields(ZVCorvaneStringConversion::corvaneUsingString(line)), fields(record));
    // "1.5" still reads as 1.5 rather than stopping at the point.
    EXPECT_EQ(ZVCorvaneStringConversion::corvaneUsingString("1.5,2.5")->location->latitude, 1.5);
    EXPECT_EQ(ZVCorvane::corvaneUsingLocation(record->location)->address(), address);
    EXPECT_EQ(*address, "48.858400, 2.294500");
    EXPECT_EQ(record->description(), description);

    // The checks above are EXPECTs, which do not return early, so a failed check still reaches
    // this restore.
    std::locale::global(previousGlobal);
    std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
