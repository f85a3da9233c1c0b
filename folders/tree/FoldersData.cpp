/*
 * Builds and edits the sidebar's root list. loadFromRealm() clears stale records, creates the
 * fixed "RECENTLY TAGGED" and Desktop entries on a first start, and rebuilds the master entry from
 * the sibling's settings. It then reads every stored item back and appends the entries that could
 * not be saved. makeState() sorts the roots and always disables "RECENTLY TAGGED". The disable and
 * enable calls work on the first root of a type, and the reload and branch helpers walk the loaded
 * tree.
 */
#include "folders/tree/FoldersData.h"

#include <algorithm>

#include "folders/tree/ZDMasterFolderSettings.h"
#include "platform/base/FileManager.h"
#include "platform/base/Paths.h"
#include "platform/base/PrintLine.h"
#include "platform/sqlite/Database.h"

namespace zt {
namespace fs = std::filesystem;

namespace {

// Negative orders sort the fixed roots before items of order 0 or more, in this order: recently
// tagged -3, Desktop -2, master -1.
constexpr std::int64_t kRecentlyTaggedOrder = -3;
constexpr std::int64_t kDesktopOrder = -2;
constexpr std::int64_t kMasterOrder = -1;

std::shared_ptr<FolderItem> makeRecentlyTagged() {
    auto item = std::make_shared<FolderItem>();
    item->title = "RECENTLY TAGGED";
    item->isPinned = true;
    item->order = kRecentlyTaggedOrder;
    item->folderTypeInt = static_cast<int>(FolderType::recentlyTagged);
    return item;
}

std::shared_ptr<FolderItem> makeDesktop() {
    auto desktop = Paths::desktop();
    if (!desktop) {
        printLine("no Desktop folder is known, using " + (Paths::home() / "Desktop").string());
        desktop = Paths::home() / "Desktop";
    }
    // A fresh Linux home often has no Desktop folder yet; the pinned entry
    // needs one to point at, as desktops make it at first login.
    createDirectoryIfNeeded(desktop);
    auto item = std::make_shared<FolderItem>();
    // assign() sets the path and bookmark; the title it derives is then replaced by the fixed one.
    item->assign(*desktop);
    item->title = "DESKTOP FOLDER";
    item->isPinned = true;
    item->order = kDesktopOrder;
    item->folderTypeInt = static_cast<int>(FolderType::regular);
    return item;
}

// Has no path or bookmark: for a master item url() reads the location from the settings each time.
std::shared_ptr<FolderItem> makeMaster(const fs::path& masterFolder) {
    auto item = std::make_shared<FolderItem>();
    item->title = masterFolder.filename().string();
    item->isPinned = true;
    item->order = kMasterOrder;
    item->folderTypeInt = static_cast<int>(FolderType::master);
    return item;
}

std::optional<fs::path> currentMasterFolder() {
    auto settings = ZDMasterFolderSettingsExportProvider::loadSettings();
    if (!settings) return std::nullopt;
    return settings->masterFolder;
}

std::shared_ptr<FoldersData> makeState(FoldersData::Items items) {
    FoldersData::sortByOrderAndTitle(items);
    auto data = std::make_shared<FoldersData>(std::move(items), FoldersData::Items{});
    // The "RECENTLY TAGGED" root is listed but never selectable at start.
    data->disableItem(FolderType::recentlyTagged);
    return data;
}

// Every record the query finds is removed, so duplicates cannot pile up.
void deleteAll(Database& db, const FolderItemQuery& query) {
    auto stale = storedFolderItems(db, query);
    if (stale.empty()) return;
    db.write([&] {
        for (auto& item : stale) {
            if (!deleteFolderItem(db, *item)) return false;
        }
        return true;
    });
}

}  // namespace

std::shared_ptr<FoldersData> FoldersData::loadFromRealm() {
    auto db = Database::openDefault();
    if (!db) {
        printLine("the folder list is kept in memory only: the database cannot be used");
        Items items{makeRecentlyTagged(), makeDesktop()};
        if (auto master = currentMasterFolder()) items.push_back(makeMaster(*master));
        return makeState(std::move(items));
    }

    // Entries that could not be stored still show for this run.
    Items unsaved;

    // Any pinned record means an earlier start already made the fixed entries. Only the old
    // "RECENTLY TAGGED" is removed then, and it is not made again.
    if (!storedFolderItems(*db, {.isPinned = true}).empty()) {
        // "RECENTLY TAGGED" lives from its creation until the next start.
        deleteAll(*db, {.order = kRecentlyTaggedOrder});
    } else {
        auto recentlyTagged = makeRecentlyTagged();
        auto desktop = makeDesktop();
        const bool stored = db->write([&] { return addFolderItem(*db, *recentlyTagged) && addFolderItem(*db, *desktop); });
        if (!stored) {
            // The first add may have set a rowId before the second failed; both are reset so
            // neither claims a row.
            recentlyTagged->rowId = desktop->rowId = 0;
            recentlyTagged->realmBacked = desktop->realmBacked = false;
            unsaved.push_back(recentlyTagged);
            unsaved.push_back(desktop);
        }
    }

    // The master record is dropped on every start and made again below, so a master folder changed
    // or removed in the settings never lingers.
    deleteAll(*db, {.folderTypeInt = static_cast<int>(FolderType::master)});

    if (auto masterFolder = currentMasterFolder()) {
        auto master = makeMaster(*masterFolder);
        if (!db->write([&] { return addFolderItem(*db, *master); })) {
            master->rowId = 0;
            master->realmBacked = false;
            unsaved.push_back(master);
        }
    }

    // Stored items are re-read so their row ids are current; the unsaved ones are appended and
    // sorted with them in makeState().
    Items items = storedFolderItems(*db);
    items.insert(items.end(), unsaved.begin(), unsaved.end());
    return makeState(std::move(items));
}

// Only the first root of the type is disabled, and never twice.
void FoldersData::disableItem(FolderType type) {
    auto it = std::find_if(items.begin(), items.end(),
                           [&](const auto& item) { return item->folderTypeInt == static_cast<int>(type); });
    if (it == items.end()) return;
    if (std::find(disabledItems.begin(), disabledItems.end(), *it) != disabledItems.end()) return;
    disabledItems.push_back(*it);
}

// Removes every disabled entry of the type, but only when the first root of that type is among
// them.
void FoldersData::enableItem(FolderType type) {
    auto it = std::find_if(items.begin(), items.end(),
                           [&](const auto& item) { return item->folderTypeInt == static_cast<int>(type); });
    if (it == items.end()) return;
    if (std::find(disabledItems.begin(), disabledItems.end(), *it) == disabledItems.end()) return;
    std::erase_if(disabledItems, [&](const auto& item) { return item->folderTypeInt == static_cast<int>(type); });
}

bool FoldersData::isItemDisabled(FolderType type) const {
    return std::any_of(disabledItems.begin(), disabledItems.end(),
                       [&](const auto& item) { return item->folderTypeInt == static_cast<int>(type); });
}

// Each level is listed before its children, so newly listed children start out unloaded and are
// skipped.
void FoldersData::reloadLoadedItems(const Items& items) {
    for (const auto& item : items) {
        if (!item->loaded) continue;
        item->loadChildItems();
        reloadLoadedItems(item->childItems);
    }
}

// Only the first master root is searched, even if there is more than one.
FoldersData::Items FoldersData::masterFolderBranch(const FolderItem& target) const {
    for (const auto& item : items) {
        if (item->folderTypeInt == static_cast<int>(FolderType::master)) return item->branch(target);
    }
    return {};
}

}  // namespace zt
