#include "platform/sqlite/Database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/PrintLine.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Test name plus process id keeps different tests and parallel runs out of each other's
        // directories.
        dir_ = fs::temp_directory_path() /
               ("zt-db-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(::getpid()));
        // Clears anything left by an earlier run of the same test before the database is created.
        fs::remove_all(dir_);
        config_.fileURL = dir_ / "sub" / "default.realm";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Builds a record whose path is "/p/" plus the title, with the other fields as given.
    FolderRecord folder(const std::string& title, bool pinned, std::int64_t order, std::int64_t type) {
        FolderRecord r;
        r.path = "/p/" + title;
        r.title = title;
        r.isPinned = pinned;
        r.order = order;
        r.folderTypeInt = type;
        return r;
    }

    int rawUserVersion() {
        sqlite3* db = nullptr;
        sqlite3_open(config_.fileURL.c_str(), &db);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
        sqlite3_step(s);
        const int v = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        sqlite3_close(db);
        return v;
    }

    fs::path dir_;
    DatabaseConfiguration config_;
};

TEST_F(DatabaseTest, NewFileGetsTheSchemaVersionAndKeepsRowsAcrossReopening) {
    {
        auto db = Database::open(config_);
        ASSERT_TRUE(db);
        EXPECT_EQ(db->schemaVersion(), 4u);
        FolderRecord withBookmark = folder("b", false, 0, 0);
        // Three bookmark states: absent, bytes including 0 and 255, and present but empty; the
        // empty one must stay distinct from absent after reopening.
        withBookmark.bookmark = std::vector<std::uint8_t>{0, 1, 2, 255};
        FolderRecord emptyBookmark = folder("c", false, 0, 0);
        emptyBookmark.bookmark = std::vector<std::uint8_t>{};
        ASSERT_TRUE(db->insertFolderRecord(FolderTable::folderItem, folder("a", true, -3, 1)));
        ASSERT_TRUE(db->insertFolderRecord(FolderTable::folderItem, withBookmark));
        ASSERT_TRUE(db->insertFolderRecord(FolderTable::folderItem, emptyBookmark));
    }
    // The database from the block above has been destroyed by now, so the raw read sees the
    // committed file.
    EXPECT_EQ(rawUserVersion(), 4);
    auto db = Database::open(config_);
    ASSERT_TRUE(db);
    auto rows = db->folderRecords(FolderTable::folderItem);
    ASSERT_EQ(rows.size(), 3u);
    // Rows come back in insertion order, so index 0 is "a".
    EXPECT_EQ(rows[0].title, "a");
    EXPECT_TRUE(rows[0].isPinned);
    EXPECT_EQ(rows[0].order, -3);
    EXPECT_EQ(rows[0].folderTypeInt, 1);
    EXPECT_FALSE(rows[0].bookmark);
    EXPECT_EQ(rows[1].bookmark, (std::vector<std::uint8_t>{0, 1, 2, 255}));
    ASSERT_TRUE(rows[2].bookmark);
    EXPECT_TRUE(rows[2].bookmark->empty());
    EXPECT_TRUE(db->folderRecords(FolderTable::backupFolderItem).empty());
}

TEST_F(DatabaseTest, QueriesFilterAndKeepStorageOrder) {
    auto db = Database::open(config_);
    ASSERT_TRUE(db);
    // Titles that look like SQL are stored and matched as plain text.
    const std::string hostile = "x'); DROP TABLE FolderItem; --";
    // Pinned and unpinned rows alternate with mixed orders, so each filter below picks a
    // non-contiguous subset.
    for (const auto& r : {folder("z", true, -2, 0), folder(hostile, false, 0, 0), folder("m", true, -1, 2),
                          folder("a", false, 0, 0), folder("m2", true, -1, 2)}) {
        ASSERT_TRUE(db->insertFolderRecord(FolderTable::folderItem, r));
    }
    // Reduces a query's rows to their titles, keeping storage order.
    auto titles = [&](const FolderQuery& q) {
        std::vector<std::string> out;
        for (const auto& r : db->folderRecords(FolderTable::folderItem, q)) out.push_back(r.title);
        return out;
    };
    // An empty query returns all five rows in insertion order, with the SQL-looking title
    // unchanged.
    EXPECT_EQ(titles({}), (std::vector<std::string>{"z", hostile, "m", "a", "m2"}));
    EXPECT_EQ(titles({.isPinned = true}), (std::vector<std::string>{"z", "m", "m2"}));
    EXPECT_EQ(titles({.isPinned = false}), (std::vector<std::string>{hostile, "a"}));
    EXPECT_EQ(titles({.folderTypeInt = 2}), (std::vector<std::string>{"m", "m2"}));
    // Fields combine with AND: the pinned rows are z, m and m2, and only z has order -2.
    EXPECT_EQ(titles({.isPinned = true, .order = -2}), (std::vector<std::string>{"z"}));
    // No row has order -3, so the result is empty rather than unfiltered.
    EXPECT_TRUE(titles({.order = -3}).empty());
}

