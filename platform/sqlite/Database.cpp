/*
 * Stores the program's folders and settings in an SQLite file. Opening creates the folder, limits
 * the file to its owner, sets busy and error-code behaviour, then brings the schema up to the
 * configured version. Statements go through the Statement wrapper, which records a failed prepare
 * or bind so that a later step fails. Writes run inside write or change: the outermost call opens
 * an immediate transaction, nested calls join it, and any failure rolls the whole transaction
 * back. A process-wide default connection is kept behind a mutex and opened lazily from the
 * configuration set last.
 */
#include "platform/sqlite/Database.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/base/PrintLine.h"

namespace zt {
namespace {

// One prepared statement, finalized on every path.
class Statement {
public:
    // If prepare fails, stmt_ is null, which ok() and step() report as failure.
    Statement(sqlite3* db, std::string_view sql) {
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
            stmt_ = nullptr;
        }
    }
    // Finalizing a null statement does nothing, so a failed prepare needs no check here.
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // False after a failed prepare or after any failed bind.
    bool ok() const { return stmt_ != nullptr && !failed_; }
    sqlite3_stmt* get() const { return stmt_; }

    void bind(int index, std::int64_t value) {
        if (stmt_ && sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) failed_ = true;
    }
    // SQLITE_TRANSIENT makes the library copy the text, so value may go away before step runs.
    void bind(int index, const std::string& value) {
        if (stmt_ && sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                                       SQLITE_TRANSIENT) != SQLITE_OK) {
            failed_ = true;
        }
    }
    // An empty optional binds SQL NULL, not an empty string.
    void bind(int index, const std::optional<std::string>& value) {
        if (value) {
            bind(index, *value);
        } else if (stmt_ && sqlite3_bind_null(stmt_, index) != SQLITE_OK) {
            failed_ = true;
        }
    }
    void bind(int index, const std::optional<std::int64_t>& value) {
        if (value) {
            bind(index, *value);
        } else if (stmt_ && sqlite3_bind_null(stmt_, index) != SQLITE_OK) {
            failed_ = true;
        }
    }
    // An absent value binds NULL. An empty vector binds a zero-length blob, which is not NULL. Any
    // other value binds a copy of its bytes.
    void bind(int index, const std::optional<std::vector<std::uint8_t>>& value) {
        if (!stmt_) return;
        int rc = SQLITE_OK;
        if (!value) {
            rc = sqlite3_bind_null(stmt_, index);
        } else if (value->empty()) {
            rc = sqlite3_bind_zeroblob(stmt_, index, 0);
        } else {
            rc = sqlite3_bind_blob(stmt_, index, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) failed_ = true;
    }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return stmt_ && !failed_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }

    std::int64_t int64(int column) const { return sqlite3_column_int64(stmt_, column); }
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    // A NULL column gives a null pointer and so an empty string. The byte count is read after the
    // text call, which is the order the library needs for a correct length.
    std::string text(int column) const {
        const unsigned char* p = sqlite3_column_text(stmt_, column);
        int n = sqlite3_column_bytes(stmt_, column);
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
    }
    std::vector<std::uint8_t> blob(int column) const {
        const void* p = sqlite3_column_blob(stmt_, column);
        int n = sqlite3_column_bytes(stmt_, column);
        // A NULL blob and a zero-length blob both come back as an empty vector.
        if (!p || n <= 0) return {};
        auto* b = static_cast<const std::uint8_t*>(p);
        return std::vector<std::uint8_t>(b, b + n);
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool failed_ = false;
};

// Any value other than folderItem selects the backup table.
const char* tableName(FolderTable table) {
    return table == FolderTable::folderItem ? "FolderItem" : "BackupFolderItem";
}

void printFailure(sqlite3* db, std::string_view what) {
    std::string line = "database error: ";
    line += what;
    line += ": ";
    line += db ? sqlite3_errmsg(db) : "no connection";
    printLine(line);
}

// order is an SQL keyword, so it is quoted. readFolderRecord reads columns by their position in
// this list.
constexpr const char* kFolderColumns = "id, path, bookmark, title, isPinned, folderTypeInt, \"order\", sorting";

// A NULL bookmark leaves r.bookmark as default-constructed. Flags are true for any non-zero value.
FolderRecord readFolderRecord(const Statement& s) {
    FolderRecord r;
    r.rowId = s.int64(0);
    r.path = s.text(1);
    if (!s.isNull(2)) r.bookmark = s.blob(2);
    r.title = s.text(3);
    r.isPinned = s.int64(4) != 0;
    r.folderTypeInt = s.int64(5);
    r.order = s.int64(6);
    r.sorting = s.int64(7);
    return r;
}

// configured tells "never set" apart from a default-constructed configuration. connection caches
// the open default database.
struct DefaultState {
    std::mutex mutex;
    DatabaseConfiguration configuration;
    bool configured = false;
    std::shared_ptr<Database> connection;
};

// A function-local static is built on first use, and C++ makes that first initialisation
// thread-safe.
DefaultState& defaultState() {
    static DefaultState state;
    return state;
}

// The file holds the user's folders and settings: only its owner reads it.
// The library makes its journals with the mode of the database file, so
// they follow. A file made before keeps its contents and loses the other
// users' access.
// The library reports a file it cannot open itself.
void makePrivate(const std::filesystem::path& path) {
    // O_CREAT with mode 0600 makes a new file private from the start. An existing file is only
    // opened, and its contents are left as they are.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    struct stat st {};
    // Only a regular file with a group or other bit set is changed, by keeping just the owner
    // bits. For example, 0644 becomes 0600.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0 &&
        ::fchmod(fd, st.st_mode & 0700) != 0) {
        printLine("database error: cannot restrict " + path.string() + ": " + std::strerror(errno));
    }
    ::close(fd);
}

}  // namespace

