/*
 * Tests the rule-based text recognition engine. It checks that free text yields persons, a date
 * and a place, that dates are detected across languages and time zones, that the factories refuse
 * missing inputs, that relationships group by word, and how parses complete when the engine is
 * destroyed. Parsing is asynchronous: parse hands the text to a parser, drops the parser, then
 * waits on a promise that the callback fills on its first call, counting every call. TearDown
 * destroys the engine first and then demands that each counted callback ran exactly once. The
 * fixture uses a UTC engine, four known places that all map to the same Zakopane record, and a
 * people list with three relationship words.
 */
#include "platform/textrecognition/RuleTextRecognition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono;
using TimePoint = system_clock::time_point;

// Midnight UTC of the given day; utcDay(2019, 7, 4) is 2019-07-04T00:00Z.
TimePoint utcDay(int y, unsigned m, unsigned d) {
    return TimePoint(sys_days(year(y) / month(m) / day(d)).time_since_epoch());
}

// What one parse delivered, plus the id of the thread that ran its callback.
struct Parsed {
    std::shared_ptr<zt::ZVParserResult> result;
    std::optional<std::string> error;
    std::thread::id thread;
};

// The single place record all known places share; the tests expect its address to read "Zakopane,
// Poland" and its latitude to be 49.3.
std::shared_ptr<ZVCorvane> lakeHouse() {
    return ZVCorvane::corvaneUsingSublocation(std::nullopt, std::string("Zakopane"), std::nullopt, std::string("Poland"),
                                              std::string("PL"), ZVLocation::locationUsing(49.3, 19.95, std::nullopt));
}

// The expectations for one sentence; an empty date or city means nothing of that kind may be
// found.
struct Sentence {
    std::string text;
    std::vector<std::string> persons;
    std::optional<TimePoint> date;
    std::optional<std::string> city;  // of the recognised place
    std::optional<std::string> countryCode;
};

class RuleEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        zt::RuleTextRecognitionOptions options;
        // With UTC, a recognised day equals utcDay's midnight.
        options.timeZone = "UTC";
        // Known places come through a function; "Kowalski" is also part of a person's name, which
        // the longer-name sentence relies on.
        options.knownPlaces = [] {
            return std::vector<zt::KnownPlace>{{"Lake House", lakeHouse()}, {"Grandma's farm", lakeHouse()}, {"Anna's cafe", lakeHouse()},
                                               {"Kowalski", lakeHouse()}};
        };
        engine = std::make_unique<zt::RuleTextRecognitionEngine>(options);
        config = engine->localConfigurationUsingLanguage("en-US");
        ASSERT_TRUE(config);
        // Relationship words are built into a list, then grouped by word before being combined
        // with the people.
        auto relationships = engine->composeRelationshipsFrom(
            engine->buildRelationshipsListUsing({"brother", "grandma", "best friend"}));
        // Both "Anna" and "Anna Maria" are present to test that the longer name wins; "Zoë" must
        // also match the unaccented "Zoe".
        people = engine->entitledUsingPeople({"Anna", "Anna Maria", "Jan Kowalski", "Zoë"}, relationships);
        ASSERT_TRUE(people);
    }

    Parsed parse(const std::string& text, const std::shared_ptr<zt::ZVTextRecognitionConfig>& with = nullptr) {
        auto parser = engine->parserUsingConfiguration(with ? with : config, people);
        EXPECT_TRUE(parser);
        // Without a parser an empty Parsed comes back; the failed expectation above has already
        // been recorded.
        if (!parser) return {};
        auto promise = std::make_shared<std::promise<Parsed>>();
        // The count is shared so it outlives this call and can be checked in TearDown.
        auto calls = std::make_shared<std::atomic<int>>(0);
        parser->parseText(text, [promise, calls](std::shared_ptr<zt::ZVParserResult> result, std::optional<std::string> error) {
            // Only the first call sets the promise, since a second set_value would throw; later
            // calls are still counted for TearDown.
            if (calls->fetch_add(1) == 0) promise->set_value({std::move(result), std::move(error), std::this_thread::get_id()});
        });
        parser.reset();  // the running parse keeps its parser
        auto future = promise->get_future();
        // Even after a timeout, get below keeps blocking until the callback arrives.
        EXPECT_EQ(future.wait_for(seconds(30)), std::future_status::ready) << text;
        Parsed parsed = future.get();
        completions.push_back(calls);
        return parsed;
    }

    void expectRecognised(const std::vector<Sentence>& sentences) {
        for (const Sentence& s : sentences) {
            Parsed parsed = parse(s.text);
            ASSERT_TRUE(parsed.result) << s.text;
            EXPECT_FALSE(parsed.error) << s.text;
            EXPECT_EQ(parsed.result->persons(), s.persons) << s.text;
            EXPECT_EQ(parsed.result->date(), s.date) << s.text;
            auto location = parsed.result->location();
            // A found place is reduced to its city so it can be compared with the expected city or
            // none.
            EXPECT_EQ(location ? location->city : std::nullopt, s.city) << s.text;
            // Country code, coordinates and address are checked only when a city was both expected
            // and found.
            if (location && s.city) {
                EXPECT_EQ(location->countryCode, s.countryCode) << s.text;
                EXPECT_TRUE(location->location) << s.text;
                EXPECT_TRUE(location->address()) << s.text;
            }
        }
    }

    void TearDown() override {
        engine.reset();  // waits for the worker
        // Counts are read after the engine is destroyed, so a repeated callback during shutdown
        // would show up here.
        for (const auto& calls : completions) EXPECT_EQ(calls->load(), 1);
    }

    std::unique_ptr<zt::RuleTextRecognitionEngine> engine;
    std::shared_ptr<zt::ZVTextRecognitionConfig> config;
    std::shared_ptr<zt::ZVPeopleEntitled> people;
    std::vector<std::shared_ptr<std::atomic<int>>> completions;
};

