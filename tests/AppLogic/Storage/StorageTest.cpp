/*
 * Tests the stored settings record, the recently used tag lists and the setup of the default
 * database file. SettingsStorage keeps its available image types as JSON text and reads them back.
 * It saves and reloads one record through the default Database, and it keeps its previous
 * recent-tags text when no new encoding is given. RecentlyUsedNLTTags keeps people, places and
 * dates newest first, moves repeated values to the front, and converts to and from JSON.
 * TestEnvironment sets up the folders that the database tests use.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "AppLogic/Storage/RealmIntegration.h"
#include "AppLogic/Storage/RecentlyUsedNLTTags.h"
#include "AppLogic/Storage/SettingsStorage.h"
#include "platform/base/PrintLine.h"
#include "platform/sqlite/Database.h"
#include "tagging/places/Place.h"
#include "tests/folders/tree/TestEnvironment.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::TestEnvironment;

// Makes a located place in Paris with the given search text. lat and lon let tests make places
// whose text is equal but whose position differs.
std::shared_ptr<LocatedPlace> located(const std::string& text, double lat = 48.85, double lon = 2.35) {
    auto location = ZVLocation::locationUsing(lat, lon, sys_days{year{2020} / 5 / 1});
    return std::make_shared<LocatedPlace>(
        text, ZVCorvane::corvaneUsingSublocation(std::nullopt, "Paris", std::nullopt, "France", "FR", location));
}

// Midnight on day d of January in a fixed year, used to give ordered dates.
TimePoint day(int d) { return sys_days{year{2021} / 1 / d}; }

// The stored text must be a JSON array of integers. Unknown raw values such as 9 and -1 are
// dropped, and duplicates are kept. Valid JSON of any other shape falls back to the defaults
// without printing. Only text that is not JSON, including empty text, prints one line with its
// byte count and the parser's error.
TEST(SettingsStorage, AvailableTypesFromTheStoredValue) {
    const auto defaults = Settings::Program::defaultImageTypes();
    struct Case {
        const char* stored;
        std::vector<ImageType> expected;
        bool printed;
    };
    const std::vector<Case> cases{
        {"[3, 9, 0]", {ImageType::jpg, ImageType::dng}, false},
        {"[]", {}, false},
        {"[-1, 4, 4]", {ImageType::heic, ImageType::heic}, false},
        {"[1.5]", defaults, false},
        {"[\"3\"]", defaults, false},
        {"{\"types\": [3]}", defaults, false},
        {"3", defaults, false},
        {"garbage", defaults, true},
        {"", defaults, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        SettingsStorage storage;
        storage.typesData = c.stored;
        PrintLineCapture capture;
        EXPECT_EQ(storage.availableTypes(), c.expected);
        ASSERT_EQ(capture.lines().size(), c.printed ? 1u : 0u);
        if (c.printed) {
            const std::string prefix = "Failed to unarchive availableTypes from " +
                                       std::to_string(std::string(c.stored).size()) + " bytes error: ";
            EXPECT_EQ(capture.lines()[0].rfind(prefix, 0), 0u) << capture.lines()[0];
        }
    }
    // A fresh storage gives an empty list rather than the defaults, unlike a storage set to empty
    // text.
    EXPECT_TRUE(SettingsStorage().availableTypes().empty());
}

// The record is saved twice and is still counted once. The default database is then closed and
// reopened, so the values below are read back from the file. update copies the Values into the
// storage's fields. shouldUseDateFormat is set after update, so only the second save can persist
// it.
TEST(SettingsStorage, SavedRecordLoadsBackAfterReopening) {
    TestEnvironment env("storage");
    const fs::path backups = env.makeFolder("Backups");
    {
        auto db = Database::openDefault();
        ASSERT_TRUE(db);
        EXPECT_FALSE(SettingsStorage::first(*db));
        SettingsStorage storage;
        SettingsStorage::Values values;
        values.contactsLookupEnabled = true;
        values.shouldMakeCopy = true;
        values.backupFolder = validFolderItem(backups);
        values.recentTagsEncoded = "{\"people\":[],\"places\":[],\"dates\":[]}";
        values.zarvoDropMove = false;
        values.availableTypes = {ImageType::jpg, ImageType::dng};
        storage.update(values);
        ASSERT_TRUE(storage.save(*db));
        // Saving again writes the same record.
        storage.shouldUseDateFormat = true;
        ASSERT_TRUE(storage.save(*db));
        EXPECT_EQ(db->settingsRecords().size(), 1u);
    }
    Database::closeDefault();
    auto db = Database::openDefault();
    ASSERT_TRUE(db);
    auto loaded = SettingsStorage::first(*db);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->contactsLookupEnabled);
    EXPECT_TRUE(loaded->shouldMakeCopy);
    EXPECT_TRUE(loaded->shouldUseDateFormat);
    EXPECT_FALSE(loaded->zarvoDropMove);
    EXPECT_EQ(loaded->recentTagsEncoded, "{\"people\":[],\"places\":[],\"dates\":[]}");
    EXPECT_EQ(loaded->availableTypes(), (std::vector<ImageType>{ImageType::jpg, ImageType::dng}));
    ASSERT_TRUE(loaded->backupFolder);
    EXPECT_EQ(loaded->backupFolder->path, backups.string());
    // The backup folder loads back with its own class name.
    EXPECT_EQ(loaded->backupFolder->className(), "BackupFolderItem");
    // The backup folder is stored apart from the folder tree.
    EXPECT_TRUE(storedFolderItems(*db).empty());
}

// When Values carries no recent-tags text, the stored text stays and one line is printed. The lone
// byte 0xE9 is not valid UTF-8, so encoded gives no text.
TEST(SettingsStorage, FailedEncodingKeepsTheStoredRecentTags) {
    SettingsStorage storage;
    storage.recentTagsEncoded = "previous";
    SettingsStorage::Values values;
    values.recentTagsEncoded = std::nullopt;
    PrintLineCapture capture;
    storage.update(values);
    EXPECT_EQ(storage.recentTagsEncoded, "previous");
    EXPECT_EQ(capture.lines().size(), 1u);

    RecentlyUsedNLTTags tags;
    tags.people.push_back({"caf\xE9"});  // Latin-1, not UTF-8
    EXPECT_FALSE(tags.encoded());
}

// A call without tags changes nothing. Each list puts the new value first and removes any earlier
// equal value. Places are matched by search text, so the newer Paris object at position 1, 1
// replaces the old one.
TEST(RecentlyUsedNLTTags, RecordingMovesValuesToTheFront) {
    RecentlyUsedNLTTags tags;
    tags.recordUsedTags(std::nullopt);
    EXPECT_TRUE(tags.people.empty() && tags.places.empty() && tags.dates.empty());

    tags.recordUsedTags(RecentlyUsedNLTTags::UsedTags{std::vector<std::string>{"Ann", "Bob"}, located("Paris"), day(1)});
    tags.recordUsedTags(RecentlyUsedNLTTags::UsedTags{std::vector<std::string>{"Cy"}, located("Rome"), day(2)});
    // The same date, names and place (a new object with the same search
    // text) again: one entry each, at the front.
    tags.recordUsedTags(RecentlyUsedNLTTags::UsedTags{std::vector<std::string>{"Ann", "Bob"}, located("Paris", 1, 1), day(1)});
    EXPECT_EQ(tags.dates, (std::vector<TimePoint>{day(1), day(2)}));
    EXPECT_EQ(tags.people, (std::vector<std::vector<std::string>>{{"Ann", "Bob"}, {"Cy"}}));
    ASSERT_EQ(tags.places.size(), 2u);
    EXPECT_EQ(tags.places[0]->searchText, "Paris");
    EXPECT_EQ(tags.places[0]->location->location->latitude, 1);

    // The same names in another order are another entry; an empty list none.
    tags.recordUsedTags(RecentlyUsedNLTTags::UsedTags{std::vector<std::string>{"Bob", "Ann"}, nullptr, std::nullopt});
    tags.recordUsedTags(RecentlyUsedNLTTags::UsedTags{std::vector<std::string>{}, nullptr, std::nullopt});
    EXPECT_EQ(tags.people.size(), 3u);
    // Dates stay at two because the last two calls carry no date.
    EXPECT_EQ(tags.dates.size(), 2u);
}

// After sixteen calls each list holds fifteen entries, newest first. Entry 1 has been dropped and
// entry 2 is last.
TEST(RecentlyUsedNLTTags, EachListKeepsTheFifteenNewest) {
    RecentlyUsedNLTTags tags;
    for (int i = 1; i <= 16; ++i) {
        tags.recordUsedTags(RecentlyUsedNLTTags::UsedTags{std::vector<std::string>{std::to_string(i)},
                                                          located("place " + std::to_string(i)), day(i)});
    }
    ASSERT_EQ(tags.places.size(), 15u);
    EXPECT_EQ(tags.places.front()->searchText, "place 16");
    EXPECT_EQ(tags.places.back()->searchText, "place 2");
    EXPECT_EQ(tags.people.size(), 15u);
    EXPECT_EQ(tags.dates.size(), 15u);
    EXPECT_EQ(tags.dates.back(), day(2));
}

// Dates are written as seconds after the time point built here, so one minute after it becomes
// 60.0. People, dates and place search texts come back equal after decoding.
TEST(RecentlyUsedNLTTags, JsonFormAndItsReading) {
    RecentlyUsedNLTTags tags;
    tags.people = {{"Ann", "Bob"}};
    tags.places = {located("Paris")};
    tags.dates = {sys_days{year{2001} / 1 / 1} + minutes{1}};
    auto text = tags.encoded();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "{\"people\":[[\"Ann\",\"Bob\"]],\"places\":[" + tags.places[0]->toJson().dump() +
                         "],\"dates\":[60.0]}");

    auto back = RecentlyUsedNLTTags::decode(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->people, tags.people);
    EXPECT_EQ(back->dates, tags.dates);
    ASSERT_EQ(back->places.size(), 1u);
    EXPECT_EQ(back->places[0]->searchText, "Paris");

    // One place that no longer decodes is dropped alone; long lists are cut.
    OrderedJson stored = OrderedJson::parse(*text);
    stored["places"].push_back(OrderedJson{{"searchText", "no position"}});
    stored["places"].push_back(tags.places[0]->toJson());
    for (int i = 0; i < 20; ++i) stored["dates"].push_back(i);
    back = RecentlyUsedNLTTags::decode(stored.dump());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->places.size(), 2u);
    EXPECT_EQ(back->dates.size(), 15u);

    // Stored dates past what a time point holds stay at its ends.
    back = RecentlyUsedNLTTags::decode(R"({"people":[],"places":[],"dates":[1e300,-1e300,60]})");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->dates, (std::vector<TimePoint>{TimePoint::max(), TimePoint::min(), tags.dates[0]}));

    // Each bad input fails and fills error: a missing dates list, names that are not a list of
    // lists, places given as an object, a top-level array, and text that is not JSON.
    for (const char* bad : {"{\"people\":[],\"places\":[]}", "{\"people\":[\"Ann\"],\"places\":[],\"dates\":[]}",
                            "{\"people\":[],\"places\":{},\"dates\":[]}", "[]", "not json"}) {
        std::string error;
        EXPECT_FALSE(RecentlyUsedNLTTags::decode(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// activate points the default configuration at a file under the environment's application support
// folder, with schema version 4 and write access. Opening the database then creates that file.
TEST(RealmIntegration, ConfiguresTheDefaultDatabaseFile) {
    TestEnvironment env("realm");
    RealmIntegration().activate();
    const auto config = Database::defaultConfiguration();
    EXPECT_EQ(config.fileURL, env.applicationSupport() / "ZarvoTag" / "default.realm");
    EXPECT_EQ(config.schemaVersion, 4u);
    EXPECT_FALSE(config.readOnly);
    auto db = Database::openDefault();
    ASSERT_TRUE(db);
    EXPECT_EQ(db->schemaVersion(), 4u);
    EXPECT_TRUE(fs::exists(config.fileURL));
}

}  // namespace
}  // namespace zt