Database::Database(sqlite3* db, std::filesystem::path path) : db_(db), path_(std::move(path)) {}

// sqlite3_close_v2 defers the close until any statements still open are finalized.
Database::~Database() { sqlite3_close_v2(db_); }

std::shared_ptr<Database> Database::open(const DatabaseConfiguration& configuration) {
    const auto& path = configuration.fileURL;
    // An empty path is refused before anything touches the disk.
    if (path.empty()) {
        printLine("database error: no database file configured");
        return nullptr;
    }
    // A read-only open creates neither folders nor the file.
    if (!configuration.readOnly && path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            printLine("database error: cannot create folder " + path.parent_path().string() + ": " + ec.message());
            return nullptr;
        }
    }
    if (!configuration.readOnly) makePrivate(path);
    sqlite3* raw = nullptr;
    int flags = configuration.readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // NOMUTEX drops the library's locking on this connection, so it must be used by one thread at
    // a time.
    flags |= SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &raw, flags, nullptr) != SQLITE_OK) {
        printFailure(raw, "cannot open " + path.string());
        // The library can return a handle even when opening fails; it is closed here once its
        // message has been printed.
        sqlite3_close_v2(raw);
        return nullptr;
    }
    // From here on, the Database destructor closes raw on every return, including when the schema
    // check fails.
    std::shared_ptr<Database> db(new Database(raw, path));
    // A locked file is retried for up to 2000 ms before a statement fails as busy.
    sqlite3_busy_timeout(raw, 2000);
    sqlite3_extended_result_codes(raw, 1);
    if (!db->prepareSchema(configuration)) return nullptr;
    return db;
}

// Runs one or more statements. The library's own message is preferred, with the connection's last
// error as the fallback, and the message is freed after it has been copied.
bool Database::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string line = "database error: ";
        line += message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        printLine(line);
        return false;
    }
    return true;
}

std::uint64_t Database::schemaVersion() const {
    Statement s(db_, "PRAGMA user_version");
    if (s.ok() && s.step() == SQLITE_ROW) return static_cast<std::uint64_t>(s.int64(0));
    return 0;
}

