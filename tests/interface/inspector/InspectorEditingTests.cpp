// The inspector's rules by table: what the fields show, which typed values
// become edits, people completion and group tags.
#include <gtest/gtest.h>

#include "AppLogic/Data/DataState.h"
#include "interface/panels/inspector/InspectorEditing.h"
#include "platform/base/PrintLine.h"
#include "tests/interface/inspector/InspectorTestSupport.h"

namespace zt::ui {
namespace {

using zt::testing::fromFile;
using zt::testing::local;
using zt::testing::testDates;
using Names = std::vector<std::string>;

// The date goes through testDates in medium style. The second record has no values at all and
// yields empty strings, while people is nullopt rather than an empty list.
TEST(InspectorFieldValues, ShowTheRecordWithTheDateInMediumStyleOnly) {
    const auto record = fromFile(local(2021, 7, 14, 14, 22, 10), "Market", Names{"Ann"}, zt::testing::lyon());
    const InspectorFieldValues v = inspectorFieldValues(*record, testDates());
    EXPECT_EQ(v.date, "Jul 14, 2021");  // no time of day
    EXPECT_EQ(v.description, "Market");
    EXPECT_EQ(v.location, "Vieux Lyon");
    EXPECT_EQ(v.city, "Lyon");
    EXPECT_EQ(v.state, "Auvergne-Rh\u00f4ne-Alpes");
    EXPECT_EQ(v.country, "France");
    EXPECT_EQ(v.latitude.toStdString(), *record->latitudeString());
    EXPECT_EQ(v.longitude.toStdString(), *record->longitudeString());
    EXPECT_EQ(v.people, Names{"Ann"});

    const InspectorFieldValues empty = inspectorFieldValues(*fromFile({}, {}, {}, nullptr), testDates());
    // Only four of the text fields are sampled for the empty record.
    for (const QString& text : {empty.date, empty.description, empty.city, empty.latitude}) EXPECT_EQ(text, "");
    EXPECT_EQ(empty.people, std::nullopt);
}

// Only describe and place.location are user here; latitude and longitude share the location flag,
// and the other fields keep file.
TEST(InspectorFieldValues, EachFieldTakesItsOwnFlag) {
    MetadataSource source;
    source.describe = DataSource::user;
    source.place.location = DataSource::user;
    struct Case {
        InspectorField field;
        DataSource expected;
    };
    for (const Case& c : {Case{InspectorField::description, DataSource::user}, Case{InspectorField::latitude, DataSource::user},
                          Case{InspectorField::longitude, DataSource::user}, Case{InspectorField::city, DataSource::file},
                          Case{InspectorField::date, DataSource::file}, Case{InspectorField::people, DataSource::file}}) {
        EXPECT_EQ(fieldSource(c.field, source), c.expected) << static_cast<int>(c.field);
    }
}

// Three outcomes: an edit is accepted and carries new metadata; a refusal carries none and is not
// marked invalid; an invalid value carries none and is marked invalid.
TEST(InspectorEditRule, TypedValuesBecomeEditsOrAreRefused) {
    PrintLineCapture quiet;  // the reader says once that it has no date detector
    const auto record = fromFile(local(2021, 7, 14, 14, 22, 10), "Market", Names{"Ann"}, zt::testing::lyon());
    enum class Expect { edit, refused, invalid };
    struct Case {
        InspectorField field;
        const char* text;
        Expect expect;
        std::function<void(const ReadableMetadata&)> check;
    };
    const std::vector<Case> cases = {
        // A typed date is that day at the photo's time of day, unless a time is typed too.
        {InspectorField::date, "Jul 15, 2021", Expect::edit,
         [](const ReadableMetadata& m) { EXPECT_EQ(m.metadata()->date, local(2021, 7, 15, 14, 22, 10)); }},
        {InspectorField::date, "7/16/21", Expect::edit,
         [](const ReadableMetadata& m) { EXPECT_EQ(m.metadata()->date, local(2021, 7, 16, 14, 22, 10)); }},
        {InspectorField::date, "7/16/21 9:05", Expect::edit,
         [](const ReadableMetadata& m) { EXPECT_EQ(m.metadata()->date, local(2021, 7, 16, 9, 5, 0)); }},
        {InspectorField::date, "", Expect::edit,
         [](const ReadableMetadata& m) { EXPECT_EQ(m.metadata()->date, std::nullopt); }},
        {InspectorField::date, "someday", Expect::invalid, nullptr},
        {InspectorField::city, "Lille", Expect::edit,
         [](const ReadableMetadata& m) {
             // Editing the city changes only the city and its flag; the country keeps its value
             // and its file flag.
             EXPECT_EQ(m.metadata()->place->city, "Lille");
             EXPECT_EQ(m.metadata()->place->country, "France");
             EXPECT_EQ(m.source().place.city, DataSource::user);
             EXPECT_EQ(m.source().place.country, DataSource::file);
         }},
        {InspectorField::location, "", Expect::edit,
         [](const ReadableMetadata& m) { EXPECT_EQ(m.metadata()->place->sublocation, std::nullopt); }},
        {InspectorField::state, "Rh\u00f4ne", Expect::edit,
         [](const ReadableMetadata& m) { EXPECT_EQ(m.metadata()->place->state, "Rh\u00f4ne"); }},
        {InspectorField::country, "Frankreich", Expect::edit,
         [](const ReadableMetadata& m) { EXPECT_EQ(m.metadata()->place->country, "Frankreich"); }},
        {InspectorField::description, "", Expect::edit,
         [](const ReadableMetadata& m) {
             // Emptying the description clears the value, yet its flag becomes user, because an
             // empty field is still the user's edit.
             EXPECT_EQ(m.metadata()->describe, std::nullopt);
             EXPECT_EQ(m.source().describe, DataSource::user);
         }},
        {InspectorField::latitude, "48.5", Expect::edit,
         [](const ReadableMetadata& m) { EXPECT_DOUBLE_EQ(m.metadata()->place->location->latitude, 48.5); }},
        {InspectorField::latitude, "", Expect::edit,
         [](const ReadableMetadata& m) { EXPECT_DOUBLE_EQ(m.metadata()->place->location->latitude, 0); }},
        {InspectorField::longitude, "2° 20' 0.000\" W", Expect::edit,
         [](const ReadableMetadata& m) { EXPECT_NEAR(m.metadata()->place->location->longitude, -2.3333, 1e-4); }},
        // Not a coordinate, or out of range: refused without showing it invalid.
        {InspectorField::latitude, "north-ish", Expect::refused, nullptr},
        {InspectorField::latitude, "95", Expect::refused, nullptr},
        {InspectorField::longitude, "200", Expect::refused, nullptr},
        {InspectorField::longitude, "1.2.3.4", Expect::refused, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in field " + std::to_string(static_cast<int>(c.field)));
        // Every case edits the same original record, so the cases do not affect each other.
        const FieldEditResult r = editField(c.field, record.get(), c.text, testDates());
        EXPECT_EQ(r.accepted, c.expect == Expect::edit);
        EXPECT_EQ(r.invalid, c.expect == Expect::invalid);
        // ASSERT rather than EXPECT, so check never runs on a null metadata.
        ASSERT_EQ(r.metadata != nullptr, c.expect == Expect::edit);
        if (c.check) c.check(*r.metadata);
    }
}

TEST(InspectorEditRule, EmptyingBothCoordinatesRemovesThePosition) {
    // One coordinate of the position is already zero and counts as empty, so emptying the
    // longitude leaves both empty. The whole place goes, not only its location.
    const auto record = fromFile({}, {}, {}, ZVCorvane::corvaneUsingLocation(ZVLocation::locationUsing(0, 7, {})));
    const FieldEditResult r = editField(InspectorField::longitude, record.get(), "", testDates());
    ASSERT_TRUE(r.metadata);
    EXPECT_EQ(r.metadata->metadata()->place, nullptr);
}

// With no record, even text that would be refused is accepted, and no metadata is produced.
TEST(InspectorEditRule, WithoutARecordEverythingIsAcceptedAndNothingSent) {
    for (InspectorField field : {InspectorField::date, InspectorField::latitude, InspectorField::city}) {
        const FieldEditResult r = editField(field, nullptr, "anything at all", testDates());
        EXPECT_TRUE(r.accepted);
        EXPECT_FALSE(r.metadata);
    }
    // Contrast with a record present, where a nullopt people list is refused.
    EXPECT_TRUE(editPeople(nullptr, std::nullopt).accepted);
}

// Control characters are removed inside a token, so "Bo\nb" becomes "Bob". Tokens left empty, ""
// and "\t", are dropped, and the people flag becomes user.
TEST(InspectorEditRule, PeopleTokensWithoutControlCharacters) {
    const auto record = fromFile({}, {}, Names{"Ann"}, nullptr);
    const FieldEditResult r = editPeople(record.get(), Names{"Ann", "Bo\nb", "", "\t"});
    ASSERT_TRUE(r.metadata);
    EXPECT_EQ(r.metadata->metadata()->people, (Names{"Ann", "Bob"}));
    EXPECT_EQ(r.metadata->source().people, DataSource::user);
    EXPECT_FALSE(editPeople(record.get(), std::nullopt).accepted);
}

// The first list holds people and group tags, written "#name=members"; "#lonely" has no members.
// The other two lists are the sources named in the first case below.
const PeopleData kPeople({"Anna", "#team=Ann,Bob", "Zed", "#spaced=Ann, Bob", "#lonely", "#tabbed=Ann,\tBob\n"},
                         {"anabel"}, {"ANDREW", "Anna"});

// Matching is a case-insensitive prefix over each list in turn, and a name in two lists is offered
// twice. Group tags are offered by name only, without their members.
TEST(PeopleCompletion, PrefixIgnoringCaseInListOrderGroupTagsByName) {
    struct Case {
        const char* typed;
        QStringList expected;
    };
    for (const Case& c : {Case{"an", {"Anna", "ANDREW", "Anna", "anabel"}},  // people, contacts, genealogy
                          Case{"ANN", {"Anna", "Anna"}},
                          Case{"#te", {"#team"}},
                          Case{"#TE", {"#team"}},
                          Case{"#", {"#team", "#spaced", "#lonely", "#tabbed"}},
                          Case{"q", {}}}) {
        EXPECT_EQ(peopleCompletions(kPeople, c.typed), c.expected) << c.typed;
    }
    // Beyond ASCII the case still does not count, on either side.
    const PeopleData accented({"Łucja", "łukasz", "Émile", "Anné", "Ann", "\u212Aate"});  // the last with a Kelvin sign
    // Case folds but accents do not: "annE" misses "Anné", and "kat" reaches the Kelvin-sign name
    // through case folding. "Annex" is longer than every name.
    for (const Case& c : {Case{"ł", {"Łucja", "łukasz"}}, Case{"ŁU", {"Łucja", "łukasz"}}, Case{"é", {"Émile"}},
                          Case{"anné", {"Anné"}}, Case{"ann", {"Anné", "Ann"}}, Case{"annE", {}},
                          Case{"kat", {"\u212Aate"}}, Case{"Annex", {}}}) {
        EXPECT_EQ(peopleCompletions(accented, c.typed), c.expected) << c.typed;
    }
}

// 200 names match, but only the first 50 are offered, "Ann 0" through "Ann 49", so the bound
// equals 50.
TEST(PeopleCompletion, OffersAtMostTheBoundInListOrder) {
    std::vector<std::string> many;
    for (int i = 0; i < 200; ++i) many.push_back("Ann " + std::to_string(i));
    const QStringList offered = peopleCompletions(PeopleData(many), "ann");
    ASSERT_EQ(offered.size(), kMaxPeopleCompletions);
    EXPECT_EQ(offered.front(), "Ann 0");
    EXPECT_EQ(offered.back(), "Ann 49");
}

// A known group tag replaces the whole batch with its members, split at commas. Unknown tags are
// dropped and the other tokens kept, and groupExpanded is set only when a tag was expanded.
TEST(PeopleGroupTags, ExpandToTheirPeopleOrAreDropped) {
    struct Case {
        QStringList adding;
        QStringList expected;
        bool expanded;
    };
    for (const Case& c : {Case{{"#team"}, {"Ann", "Bob"}, true},
                          Case{{"#spaced"}, {"Ann", " Bob"}, true},  // not trimmed
                          Case{{"#tabbed"}, {"Ann", "Bob"}, true},   // control characters go
                          Case{{"Zed", "#team", "Eve"}, {"Ann", "Bob"}, true},  // the group replaces the batch
                          Case{{"#Team"}, {}, false},                // case-sensitive lookup
                          Case{{"#nobody", "Eve"}, {"Eve"}, false},
                          Case{{"Eve", "Max"}, {"Eve", "Max"}, false}}) {
        const AddedTokens added = tokensToAdd(kPeople, c.adding);
        EXPECT_EQ(added.tokens, c.expected) << c.adding.join('|').toStdString();
        EXPECT_EQ(added.groupExpanded, c.expanded) << c.adding.join('|').toStdString();
    }
}

// People already present are skipped, and a space around a name does not make it another person.
// The batch keeps each name once, in first-seen order: with Zoe present, "Eve Zoe Eve Max" adds
// "Eve Max".
TEST(PeopleGroupTags, NameAPersonOnceBesideTheTokensPresent) {
    struct Case {
        QStringList present;
        QStringList adding;
        QStringList expected;
    };
    for (const Case& c : {Case{{"Ann"}, {"#team"}, {"Bob"}},
                          Case{{"Bob", "Ann"}, {"#team"}, {}},
                          Case{{"Bob"}, {"#spaced"}, {"Ann"}},     // " Bob" is Bob
                          Case{{" Ann"}, {"#team"}, {"Bob"}},
                          Case{{"Zoe"}, {"Eve", "Zoe", "Eve", "Max"}, {"Eve", "Max"}},
                          Case{{}, {"#team"}, {"Ann", "Bob"}}}) {
        const AddedTokens added = tokensToAdd(kPeople, c.adding, c.present);
        EXPECT_EQ(added.tokens, c.expected) << c.present.join('|').toStdString() << " + "
                                            << c.adding.join('|').toStdString();
    }
}

}  // namespace
}  // namespace zt::ui
