/*
 * Tests file copy and move, and the naming helpers used for metadata backups. Moves are checked
 * both on one device and, through a subclass whose rename always reports a cross-device link, on
 * the copy-then-remove path. Copies and moves must keep the bytes, the modification time and the
 * permissions, and must refuse to replace an existing file. Results are error codes tested as
 * booleans, where an empty code means success.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "metadata/engine/FileOperations.h"
#include "metadata/engine/MetadataWriter.h"
#include "tests/metadata/engine/TestImages.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using test::readAll;
using test::TempDir;
using test::writeAll;

// Reads the modification time with its nanoseconds through stat, which std::filesystem cannot give
// as a timespec.
struct timespec mtimeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mtim;
}

// Forces the path taken between file systems, as if `to` lay on another device.
class CrossDeviceOperations : public FileOperations {
protected:
    // Always reports a cross-device link, so moveItem has to fall back to copying and removing the
    // source instead of renaming.
    std::error_code renameNoReplace(const fs::path&, const fs::path&) override {
        return std::make_error_code(std::errc::cross_device_link);
    }
};

void setOldTimeAndMode(const fs::path& p) {
    // The first entry is the access time and the second the modification time; mode 0640 is owner
    // read and write plus group read.
    struct timespec times[2] = {{1000000000, 123456789}, {1100000000, 987654321}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
    ::chmod(p.c_str(), 0640);
}

TEST(FileOperations, CopyKeepsBytesTimesAndPermissionsAndNeverOverwrites) {
    TempDir dir;
    // A large file with a distinct tail shows that the copy is complete to the last byte.
    writeAll(dir / "a.jpg", std::string(200000, 'x') + "end");
    setOldTimeAndMode(dir / "a.jpg");
    FileOperations ops;
    ASSERT_FALSE(ops.copyFile(dir / "a.jpg", dir / "b.jpg"));
    EXPECT_EQ(readAll(dir / "b.jpg"), readAll(dir / "a.jpg"));
    // The copy keeps the source modification time down to the nanosecond: 1100000000 s and
    // 987654321 ns.
    EXPECT_EQ(mtimeOf(dir / "b.jpg").tv_sec, 1100000000);
    EXPECT_EQ(mtimeOf(dir / "b.jpg").tv_nsec, 987654321);
    EXPECT_EQ(fs::status(dir / "b.jpg").permissions(), fs::status(dir / "a.jpg").permissions());

    writeAll(dir / "c.jpg", "keep me");
    // An existing destination yields file_exists and keeps its contents.
    EXPECT_EQ(ops.copyFile(dir / "a.jpg", dir / "c.jpg"), std::errc::file_exists);
    EXPECT_EQ(readAll(dir / "c.jpg"), "keep me");
    EXPECT_TRUE(ops.copyFile(dir / "missing.jpg", dir / "d.jpg"));
    EXPECT_FALSE(fs::exists(dir / "d.jpg"));
}

TEST(FileOperations, MoveNeverReplacesAnExistingFile) {
    for (bool crossDevice : {false, true}) {
        SCOPED_TRACE(crossDevice ? "across devices" : "same device");
        TempDir dir;
        fs::create_directory(dir / "target");
        writeAll(dir / "a.jpg", "new");
        writeAll(dir / "target" / "a.jpg", "old");
        CrossDeviceOperations cross;
        FileOperations plain;
        // One reference runs the same checks through both the rename path and the copy path.
        FileOperations& ops = crossDevice ? cross : plain;
        EXPECT_EQ(ops.moveItem(dir / "a.jpg", dir / "target" / "a.jpg"), std::errc::file_exists);
        EXPECT_EQ(readAll(dir / "a.jpg"), "new");
        EXPECT_EQ(readAll(dir / "target" / "a.jpg"), "old");
        // No temporary copy is left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "target"), fs::directory_iterator()), 1);
    }
}

TEST(FileOperations, MoveAcrossDevicesCopiesFlushesAndRemovesTheSource) {
    TempDir dir;
    fs::create_directory(dir / "other");
    std::string bytes(300000, 'y');
    writeAll(dir / "a.jpg", bytes);
    setOldTimeAndMode(dir / "a.jpg");
    CrossDeviceOperations ops;
    // Across devices the move still succeeds, by copying, and the source is gone afterwards.
    ASSERT_FALSE(ops.moveItem(dir / "a.jpg", dir / "other" / "b.jpg"));
    EXPECT_FALSE(fs::exists(dir / "a.jpg"));
    EXPECT_EQ(readAll(dir / "other" / "b.jpg"), bytes);
    EXPECT_EQ(mtimeOf(dir / "other" / "b.jpg").tv_sec, 1100000000);
    // The moved file keeps the 0640 mode set by setOldTimeAndMode.
    EXPECT_EQ(fs::status(dir / "other" / "b.jpg").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "other"), fs::directory_iterator()), 1);
}

TEST(FileOperations, MoveOfAMissingFileFailsAndCreatesNothing) {
    TempDir dir;
    FileOperations ops;
    // A missing source returns an error and leaves no destination behind.
    EXPECT_TRUE(ops.moveItem(dir / "missing.jpg", dir / "b.jpg"));
    EXPECT_FALSE(fs::exists(dir / "b.jpg"));
}

TEST(MetadataWriterBackupNames, UniqueBackupURLCountsFromTwo) {
    TempDir dir;
    FileOperations ops;
    // The backup keeps the source file name in the backup folder while that name is free, then
    // tries "-2", "-3" and so on before the extension.
    EXPECT_EQ(uniqueBackupURL("/photos/a.jpg", dir.path(), ops), dir / "a.jpg");
    writeAll(dir / "a.jpg", "1");
    EXPECT_EQ(uniqueBackupURL("/photos/a.jpg", dir.path(), ops), dir / "a-2.jpg");
    writeAll(dir / "a-2.jpg", "2");
    EXPECT_EQ(uniqueBackupURL("/photos/a.jpg", dir.path(), ops), dir / "a-3.jpg");
    // A folder of that name does not count as taken.
    fs::create_directory(dir / "b.jpg");
    EXPECT_EQ(uniqueBackupURL("/photos/b.jpg", dir.path(), ops), dir / "b.jpg");
    // isExistingFile is true only for regular files, so a folder named b.jpg gives false.
    EXPECT_FALSE(isExistingFile(dir / "b.jpg"));
    EXPECT_TRUE(isExistingFile(dir / "a.jpg"));
}

TEST(MetadataWriterBackupNames, RenamedImageURL) {
    struct Case {
        const char* file;
        std::optional<std::string> base;
        const char* suffix;
        const char* expected;
    } cases[] = {
        {"/p/a.jpg", std::string("(2019-07-04)"), "042", "/p/(2019-07-04)042.jpg"},
        {"/p/a.jpg", std::nullopt, "042", "/p/a042.jpg"},
        {"/p/a.tar.JPG", std::string("(2019-07-04)"), "007", "/p/(2019-07-04)007.JPG"},
        {"/p/noext", std::string("(2019-07-04)"), "001", "/p/(2019-07-04)001"},
    };
    // The base replaces the stem and the suffix follows it. Only the last extension is kept, with
    // its case, so "a.tar.JPG" gives "(2019-07-04)007.JPG". Without a base the old stem "a" stays,
    // and a name with no extension gets none.
    for (const auto& c : cases) EXPECT_EQ(renamedImageURL(c.file, c.base, c.suffix), fs::path(c.expected)) << c.file;
}

}  // namespace
}  // namespace zt
