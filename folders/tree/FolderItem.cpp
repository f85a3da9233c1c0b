/*
 * Implements the folder tree node, its database records and the folder sorting. url() works out
 * where a folder lives now. It tries the master folder from the sibling's settings, then the
 * cached location, then the resolved bookmark, and finally the stored path text. A stale bookmark
 * rewrites the item through update(). loadChildItems() lists sub-folders as unstored items, and
 * branch() walks the loaded tree. The record helpers copy the stored fields to and from
 * FolderRecord, and the dynamic type picks the table.
 */
#include "folders/tree/FolderItem.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <system_error>

#include "folders/tree/Bookmark.h"
#include "folders/tree/FileURL.h"
#include "folders/tree/ZDMasterFolderSettings.h"
#include "platform/base/FileManager.h"
#include "platform/base/PrintLine.h"
#include "platform/sqlite/Database.h"

namespace zt {
namespace fs = std::filesystem;

// Values come from stored records, so anything outside the enum's 0-2 range is refused rather than
// cast.
std::optional<FolderType> folderTypeFromRaw(std::int64_t raw) {
    if (raw >= 0 && raw <= 2) return static_cast<FolderType>(raw);
    return std::nullopt;
}

std::optional<FolderSort> folderSortFromRaw(std::int64_t raw) {
    if (raw >= 0 && raw <= 2) return static_cast<FolderSort>(raw);
    return std::nullopt;
}

// Falls back to regular with a printed line, so a damaged record still shows as a plain folder.
FolderType FolderItem::folderType() const {
    if (auto type = folderTypeFromRaw(folderTypeInt)) return *type;
    printLine("unknown folder type " + std::to_string(folderTypeInt) + " of \"" + title + "\", treated as regular");
    return FolderType::regular;
}

std::string FolderItem::description() const {
    std::string text = "<" + className() + ":  " + title + ", ";
    if (loaded) {
        text += "has " + std::to_string(childItems.size()) + " child items>";
    } else {
        text += "not loaded>";
    }
    return text;
}

namespace {

// The master folder of the sibling's settings, if any.
std::optional<fs::path> masterFolderFromSettings() {
    auto settings = ZDMasterFolderSettingsExportProvider::loadSettings();
    if (!settings) return std::nullopt;
    return settings->masterFolder;
}

// "/a/b/" and "/a/b" name the same folder; keep the form without the slash.
fs::path withoutTrailingSeparator(fs::path path) {
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return fs::path(text);
}

}  // namespace

// A master item reloads its location from the settings on every call, so a master folder changed
// in the sibling application is seen at once. The "Undated" sub-folder is made whenever the master
// folder exists.
fs::path FolderItem::url() {
    const FolderType type = folderType();
    if (type == FolderType::master) cachedUrl = masterFolderFromSettings();

    std::error_code ec;
    if (cachedUrl && fs::exists(*cachedUrl, ec)) {
        if (type == FolderType::master) createDirectoryIfNeeded(*cachedUrl / "Undated");
        return *cachedUrl;
    }

    if (bookmark) {
        std::string error;
        if (auto resolved = bookmarks::resolve(*bookmark, error)) {
            printLine("resolved url Optional(" + fileURLText(resolved->path) + ")");
            // The cache is set before requestAccess(), because requestAccess() calls url() again.
            // With the cache in place that inner call returns at the exists check and does not
            // resolve the bookmark a second time.
            cachedUrl = resolved->path;
            if (resolved->stale) {
                requestAccess();
                // Rewrites path, title and bookmark from the current folder, so the next start has
                // a fresh identity.
                update(resolved->path);
            }
            return resolved->path;
        }
        printLine("resolve url failed " + error);
    }

    // Last resort: the stored path text, even when it does not exist. The exists check above makes
    // later calls try the bookmark again.
    cachedUrl = fs::path(path);
    return *cachedUrl;
}

bool FolderItem::requestAccess() {
    const fs::path location = url();
    std::error_code ec;
    // Read lists the folder and execute enters it; both are needed to show its sub-folders.
    const bool granted = !location.empty() && fs::is_directory(location, ec) &&
                         ::access(location.c_str(), R_OK | X_OK) == 0;
    printLine(std::string("request access ") + (granted ? "succeed" : "failed") + " to folder: \"" +
              fileURLText(location) + "\"");
    return granted;
}

void FolderItem::assign(const fs::path& url) {
    // std::filesystem gives "/a/b/" an empty filename(), so the slash is stripped first to get the
    // title "b".
    const fs::path location = withoutTrailingSeparator(url);
    path = location.string();
    title = location.filename().string();
    // The bookmark is empty when the path cannot be stat'ed; path and title are still set.
    bookmark = makeBookmark(location);
}

void FolderItem::update(const fs::path& url) {
    // An item never written to the database is only changed in memory.
    if (!realmBacked) {
        assign(url);
        return;
    }
    auto db = Database::openDefault();
    if (!db) {
        printLine("folder \"" + title + "\" changed in memory only: the database cannot be used");
        assign(url);
        return;
    }
    // assign() runs inside the write, so a failed write still leaves the new location in memory,
    // as the printed line says.
    const bool saved = db->write([&] {
        assign(url);
        return isStored() ? saveFolderItem(*db, *this) : addFolderItem(*db, *this);
    });
    if (!saved) printLine("folder \"" + title + "\" changed in memory only: it could not be stored");
}

// The in-memory value is always set; only stored items are written, and a failed write is only
// printed.
void FolderItem::updateSorting(FolderSort newSorting) {
    sorting = static_cast<std::int64_t>(newSorting);
    if (!isStored()) return;
    auto db = Database::openDefault();
    if (!db || !db->write([&] { return saveFolderItem(*db, *this); })) {
        printLine("sorting of \"" + title + "\" changed in memory only: it could not be stored");
    }
}

std::optional<std::vector<std::uint8_t>> FolderItem::makeBookmark(const fs::path& url) {
    std::string error;
    auto data = bookmarks::make(url, error);
    if (!data) {
        printLine("error: " + error);
        return std::nullopt;
    }
    printLine("create bookmark Optional(" + std::to_string(data->size()) + " bytes) fo ulr: " + fileURLText(url));
    return data;
}

void FolderItem::loadChildItems() {
    // Set before the early returns, so "RECENTLY TAGGED" and a master entry without settings count
    // as loaded with no children.
    loaded = true;
    switch (folderType()) {
    case FolderType::recentlyTagged:
        return;
    case FolderType::master:
        if (!masterFolderFromSettings()) return;
        break;
    case FolderType::regular:
        break;
    }

    requestAccess();
    const fs::path folder = url();
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::none, ec);
    // On a listing error the previous childItems are kept unchanged.
    if (ec || folder.empty()) {
        stopAccess();
        return;
    }

