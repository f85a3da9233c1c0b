// The readable metadata's copies and the exact provenance flags each changes.
#include <gtest/gtest.h>

#include <functional>

#include "AppLogic/Settings/Settings.h"
#include "metadata/reading/ReadableMetadata.h"
#include "platform/base/PrintLine.h"
#include "tests/metadata/reading/TestSetup.h"

namespace zt {
namespace {

using testing_support::localDate;
using Pointer = std::shared_ptr<const ReadableMetadata>;

// kDate is the sample's capture time; kStamp is its location's timestamp and also the only date
// FakeDetector answers, so the detector's results can be told apart.
const auto kDate = localDate(2021, 7, 14, 9, 30, 5);
const auto kStamp = localDate(2021, 7, 14, 12, 0, 0);

// A fully filled record in Lyon with every source flag left at its default, which the tests expect
// to have no flag set to user; its postal code lets the sublocation case show the code being
// dropped.
Pointer sample() {
    auto place = ZVCorvane::corvaneUsingSublocation("Quay", "Lyon", "Rhône", "69000", "France", "FR",
                                                    ZVLocation::locationUsing(45.75, 4.85, kStamp));
    return std::make_shared<const ReadableMetadata>(
        std::make_shared<const Metadata>(kDate, "Boats", std::vector<std::string>{"Ann"}, place), MetadataSource{});
}

// A record holding nothing but the given place; nullptr gives one with no place at all.
Pointer withOnly(std::shared_ptr<ZVCorvane> place) {
    return std::make_shared<const ReadableMetadata>(
        std::make_shared<const Metadata>(std::nullopt, std::nullopt, std::nullopt, std::move(place)), MetadataSource{});
}

// The flags that are `user`, by name.
std::vector<std::string> userFlags(const MetadataSource& s) {
    // Names are pushed in a fixed order, so tests compare whole vectors; dateIsDay is not a
    // DataSource and is checked on its own.
    std::vector<std::string> names;
    const auto add = [&](DataSource v, const char* name) {
        if (v == DataSource::user) names.emplace_back(name);
    };
    add(s.date, "date");
    add(s.describe, "describe");
    add(s.people, "people");
    add(s.place.sublocation, "place.sublocation");
    add(s.place.city, "place.city");
    add(s.place.state, "place.state");
    add(s.place.country, "place.country");
    add(s.place.location, "place.location");
    return names;
}

// Each case edits the same original through one with method, then checks that the copy has exactly
// one flag turned to user, that the edited value is right, and that the original keeps its values
// and flags.
TEST(ReadableMetadata, EachCopyChangesOneFieldAndExactlyItsFlag) {
    struct Case {
        const char* name;
        std::function<Pointer(const ReadableMetadata&)> edit;
        std::vector<std::string> flags;
        std::function<void(const Metadata&)> check;
    };
    const std::vector<Case> cases = {
        {"people without empty texts", [](const ReadableMetadata& m) {
             // The empty text is dropped and the order of the other names is kept.
             return m.withPeople(std::vector<std::string>{"Ann", "", "Bob"});
         },
         {"people"}, [](const Metadata& m) { EXPECT_EQ(m.people, (std::vector<std::string>{"Ann", "Bob"})); }},
        {"empty description", [](const ReadableMetadata& m) { return m.withDescription(std::string()); },
         {"describe"}, [](const Metadata& m) { EXPECT_FALSE(m.describe); }},
        {"description", [](const ReadableMetadata& m) { return m.withDescription(std::string("Sails")); },
         {"describe"}, [](const Metadata& m) { EXPECT_EQ(m.describe, "Sails"); }},
        {"empty date text", [](const ReadableMetadata& m) { return m.withDateText(""); }, {"date"},
         [](const Metadata& m) { EXPECT_FALSE(m.date); }},
        {"date", [](const ReadableMetadata& m) { return m.withDate(kStamp); }, {"date"},
         [](const Metadata& m) { EXPECT_EQ(m.date, kStamp); }},
        {"sublocation", [](const ReadableMetadata& m) { return m.withSublocation("Bridge"); }, {"place.sublocation"},
         [](const Metadata& m) {
             // Only the sublocation is replaced; the city and the country code come from the
             // original place.
             EXPECT_EQ(m.place->sublocation, "Bridge");
             EXPECT_EQ(m.place->city, "Lyon");
             EXPECT_EQ(m.place->countryCode, "FR");
             EXPECT_FALSE(m.place->postalCode);  // not carried over
         }},
        {"city", [](const ReadableMetadata& m) { return m.withCity(""); }, {"place.city"},
         [](const Metadata& m) { EXPECT_FALSE(m.place->city); }},
        {"state", [](const ReadableMetadata& m) { return m.withState("ARA"); }, {"place.state"},
         [](const Metadata& m) { EXPECT_EQ(m.place->state, "ARA"); }},
        {"country", [](const ReadableMetadata& m) { return m.withCountry("Frankreich"); }, {"place.country"},
         [](const Metadata& m) { EXPECT_EQ(m.place->country, "Frankreich"); }},
        {"latitude keeps longitude and time", [](const ReadableMetadata& m) { return m.withLatitude(-10); },
         {"place.location"}, [](const Metadata& m) {
             // Latitude -10 replaces 45.75, while longitude 4.85, the kStamp timestamp and the
             // city stay.
             EXPECT_EQ(m.place->location->latitude, -10);
             EXPECT_EQ(m.place->location->longitude, 4.85);
             EXPECT_EQ(m.place->location->timestamp(), kStamp);
             EXPECT_EQ(m.place->city, "Lyon");
         }},
        {"longitude", [](const ReadableMetadata& m) { return m.withLongitude(180); }, {"place.location"},
         [](const Metadata& m) { EXPECT_EQ(m.place->location->longitude, 180); }},
    };
    // One original serves every case, so an edit that changed it in place would fail the untouched
    // checks of that case and of every later one.
    const Pointer original = sample();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pointer copy = c.edit(*original);
        // ASSERT stops this test at a null copy, which the dereferences below could not survive.
        ASSERT_TRUE(copy);
        EXPECT_EQ(userFlags(copy->source()), c.flags);
        c.check(*copy->metadata());
        // The original is untouched.
        EXPECT_TRUE(userFlags(original->source()).empty());
        EXPECT_EQ(original->metadata()->describe, "Boats");
        EXPECT_EQ(original->metadata()->place->city, "Lyon");
        // Fields not edited are carried over.
        if (c.flags != std::vector<std::string>{"people"}) {
            EXPECT_EQ(copy->metadata()->people, original->metadata()->people);
        }
    }
}

// These edits return no copy: people of std::nullopt, a latitude outside -90 to 90 (95 and
// -90.0001) or NaN, and a longitude of 181; the bounds themselves are allowed, as latitude 90 here
// and longitude 180 in the table show.
TEST(ReadableMetadata, EditsThatGiveNoCopy) {
    const Pointer original = sample();
    EXPECT_FALSE(original->withPeople(std::nullopt));
    EXPECT_FALSE(original->withLatitude(95));
    EXPECT_FALSE(original->withLatitude(-90.0001));
    EXPECT_FALSE(original->withLatitude(std::nan("")));
    EXPECT_FALSE(original->withLongitude(181));
    EXPECT_TRUE(original->withLatitude(90));
}

// A position at 0, 0 is removed: setting latitude 0 on (5.5, 0) leaves the place's city but no
// location, and setting longitude 0 on (0, 7) in a place that held only the position removes the
// whole place.
TEST(ReadableMetadata, ZeroOnTheOtherZeroCoordinateRemovesThePosition) {
    const Pointer onMeridian = withOnly(ZVCorvane::corvaneUsingSublocation(
        std::nullopt, "Accra", std::nullopt, std::nullopt, std::nullopt, ZVLocation::locationUsing(5.5, 0, kStamp)));
    const Pointer cleared = onMeridian->withLatitude(0);
    ASSERT_TRUE(cleared);
    ASSERT_TRUE(cleared->metadata()->place);
    EXPECT_FALSE(cleared->metadata()->place->location);
    EXPECT_EQ(cleared->metadata()->place->city, "Accra");

    // A position alone: removing it removes the place.
    const Pointer positionOnly = withOnly(ZVCorvane::corvaneUsingLocation(ZVLocation::locationUsing(0, 7, kStamp)));
    const Pointer gone = positionOnly->withLongitude(0);
    ASSERT_TRUE(gone);
    EXPECT_FALSE(gone->metadata()->place);

    // Without a place, a coordinate makes a place holding only the position.
    const Pointer none = withOnly(nullptr);
    // With no place, the new coordinate is paired with 0 for the other one; only one coordinate is
    // zero, so the position is kept.
    const Pointer made = none->withLongitude(12.5);
    ASSERT_TRUE(made && made->metadata()->place && made->metadata()->place->location);
    EXPECT_EQ(made->metadata()->place->location->latitude, 0);
    EXPECT_EQ(made->metadata()->place->location->longitude, 12.5);
}

// A city-only place whose city is emptied is removed, yet the copy still marks place.city as user.
TEST(ReadableMetadata, EmptyingTheOnlyTextRemovesThePlace) {
    const Pointer cityOnly = withOnly(
        ZVCorvane::corvaneUsingSublocation(std::nullopt, "Lyon", std::nullopt, std::nullopt, std::nullopt, nullptr));
    const Pointer copy = cityOnly->withCity("");
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->metadata()->place);
    EXPECT_EQ(userFlags(copy->source()), std::vector<std::string>{"place.city"});
}

