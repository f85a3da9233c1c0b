#pragma once
// The program's object database: one sqlite3 file holding the folder records,
// the backup-folder records and the one settings record. One connection, used
// on the main thread only. Every statement binds its values; no text from
// outside is ever part of the SQL.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace zt {

class Database;

// How the default database is opened; set once at start.
struct DatabaseConfiguration {
    std::filesystem::path fileURL;
    std::uint64_t schemaVersion = 4;
    // Runs inside the upgrade transaction when the file is older than
    // schemaVersion; it may change rows through the database it is given.
    std::function<void(Database&, std::uint64_t oldSchemaVersion)> migrationBlock;
    bool readOnly = false;
};

// The two tables of folder records.
enum class FolderTable { folderItem, backupFolderItem };

// One stored folder record. rowId 0 means "not stored".
struct FolderRecord {
    std::int64_t rowId = 0;
    std::string path;
    std::optional<std::vector<std::uint8_t>> bookmark;
    std::string title;
    bool isPinned = false;
    std::int64_t folderTypeInt = 0;
    std::int64_t order = 0;
    std::int64_t sorting = 0;
};

// Equality filters over folder records; unset fields match everything.
struct FolderQuery {
    std::optional<bool> isPinned{};
    std::optional<std::int64_t> order{};
    std::optional<std::int64_t> folderTypeInt{};
};

// The settings record. typesData is the program's own encoding of the chosen
// image types; backupFolderRowId links a row of the backup-folder table.
struct SettingsRecord {
    std::int64_t rowId = 0;
    std::string typesData;
    bool shouldMakeCopy = false;
    bool shouldUseDateFormat = false;
    bool contactsLookupEnabled = false;
    std::optional<std::int64_t> backupFolderRowId;
    std::optional<std::string> recentTagsEncoded;
    bool zarvoDropMove = true;
};

class Database {
public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating when missing) the file of `configuration`. A failure
    // prints one line and gives none.
    static std::shared_ptr<Database> open(const DatabaseConfiguration& configuration);

    // The configuration used by openDefault(); set by the database integration.
    static void setDefaultConfiguration(DatabaseConfiguration configuration);
    static DatabaseConfiguration defaultConfiguration();
    // The one connection to the default database (opened on first use and
    // kept). None, after one printed line, when it cannot be opened; a later
    // call tries again.
    static std::shared_ptr<Database> openDefault();
    // Forgets the kept connection (tests, or after a configuration change).
    static void closeDefault();

    const std::filesystem::path& fileURL() const { return path_; }
    std::uint64_t schemaVersion() const;

    // Runs `block` inside one transaction: committed when it returns true,
    // rolled back when it returns false or a statement inside failed. A
    // nested write joins the outer one. Returns whether it was committed.
    bool write(const std::function<bool()>& block);
    bool isInWriteTransaction() const { return writeDepth_ > 0; }

    // Folder records, in the order they were stored (row id).
    std::vector<FolderRecord> folderRecords(FolderTable table, const FolderQuery& query = {});
    std::optional<FolderRecord> folderRecord(FolderTable table, std::int64_t rowId);
    // Stores a new record; gives its row id, none on failure.
    std::optional<std::int64_t> insertFolderRecord(FolderTable table, const FolderRecord& record);
    bool updateFolderRecord(FolderTable table, const FolderRecord& record);
    bool deleteFolderRecord(FolderTable table, std::int64_t rowId);

    std::vector<SettingsRecord> settingsRecords();
    std::optional<std::int64_t> insertSettingsRecord(const SettingsRecord& record);
    bool updateSettingsRecord(const SettingsRecord& record);

private:
    explicit Database(sqlite3* db, std::filesystem::path path);
    bool exec(const char* sql);
    bool prepareSchema(const DatabaseConfiguration& configuration);
    // A change outside write() still runs in a transaction of its own.
    bool change(const std::function<bool()>& block);

    sqlite3* db_ = nullptr;
    std::filesystem::path path_;
    int writeDepth_ = 0;
    bool writeFailed_ = false;
};

}  // namespace zt