TEST_F(RuleEngineTest, RecognisesDatesPeopleAndPlacesInSentences) {
    using V = std::vector<std::string>;
    const std::optional<std::string> none;
    // Among the cases: "04.07.2019" reads month first in en-US, 31 February is rejected, years
    // 1500 and 2600 give no date, "1999-2001" is a range and not a date, and "Annabel" must not
    // match Anna.
    const std::vector<Sentence> sentences{
        {"Anna and my brother in Kraków on 4 July 2019", V{"Anna", "brother"}, utcDay(2019, 7, 4), "Kraków", "PL"},
        {"2019-07-04", V{}, utcDay(2019, 7, 4), none, none},
        {"Picnic 7/4/2019", V{}, utcDay(2019, 7, 4), none, none},
        {"Fireworks 04.07.2019", V{}, utcDay(2019, 4, 7), none, none},  // month first in en-US
        {"July 4, 2019 with Anna Maria", V{"Anna Maria"}, utcDay(2019, 7, 4), none, none},
        {"the 4th of July 2019", V{}, utcDay(2019, 7, 4), none, none},
        {"Jul. 4th 2019 at the lake", V{}, utcDay(2019, 7, 4), none, none},
        // A text that names no day gives no date: none is made up.
        {"Sept 2018 in Lyon", V{}, std::nullopt, "Lyon", "FR"},
        {"Summer of 2017", V{}, std::nullopt, none, none},
        {"Christmas 2010", V{}, std::nullopt, none, none},
        {"summer of 1987", V{}, std::nullopt, none, none},
        {"Christmas 2010 on 25 December 2010", V{}, utcDay(2010, 12, 25), none, none},
        {"grandma and Jan Kowalski at Lake House", V{"grandma", "Jan Kowalski"}, std::nullopt, "Zakopane", "PL"},
        {"ANNA near paris", V{"Anna"}, std::nullopt, "Paris", "FR"},
        {"Beach day", V{}, std::nullopt, none, none},
        {"Annabel at home", V{}, std::nullopt, none, none},
        {"My best friend Zoe in Paris, Texas", V{"best friend", "Zoë"}, std::nullopt, "Paris", "US"},
        {"at university with anna", V{"Anna"}, std::nullopt, none, none},
        {"Dinner in New York on May 5, 2020", V{}, utcDay(2020, 5, 5), "New York City", "US"},
        // Names in other languages find the place, whatever the user's language.
        {"Anna in München", V{"Anna"}, std::nullopt, "Munich", "DE"},
        {"Ball in Wien", V{}, std::nullopt, "Vienna", "AT"},
        {"Anna w Krakowie", V{"Anna"}, std::nullopt, none, none},
        {"In Lyon in 2015", V{}, std::nullopt, "Lyon", "FR"},
        {"31/02/2019 party", V{}, std::nullopt, none, none},
        {"Castle built 12 May 1500", V{}, std::nullopt, none, none},  // beyond what a time point holds
        {"Letter to Anna for 4 July 2600", V{"Anna"}, std::nullopt, none, none},
        {"Anna's birthday, 12 March 2021", V{"Anna"}, utcDay(2021, 3, 12), none, none},
        {"brother, Anna Maria and Anna in Zakopane", V{"brother", "Anna Maria", "Anna"}, std::nullopt, "Zakopane", "PL"},
        {"We met at 10 Downing Street in 1999-2001", V{}, std::nullopt, none, none},
        {"Anna-Maria and ANNA MARIA", V{"Anna Maria"}, std::nullopt, none, none},
        {"at the Forest with my grandma, December 2010", V{"grandma"}, std::nullopt, none, none},
        // The user's own places are matched before people take their words.
        {"Easter at Grandma's farm", V{}, std::nullopt, "Zakopane", "PL"},
        {"Lunch at Anna's cafe with Anna", V{"Anna"}, std::nullopt, "Zakopane", "PL"},
        {"Jan Kowalski at home", V{"Jan Kowalski"}, std::nullopt, none, none},  // the longer name wins
        {"Trip to Aix-en-Provence. Then home", V{}, std::nullopt, "Aix-en-Provence", "FR"},
    };
    // Runs each sentence through its own parse and checks every expected field.
    expectRecognised(sentences);
}