// withPlace takes the place flags from its second argument, or sets every place flag to user when
// that argument is std::nullopt, and leaves the date flag at file.
TEST(ReadableMetadata, WithPlace) {
    const Pointer original = sample();
    auto info = ZVCorvane::corvaneUsingSublocation(std::nullopt, "Oslo", std::nullopt, "0150", "Norway", "NO",
                                                   ZVLocation::locationUsing(59.9, 10.7, kStamp));
    {
        SCOPED_TRACE("a named place gives its name as sublocation and keeps the postal code");
        // The copy's sublocation is Home, while the postal code, the country code and the location
        // are kept from info.
        const auto named = std::make_shared<const NamedPlace>("Home", info, "Home");
        const Pointer copy = original->withPlace(named, std::nullopt);
        ASSERT_TRUE(copy && copy->metadata()->place);
        EXPECT_EQ(copy->metadata()->place->sublocation, "Home");
        EXPECT_EQ(copy->metadata()->place->postalCode, "0150");
        EXPECT_EQ(copy->metadata()->place->countryCode, "NO");
        EXPECT_EQ(copy->metadata()->place->location, info->location);
        EXPECT_EQ(copy->source().place, PlaceSource::allUser());
        EXPECT_EQ(copy->source().date, DataSource::file);
    }
    {
        SCOPED_TRACE("a located place gives its record unchanged, with the given flags");
        const auto located = std::make_shared<const LocatedPlace>("Oslo", info);
        PlaceSource flags;
        flags.city = DataSource::user;
        const Pointer copy = original->withPlace(located, flags);
        ASSERT_TRUE(copy);
        // The copy holds info unchanged and the flags exactly as given, with only city set to
        // user.
        EXPECT_EQ(copy->metadata()->place, info);
        EXPECT_EQ(copy->source().place, flags);
    }
    {
        SCOPED_TRACE("no place");
        const Pointer copy = original->withPlace(nullptr, std::nullopt);
        ASSERT_TRUE(copy);
        EXPECT_FALSE(copy->metadata()->place);
        EXPECT_EQ(copy->source().place, PlaceSource::allUser());
    }
}

