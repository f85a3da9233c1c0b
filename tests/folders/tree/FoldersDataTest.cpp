/*
 * Tests how FoldersData builds the folder list at start from the default database and the
 * sibling's settings archive, inside a TestEnvironment that points HOME and the database into a
 * temporary folder. For fixture tests, SetUp writes an archive that names the master folder, then
 * each test calls loadFromRealm and checks entry titles, disabled entries and the records
 * storedTitles reads back. Closing the default database between loads makes the next load start
 * again over the same file. The last two tests build FoldersData and FolderItem objects directly,
 * without the fixture.
 */
#include <gtest/gtest.h>

#include "folders/tree/FileURL.h"
#include "folders/tree/FoldersData.h"
#include "platform/base/PrintLine.h"
#include "platform/sqlite/Database.h"
#include "tests/folders/tree/TestEnvironment.h"
#include "tests/platform/plist/KeyedArchiveWriter.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using testing::KeyedArchiveWriter;
using testing::TestEnvironment;

// Keeps the items' order, so a whole list can be compared with one EXPECT_EQ and a failure prints
// every title.
std::vector<std::string> titles(const FoldersData::Items& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item->title);
    return out;
}

class FoldersDataTest : public ::testing::Test {
protected:
    // Every fixture test starts with a Desktop folder and an archive naming the master folder; a
    // test that wants neither removes or rewrites them.
    void SetUp() override {
        fs::create_directories(env.home() / "Desktop");
        writeMaster(true);
    }
    // Each add call returns an object-table index and the dictionary refers to those indexes, so
    // members are added before the dictionary; withFolder false leaves only fileNaming, so no
    // master folder is named.
    void writeMaster(bool withFolder) {
        KeyedArchiveWriter w;
        std::vector<std::pair<std::string, std::uint64_t>> entries{{"fileNaming", w.addInteger(1)}};
        if (withFolder) entries.emplace_back("masterFolder", w.addCodedURL(fileURLText(master)));
        env.writeSiblingSettings(w.binary(w.addDictionary(entries)));
    }
    // Opens the default database again and lists its records in the order storedFolderItems gives
    // them; an empty list if it cannot be opened.
    std::vector<std::string> storedTitles() {
        auto db = Database::openDefault();
        return db ? titles(storedFolderItems(*db)) : std::vector<std::string>{};
    }

    // Members are built in declaration order, so env exists before master and makeFolder already
    // works inside its temporary root.
    TestEnvironment env{"list"};
    fs::path master = env.makeFolder("Pictures/Sorted");
};

TEST_F(FoldersDataTest, FirstStartInAHomeWithoutADesktopFolderMakesIt) {
    // Removing Desktop after SetUp shows that the first load makes the folder again and still
    // bookmarks the desktop entry.
    fs::remove_all(env.home() / "Desktop");
    auto first = FoldersData::loadFromRealm();
    // Guards the items[1] access below.
    ASSERT_GE(first->items.size(), 2u);
    EXPECT_TRUE(fs::is_directory(env.home() / "Desktop"));
    EXPECT_TRUE(first->items[1]->bookmark);
}