bool Database::prepareSchema(const DatabaseConfiguration& configuration) {
    // Reading also proves the file is a database at all.
    Statement check(db_, "PRAGMA user_version");
    if (!check.ok() || check.step() != SQLITE_ROW) {
        printFailure(db_, "cannot read " + path_.string());
        return false;
    }
    // For example, with wanted set to 2, a fresh file at version 0 just gets the tables. A file at
    // version 1 gets the tables and then migrationBlock(*this, 1).
    const auto current = static_cast<std::uint64_t>(check.int64(0));
    const auto wanted = configuration.schemaVersion;
    if (current == wanted) return true;
    // A file written by a newer schema is refused rather than opened.
    if (current > wanted) {
        printLine("database error: " + path_.string() + " has schema version " + std::to_string(current) +
                  ", newer than " + std::to_string(wanted));
        return false;
    }
    // A read-only connection cannot migrate, so an older file is refused.
    if (configuration.readOnly) {
        printLine("database error: " + path_.string() + " needs a migration but is opened read-only");
        return false;
    }
    // Table creation, migration and the version update run in one transaction, so a failure leaves
    // the file at its old version.
    return write([&] {
        // IF NOT EXISTS lets the script run safely on a file that already has some of the tables.
        bool ok = exec(
            "CREATE TABLE IF NOT EXISTS FolderItem (id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL DEFAULT '', "
            "bookmark BLOB, title TEXT NOT NULL DEFAULT '', isPinned INTEGER NOT NULL DEFAULT 0, "
            "folderTypeInt INTEGER NOT NULL DEFAULT 0, \"order\" INTEGER NOT NULL DEFAULT 0, "
            "sorting INTEGER NOT NULL DEFAULT 0);"
            "CREATE TABLE IF NOT EXISTS BackupFolderItem (id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL DEFAULT '', "
            "bookmark BLOB, title TEXT NOT NULL DEFAULT '', isPinned INTEGER NOT NULL DEFAULT 0, "
            "folderTypeInt INTEGER NOT NULL DEFAULT 0, \"order\" INTEGER NOT NULL DEFAULT 0, "
            "sorting INTEGER NOT NULL DEFAULT 0);"
            "CREATE TABLE IF NOT EXISTS SettingsStorage (id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "typesData BLOB NOT NULL DEFAULT '[]', shouldMakeCopy INTEGER NOT NULL DEFAULT 0, "
            "shouldUseDateFormat INTEGER NOT NULL DEFAULT 0, contactsLookupEnabled INTEGER NOT NULL DEFAULT 0, "
            "backupFolder INTEGER REFERENCES BackupFolderItem(id) ON DELETE SET NULL, recentTagsEncoded TEXT, "
            "zarvoDropMove INTEGER NOT NULL DEFAULT 1);");
        if (!ok) return false;
        // Nothing it returns is read. A failure it reports through write or change sets
        // writeFailed_, and that makes the outer write roll back.
        if (current != 0 && configuration.migrationBlock) configuration.migrationBlock(*this, current);
        // The version is a number we made, never outside text.
        const std::string pragma = "PRAGMA user_version = " + std::to_string(wanted);
        return exec(pragma.c_str());
    });
}

// Nested calls only track depth and run block inside the open transaction. A nested failure sets
// writeFailed_, and the outermost call then rolls back even if its own block succeeded.
bool Database::write(const std::function<bool()>& block) {
    if (writeDepth_ > 0) {
        ++writeDepth_;
        bool ok = block();
        --writeDepth_;
        if (!ok) writeFailed_ = true;
        return ok && !writeFailed_;
    }
    // IMMEDIATE takes the write lock at the start, so a busy file fails here, after the busy
    // timeout, rather than partway through the block.
    if (!exec("BEGIN IMMEDIATE")) return false;
    writeDepth_ = 1;
    writeFailed_ = false;
    bool ok = block();
    // Depth goes back to 0 before the transaction ends, so the next write opens a new transaction.
    writeDepth_ = 0;
    if (ok && !writeFailed_) {
        if (exec("COMMIT")) return true;
    }
    // Reached after a failed block, a nested failure or a failed COMMIT. writeFailed_ is cleared
    // for the next transaction.
    exec("ROLLBACK");
    writeFailed_ = false;
    return false;
}

// Inside a write, block runs directly, and its failure marks the whole transaction as failed. On
// its own, block gets its own transaction through write. Unlike a nested write, it returns only
// block's own result.
bool Database::change(const std::function<bool()>& block) {
    if (writeDepth_ > 0) {
        bool ok = block();
        if (!ok) writeFailed_ = true;
        return ok;
    }
    return write(block);
}