// The texts are degrees, minutes, seconds with three decimals and a hemisphere letter: 45.75 gives
// 45° and 0.75 × 60 = 45', and 4.85 gives 4° and 0.85 × 60 = 51'; with no place, both texts are
// std::nullopt.
TEST(ReadableMetadata, CoordinateTexts) {
    const Pointer original = sample();
    EXPECT_EQ(original->latitudeString(), "45° 45' 0.000\" N");
    EXPECT_EQ(original->longitudeString(), "4° 51' 0.000\" E");
    EXPECT_FALSE(withOnly(nullptr)->latitudeString());
    EXPECT_FALSE(withOnly(nullptr)->longitudeString());
}

TEST(ReadableMetadata, ReadFromFilesHasEveryFlagFromTheFile) {
    // Read from a file, every flag is left at file and the values match the fixture the tag tests
    // read.
    const Pointer read = ReadableMetadata::read(std::string(ZT_FIXTURES) + "/exif-iptc-gps.jpg");
    ASSERT_TRUE(read);
    EXPECT_TRUE(userFlags(read->source()).empty());
    EXPECT_EQ(read->metadata()->describe, "Picnic by the river");
    EXPECT_EQ(read->metadata()->date, kDate);

    // A file that is not an image still gives a record rather than null, with no detector
    // descriptions.
    const Pointer none = ReadableMetadata::read(std::string(ZT_FIXTURES) + "/not-an-image.txt");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->metadata()->detectorDescriptions().empty());

    // A caption another program wrote into IPTC only is read as the description.
    const Pointer caption = ReadableMetadata::read(std::string(ZT_FIXTURES) + "/iptc-only-caption.jpg");
    EXPECT_EQ(caption->metadata()->describe, "Written elsewhere");
}