    std::vector<std::shared_ptr<FolderItem>> children;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path child = it->path();
        const std::string name = child.filename().string();
        // Names starting with "." are hidden and never listed.
        if (name.empty() || name.front() == '.') continue;
        std::error_code typeError;
        // Follows symbolic links, so a link to a folder is listed too.
        if (!fs::is_directory(child, typeError)) continue;
        auto item = std::make_shared<FolderItem>();
        item->path = child.string();
        item->title = name;
        item->bookmark = makeBookmark(child);
        // Children take the parent's pinned flag, as the new items copy it from this item.
        item->isPinned = isPinned;
        children.push_back(std::move(item));
    }

    // Listed children all have order 0, so this sorts them by title alone.
    sortByOrderAndTitle(children);

    if (folderType() == FolderType::master) {
        auto undated = std::find_if(children.begin(), children.end(),
                                    [](const auto& child) { return child->url().filename() == "Undated"; });
        // rotate moves "Undated" to the front and keeps the others in their sorted order: [A, B,
        // Undated, C] becomes [Undated, A, B, C].
        if (undated != children.end()) std::rotate(children.begin(), undated, undated + 1);
    }

    childItems = std::move(children);
    stopAccess();
}

// Only childItems are searched, so the branch stops at the deepest loaded folder. Every child that
// contains the target adds its own branch.
std::vector<std::shared_ptr<FolderItem>> FolderItem::branch(const FolderItem& target) {
    if (target.folderType() == FolderType::recentlyTagged) return {};
    const fs::path folder = url();
    if (folder.empty() || !isPathInside(fs::path(target.path), folder)) return {};
    std::vector<std::shared_ptr<FolderItem>> result{shared_from_this()};
    for (const auto& child : childItems) {
        auto part = child->branch(target);
        result.insert(result.end(), part.begin(), part.end());
    }
    return result;
}