// Only the filters that are present are added, each with a fixed parameter number. For example,
// with only folderTypeInt set, the query ends "WHERE 1 AND folderTypeInt = ?3", and ?1 and ?2 go
// unused. "WHERE 1" lets every filter start with AND.
std::vector<FolderRecord> Database::folderRecords(FolderTable table, const FolderQuery& query) {
    std::string sql = std::string("SELECT ") + kFolderColumns + " FROM " + tableName(table) + " WHERE 1";
    if (query.isPinned) sql += " AND isPinned = ?1";
    if (query.order) sql += " AND \"order\" = ?2";
    if (query.folderTypeInt) sql += " AND folderTypeInt = ?3";
    sql += " ORDER BY id";
    Statement s(db_, sql);
    // Binds use the same conditions as the SQL above, so every parameter that appears is bound.
    if (query.isPinned) s.bind(1, std::int64_t{*query.isPinned ? 1 : 0});
    if (query.order) s.bind(2, *query.order);
    if (query.folderTypeInt) s.bind(3, *query.folderTypeInt);
    std::vector<FolderRecord> result;
    if (!s.ok()) {
        printFailure(db_, std::string("cannot read ") + tableName(table));
        return result;
    }
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) result.push_back(readFolderRecord(s));
    // An error partway through discards the rows already read, so callers get all rows or none.
    if (rc != SQLITE_DONE) {
        printFailure(db_, std::string("cannot read ") + tableName(table));
        return {};
    }
    return result;
}

std::optional<FolderRecord> Database::folderRecord(FolderTable table, std::int64_t rowId) {
    std::string sql = std::string("SELECT ") + kFolderColumns + " FROM " + tableName(table) + " WHERE id = ?1";
    Statement s(db_, sql);
    s.bind(1, rowId);
    // Any failure, including a missing row, gives none.
    if (s.step() == SQLITE_ROW) return readFolderRecord(s);
    return std::nullopt;
}

std::optional<std::int64_t> Database::insertFolderRecord(FolderTable table, const FolderRecord& record) {
    // Holds the new row id only when the insert succeeded, so the result of change is not needed.
    std::optional<std::int64_t> id;
    change([&] {
        std::string sql = std::string("INSERT INTO ") + tableName(table) +
                          " (path, bookmark, title, isPinned, folderTypeInt, \"order\", sorting)"
                          " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
        Statement s(db_, sql);
        s.bind(1, record.path);
        s.bind(2, record.bookmark);
        s.bind(3, record.title);
        s.bind(4, std::int64_t{record.isPinned ? 1 : 0});
        s.bind(5, record.folderTypeInt);
        s.bind(6, record.order);
        s.bind(7, record.sorting);
        if (s.step() != SQLITE_DONE) {
            printFailure(db_, std::string("cannot add to ") + tableName(table));
            return false;
        }
        // Read on this connection straight after the step, so it is the id of this insert.
        id = sqlite3_last_insert_rowid(db_);
        return true;
    });
    return id;
}

bool Database::updateFolderRecord(FolderTable table, const FolderRecord& record) {
    return change([&] {
        std::string sql = std::string("UPDATE ") + tableName(table) +
                          " SET path = ?1, bookmark = ?2, title = ?3, isPinned = ?4, folderTypeInt = ?5,"
                          " \"order\" = ?6, sorting = ?7 WHERE id = ?8";
        Statement s(db_, sql);
        s.bind(1, record.path);
        s.bind(2, record.bookmark);
        s.bind(3, record.title);
        s.bind(4, std::int64_t{record.isPinned ? 1 : 0});
        s.bind(5, record.folderTypeInt);
        s.bind(6, record.order);
        s.bind(7, record.sorting);
        s.bind(8, record.rowId);
        // Zero changed rows means there is no row with record.rowId. That counts as a failure and
        // rolls back the enclosing write.
        if (s.step() != SQLITE_DONE || sqlite3_changes(db_) != 1) {
            printFailure(db_, std::string("cannot update ") + tableName(table));
            return false;
        }
        return true;
    });
}

// Deleting an id that does not exist still succeeds, because the step still finishes with DONE.
bool Database::deleteFolderRecord(FolderTable table, std::int64_t rowId) {
    return change([&] {
        Statement s(db_, std::string("DELETE FROM ") + tableName(table) + " WHERE id = ?1");
        s.bind(1, rowId);
        if (s.step() != SQLITE_DONE) {
            printFailure(db_, std::string("cannot delete from ") + tableName(table));
            return false;
        }
        return true;
    });
}