// ---- typed dates ---------------------------------------------------------------

class FakeConfig final : public ZVTextRecognitionConfig {
public:
    void updateEventParserServiceProvider(int) override {}
    void updateGeocoderServiceProvider(int) override {}
    std::string description() const override { return "config(en)"; }
    std::string language() const override { return "en"; }
};

class FakePeople final : public ZVPeopleEntitled {
public:
    // Its description, people(), appears in the failure line that
    // WithoutConfigurationTheDetectorIsNeverMade expects.
    std::string description() const override { return "people()"; }
};

class FakeDetector final : public ZVLogicDateDetector {
public:
    // Answers only the text next friday, with the date given at construction; any other text
    // clears the answer.
    explicit FakeDetector(std::optional<Metadata::Date> answer) : answer_(answer) {}
    // Detection is synchronous, and the completion callback is never called.
    void detectDataUsingString(const std::string& text, std::function<void()>) override {
        detected_ = text == "next friday" ? answer_ : std::nullopt;
    }
    std::optional<Metadata::Date> detectedDate() const override { return detected_; }

private:
    std::optional<Metadata::Date> answer_, detected_;
};

// givesPeople lets a test withhold the people entitlement, and detectorsMade counts
// detectorUsingConfiguration calls, so tests see whether and how often a detector was built.
class FakeEngine final : public TextRecognitionEngine {
public:
    bool givesPeople = true;
    int detectorsMade = 0;
    std::shared_ptr<ZVTextRecognitionConfig> localConfigurationUsingLanguage(const std::string&) override {
        return std::make_shared<FakeConfig>();
    }
    std::vector<std::shared_ptr<ZVRelationship>> buildRelationshipsListUsing(const std::vector<std::string>&) override {
        return {};
    }
    ZVRelationships composeRelationshipsFrom(const std::vector<std::shared_ptr<ZVRelationship>>&) override { return {}; }
    std::shared_ptr<ZVPeopleEntitled> entitledUsingPeople(const std::vector<std::string>&,
                                                          const ZVRelationships&) override {
        return givesPeople ? std::make_shared<FakePeople>() : nullptr;
    }
    std::shared_ptr<ZVEventParser> parserUsingConfiguration(std::shared_ptr<ZVTextRecognitionConfig>,
                                                            std::shared_ptr<ZVPeopleEntitled>) override {
        return nullptr;
    }
    std::shared_ptr<ZVLogicDateDetector> detectorUsingConfiguration(std::shared_ptr<ZVTextRecognitionConfig>,
                                                                    std::shared_ptr<ZVPeopleEntitled>) override {
        ++detectorsMade;
        // Every detector answers kStamp for next friday.
        return std::make_shared<FakeDetector>(kStamp);
    }
};

