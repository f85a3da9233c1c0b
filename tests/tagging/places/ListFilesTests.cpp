/*
 * Checks the line-based text lists of places and people. A single place line becomes a NamedPlace,
 * a LocatedPlace, a plain Place or nothing. Whole texts are split into lines, and their progress
 * messages are collected by PrintLineCapture. joinPlaces and joinLines must write lists that read
 * back as the same entries. Places and tokens with too few user-visible characters, as measured by
 * characterCount, are refused with a message. The helpers show and entry turn results into text,
 * so the tests compare strings rather than objects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/Conversions.h"
#include "platform/base/PrintLine.h"
#include "tagging/places/ListFiles.h"

namespace zt {
namespace {

using Lines = std::vector<std::string>;

// "Named <name> <location text>", "Place <search text>" or "none".
std::string show(const std::shared_ptr<Place>& place) {
    if (!place) return "none";
    // Named is tested first, so a NamedPlace never falls through to the later forms. Every parsed
    // NamedPlace must also carry its name as its search text.
    if (auto named = std::dynamic_pointer_cast<NamedPlace>(place)) {
        EXPECT_EQ(named->name, named->searchText);
        return "Named " + named->name + " " +
               ZVCorvaneStringConversion::srtingRepresentationUsingCorvane(named->location);
    }
    // A LocatedPlace that is not a NamedPlace prints only its text, without its location.
    if (std::dynamic_pointer_cast<LocatedPlace>(place)) return "Located " + place->searchText;
    return "Place " + place->searchText;
}

TEST(PlaceLineTest, LineForms) {
    struct Case {
        std::string line;
        std::string place;
        Lines printed;
    };
    // The name is the text before the first "=", and the position is read from after the last one,
    // as "Lake=1,2=47.5,8.5" shows. A position of 0,0, nan or an unreadable number gives a plain
    // Place, unless later fields such as a city still make a Named place with empty coordinates.
    // Names are not trimmed, so "Home " keeps its space. Numbers may carry spaces, a plus sign or
    // an exponent. Three visible characters are refused, four accepted.
    const Case cases[] = {
        {"Home=48.1,11.5", "Named Home 48.100000,11.500000,,,,,,", {}},
        {"Home", "Place Home", {}},
        {"Home=", "Place Home", {}},
        {"Home=0,0", "Place Home", {}},
        {"Zoo=48.1,11.5", "none", {"skiping place \"Zoo\" - not enought characters in place description"}},
        {"=48.1,11.5", "none", {"skiping place \"\" - not enought characters in place description"}},
        {"Lake=1,2=47.5,8.5", "Named Lake 47.500000,8.500000,,,,,,", {}},
        {"Home = 48.1,11.5", "Named Home  48.100000,11.500000,,,,,,", {}},
        {"Work=,,Paris,,France", "Named Work ,,,Paris,,,France,", {}},
        // Characters are what the user sees: "Zoë" is three, "李" is one.
        {"Zoë=1,2", "none", {"skiping place \"Zoë\" - not enought characters in place description"}},
        {"Zoe\xCC\x88=1,2", "none", {"skiping place \"Zoe\xCC\x88\" - not enought characters in place description"}},
        {"李李李=1,2", "none", {"skiping place \"李李李\" - not enought characters in place description"}},
        {"Zoëy=1,2", "Named Zoëy 1.000000,2.000000,,,,,,", {}},
        {"Home=nan,1", "Place Home", {}},
        // Text that is not a number gives no position.
        {"Springfield, 2nd street", "Place Springfield, 2nd street", {}},
        {"Home=abc,2nd,,Paris,,,,", "Named Home ,,,Paris,,,,", {}},
        {"Home=48.1x,11.5", "Place Home", {}},
        {"Home= 48.1 ,+11.5e0", "Named Home 48.100000,11.500000,,,,,,", {}},
        // Escaped "=" and backslashes.
        {"Gate\\=5 side=1,2,Gate\\=5,,,,,", "Named Gate=5 side 1.000000,2.000000,Gate=5,,,,,", {}},
        {"C:\\dir\\\\=1,2", "Named C:\\dir\\ 1.000000,2.000000,,,,,,", {}},
    };
    // With five fields, as in the Work line, the third lands in the city slot and the fifth in the
    // country slot of the eight-field text. A backslash escapes "=" and itself; before other
    // characters it is kept, so C:\dir\\=1,2 names C:\dir\.
    for (const auto& c : cases) {
        // A fresh capture per case means each case sees only the lines it printed.
        PrintLineCapture capture;
        EXPECT_EQ(show(PlaceConverter::placeFromLine(c.line)), c.place) << c.line;
        EXPECT_EQ(capture.lines(), c.printed) << c.line;
    }
}

TEST(PlacesTextTest, ParsingPrintsProgress) {
    {
        PrintLineCapture capture;
        // A missing text prints nothing at all, unlike the empty text below.
        EXPECT_TRUE(parsePlacesText(std::nullopt).empty());
        EXPECT_TRUE(capture.lines().empty());
    }
    PrintLineCapture capture;
    // The blank line is dropped silently, "Zoo" is refused with a message, and the total counts
    // only accepted places.
    auto places = parsePlacesText("Home=48.1,11.5\n\nZoo=1,2\nGarden\n");
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(show(places[0]), "Named Home 48.100000,11.500000,,,,,,");
    EXPECT_EQ(show(places[1]), "Place Garden");
    EXPECT_EQ(capture.lines(), (Lines{"Start parcing places string",
                                      "skiping place \"Zoo\" - not enought characters in place description",
                                      "Places total: 2", "End parcing places string"}));

    capture.clear();
    EXPECT_TRUE(parsePlacesText("").empty());
    EXPECT_EQ(capture.lines(), (Lines{"Start parcing places string", "Places total: 0", "End parcing places string"}));
}

TEST(PlacesTextTest, WriterRoundTrips) {
    auto record = ZVCorvane::corvaneUsingSublocation("12, Main Street", "Springfield", "Illinois", "62701",
                                                     "United States", "US",
                                                     ZVLocation::locationUsing(39.8, -89.65, std::nullopt));
    auto cityOnly = ZVCorvane::corvaneUsingSublocation(std::nullopt, "Lyon", std::nullopt, std::nullopt,
                                                       std::nullopt, nullptr);
    // A NamedPlace is written under its name rather than its search text, a LocatedPlace under its
    // text, and a plain Place as bare text. A null position writes two empty fields, and the comma
    // inside the sublocation is escaped.
    std::vector<std::shared_ptr<Place>> places{
        std::make_shared<NamedPlace>("search", record, "Home Town"),
        std::make_shared<LocatedPlace>("Lyon city", cityOnly),
        std::make_shared<Place>("Somewhere"),
    };
    const std::string text = joinPlaces(places);
    EXPECT_EQ(text,
              "Home Town=39.800000,-89.650000,12\\, Main Street,Springfield,Illinois,62701,United States,US\n"
              "Lyon city=,,,Lyon,,,,\n"
              "Somewhere\n");
    EXPECT_EQ(joinPlaces({}), "");

    PrintLineCapture capture;
    // Read back, the LocatedPlace becomes a named entry and the sublocation loses its escape, yet
    // writing again yields the same text.
    auto back = parsePlacesText(text);
    ASSERT_EQ(back.size(), 3u);
    // Comparing through show requires name and search text to be equal, hence "Home Town" is
    // passed twice.
    EXPECT_EQ(show(back[0]), show(std::make_shared<NamedPlace>("Home Town", record, "Home Town")));
    EXPECT_EQ(std::dynamic_pointer_cast<NamedPlace>(back[0])->location->sublocation, "12, Main Street");
    EXPECT_EQ(show(back[1]), "Named Lyon city ,,,Lyon,,,,");
    EXPECT_EQ(show(back[2]), "Place Somewhere");
    EXPECT_EQ(joinPlaces(back), "Home Town=39.800000,-89.650000,12\\, Main Street,Springfield,Illinois,62701,"
                                "United States,US\nLyon city=,,,Lyon,,,,\nSomewhere\n");
}

// "Located <text> <location text>" or "Place <text>": what a list entry holds.
std::string entry(const std::shared_ptr<Place>& place) {
    // A NamedPlace is identified by its name and anything else by its search text, because only
    // the name is written for a NamedPlace.
    if (auto located = std::dynamic_pointer_cast<LocatedPlace>(place)) {
        const std::string text = std::dynamic_pointer_cast<NamedPlace>(place)
                                     ? std::dynamic_pointer_cast<NamedPlace>(place)->name
                                     : place->searchText;
        return "Located " + text + " " + ZVCorvaneStringConversion::srtingRepresentationUsingCorvane(located->location);
    }
    return "Place " + place->searchText;
}

TEST(ListRoundTripTest, WrittenListsReadBackAsTheSameEntries) {
    auto at = [](double latitude, double longitude) { return ZVLocation::locationUsing(latitude, longitude, std::nullopt); };
    auto record = [](std::optional<std::string> sublocation, std::optional<std::string> city,
                     std::shared_ptr<ZVLocation> location) {
        return ZVCorvane::corvaneUsingSublocation(sublocation, city, std::string("Zürich"), std::string("80=31"),
                                                  std::string("Schweiz, CH"), std::string("CH"), location);
    };
    // Names and fields are full of "=", ",", backslashes, spaces and non-Latin text. They include
    // a name ending in a backslash and a null position, and each must survive writing and reading.
    const std::vector<std::shared_ptr<Place>> places{
        std::make_shared<NamedPlace>("x", record("Gate=5", "Spring\\field", at(47.376887, 8.541694)), "Home = sweet"),
        std::make_shared<NamedPlace>("x", record("a\\", "=", at(0, 8.5)), "Ends in \\"),
        std::make_shared<NamedPlace>("x", record(std::nullopt, "東京", nullptr), "Город, 2 = два"),
        std::make_shared<LocatedPlace>("Lake=Blue, 4", record("\\,\\=,", " blank ", at(-33.5, -70.25))),
        std::make_shared<Place>("Springfield, 2nd street"),
        std::make_shared<Place>("12, 34"),
        std::make_shared<Place>("A, B, C, D, E"),
        std::make_shared<Place>("x=y, 1, 2, 3, 4, 5, 6, 7"),
        std::make_shared<Place>("back\\slash\\"),
        std::make_shared<Place>(" Zoë 李 "),
    };
    PrintLineCapture capture;
    const std::string text = joinPlaces(places);
    const auto back = parsePlacesText(text);
    ASSERT_EQ(back.size(), places.size()) << text;
    // Checking both entry by entry and by rewriting shows that the read values and the written
    // text are both stable.
    for (std::size_t i = 0; i < places.size(); ++i) EXPECT_EQ(entry(back[i]), entry(places[i])) << text;
    EXPECT_EQ(joinPlaces(back), text);
    // Escapes only where the line would otherwise read differently.
    EXPECT_EQ(joinPlaces({std::make_shared<NamedPlace>("x", record("Gate=5", std::nullopt, at(1, 2)), "Home"),
                          std::make_shared<Place>("12, 34"), std::make_shared<Place>("Springfield, 2nd street")}),
              "Home=1.000000,2.000000,Gate\\=5,,Zürich,80\\=31,Schweiz\\, CH,CH\n12\\, 34\nSpringfield, 2nd street\n");

    // Spaces, tabs, commas, "=" and backslashes pass through unchanged. Carriage returns at either
    // end and in the middle must survive as well.
    const std::vector<std::string> people{
        "Anna", " Bob ", "Zoë Ölund", "李小龍", "tab\tinside", "Smith, John = \\x",
        "ends in CR\r", "two CRs\r\r", "mid\rCR", "\r\rleading",
    };
    EXPECT_EQ(parsePeopleTokens(joinLines(people)), people);
    // The reader removes one CR before each line break, so a token ending in CR gets one extra CR,
    // and "Anna\r" reads back whole.
    EXPECT_EQ(joinLines({"Anna\r", "Bob"}), "Anna\r\r\nBob\n");
}

TEST(ListRoundTripTest, OldFilesReadAsBefore) {
    PrintLineCapture capture;
    // Unescaped lines, as earlier versions wrote them.
    EXPECT_EQ(show(PlaceConverter::placeFromLine("Home Town=39.800000,-89.650000,12\\, Main Street,Springfield,,,,")),
              "Named Home Town 39.800000,-89.650000,12\\, Main Street,Springfield,,,,");
    // With several "=", the name comes before the first and the position after the last.
    EXPECT_EQ(show(PlaceConverter::placeFromLine("Lake=1,2=47.5,8.5")), "Named Lake 47.500000,8.500000,,,,,,");
    EXPECT_EQ(show(PlaceConverter::placeFromLine("Garden path")), "Place Garden path");
    // CR LF endings read as plain line ends.
    EXPECT_EQ(parsePeopleTokens("Anna\r\nBob\n"), (Lines{"Anna", "Bob"}));
}

TEST(PeopleTextTest, TokensAndProgress) {
    PrintLineCapture capture;
    // Blank lines are dropped without a message, while a one-character token is refused with one.
    EXPECT_EQ(parsePeopleTokens("Anna\n\nB\nBob\n"), (Lines{"Anna", "Bob"}));
    EXPECT_EQ(capture.lines(), (Lines{"skiping token \"B\" - not enought characters", "Tokens total: 2"}));

    capture.clear();
    // Spaces count and are kept, so " Jo " has four characters. "Zoë" with three is kept, while
    // "李" and the last token are refused.
    EXPECT_EQ(parsePeopleTokens(" Jo \n李\nZoë\ne\xCC\x81\n"), (Lines{" Jo ", "Zoë"}));
    EXPECT_EQ(capture.lines(), (Lines{"skiping token \"李\" - not enought characters",
                                      "skiping token \"e\xCC\x81\" - not enought characters", "Tokens total: 2"}));

    capture.clear();
    EXPECT_TRUE(parsePeopleTokens(std::nullopt).empty());
    // Neither parser prints anything for a missing text.
    EXPECT_TRUE(parsePeopleText(std::nullopt).empty());
    EXPECT_TRUE(capture.lines().empty());

    // parsePeopleText wraps what parsePeopleTokens prints in start and end messages. Without a
    // trailing newline the last line still counts.
    EXPECT_EQ(parsePeopleText("Anna\nBob"), (Lines{"Anna", "Bob"}));
    EXPECT_EQ(capture.lines(), (Lines{"Start parcing people string", "Tokens total: 2", "End parcing people string"}));
}

TEST(PeopleTextTest, CarriageReturnLineEnds) {
    PrintLineCapture capture;
    // A CR is removed only before a newline. Blank CR LF lines vanish, while "Carl\rX" keeps its
    // inner CR.
    EXPECT_EQ(parsePeopleTokens("Anna\r\nBob\r\n\r\nCarl\rX\r\n"), (Lines{"Anna", "Bob", "Carl\rX"}));
    auto places = parsePlacesText("Home=48.1,11.5\r\nGarden\r\n");
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(show(places[0]), "Named Home 48.100000,11.500000,,,,,,");
    EXPECT_EQ(show(places[1]), "Place Garden");
}

TEST(PeopleTextTest, JoinLinesRoundTrips) {
    EXPECT_EQ(joinLines({"Anna", "Bob"}), "Anna\nBob\n");
    EXPECT_EQ(joinLines({}), "");
    PrintLineCapture capture;
    EXPECT_EQ(parsePeopleTokens(joinLines({"Anna", "Bob"})), (Lines{"Anna", "Bob"}));
}

TEST(PeopleTextTest, CharacterCount) {
    // Counts characters as a reader sees them, not bytes: the two-byte ë adds one.
    EXPECT_EQ(characterCount(""), 0u);
    EXPECT_EQ(characterCount("Anna"), 4u);
    EXPECT_EQ(characterCount("Zoë"), 3u);
    EXPECT_EQ(characterCount("李"), 1u);
    EXPECT_EQ(characterCount("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"), 1u);  // one emoji sequence
    // A CR LF pair counts as one character, so a, CR LF, b gives 3.
    EXPECT_EQ(characterCount("a\r\nb"), 3u);
}

}  // namespace
}  // namespace zt