// A place phrase goes on over the full stop of "St." and its kind, a short
// fragment names no place by one of its other names, and a person's name
// repeated after a place preposition may be the place.
TEST_F(RuleEngineTest, PlacePhrasesKeepAbbreviationsAndNamesThatArePeopleElsewhere) {
    using V = std::vector<std::string>;
    const std::optional<std::string> none;
    // Replaces the fixture's people with names that are also places, and no relationships.
    people = engine->entitledUsingPeople({"Anna", "Tom", "Victoria", "Florence"}, {});
    // Victoria met once is a person, while Florence before and after "in" is both the person and
    // the place; "Main St." must not end the phrase before Boston.
    const std::vector<Sentence> sentences{
        {"Anna in St. Louis on 4 July 2019", V{"Anna"}, utcDay(2019, 7, 4), "St. Louis", "US"},
        {"Weekend in St. Louis.", V{}, std::nullopt, "St. Louis", "US"},
        {"Christmas in St. Moritz", V{}, std::nullopt, "St. Moritz", "CH"},
        {"Anna in Mt. Pleasant, South Carolina", V{"Anna"}, std::nullopt, "Mount Pleasant", "US"},
        {"Anna in St.", V{"Anna"}, std::nullopt, none, none},
        {"Tom on Main St. in Boston", V{"Tom"}, std::nullopt, "Boston", "US"},
        {"Victoria and Tom in Victoria, BC", V{"Victoria", "Tom"}, std::nullopt, "Victoria", "CA"},
        {"Florence with Anna in Florence.", V{"Florence", "Anna"}, std::nullopt, "Florence", "IT"},
        {"In Florence with Florence", V{"Florence"}, std::nullopt, "Florence", "IT"},
        // Met once, the name is the person's.
        {"Photos from Victoria", V{"Victoria"}, std::nullopt, none, none},
        {"Tom and Victoria in Lyon", V{"Tom", "Victoria"}, std::nullopt, "Lyon", "FR"},
    };
    expectRecognised(sentences);
}

TEST_F(RuleEngineTest, ResultDescribesWhatWasFound) {
    Parsed parsed = parse("Anna in Lyon on 2019-07-04");
    ASSERT_TRUE(parsed.result);
    EXPECT_EQ(parsed.result->description(),
              "ZVParserResult(persons: [Anna], date: 2019-07-04, location: Lyon, Auvergne-Rhône-Alpes, France)");
    // The callback ran on a thread other than the test's own.
    EXPECT_NE(parsed.thread, std::this_thread::get_id());
}

TEST_F(RuleEngineTest, KnownPlaceIsACopyOfTheUsersRecord) {
    // Lake House is one of the user's known places, so its details come from the shared record.
    Parsed parsed = parse("Weekend at Lake House");
    ASSERT_TRUE(parsed.result && parsed.result->location());
    auto place = parsed.result->location();
    EXPECT_EQ(place->address(), "Zakopane, Poland");
    ASSERT_TRUE(place->location);
    EXPECT_DOUBLE_EQ(place->location->latitude, 49.3);
}

TEST_F(RuleEngineTest, EmptyTextCompletesOnceWithNothing) {
    // Empty and all-space texts give neither a result nor an error, yet still complete exactly
    // once, as TearDown checks.
    for (const std::string text : {"", "   "}) {
        Parsed parsed = parse(text);
        EXPECT_FALSE(parsed.result) << '"' << text << '"';
        EXPECT_FALSE(parsed.error);
    }
}

