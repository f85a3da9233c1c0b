/*
 * Tests for the image-description flow. They cover filling the description from recently used
 * tags, applying it or a place to the edited image, and parsing the text through the fake engine.
 * Parses are completed by hand, out of order or with failures, and the main queue is drained to
 * deliver the follow-up completion. `storeRecentTags` must run before `start()` for the stored
 * tags to be part of the initial state. The `describe` helper sets a description directly, without
 * parsing.
 */
#include "DataCasesHarness.h"

namespace zt::testing {
namespace {

using Names = std::vector<std::string>;
using std::chrono::hours;

// Three increasing time points, 100 days apart, so the tests can tell which date was chosen.
const TimePoint kDay1 = TimePoint(hours(24 * 18000));
const TimePoint kDay2 = TimePoint(hours(24 * 18100));
const TimePoint kDay3 = TimePoint(hours(24 * 18200));

class DescribeCasesTest : public DataCasesTest {
protected:
    // Recent tags, newest first: two people lists, two dates, two places.
    void storeRecentTags() {
        // Index 0 of each list is the newest entry. The tests below pick entries by these indices.
        RecentlyUsedNLTTags recent;
        recent.people = {{"Anna", "Bob"}, {"Carl"}};
        recent.dates = {kDay1, kDay2};
        recent.places = {std::make_shared<LocatedPlace>("Krakow", record("Krakow", 50.06, 19.94)),
                         std::make_shared<LocatedPlace>("Sopot", record("Sopot", 54.44, 18.56))};
        settingsRecords->stored = std::make_shared<SettingsStorage>();
        settingsRecords->stored->recentTagsEncoded = recent.encoded();
        // Stops the test if encoding produced nothing to store.
        ASSERT_TRUE(settingsRecords->stored->recentTagsEncoded);
    }

    void describe(std::string text, LocatedPlaceRef place, std::optional<TimePoint> date,
                  std::optional<Names> people) {
        // Feeds a finished description straight to the reducer, as if a parse had completed.
        dispatch(DataAction::completeImageDescriptionParsing{
            std::make_shared<const DescribeData>(std::move(text), std::move(place), date, std::move(people))});
    }

    // Completes the index-th parse with a result, or with none.
    void completeParse(std::size_t parser, std::shared_ptr<ZVParserResult> result) {
        // Each fake parser gets one `parseText` call, so its first parse is the only one.
        auto& parse = engine.parsers.at(parser)->parses.at(0);
        parse.second(std::move(result), std::nullopt);
    }