// Rows come in id order. A NULL backupFolder or recentTagsEncoded leaves that field as default,
// and typesData receives the raw blob bytes.
std::vector<SettingsRecord> Database::settingsRecords() {
    Statement s(db_,
                "SELECT id, typesData, shouldMakeCopy, shouldUseDateFormat, contactsLookupEnabled, backupFolder,"
                " recentTagsEncoded, zarvoDropMove FROM SettingsStorage ORDER BY id");
    std::vector<SettingsRecord> result;
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        SettingsRecord r;
        r.rowId = s.int64(0);
        auto bytes = s.blob(1);
        r.typesData.assign(bytes.begin(), bytes.end());
        r.shouldMakeCopy = s.int64(2) != 0;
        r.shouldUseDateFormat = s.int64(3) != 0;
        r.contactsLookupEnabled = s.int64(4) != 0;
        if (!s.isNull(5)) r.backupFolderRowId = s.int64(5);
        if (!s.isNull(6)) r.recentTagsEncoded = s.text(6);
        r.zarvoDropMove = s.int64(7) != 0;
        result.push_back(std::move(r));
    }
    if (rc != SQLITE_DONE) {
        printFailure(db_, "cannot read SettingsStorage");
        return {};
    }
    return result;
}

namespace {
// typesData is always bound as a blob, so empty data becomes a zero-length blob and never NULL in
// the NOT NULL column. Parameter 8 is left to the caller.
void bindSettings(Statement& s, const SettingsRecord& r) {
    std::vector<std::uint8_t> types(r.typesData.begin(), r.typesData.end());
    s.bind(1, std::optional<std::vector<std::uint8_t>>(std::move(types)));
    s.bind(2, std::int64_t{r.shouldMakeCopy ? 1 : 0});
    s.bind(3, std::int64_t{r.shouldUseDateFormat ? 1 : 0});
    s.bind(4, std::int64_t{r.contactsLookupEnabled ? 1 : 0});
    s.bind(5, r.backupFolderRowId);
    s.bind(6, r.recentTagsEncoded);
    s.bind(7, std::int64_t{r.zarvoDropMove ? 1 : 0});
}
}  // namespace

// Same pattern as insertFolderRecord: id is set only after a successful step.
std::optional<std::int64_t> Database::insertSettingsRecord(const SettingsRecord& record) {
    std::optional<std::int64_t> id;
    change([&] {
        Statement s(db_,
                    "INSERT INTO SettingsStorage (typesData, shouldMakeCopy, shouldUseDateFormat,"
                    " contactsLookupEnabled, backupFolder, recentTagsEncoded, zarvoDropMove)"
                    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        bindSettings(s, record);
        if (s.step() != SQLITE_DONE) {
            printFailure(db_, "cannot add to SettingsStorage");
            return false;
        }
        id = sqlite3_last_insert_rowid(db_);
        return true;
    });
    return id;
}

bool Database::updateSettingsRecord(const SettingsRecord& record) {
    return change([&] {
        Statement s(db_,
                    "UPDATE SettingsStorage SET typesData = ?1, shouldMakeCopy = ?2, shouldUseDateFormat = ?3,"
                    " contactsLookupEnabled = ?4, backupFolder = ?5, recentTagsEncoded = ?6, zarvoDropMove = ?7"
                    " WHERE id = ?8");
        bindSettings(s, record);
        s.bind(8, record.rowId);
        // As with folders, updating a row id that does not exist counts as a failure.
        if (s.step() != SQLITE_DONE || sqlite3_changes(db_) != 1) {
            printFailure(db_, "cannot update SettingsStorage");
            return false;
        }
        return true;
    });
}

// A new configuration drops the cached connection, so the next openDefault uses it. Holders of the
// old pointer keep that connection open until they release it.
void Database::setDefaultConfiguration(DatabaseConfiguration configuration) {
    auto& state = defaultState();
    std::lock_guard lock(state.mutex);
    state.configuration = std::move(configuration);
    state.configured = true;
    state.connection.reset();
}

DatabaseConfiguration Database::defaultConfiguration() {
    auto& state = defaultState();
    std::lock_guard lock(state.mutex);
    return state.configuration;
}

std::shared_ptr<Database> Database::openDefault() {
    auto& state = defaultState();
    std::lock_guard lock(state.mutex);
    // The file is opened at most once at a time, under the lock. A failed open caches null, so
    // each later call tries again.
    if (state.connection) return state.connection;
    if (!state.configured) {
        printLine("database error: the default database is not configured");
        return nullptr;
    }
    state.connection = open(state.configuration);
    return state.connection;
}

void Database::closeDefault() {
    auto& state = defaultState();
    std::lock_guard lock(state.mutex);
    // Only the cache's reference is dropped; the connection closes when its last holder lets it
    // go.
    state.connection.reset();
}

}  // namespace zt