// Text is tried in the en_US short and medium styles, then handed to the detector; a date without
// a typed time takes the original's time of day, 09:30:05, and sets dateIsDay.
TEST(ReadableMetadataDateText, LocaleStylesThenTheDetectorKeepingTheTimeOfDay) {
    FakeEngine engine;
    // The engine and the configuration are both given to the reader as getters.
    DateTextReader reader([&engine]() -> TextRecognitionEngine& { return engine; },
                          [] { return std::make_shared<FakeConfig>(); });
    const Pointer original = sample();  // taken at 09:30:05
    struct Case {
        const char* text;
        std::optional<Metadata::Date> expected;
        bool day;  // given without a time of day
    };
    // 1/2/20 is January 2 in US order; two-digit years fall in a window where 20 is 2020 and 99 is
    // 1999.
    for (const Case& c : {Case{"1/2/20", localDate(2020, 1, 2, 9, 30, 5), true},  // short style, 2020 not 1920
                          Case{"Jan 2, 2020", localDate(2020, 1, 2, 9, 30, 5), true},  // medium style
                          Case{"12/31/99", localDate(1999, 12, 31, 9, 30, 5), true},
                          Case{"2/31/20", std::nullopt, false},  // not lenient
                          Case{"1/2/20 and more", std::nullopt, false},
                          Case{"next friday", localDate(2021, 7, 14, 9, 30, 5), true},  // the detector
                          Case{"gibberish", std::nullopt, false},
                          // A time typed with the date is kept.
                          Case{"1/2/20 14:30", localDate(2020, 1, 2, 14, 30, 0), false},
                          Case{"Jan 2, 2020, 7:05:09", localDate(2020, 1, 2, 7, 5, 9), false},
                          Case{"next friday 00:00", localDate(2021, 7, 14, 0, 0, 0), false},
                          Case{"1/2/20 24:00", std::nullopt, false},
                          Case{"1/2/20 14:3", std::nullopt, false}}) {
        SCOPED_TRACE(c.text);
        // Each text goes through the given reader, not the program-wide one.
        const Pointer copy = original->withDateText(c.text, reader);
        // An unreadable text gives no copy at all.
        if (!c.expected) {
            EXPECT_FALSE(copy);
            continue;
        }
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->metadata()->date, c.expected);
        EXPECT_EQ(userFlags(copy->source()), std::vector<std::string>{"date"});
        // dateIsDay is true only where no time was typed, next friday included.
        EXPECT_EQ(copy->source().dateIsDay, c.day);
    }
    EXPECT_EQ(engine.detectorsMade, 1);  // made once, on first need
    // Without a time to keep, a day starts at midnight.
    const Pointer undated = withOnly(nullptr)->withDateText("1/2/20", reader);
    ASSERT_TRUE(undated);
    EXPECT_EQ(undated->metadata()->date, localDate(2020, 1, 2, 0, 0, 0));
}

// mediumText writes the day only, so reading it back gives midnight; the text parses in the medium
// style before any detector is needed, so none is made.
TEST(ReadableMetadataDateText, MediumTextHasNoTimeAndReadsBackAsThatDay) {
    FakeEngine engine;
    DateTextReader reader([&engine]() -> TextRecognitionEngine& { return engine; }, [] { return nullptr; });
    const std::string text = reader.mediumText(localDate(2021, 7, 14, 14, 22, 10));
    EXPECT_EQ(text, "Jul 14, 2021");
    // Read back through the same reader: the day, at midnight.
    EXPECT_EQ(reader.date(text), localDate(2021, 7, 14, 0, 0, 0));
    EXPECT_EQ(engine.detectorsMade, 0);
}