TEST_F(FoldersDataTest, StartSequenceOverOneDatabase) {
    // First start: the fixed entries, "RECENTLY TAGGED" disabled.
    auto first = FoldersData::loadFromRealm();
    EXPECT_EQ(titles(first->items), (std::vector<std::string>{"RECENTLY TAGGED", "DESKTOP FOLDER", "Sorted"}));
    EXPECT_EQ(titles(first->disabledItems), (std::vector<std::string>{"RECENTLY TAGGED"}));
    EXPECT_TRUE(first->isItemDisabled(FolderType::recentlyTagged));
    // The desktop entry is pinned with order -2, ahead of the master entry's -1.
    const auto& desktop = first->items[1];
    EXPECT_EQ(desktop->path, (env.home() / "Desktop").string());
    EXPECT_TRUE(desktop->isPinned);
    EXPECT_EQ(desktop->order, -2);
    EXPECT_TRUE(desktop->bookmark);
    // The master entry stores an empty path, yet url() still returns the folder named in the
    // archive.
    const auto& masterEntry = first->items[2];
    EXPECT_EQ(masterEntry->folderTypeInt, 2);
    EXPECT_EQ(masterEntry->order, -1);
    EXPECT_TRUE(masterEntry->path.empty());
    EXPECT_FALSE(masterEntry->bookmark);
    EXPECT_EQ(masterEntry->url(), master);
    // Streaming the title names the entry that fails.
    for (const auto& item : first->items) EXPECT_TRUE(item->realmBacked && item->isStored()) << item->title;

    // The branch of the master entry down to a folder inside it.
    fs::create_directories(master / "2019" / "March");
    // Its children are loaded after 2019/March exist, so the branch can reach 2019: Sorted, then
    // 2019.
    masterEntry->loadChildItems();
    auto target = std::make_shared<FolderItem>();
    target->path = (master / "2019").string();
    EXPECT_EQ(titles(first->masterFolderBranch(*target)), (std::vector<std::string>{"Sorted", "2019"}));
    // A path outside the master folder gives an empty branch.
    target->path = (env.home() / "Desktop").string();
    EXPECT_TRUE(first->masterFolderBranch(*target).empty());

    // Second start: the "RECENTLY TAGGED" record is gone, the master rebuilt once.
    Database::closeDefault();
    auto second = FoldersData::loadFromRealm();
    EXPECT_EQ(titles(second->items), (std::vector<std::string>{"DESKTOP FOLDER", "Sorted"}));
    EXPECT_TRUE(second->disabledItems.empty());
    // The database now holds exactly the two entries shown.
    EXPECT_EQ(storedTitles(), (std::vector<std::string>{"DESKTOP FOLDER", "Sorted"}));

    // The sibling no longer names a master folder: no entry, no record.
    writeMaster(false);
    // Closing makes the next load open the database anew, as on a new start.
    Database::closeDefault();
    auto third = FoldersData::loadFromRealm();
    EXPECT_EQ(titles(third->items), (std::vector<std::string>{"DESKTOP FOLDER"}));
    EXPECT_EQ(storedTitles(), (std::vector<std::string>{"DESKTOP FOLDER"}));
}

TEST_F(FoldersDataTest, EveryStaleRecordGoesAndAddedFoldersFollowInOrder) {
    auto db = Database::openDefault();
    ASSERT_TRUE(db);
    // Inserts records straight into the database; ASSERT_TRUE in this void lambda returns only
    // from the lambda but still fails the test.
    auto add = [&](std::string title, bool pinned, std::int64_t order, std::int64_t type, std::string path = "") {
        auto item = std::make_shared<FolderItem>();
        item->title = std::move(title);
        item->isPinned = pinned;
        item->order = order;
        item->folderTypeInt = type;
        item->path = std::move(path);
        ASSERT_TRUE(addFolderItem(*db, *item));
    };
    // Two copies of the recently-tagged record, two stale master records and a desktop record,
    // interleaved with two user folders titled Trips and one titled alpha.
    add("RECENTLY TAGGED", true, -3, 1);
    add("Trips", false, 0, 0, "/second/Trips");
    add("DESKTOP FOLDER", true, -2, 0);
    add("RECENTLY TAGGED", true, -3, 1);
    add("Old master", true, -1, 2);
    add("Trips", false, 0, 0, "/first/Trips");
    add("Old master", true, -1, 2);
    add("alpha", false, 0, 0);

    // After loading, both recently-tagged copies and both old masters are gone, one Sorted entry
    // comes from the archive, and user folders follow the fixed entries sorted by title.
    auto data = FoldersData::loadFromRealm();
    EXPECT_EQ(titles(data->items), (std::vector<std::string>{"DESKTOP FOLDER", "Sorted", "alpha", "Trips", "Trips"}));
    // Equal titles keep the order the database gave them.
    EXPECT_EQ(data->items[3]->path, "/second/Trips");
    EXPECT_EQ(data->items[4]->path, "/first/Trips");
    // Survivors keep their insertion order (Trips, DESKTOP FOLDER, Trips, alpha) and the new
    // Sorted record comes last.
    EXPECT_EQ(storedTitles(), (std::vector<std::string>{"Trips", "DESKTOP FOLDER", "Trips", "alpha", "Sorted"}));
}