    std::shared_ptr<FakeResult> result(Names people, std::optional<TimePoint> date, std::shared_ptr<ZVCorvane> place) {
        auto r = std::make_shared<FakeResult>();
        r->people = std::move(people);
        r->when = date;
        r->place = std::move(place);
        return r;
    }
};

TEST_F(DescribeCasesTest, ReusedValuesReplaceTheFieldsWhoseIndexIsInTheList) {
    storeRecentTags();
    auto ownPlace = std::make_shared<LocatedPlace>("Home", record("Torun", 53.01, 18.6));
    struct Case {
        std::optional<int> names, date, place;
        Names people;
        TimePoint when;
        const char* placeText;
        Names events;
    };
    // Each case starts from the description {"Zed"}, kDay3, "Home". Case 1: index 0 for names
    // gives {"Anna","Bob"}, date 1 gives kDay2, place 0 gives "Krakow", and one event is sent per
    // field reused. Case 2: an unset date index keeps kDay3 and sends no date event. Indices 2 and
    // -1 fall outside the two-entry lists, so all own values stay and no events are sent.
    const Case cases[] = {
        {0, 1, 0, {"Anna", "Bob"}, kDay2, "Krakow", {"QuickAdd-Keyword", "QuickAdd-Date", "QuickAdd-Location"}},
        {1, std::nullopt, 1, {"Carl"}, kDay3, "Sopot", {"QuickAdd-Keyword", "QuickAdd-Location"}},
        {2, 2, 2, {"Zed"}, kDay3, "Home", {}},     // beyond each list
        {-1, -1, -1, {"Zed"}, kDay3, "Home", {}},  // a clicked label: not given
        {std::nullopt, 0, std::nullopt, {"Zed"}, kDay1, "Home", {"QuickAdd-Date"}},
    };
    for (const auto& c : cases) {
        // 99 marks an unset index in the failure message.
        SCOPED_TRACE(::testing::Message() << c.names.value_or(99) << "," << c.date.value_or(99) << ","
                                        << c.place.value_or(99));
        // Events build up in the fixture across iterations.
        events.clear();
        start();
        describe("Trip", ownPlace, kDay3, Names{"Zed"});
        const auto before = state().active;
        dispatch(DataAction::selectReusedDataForDescription{c.names, c.date, c.place});
        const auto& now = state().active->describe;
        ASSERT_TRUE(now);
        EXPECT_EQ(now->text, "Trip");
        EXPECT_EQ(now->people, c.people);
        EXPECT_EQ(now->date, c.when);
        ASSERT_TRUE(now->place);
        EXPECT_EQ(now->place->searchText, c.placeText);
        EXPECT_EQ(events, c.events);
        // Reusing values changes only the description, not the image being edited.
        EXPECT_EQ(state().active->imageEditing, before->imageEditing);
    }
}

TEST_F(DescribeCasesTest, ReusedValuesWithoutADescriptionStartFromAnEmptyText) {
    storeRecentTags();
    start();
    // Only the people are taken (index 1 gives {"Carl"}). Text starts empty, and date and place
    // stay unset.
    dispatch(DataAction::selectReusedDataForDescription{1, std::nullopt, std::nullopt});
    const auto& now = state().active->describe;
    ASSERT_TRUE(now);
    EXPECT_EQ(now->text, "");
    EXPECT_EQ(now->people, Names{"Carl"});
    EXPECT_FALSE(now->date);
    EXPECT_FALSE(now->place);
}

TEST_F(DescribeCasesTest, ApplyingTheDescriptionMergesItAndRecordsItsValuesOnce) {
    storeRecentTags();
    start();
    auto place = std::make_shared<LocatedPlace>("Gdansk", record("Gdansk", 54.35, 18.65));
    // The text keeps its '#' marks here and loses them when applied.
    describe("Summer #trip #2019", place, kDay3, Names{"Eve"});
    // Completing a description does not save settings.
    EXPECT_EQ(settingsRecords->saves, 0);

    dispatch(DataAction::applyImageDescription{});
    ASSERT_TRUE(edited());
    const auto& metadata = *edited()->metadata();
    // "Summer #trip #2019" becomes "Summer trip 2019", with each '#' dropped.
    EXPECT_EQ(metadata.describe, "Summer trip 2019");
    EXPECT_EQ(metadata.people, Names{"Eve"});
    EXPECT_EQ(metadata.date, kDay3);
    ASSERT_TRUE(metadata.place);
    EXPECT_EQ(metadata.place->city, "Gdansk");
    EXPECT_EQ(edited()->source().describe, DataSource::user);

    EXPECT_EQ(settingsRecords->saves, 1);
    const auto& recent = *state().settings->recentTags;
    EXPECT_EQ(recent.people.front(), Names{"Eve"});
    EXPECT_EQ(recent.dates.front(), kDay3);
    EXPECT_EQ(recent.places.front(), place);
    // Eve is added in front of the two stored people lists.
    EXPECT_EQ(recent.people.size(), 3u);
    ASSERT_TRUE(settingsRecords->last && settingsRecords->last->recentTagsEncoded);
    EXPECT_NE(settingsRecords->last->recentTagsEncoded->find("Eve"), std::string::npos);
}

TEST_F(DescribeCasesTest, ApplyingWithoutADescriptionOrRecordChangesNothing) {
    start();
    const DataState before = state();
    dispatch(DataAction::applyImageDescription{});
    EXPECT_EQ(state().active, before.active);
    EXPECT_EQ(state().settings, before.settings);
    EXPECT_EQ(settingsRecords->saves, 0);

    // After A is deselected, neither applying the description nor applying a place changes active
    // state or saves.
    dispatch(DataAction::deselectGalleryItems{{itemA}});
    describe("Trip", nullptr, kDay1, std::nullopt);
    const DataState noRecord = state();
    dispatch(DataAction::applyImageDescription{});
    dispatch(DataAction::applyImageDescriptionPlace{
        std::make_shared<LocatedPlace>("x", record("Krakow", 50.06, 19.94)), "Rynek"});
    // Compared by pointer, so any rebuild of active data would fail this.
    EXPECT_EQ(state().active, noRecord.active);
    EXPECT_EQ(settingsRecords->saves, 0);
}

TEST_F(DescribeCasesTest, AppliedPlaceTakesTheNameAsSublocationAndKeepsTheDescription) {
    auto place = std::make_shared<LocatedPlace>("x", record("Krakow", 50.06, 19.94, std::string("Wawel")));
    for (bool withDescribe : {false, true}) {
        SCOPED_TRACE(withDescribe);
        start();
        // A description made of reused values only has an empty text.
        if (withDescribe) describe("", nullptr, std::nullopt, Names{"Anna"});
        // The given name replaces the record's "Wawel" as sublocation. The image's own description
        // "Picnic" stays, because a description with empty text does not overwrite it.
        dispatch(DataAction::applyImageDescriptionPlace{place, "Market Square"});
        ASSERT_TRUE(edited());
        const auto& metadata = *edited()->metadata();
        EXPECT_EQ(metadata.describe, "Picnic");
        ASSERT_TRUE(metadata.place);
        EXPECT_EQ(metadata.place->sublocation, "Market Square");
        EXPECT_EQ(metadata.place->city, "Krakow");
        // People are set only when a description carrying them was applied.
        EXPECT_EQ(metadata.people.has_value(), withDescribe);
    }
    start();
    const auto before = state().active;
    // A null place leaves active state identical.
    dispatch(DataAction::applyImageDescriptionPlace{nullptr, "Market Square"});
    EXPECT_EQ(state().active, before);
}

TEST_F(DescribeCasesTest, ParseSendsTheTextWithAllKnownPeopleAndCompletesWithWhatItFound) {
    start();
    // People, contacts and GEDCOM names are merged in this order into the list given to the
    // engine.
    dispatch(DataAction::updatePeople{{"Anna"}});
    dispatch(DataAction::updateContacts{{"Bob"}});
    dispatch(DataAction::updatePeopleGedcom{{"Jan Kowalski"}});
    dispatch(DataAction::updateRelationships{{"brother"}});
    const DataState before = state();
    dispatch(DataAction::initiateImageDescriptionParsing{"Anna in Krakow"});
    // Starting a parse does not touch active state. The result arrives later.
    EXPECT_EQ(state().active, before.active);
    EXPECT_EQ(engine.lastPeople, (Names{"Anna", "Bob", "Jan Kowalski"}));
    EXPECT_EQ(engine.lastRelationships, Names{"brother"});
    // Both providers are set on the config, event parser first, before the parser is built.
    EXPECT_EQ(config->calls, (std::vector<std::pair<std::string, int>>{{"eventParser", 2}, {"geocoder", 2}}));
    ASSERT_EQ(engine.parsers.size(), 1u);
    EXPECT_EQ(engine.parsers[0]->parses.at(0).first, "Anna in Krakow");

    PrintLineCapture capture;
    // Completion prints at once, but the follow-up completion action waits on the main queue until
    // the drain below.
    completeParse(0, result({"Anna"}, kDay1, record("Krakow", 50.06, 19.94)));
    EXPECT_TRUE(capture.contains("metadata description: \"Anna in Krakow\" parsed with \n result:<result>"));
    queue->drain();
    EXPECT_EQ(dispatchedNames(), Names{"completeImageDescriptionParsing"});
    const auto& describe = state().active->describe;
    ASSERT_TRUE(describe);
    EXPECT_EQ(describe->text, "Anna in Krakow");
    EXPECT_EQ(describe->people, Names{"Anna"});
    EXPECT_EQ(describe->date, kDay1);
    ASSERT_TRUE(describe->place);
    // The search text joins the record's city and country.
    EXPECT_EQ(describe->place->searchText, "Krakow, Poland");
}

TEST_F(DescribeCasesTest, TheParsedResultGoesToTheInfoLogWithItsFunctionAndIsPrintedOnce) {
    std::vector<std::pair<std::string, std::string>> logged;
    DataContext c = context();
    c.logInfo = [&](std::string_view message, std::string_view function) {
        logged.emplace_back(std::string(message), std::string(function));
    };
    start(c);
    dispatch(DataAction::initiateImageDescriptionParsing{"Anna"});
    PrintLineCapture capture;
    completeParse(0, result({"Anna"}, std::nullopt, nullptr));
    // The printed line appears once. The info log receives a differently prefixed message together
    // with a function name.
    EXPECT_EQ(capture.lines(), Names{"metadata description: \"Anna\" parsed with \n result:<result>"});
    EXPECT_EQ(logged, (std::vector<std::pair<std::string, std::string>>{
                          {"*** --- Parsed Result ---: \"Anna\" parsed with \n result:<result>",
                           "initiateImageDescriptionParcing(using:peopleData:)"}}));
}

TEST_F(DescribeCasesTest, ParsesCompletingInReverseOrderKeepTheLaterOne) {
    start();
    dispatch(DataAction::initiateImageDescriptionParsing{"first"});
    dispatch(DataAction::initiateImageDescriptionParsing{"second"});
    ASSERT_EQ(engine.parsers.size(), 2u);
    // The later parse answers first and applies "second". The earlier parse's answer, arriving
    // after it, is dropped, so only one follow-up is dispatched.
    completeParse(1, result({"Bob"}, std::nullopt, nullptr));
    queue->drain();
    completeParse(0, result({"Anna"}, std::nullopt, nullptr));
    queue->drain();
    EXPECT_EQ(dispatched.size(), 1u);
    ASSERT_TRUE(state().active->describe);
    EXPECT_EQ(state().active->describe->text, "second");

    // In order, each answer applies.
    dispatch(DataAction::initiateImageDescriptionParsing{"third"});
    dispatch(DataAction::initiateImageDescriptionParsing{"fourth"});
    // With no one recognised, people stay unset rather than empty.
    completeParse(2, result({}, std::nullopt, nullptr));
    queue->drain();
    EXPECT_EQ(state().active->describe->text, "third");
    EXPECT_FALSE(state().active->describe->people);  // nobody recognised: no people given
    // A null result clears the description.
    completeParse(3, nullptr);
    queue->drain();
    EXPECT_FALSE(state().active->describe);
}

TEST_F(DescribeCasesTest, EmptyTextCompletesWithNoneOnTheNextTurn) {
    start();
    describe("old", nullptr, std::nullopt, std::nullopt);
    // Empty text reaches neither the engine nor the config. The existing description stays until
    // the queued completion runs.
    dispatch(DataAction::initiateImageDescriptionParsing{""});
    EXPECT_TRUE(engine.parsers.empty());
    EXPECT_TRUE(config->calls.empty());
    ASSERT_TRUE(state().active->describe);
    queue->drain();
    EXPECT_EQ(dispatchedNames(), Names{"completeImageDescriptionParsing"});
    EXPECT_FALSE(state().active->describe);
}

TEST_F(DescribeCasesTest, MissingConfigurationPeopleOrParserPrintsTheFailureAndCompletesWithNone) {
    struct Case {
        bool config, people, parser;
        std::string line;
    };
    // Each case removes one of config, people or parser. Example: a null config prints "Config:
    // nil". When only the parser is missing, the line names both values.
    const Case cases[] = {
        {false, true, true, "Failed to initialize text parser.\nConfig: nil.\nPeopleEntitled:  <people>"},
        {true, false, true, "Failed to initialize text parser.\nConfig: <config en>.\nPeopleEntitled:  nil"},
        {true, true, false, "Failed to initialize text parser.\nConfig: <config en>.\nPeopleEntitled:  <people>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Picked up through the context's config lambda at parse time.
        config = c.config ? std::make_shared<FakeConfig>() : nullptr;
        engine.makesPeople = c.people;
        engine.makesParser = c.parser;
        // `dispatched` survives `start()`, so it is cleared for each case.
        dispatched.clear();
        start();
        describe("old", nullptr, std::nullopt, std::nullopt);
        PrintLineCapture capture;
        dispatch(DataAction::initiateImageDescriptionParsing{"Anna"});
        EXPECT_EQ(capture.lines(), Names{c.line});
        queue->drain();
        EXPECT_EQ(dispatchedNames(), Names{"completeImageDescriptionParsing"});
        // The failure still completes with none, which clears the old description.
        EXPECT_FALSE(state().active->describe);
    }
}

}  // namespace
}  // namespace zt::testing