// With a configuration getter that returns nullptr, the detector can't be built; the failure is
// printed once over two attempts, and the locale styles still read 1/2/20.
TEST(ReadableMetadataDateText, WithoutConfigurationTheDetectorIsNeverMade) {
    FakeEngine engine;
    DateTextReader reader([&engine]() -> TextRecognitionEngine& { return engine; }, [] { return nullptr; });
    PrintLineCapture capture;
    EXPECT_FALSE(sample()->withDateText("next friday", reader));
    EXPECT_FALSE(sample()->withDateText("next friday", reader));
    // Exactly one line, naming the missing configuration as nil and printing the people
    // entitlement's description.
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"Failed to initialize date detector.\nConfig: nil.\nPeopleEntitled:  people()"});
    EXPECT_EQ(engine.detectorsMade, 0);
    // The formatters still work.
    EXPECT_TRUE(sample()->withDateText("1/2/20", reader));
}

// A failed attempt is not remembered: while no people entitlement is given, two attempts print one
// failure line, and once it is given, the next attempt builds the detector and reads the date.
TEST(ReadableMetadataDateText, ADetectorNotYetAvailableIsAskedForAgain) {
    FakeEngine engine;
    engine.givesPeople = false;
    DateTextReader reader([&engine]() -> TextRecognitionEngine& { return engine; },
                          [] { return std::make_shared<FakeConfig>(); });
    PrintLineCapture capture;
    EXPECT_FALSE(sample()->withDateText("next friday", reader));
    EXPECT_FALSE(sample()->withDateText("next friday", reader));
    EXPECT_EQ(capture.lines().size(), 1u);  // the failure is told once

    engine.givesPeople = true;
    const Pointer copy = sample()->withDateText("next friday", reader);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->metadata()->date, kDate);  // the detected day at the photo's time
    EXPECT_EQ(engine.detectorsMade, 1);
}

// Settings::Program::textRecognitionConfig is none before an engine is installed and present
// after, and withDateText without a reader uses that program-wide setup.
TEST(ReadableMetadataDateText, TheProgramsReaderWorksOnceTheEngineIsInstalledWhateverWasAskedBefore) {
    // Asked before the engine exists: the configuration and the detector are
    // none then, and must not stay none for the rest of the run.
    PrintLineCapture capture;
    EXPECT_FALSE(Settings::Program::textRecognitionConfig());
    EXPECT_FALSE(sample()->withDateText("next friday"));
    auto engine = std::make_shared<FakeEngine>();
    setTextRecognitionEngine(engine);
    EXPECT_TRUE(Settings::Program::textRecognitionConfig());
    const Pointer copy = sample()->withDateText("next friday");
    // The engine is uninstalled before the ASSERT, which would return early and leave it installed
    // for later tests.
    setTextRecognitionEngine(nullptr);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->metadata()->date, kDate);  // the detected day at the photo's time
}

// The text without a date gives no copy, while Jan 2, 2020 is still read in the medium style.
TEST(ReadableMetadataDateText, TheProgramsReaderWithAnEngineThatAnswersNone) {
    // The default engine answers none: a normal outcome, with the failure line.
    PrintLineCapture capture;
    EXPECT_FALSE(sample()->withDateText("no date in here"));
    EXPECT_TRUE(sample()->withDateText("Jan 2, 2020"));
    // rfind with position 0 only matches at the start, so each captured line must begin with the
    // failure prefix, while the configuration part may vary.
    for (const auto& line : capture.lines()) EXPECT_EQ(line.rfind("Failed to initialize date detector.\nConfig: ", 0), 0u);
}

// The debug text nests the Metadata text inside the ReadableMetadata one, with nil for absent
// values and Optional(...) around present ones.
TEST(ReadableMetadata, DebugText) {
    const Metadata metadata(std::nullopt, "a", std::vector<std::string>{"Ann", "Bob"}, nullptr);
    const ReadableMetadata readable(std::make_shared<const Metadata>(metadata), MetadataSource{});
    EXPECT_EQ(readable.debugDescription(),
              "<ReadableMetadata <Metadata: date: nil\ndescription: Optional(\"a\")\npeople: Optional([\"Ann\", "
              "\"Bob\"])\nplace: nil>>");
}

}  // namespace
}  // namespace zt