TEST_F(DatabaseTest, WriteCommitsOrRollsBackAsAWhole) {
    auto db = Database::open(config_);
    ASSERT_TRUE(db);
    // A closure returning false rolls the whole write back, although its insert succeeded.
    EXPECT_FALSE(db->write([&] {
        db->insertFolderRecord(FolderTable::folderItem, folder("gone", false, 0, 0));
        return false;
    }));
    EXPECT_TRUE(db->folderRecords(FolderTable::folderItem).empty());

    // A failing statement inside a nested write undoes the outer one too.
    PrintLineCapture capture;
    FolderRecord missing = folder("missing", false, 0, 0);
    // Row 4242 was never inserted, so updating it finds nothing and fails.
    missing.rowId = 4242;
    // The outer closure ignores the inner write's result and returns true. The outer write is
    // still expected to fail and its first insert to disappear.
    EXPECT_FALSE(db->write([&] {
        db->insertFolderRecord(FolderTable::folderItem, folder("first", false, 0, 0));
        db->write([&] { return db->updateFolderRecord(FolderTable::folderItem, missing); });
        return true;
    }));
    EXPECT_TRUE(db->folderRecords(FolderTable::folderItem).empty());
    EXPECT_FALSE(capture.lines().empty());

    EXPECT_TRUE(db->write([&] {
        auto id = db->insertFolderRecord(FolderTable::folderItem, folder("kept", false, 0, 0));
        FolderRecord changed = folder("renamed", false, 0, 0);
        // insertFolderRecord gives an optional row id, used here to target the update.
        changed.rowId = *id;
        return db->updateFolderRecord(FolderTable::folderItem, changed);
    }));
    auto rows = db->folderRecords(FolderTable::folderItem);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "renamed");
    EXPECT_TRUE(db->deleteFolderRecord(FolderTable::folderItem, rows[0].rowId));
    EXPECT_TRUE(db->folderRecords(FolderTable::folderItem).empty());
}

TEST_F(DatabaseTest, SettingsRecordRoundTripsWithItsBackupFolderLink) {
    auto db = Database::open(config_);
    ASSERT_TRUE(db);
    // The backup folder lives in the other table, and its row id is what the settings record links
    // to.
    auto backup = db->insertFolderRecord(FolderTable::backupFolderItem, folder("Backups", false, 0, 0));
    ASSERT_TRUE(backup);
    SettingsRecord r;
    r.typesData = "[3,0]";
    r.shouldMakeCopy = true;
    r.contactsLookupEnabled = true;
    r.backupFolderRowId = *backup;
    r.recentTagsEncoded = "{\"people\":[]}";
    r.zarvoDropMove = false;
    auto id = db->insertSettingsRecord(r);
    ASSERT_TRUE(id);
    auto rows = db->settingsRecords();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].typesData, "[3,0]");
    EXPECT_TRUE(rows[0].shouldMakeCopy);
    // This flag is never set, so it reads back as its default, false.
    EXPECT_FALSE(rows[0].shouldUseDateFormat);
    EXPECT_TRUE(rows[0].contactsLookupEnabled);
    EXPECT_EQ(rows[0].backupFolderRowId, backup);
    EXPECT_EQ(rows[0].recentTagsEncoded, r.recentTagsEncoded);
    EXPECT_FALSE(rows[0].zarvoDropMove);

    // Clearing the optionals and updating must store nulls that read back as empty.
    rows[0].recentTagsEncoded.reset();
    rows[0].backupFolderRowId.reset();
    EXPECT_TRUE(db->updateSettingsRecord(rows[0]));
    rows = db->settingsRecords();
    EXPECT_FALSE(rows[0].recentTagsEncoded);
    EXPECT_FALSE(rows[0].backupFolderRowId);
}