TEST_F(RuleEngineTest, ServiceProviderSettersChangeNothing) {
    const std::string text = "Anna in Lyon on 4 July 2019";
    // The description serves as a fingerprint of the whole result, before and after the provider
    // calls.
    const std::string before = parse(text).result->description();
    config->updateEventParserServiceProvider(2);
    config->updateGeocoderServiceProvider(2);
    config->updateEventParserServiceProvider(7);
    EXPECT_EQ(parse(text).result->description(), before);
}

TEST_F(RuleEngineTest, FactoriesAnswerNoneWithoutWhatTheyNeed) {
    // A parser needs both a configuration and people.
    EXPECT_FALSE(engine->parserUsingConfiguration(nullptr, people));
    EXPECT_FALSE(engine->parserUsingConfiguration(config, nullptr));
    EXPECT_FALSE(engine->detectorUsingConfiguration(nullptr, people));
    // A detector needs only a configuration; people may be null.
    EXPECT_TRUE(engine->detectorUsingConfiguration(config, nullptr));
    for (const std::string language : {"", "xx", "zz-ZZ", "!!"}) {
        // Empty, unknown and malformed language tags give no configuration.
        EXPECT_FALSE(engine->localConfigurationUsingLanguage(language)) << language;
    }
    for (const std::string language : {"en", "en-GB", "de_DE", "pl", "fr-CA", "ja"}) {
        auto served = engine->localConfigurationUsingLanguage(language);
        ASSERT_TRUE(served) << language;
        // The language is echoed exactly as passed, including the underscore form "de_DE".
        EXPECT_EQ(served->language(), language);
        EXPECT_EQ(served->description(), "ZVTextRecognitionConfig(language: " + language + ")");
    }
}

TEST_F(RuleEngineTest, RelationshipsAreGroupedByWord) {
    // Empty and blank words are dropped but duplicates are kept: five inputs give three entries,
    // grouped under two words with brother twice.
    auto list = engine->buildRelationshipsListUsing({"brother", "", "  ", "sister", "brother"});
    ASSERT_EQ(list.size(), 3u);
    auto composed = engine->composeRelationshipsFrom(list);
    ASSERT_EQ(composed.size(), 2u);
    EXPECT_EQ(composed["brother"].size(), 2u);
    EXPECT_EQ(composed["sister"].front()->name(), "sister");
    // The description counts one person and two relationship words.
    EXPECT_EQ(engine->entitledUsingPeople({"Anna"}, composed)->description(), "ZVPeopleEntitled(people: 1, relationships: 2)");
}

// Date forms follow the configured language: its numeric order and its month
// names and abbreviations.
TEST_F(RuleEngineTest, DatesInOtherLanguages) {
    struct Case {
        std::string language, text;
        std::optional<TimePoint> date;
    };
    // Each case names the language used for parsing; a month with only a year, in any language,
    // gives no date.
    const std::vector<Case> cases{
        {"en-GB", "Fireworks 04/07/2019", utcDay(2019, 7, 4)},
        {"de-DE", "Am 4. Juli 2019", utcDay(2019, 7, 4)},
        {"de-DE", "Grillen 04.07.2019", utcDay(2019, 7, 4)},
        {"de-DE", "März 2020 in Berlin", std::nullopt},  // no day
        {"fr-FR", "le 14 juillet 2019", utcDay(2019, 7, 14)},
        {"fr-FR", "1er janv. 2020", utcDay(2020, 1, 1)},
        {"pl-PL", "4 lipca 2019 w Krakowie", utcDay(2019, 7, 4)},
        {"pl-PL", "lipiec 2019", std::nullopt},
        {"es-ES", "4 de julio de 2019", utcDay(2019, 7, 4)},
        {"en-US", "2019-07-04", utcDay(2019, 7, 4)},
    };
    for (const Case& c : cases) {
        auto local = engine->localConfigurationUsingLanguage(c.language);
        ASSERT_TRUE(local) << c.language;
        Parsed parsed = parse(c.text, local);
        ASSERT_TRUE(parsed.result) << c.text;
        EXPECT_EQ(parsed.result->date(), c.date) << c.language << ": " << c.text;
    }
}

