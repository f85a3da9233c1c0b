/*
 * Tests FolderItem, a node of the folder tree. It covers loading visible subfolders with
 * bookmarks, the master entry that reads its folder from settings, branch lookup, and resolving
 * url() from a bookmark with a fallback to the stored path. It also covers writing changes through
 * to rows read back with storedFolderItems. TestEnvironment supplies the root and the sibling
 * settings folder. Log lines are caught with PrintLineCapture and matched literally, spelling
 * included.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "folders/tree/Bookmark.h"
#include "folders/tree/FileURL.h"
#include "folders/tree/FolderItem.h"
#include "platform/base/PrintLine.h"
#include "platform/sqlite/Database.h"
#include "tests/folders/tree/TestEnvironment.h"
#include "tests/platform/plist/KeyedArchiveWriter.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using testing::KeyedArchiveWriter;
using testing::TestEnvironment;

std::vector<std::string> titles(const std::vector<std::shared_ptr<FolderItem>>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item->title);
    return out;
}

// The item is not stored and has no bookmark; type 0 is the regular folder, as the tests use it.
std::shared_ptr<FolderItem> itemAt(const fs::path& path, std::int64_t type = 0) {
    auto item = std::make_shared<FolderItem>();
    item->path = path.string();
    item->title = path.filename().string();
    item->folderTypeInt = type;
    return item;
}

// rfind from position 0 matches only at the start.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Settings are written as a keyed archive whose dictionary maps "masterFolder" to a coded file
// URL.
void writeMasterSettings(TestEnvironment& env, const fs::path& master) {
    KeyedArchiveWriter w;
    env.writeSiblingSettings(w.binary(w.addDictionary({{"masterFolder", w.addCodedURL(fileURLText(master))}})));
}

class FolderItemTest : public ::testing::Test {
protected:
    TestEnvironment env{"item"};
};

// Only directories and links to directories are listed; hidden entries, files, links to files and
// broken links are skipped. Titles sort case-insensitively and numerically: Img1, img2, img10.
// Each child takes the parent's isPinned, has order 0 and type 0, isn't stored and gets a
// bookmark, so four "create bookmark" lines appear.
TEST_F(FolderItemTest, ListsVisibleSubFoldersInFolderOrder) {
    const fs::path parent = env.makeFolder("Parent");
    for (const char* name : {"img2", "img10", "Img1", ".hidden"}) fs::create_directory(parent / name);
    std::ofstream(parent / "file.txt") << "x";
    const fs::path elsewhere = env.makeFolder("Elsewhere");
    fs::create_directory_symlink(elsewhere, parent / "link");
    fs::create_symlink(parent / "file.txt", parent / "fileLink");
    fs::create_directory_symlink(env.root() / "gone", parent / "broken");

    auto item = itemAt(parent);
    item->isPinned = true;
    PrintLineCapture capture;
    item->loadChildItems();
    EXPECT_TRUE(item->loaded);
    EXPECT_EQ(titles(item->childItems), (std::vector<std::string>{"Img1", "img2", "img10", "link"}));
    for (const auto& child : item->childItems) {
        EXPECT_TRUE(child->isPinned);
        EXPECT_EQ(child->order, 0);
        EXPECT_EQ(child->folderTypeInt, 0);
        EXPECT_FALSE(child->isStored());
        EXPECT_EQ(child->path, (parent / child->title).string());
        EXPECT_TRUE(child->bookmark);
    }
    EXPECT_EQ(item->description(), "<FolderItem:  Parent, has 4 child items>");
    EXPECT_TRUE(capture.contains("request access succeed to folder: \"" + fileURLText(parent) + "\""));
    const auto lines = capture.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const auto& l) { return startsWith(l, "create bookmark Optional("); }),
              4);
    EXPECT_TRUE(capture.contains("create bookmark Optional(" + std::to_string(item->childItems[0]->bookmark->size()) +
                                 " bytes) fo ulr: " + fileURLText(parent / "Img1")));
}

// A path that can't be listed still sets loaded and keeps the existing children. A type 1 item
// with an empty path lists nothing.
TEST_F(FolderItemTest, UnlistableFolderKeepsItsChildren) {
    auto item = itemAt(env.root() / "missing");
    item->childItems.push_back(itemAt("/old"));
    item->loadChildItems();
    EXPECT_TRUE(item->loaded);
    EXPECT_EQ(titles(item->childItems), (std::vector<std::string>{"old"}));

    auto recent = itemAt("", 1);
    recent->loadChildItems();
    EXPECT_TRUE(recent->loaded);
    EXPECT_TRUE(recent->childItems.empty());
    EXPECT_EQ(recent->description(), "<FolderItem:  , has 0 child items>");
}

// The type 2 entry lists the master folder named in the sibling settings, with "Undated" first and
// the rest after. Its url() also recreates a missing Undated folder. Once the settings are gone,
// url() gives an empty path.
TEST_F(FolderItemTest, MasterEntryListsUndatedFirstAndRecreatesIt) {
    const fs::path master = env.makeFolder("Master");
    for (const char* name : {"2019", "Undated", "2018"}) fs::create_directory(master / name);
    auto item = itemAt("", 2);
    item->title = "Master";

    // Without settings there is nothing to list.
    item->loadChildItems();
    EXPECT_TRUE(item->childItems.empty());

    writeMasterSettings(env, master);
    item->loadChildItems();
    EXPECT_EQ(titles(item->childItems), (std::vector<std::string>{"Undated", "2018", "2019"}));

    fs::remove(master / "Undated");
    EXPECT_EQ(item->url(), master);
    EXPECT_TRUE(fs::is_directory(master / "Undated"));

    // Settings that lose the master folder: the empty stored path.
    fs::remove_all(env.siblingFolder());
    EXPECT_EQ(item->url(), fs::path());
}

// Path components are compared whole, so A/BC matches child BC and not B. A deeper target stops at
// the deepest loaded child. AB beside A is outside A although its path text starts with A's. A
// target of another folder type gives an empty branch.
TEST_F(FolderItemTest, BranchComparesWholePathComponents) {
    const fs::path a = env.makeFolder("A");
    fs::create_directory(a / "B");
    fs::create_directory(a / "BC");
    auto root = itemAt(a);
    root->loadChildItems();
    ASSERT_EQ(titles(root->childItems), (std::vector<std::string>{"B", "BC"}));

    EXPECT_EQ(titles(root->branch(*itemAt(a / "BC"))), (std::vector<std::string>{"A", "BC"}));
    EXPECT_EQ(titles(root->branch(*itemAt(a / "BC" / "deeper"))), (std::vector<std::string>{"A", "BC"}));
    EXPECT_EQ(titles(root->branch(*itemAt(a))), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(root->branch(*itemAt(env.root() / "AB")).empty());
    EXPECT_TRUE(root->branch(*itemAt(a / "BC", 1)).empty());
}

// With no bookmark, url() quietly gives the path. A bookmark to a moved folder, or three junk
// bytes, also falls back to the stored path, with a "resolve url failed" line.
TEST_F(FolderItemTest, UrlFallsBackToThePathWithoutAUsableBookmark) {
    const fs::path folder = env.makeFolder("Photos");
    {
        auto item = itemAt(folder);
        PrintLineCapture capture;
        EXPECT_EQ(item->url(), folder);
        EXPECT_TRUE(capture.lines().empty());
    }
    {
        auto item = std::make_shared<FolderItem>();
        item->assign(folder);
        const fs::path moved = env.root() / "Moved";
        fs::rename(folder, moved);
        PrintLineCapture capture;
        EXPECT_EQ(item->url(), folder);
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_TRUE(startsWith(capture.lines()[0], "resolve url failed "));
        // Moved back so the next block starts from an existing folder.
        fs::rename(moved, folder);
    }
    {
        auto item = std::make_shared<FolderItem>();
        item->assign(folder);
        item->bookmark = std::vector<std::uint8_t>{1, 2, 3};
        PrintLineCapture capture;
        EXPECT_EQ(item->url(), folder);
        EXPECT_TRUE(startsWith(capture.lines().at(0), "resolve url failed "));
    }
}

// A new folder at the same path makes the old bookmark stale. url() then resolves it, requests
// access, creates a new bookmark and stores it in the row, where it resolves as not stale. Later
// calls use the cached location and print nothing.
TEST_F(FolderItemTest, StaleBookmarkIsRenewedInTheDatabase) {
    const fs::path folder = env.makeFolder("Photos");
    auto db = Database::openDefault();
    ASSERT_TRUE(db);
    auto item = std::make_shared<FolderItem>();
    item->assign(folder);
    ASSERT_TRUE(addFolderItem(*db, *item));
    const auto oldBookmark = *item->bookmark;

    // Another folder now stands at the same path (made before the old one
    // goes, so it cannot get the old inode back).
    fs::rename(folder, env.root() / "Old");
    fs::create_directory(folder);
    fs::remove(env.root() / "Old");

    PrintLineCapture capture;
    EXPECT_EQ(item->url(), folder);
    const auto lines = capture.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "resolved url Optional(" + fileURLText(folder) + ")");
    EXPECT_EQ(lines[1], "request access succeed to folder: \"" + fileURLText(folder) + "\"");
    EXPECT_TRUE(startsWith(lines[2], "create bookmark Optional("));
    ASSERT_TRUE(item->bookmark);
    EXPECT_NE(*item->bookmark, oldBookmark);

    auto stored = storedFolderItems(*db);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->bookmark, item->bookmark);
    std::string error;
    auto resolved = bookmarks::resolve(*stored[0]->bookmark, error);
    ASSERT_TRUE(resolved);
    EXPECT_FALSE(resolved->stale);

    // The cached location is used from now on.
    capture.clear();
    EXPECT_EQ(item->url(), folder);
    EXPECT_TRUE(capture.lines().empty());
}

// For a stored item, updateSorting and update write through: exifDate is stored as 2, and the path
// and title come from the new folder on the same row. A loose item changes only in memory, with
// fileName as 1. Deleting clears isStored and empties the table.
TEST_F(FolderItemTest, SortingAndUpdatesReachTheStoredRecord) {
    const fs::path first = env.makeFolder("First");
    const fs::path second = env.makeFolder("Second");
    auto db = Database::openDefault();
    ASSERT_TRUE(db);
    auto item = std::make_shared<FolderItem>();
    item->assign(first);
    ASSERT_TRUE(addFolderItem(*db, *item));
    EXPECT_TRUE(item->realmBacked);

    item->updateSorting(FolderSort::exifDate);
    item->update(second);
    auto stored = storedFolderItems(*db);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->sorting, 2);
    EXPECT_EQ(stored[0]->path, second.string());
    EXPECT_EQ(stored[0]->title, "Second");
    EXPECT_EQ(stored[0]->rowId, item->rowId);

    // An item that is not stored changes only in memory.
    auto loose = itemAt(first);
    loose->updateSorting(FolderSort::fileName);
    EXPECT_EQ(loose->sorting, 1);
    EXPECT_EQ(storedFolderItems(*db).size(), 1u);

    ASSERT_TRUE(deleteFolderItem(*db, *item));
    EXPECT_FALSE(item->isStored());
    EXPECT_TRUE(storedFolderItems(*db).empty());
}

// No path, or a missing folder, gives no item; the missing folder also prints one line. A trailing
// slash is dropped from the stored path, and the description reads "BackupFolderItem".
TEST_F(FolderItemTest, ValidFolderItemProbesTheFolder) {
    EXPECT_FALSE(validFolderItem(std::nullopt));
    PrintLineCapture capture;
    EXPECT_FALSE(validFolderItem(env.root() / "missing"));
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(startsWith(capture.lines()[0], "validFolderItem: directory access error "));

    const fs::path folder = env.makeFolder("Backups");
    auto item = validFolderItem(fs::path(folder.string() + "/"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->path, folder.string());
    EXPECT_EQ(item->title, "Backups");
    EXPECT_TRUE(item->bookmark);
    EXPECT_EQ(item->description(), "<BackupFolderItem:  Backups, not loaded>");
}

// Type 7 is outside the known types, so the item lists its children like a regular folder and
// prints one line saying so.
TEST_F(FolderItemTest, DamagedFolderTypeCountsAsRegular) {
    const fs::path parent = env.makeFolder("Parent");
    fs::create_directory(parent / "child");
    auto item = itemAt(parent, 7);
    PrintLineCapture capture;
    item->loadChildItems();
    EXPECT_EQ(titles(item->childItems), (std::vector<std::string>{"child"}));
    EXPECT_TRUE(capture.contains("unknown folder type 7 of \"Parent\", treated as regular"));
}

TEST(FolderEnumerations, RawValuesOutsideTheirRangeGiveNone) {
    EXPECT_EQ(folderSortFromRaw(0), FolderSort::none);
    EXPECT_EQ(folderSortFromRaw(2), FolderSort::exifDate);
    EXPECT_EQ(folderTypeFromRaw(1), FolderType::recentlyTagged);
    // Raw values 0 to 2 map to cases, while 3 and -1 give no value for either enumeration.
    for (std::int64_t raw : {3, -1}) {
        EXPECT_FALSE(folderSortFromRaw(raw));
        EXPECT_FALSE(folderTypeFromRaw(raw));
    }
}

// Items sort by order first, negatives ahead, so -3 comes before -2. Titles then compare
// case-insensitively with numbers read as numbers, so A9 comes before a10. The sort is stable:
// "Same" and "same" keep their input order, which the paths show.
TEST(FolderOrder, OrderFirstThenNumericCaseInsensitiveTitlesStable) {
    auto make = [](std::string title, std::int64_t order, std::string path) {
        auto item = std::make_shared<FolderItem>();
        item->title = std::move(title);
        item->order = order;
        item->path = std::move(path);
        return item;
    };
    std::vector<std::shared_ptr<FolderItem>> items{make("b", 0, "1"),  make("Same", 0, "first"), make("a10", 0, ""),
                                                   make("pinned", -2, ""), make("same", 0, "second"), make("A9", 0, ""),
                                                   make("z", -3, "")};
    sortByOrderAndTitle(items);
    EXPECT_EQ(titles(items), (std::vector<std::string>{"z", "pinned", "A9", "a10", "b", "Same", "same"}));
    EXPECT_EQ(items[5]->path, "first");
    EXPECT_EQ(items[6]->path, "second");
}

}  // namespace
}  // namespace zt