TEST_F(FoldersDataTest, WithoutADatabaseTheEntriesAreKeptInMemory) {
    // A database file under /proc cannot be made, so loading must fall back to memory.
    DatabaseConfiguration unusable;
    unusable.fileURL = "/proc/zt-no-such-place/default.realm";
    Database::setDefaultConfiguration(unusable);
    PrintLineCapture capture;
    auto data = FoldersData::loadFromRealm();
    EXPECT_EQ(titles(data->items), (std::vector<std::string>{"RECENTLY TAGGED", "DESKTOP FOLDER", "Sorted"}));
    EXPECT_TRUE(data->isItemDisabled(FolderType::recentlyTagged));
    EXPECT_TRUE(capture.contains("the folder list is kept in memory only: the database cannot be used"));
    // No entry is marked as stored when the database cannot be used.
    for (const auto& item : data->items) EXPECT_FALSE(item->isStored());
}

TEST(FoldersDataState, DisableEnableAndBranch) {
    auto item = [](std::string title, std::int64_t type, std::string path) {
        auto i = std::make_shared<FolderItem>();
        i->title = std::move(title);
        i->folderTypeInt = type;
        i->path = std::move(path);
        return i;
    };
    FoldersData data({item("recent", 1, ""), item("desk", 0, "/d"), item("user", 0, "/u")}, {});
    // Two calls for the regular type leave only desk, the first item of that type, disabled; the
    // second call adds nothing.
    data.disableItem(FolderType::regular);
    data.disableItem(FolderType::regular);
    EXPECT_EQ(titles(data.disabledItems), (std::vector<std::string>{"desk"}));
    // No item has the master type, so the disabled list stays as it was.
    data.disableItem(FolderType::master);
    EXPECT_EQ(data.disabledItems.size(), 1u);

    // Enabling a type that is not disabled changes nothing.
    data.enableItem(FolderType::recentlyTagged);
    EXPECT_EQ(data.disabledItems.size(), 1u);
    data.enableItem(FolderType::regular);
    EXPECT_TRUE(data.disabledItems.empty());
    EXPECT_FALSE(data.isItemDisabled(FolderType::regular));

    // No master entry: no branch.
    EXPECT_TRUE(data.masterFolderBranch(*item("x", 0, "/d/x")).empty());
}

TEST(FoldersDataState, ReloadRelistsOnlyLoadedItems) {
    TestEnvironment env("reload");
    // Each root has an inner subfolder and starts unloaded, with only its path and title set.
    auto rootAt = [&](const char* name) {
        const fs::path top = env.makeFolder(name);
        fs::create_directories(top / "inner");
        auto root = std::make_shared<FolderItem>();
        root->path = top.string();
        root->title = name;
        return root;
    };
    auto open = rootAt("open");
    auto closed = rootAt("closed");
    // Only open is loaded, so only it has children to compare against.
    open->loadChildItems();
    const auto before = open->childItems;
    fs::create_directory(env.root() / "open" / "added");
    fs::create_directory(env.root() / "closed" / "added");

    // Both roots gained an added folder, but only the loaded one is listed again, sorted with
    // added before inner.
    FoldersData::reloadLoadedItems({closed, open});
    EXPECT_EQ(titles(open->childItems), (std::vector<std::string>{"added", "inner"}));
    // Children are made anew at every listing.
    EXPECT_NE(open->childItems[1], before[0]);
    EXPECT_FALSE(closed->loaded);
    EXPECT_TRUE(closed->childItems.empty());
}

}  // namespace
}  // namespace zt
