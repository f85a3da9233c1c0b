#pragma once
// One node of the sidebar's folder tree: a stored root (pinned entry, Desktop,
// the sibling application's master folder, a folder the user added) or a
// sub-folder listed from disk. Main thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zt {

class Database;

enum class FolderType : int { regular = 0, recentlyTagged = 1, master = 2 };
// None for any raw value other than 0-2.
std::optional<FolderType> folderTypeFromRaw(std::int64_t raw);

enum class FolderSort : int { none = 0, fileName = 1, exifDate = 2 };
// None for any raw value other than 0-2.
std::optional<FolderSort> folderSortFromRaw(std::int64_t raw);

class FolderItem : public std::enable_shared_from_this<FolderItem> {
public:
    FolderItem() = default;
    virtual ~FolderItem() = default;
    FolderItem(const FolderItem&) = delete;
    FolderItem& operator=(const FolderItem&) = delete;

    // Not stored.
    bool loaded = false;
    std::vector<std::shared_ptr<FolderItem>> childItems;
    // Stored.
    bool realmBacked = false;
    std::string path;
    std::optional<std::vector<std::uint8_t>> bookmark;
    std::string title;
    bool isPinned = false;
    std::int64_t folderTypeInt = 0;
    std::int64_t order = 0;
    std::int64_t sorting = 0;
    // Cache of the resolved location (see url()).
    std::optional<std::filesystem::path> cachedUrl;
    // The database row of a stored item; 0 when not stored.
    std::int64_t rowId = 0;

    bool isStored() const { return rowId != 0; }
    // The folder type; a damaged value outside 0-2 counts as regular.
    FolderType folderType() const;

    virtual std::string className() const { return "FolderItem"; }
    // "<FolderItem:  title, has 2 child items>" or "<FolderItem:  title, not loaded>".
    std::string description() const;

    // The folder's current location: the master folder from the sibling's
    // settings, the cache, the resolved bookmark, or the stored path.
    std::filesystem::path url();
    // Whether the folder can be read and searched; printed.
    bool requestAccess();
    // Nothing to release on this platform.
    void stopAccess() {}

    // path, title and bookmark from `url`; no database write.
    void assign(const std::filesystem::path& url);
    // assign(), written to the default database when the item is stored.
    void update(const std::filesystem::path& url);
    // Stores the gallery sort mode (in the database when the item is stored).
    void updateSorting(FolderSort sorting);

    static std::optional<std::vector<std::uint8_t>> makeBookmark(const std::filesystem::path& url);

    // Lists the direct sub-folders into childItems and sets loaded.
    void loadChildItems();

    // The items from this one down to `target` (this item, then each child's
    // branch); empty when the target is not inside this folder.
    std::vector<std::shared_ptr<FolderItem>> branch(const FolderItem& target);
};

// The backup folder of the settings: the same record, stored apart.
class BackupFolderItem final : public FolderItem {
public:
    std::string className() const override { return "BackupFolderItem"; }
};

// A backup folder item for a folder that can be listed; none (after a printed
// line) when it cannot, or when no URL is given.
std::shared_ptr<BackupFolderItem> validFolderItem(const std::optional<std::filesystem::path>& url);

// Folder order: ascending `order`, then titles in the file browser's order
// (case-insensitive, digits by value); stable.
void sortByOrderAndTitle(std::vector<std::shared_ptr<FolderItem>>& items);

// --- Database records of folder items (call on the main thread; the writes
// join an enclosing Database::write or run in a transaction of their own).

// Stores a new record for `item` (the backup table for a BackupFolderItem) and
// marks it stored (rowId, realmBacked). False on failure.
bool addFolderItem(Database& db, FolderItem& item);
// Writes the stored fields of a stored item back. False on failure.
bool saveFolderItem(Database& db, const FolderItem& item);
// Removes the record of a stored item; the item is no longer stored.
bool deleteFolderItem(Database& db, FolderItem& item);
// Stored folder items (not the backup ones) matching the filters, in the
// order the database returns them.
struct FolderItemQuery {
    std::optional<bool> isPinned{};
    std::optional<std::int64_t> order{};
    std::optional<std::int64_t> folderTypeInt{};
};
std::vector<std::shared_ptr<FolderItem>> storedFolderItems(Database& db, const FolderItemQuery& query = {});
std::shared_ptr<BackupFolderItem> storedBackupFolderItem(Database& db, std::int64_t rowId);

}  // namespace zt