TEST_F(DatabaseTest, OlderFilesRunTheMigrationNewerOrForeignFilesAreRefused) {
    ASSERT_TRUE(Database::open(config_));
    {
        sqlite3* raw = nullptr;
        sqlite3_open(config_.fileURL.c_str(), &raw);
        // Rewinds the stored version to 3 through a raw connection, so the next open sees an older
        // file.
        sqlite3_exec(raw, "PRAGMA user_version = 3", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    std::uint64_t seenOld = 0;
    // migrationBlock receives the version found on disk, here 3, before the file is brought to 4.
    config_.migrationBlock = [&](Database&, std::uint64_t old) { seenOld = old; };
    auto db = Database::open(config_);
    ASSERT_TRUE(db);
    EXPECT_EQ(seenOld, 3u);
    EXPECT_EQ(db->schemaVersion(), 4u);
    db.reset();

    PrintLineCapture capture;
    // The stored version is 4, so asking for 2 makes the file newer than the code; it must be
    // refused with exactly one printed line.
    config_.schemaVersion = 2;
    EXPECT_FALSE(Database::open(config_));
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_NE(capture.lines()[0].find("newer than 2"), std::string::npos);

    capture.clear();
    const fs::path text = dir_ / "not-a-database.realm";
    // The text is long enough not to pass for an empty file, which SQLite would open as an empty
    // database.
    std::ofstream(text) << "plain text, long enough to not look like an empty database file\n";
    config_.fileURL = text;
    config_.schemaVersion = 4;
    EXPECT_FALSE(Database::open(config_));
    EXPECT_EQ(capture.lines().size(), 1u);
}

// The folders and settings are the user's alone: the file and the journal of
// a write are made for the owner only, whatever the umask lets through, and
// a file made open to others before is closed to them.
TEST_F(DatabaseTest, TheFileAndItsJournalAreTheOwnersOnly) {
    // Gives only the group and others bits of a path's permissions, so none means owner-only.
    const auto others = [](const fs::path& path) {
        std::error_code ec;
        const auto perms = fs::status(path, ec).permissions();
        EXPECT_FALSE(ec) << path;
        return perms & (fs::perms::group_all | fs::perms::others_all);
    };
    // A 022 mask still leaves read access for group and others, so owner-only files can only come
    // from the Database itself; the old mask is restored after reopening.
    const mode_t mask = ::umask(022);
    {
        auto db = Database::open(config_);
        ASSERT_TRUE(db);
        EXPECT_EQ(others(config_.fileURL), fs::perms::none);
        // The rollback journal is checked while the write is open, since it may be gone once the
        // transaction ends.
        const fs::path journal = config_.fileURL.string() + "-journal";
        bool sawJournal = false;
        EXPECT_TRUE(db->write([&] {
            if (!db->insertFolderRecord(FolderTable::folderItem, folder("a", false, 0, 0))) return false;
            sawJournal = fs::exists(journal);
            if (sawJournal) EXPECT_EQ(others(journal), fs::perms::none);
            return true;
        }));
        EXPECT_TRUE(sawJournal);
    }
    // Opens the file to others by hand; reopening must take that access away again.
    fs::permissions(config_.fileURL, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    auto reopened = Database::open(config_);
    ::umask(mask);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(others(config_.fileURL), fs::perms::none);
    EXPECT_EQ(reopened->folderRecords(FolderTable::folderItem).size(), 1u);
}

TEST_F(DatabaseTest, DefaultConnectionIsSharedUntilClosed) {
    Database::setDefaultConfiguration(config_);
    auto a = Database::openDefault();
    auto b = Database::openDefault();
    ASSERT_TRUE(a);
    // Two openDefault calls must return the same shared connection.
    EXPECT_EQ(a, b);
    Database::closeDefault();
    auto c = Database::openDefault();
    // After closeDefault, the next openDefault builds a new connection rather than handing back
    // the old one.
    EXPECT_NE(a, c);
    Database::closeDefault();

    PrintLineCapture capture;
    DatabaseConfiguration unusable;
    // A directory under /proc cannot be created, so opening the default fails and prints one line.
    unusable.fileURL = "/proc/zt-no-such-place/default.realm";
    Database::setDefaultConfiguration(unusable);
    EXPECT_FALSE(Database::openDefault());
    EXPECT_EQ(capture.lines().size(), 1u);
    // Resets the default configuration so later tests do not inherit the unusable path.
    Database::setDefaultConfiguration({});
}

}  // namespace
}  // namespace zt