TEST(RuleEngineZoneTest, ADayStartsAtMidnightInTheConfiguredZone) {
    zt::RuleTextRecognitionOptions options;
    options.timeZone = "Europe/Warsaw";
    zt::RuleTextRecognitionEngine engine(options);
    auto detector = engine.detectorUsingConfiguration(engine.localConfigurationUsingLanguage("en"), nullptr);
    ASSERT_TRUE(detector);
    detector->detectDataUsingString("4 July 2019", nullptr);
    // Midnight in Warsaw in July is UTC+2, so 4 July starts at 22:00 UTC on 3 July.
    EXPECT_EQ(detector->detectedDate(), utcDay(2019, 7, 3) + hours(22));  // summer time, UTC+2
    detector->detectDataUsingString("4 January 2019", nullptr);
    // In January Warsaw is UTC+1, giving 23:00 UTC on the day before.
    EXPECT_EQ(detector->detectedDate(), utcDay(2019, 1, 3) + hours(23));
}

TEST(RuleDateDetectorTest, DetectionHasFinishedWhenTheCallReturns) {
    zt::RuleTextRecognitionOptions options;
    options.timeZone = "UTC";
    zt::RuleTextRecognitionEngine engine(options);
    auto detector = engine.detectorUsingConfiguration(engine.localConfigurationUsingLanguage("en-US"), nullptr);
    ASSERT_TRUE(detector);
    int completions = 0;
    detector->detectDataUsingString("Jul 4, 2019", [&completions] { ++completions; });
    // The completion has already run once when detectDataUsingString returns.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(detector->detectedDate(), utcDay(2019, 7, 4));
    detector->detectDataUsingString("no date here", nullptr);
    EXPECT_FALSE(detector->detectedDate());
    // 2019 is not a leap year, so 29 February is rejected, while 2020 below accepts it.
    detector->detectDataUsingString("Feb 29, 2019", nullptr);  // no such day
    EXPECT_FALSE(detector->detectedDate());
    detector->detectDataUsingString("Feb 29, 2020", nullptr);
    EXPECT_EQ(detector->detectedDate(), utcDay(2020, 2, 29));
    for (const std::string noDay : {"Christmas 2010", "July 2019"}) {
        detector->detectDataUsingString(noDay, nullptr);
        EXPECT_FALSE(detector->detectedDate()) << noDay;
    }
}

// Parses still queued when the engine goes away complete once, with the stop
// error; the one running finishes normally.
TEST(RuleEngineLifetimeTest, EveryParseCompletesExactlyOnceEvenWhenTheEngineGoesAway) {
    // Atomics, because the callbacks may run on the engine's worker thread.
    std::atomic<int> results{0}, stopped{0}, calls{0};
    std::shared_ptr<zt::ZVEventParser> parser;
    {
        zt::RuleTextRecognitionOptions options;
        // A slow look-up keeps the worker busy while more parses queue up.
        options.geocode = [](const std::string&) {
            // At 20 ms per look-up, twenty parses keep the worker busy for about 400 ms, long
            // after the engine's scope ends.
            std::this_thread::sleep_for(milliseconds(20));
            return std::vector<zt::GeocodedPlace>{};
        };
        zt::RuleTextRecognitionEngine engine(options);
        auto config = engine.localConfigurationUsingLanguage("en");
        auto people = engine.entitledUsingPeople({}, {});
        parser = engine.parserUsingConfiguration(config, people);
        ASSERT_TRUE(parser);
        for (int i = 0; i < 20; ++i) {
            parser->parseText("Lunch in Somewhere", [&](std::shared_ptr<zt::ZVParserResult> result, std::optional<std::string> error) {
                ++calls;
                if (result) ++results;
                if (error == std::string(zt::kTextRecognitionStoppedError)) ++stopped;
            });
        }
    }
    // Every one of the twenty callbacks ran exactly once by the time the engine was gone.
    EXPECT_EQ(calls.load(), 20);
    EXPECT_GE(stopped.load(), 1);
    // Every parse that was not stopped must have produced a result.
    EXPECT_EQ(results.load() + stopped.load(), 20);

    // A parser that outlives its engine still answers, on the caller's thread.
    int late = 0;
    parser->parseText("Anna on 2019-07-04", [&late](std::shared_ptr<zt::ZVParserResult> result, std::optional<std::string>) {
        ++late;
        EXPECT_TRUE(result && result->date());
    });
    // A parse on a parser that outlived its engine has already completed when parseText returns.
    EXPECT_EQ(late, 1);
}

TEST(RuleEngineInstallTest, InstalledEngineServesTheProgram) {
    zt::setTextRecognitionEngine(std::make_shared<zt::RuleTextRecognitionEngine>());
    EXPECT_TRUE(zt::textRecognitionEngine().localConfigurationUsingLanguage("en"));
    // Clears the installed engine so later tests do not find it.
    zt::setTextRecognitionEngine(nullptr);
}

}  // namespace