std::shared_ptr<BackupFolderItem> validFolderItem(const std::optional<fs::path>& url) {
    if (!url) return nullptr;
    std::error_code ec;
    // Opening an iterator is the test: a folder that cannot be listed yields no item.
    fs::directory_iterator probe(*url, fs::directory_options::none, ec);
    if (ec) {
        printLine("validFolderItem: directory access error " + ec.message() + " (" + url->string() + ")");
        return nullptr;
    }
    auto item = std::make_shared<BackupFolderItem>();
    item->assign(*url);
    return item;
}

void sortByOrderAndTitle(std::vector<std::shared_ptr<FolderItem>>& items) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::getDefault();
    // The C locale's collation puts every capital before every small letter.
    if (std::string_view(locale.getName()) == "en_US_POSIX") locale = icu::Locale::getRoot();
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_SUCCESS(status) && collator) {
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        // Secondary strength: accents count, letter case does not.
        collator->setStrength(icu::Collator::SECONDARY);
    }
    // Any ICU failure leaves a null collator, and titles are then compared byte by byte.
    if (U_FAILURE(status)) collator.reset();
    std::stable_sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
        if (a->order != b->order) return a->order < b->order;
        if (!collator) return a->title < b->title;
        UErrorCode compareStatus = U_ZERO_ERROR;
        return collator->compareUTF8(a->title, b->title, compareStatus) == UCOL_LESS;
    });
}

// --- records

namespace {

// Only stored fields are copied; loaded, childItems, realmBacked and cachedUrl stay out of the
// record.
FolderRecord recordOf(const FolderItem& item) {
    FolderRecord r;
    r.rowId = item.rowId;
    r.path = item.path;
    r.bookmark = item.bookmark;
    r.title = item.title;
    r.isPinned = item.isPinned;
    r.folderTypeInt = item.folderTypeInt;
    r.order = item.order;
    r.sorting = item.sorting;
    return r;
}

void fill(FolderItem& item, const FolderRecord& r) {
    item.rowId = r.rowId;
    item.realmBacked = true;
    item.path = r.path;
    item.bookmark = r.bookmark;
    item.title = r.title;
    item.isPinned = r.isPinned;
    item.folderTypeInt = r.folderTypeInt;
    item.order = r.order;
    item.sorting = r.sorting;
}

FolderTable tableOf(const FolderItem& item) {
    // A BackupFolderItem goes to its own table; every other item goes to the folder table.
    return dynamic_cast<const BackupFolderItem*>(&item) ? FolderTable::backupFolderItem : FolderTable::folderItem;
}

}  // namespace

bool addFolderItem(Database& db, FolderItem& item) {
    // Adding an item that is already stored updates its row instead of inserting a duplicate.
    if (item.isStored()) return saveFolderItem(db, item);
    auto id = db.insertFolderRecord(tableOf(item), recordOf(item));
    if (!id) return false;
    item.rowId = *id;
    item.realmBacked = true;
    return true;
}

bool saveFolderItem(Database& db, const FolderItem& item) {
    if (!item.isStored()) return false;
    return db.updateFolderRecord(tableOf(item), recordOf(item));
}

bool deleteFolderItem(Database& db, FolderItem& item) {
    if (!item.isStored()) return false;
    if (!db.deleteFolderRecord(tableOf(item), item.rowId)) return false;
    // With rowId back at 0 the item counts as unstored, and a later add inserts a new row.
    item.rowId = 0;
    item.realmBacked = false;
    return true;
}

// Reads only the folder table, so backup folder items never appear here.
std::vector<std::shared_ptr<FolderItem>> storedFolderItems(Database& db, const FolderItemQuery& query) {
    std::vector<std::shared_ptr<FolderItem>> items;
    for (const auto& record :
         db.folderRecords(FolderTable::folderItem, FolderQuery{query.isPinned, query.order, query.folderTypeInt})) {
        auto item = std::make_shared<FolderItem>();
        fill(*item, record);
        items.push_back(std::move(item));
    }
    return items;
}

std::shared_ptr<BackupFolderItem> storedBackupFolderItem(Database& db, std::int64_t rowId) {
    auto record = db.folderRecord(FolderTable::backupFolderItem, rowId);
    if (!record) return nullptr;
    auto item = std::make_shared<BackupFolderItem>();
    fill(*item, *record);
    return item;
}

}  // namespace zt
