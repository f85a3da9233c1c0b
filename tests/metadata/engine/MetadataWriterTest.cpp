/*
 * Tests MetadataWriter on real JPEG copies in a temporary folder. A writer is built from tags (or
 * from Metadata), an optional backup folder, an optional rename date and optional master-folder
 * settings. write returns the same item when the file is only written in place, a new item when
 * the file is renamed or filed, or nothing when the write fails. The services carry a fixed clock,
 * whose milliseconds appear in every renamed file, and can carry substitute file operations.
 * PrintLineCapture collects the lines the writer reports, so messages can be checked exactly. The
 * cases cover renaming, master-folder filing, backups, links, failures and moves across file
 * systems.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "folders/tree/FolderItem.h"
#include "folders/tree/ZDFileNamesProvider.h"
#include "metadata/engine/FileOperations.h"
#include "metadata/engine/MetadataWriter.h"
#include "metadata/exiftool/ExifWorker.h"
#include "metadata/reading/Metadata.h"
#include "metadata/reading/ReadImageTagsService.h"
#include "platform/base/ExifDate.h"
#include "platform/base/PrintLine.h"
#include "platform/fakes/FixedClock.h"
#include "tests/metadata/engine/TestImages.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using test::readAll;
using test::TempDir;

// Builds a wall-clock time in the process time zone, which SetUpTestSuite fixes, with optional
// milliseconds on top.
TimePoint localTime(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
    return localTimePoint(year, month, day, hour, minute, second) + std::chrono::milliseconds(ms);
}

// The same date goes into both DateTimeOriginal and CreateDate, and the caption into
// ImageDescription. An empty date still produces these tags; the undated cases use this.
std::vector<ETag> tagsWithDate(const std::string& date, const std::string& caption) {
    return {ETag::tagUsingName("DateTimeOriginal", date), ETag::tagUsingName("CreateDate", date),
            ETag::tagUsingName("ImageDescription", caption)};
}

// Reads the file's tags back with ReadImageTagsService and gives the named tag's string, or
// nullopt when the tag is absent.
std::optional<std::string> readTag(const fs::path& file, const std::string& name) {
    auto tags = ReadImageTagsService(file.string()).readTags();
    auto it = tags.find(name);
    if (it == tags.end()) return std::nullopt;
    return it->second.stringValue();
}

class CrossDeviceOperations : public FileOperations {
public:
    int crossings = 0;

protected:
    // Every no-replace rename is refused as a cross-device link and counted. The test expects the
    // file to reach its new name anyway after exactly one refusal.
    std::error_code renameNoReplace(const fs::path&, const fs::path&) override {
        ++crossings;
        return std::make_error_code(std::errc::cross_device_link);
    }
};

// A BackupFolderItem whose path is the given folder and whose title is that folder's last
// component.
std::shared_ptr<FolderItem> folderAt(const fs::path& path) {
    auto item = std::make_shared<BackupFolderItem>();
    item->path = path.string();
    item->title = path.filename().string();
    return item;
}

class MetadataWriterReal : public ::testing::Test {
protected:
    // Fixing the time zone keeps the calendar dates of localTime the same on every machine. The
    // exiftool worker is created once for the whole suite.
    static void SetUpTestSuite() {
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
        ExifWorker::shared().createTool();
    }
    void SetUp() override {
        ASSERT_TRUE(test::makeJpeg(dir / "template.jpg"));
        // The clock reads 12:00:00.042; the 42 milliseconds are what appear as "042" in every
        // renamed file name below.
        clock.set(localTime(2024, 3, 1, 12, 0, 0, 42));
        services.clock = &clock;
    }
    // Copies the template JPEG into the folder, creating the folder first. copy_file throws if the
    // name is already taken, so each test uses a fresh folder or a fresh name.
    fs::path image(const fs::path& folder, const std::string& name) {
        fs::create_directories(folder);
        fs::copy_file(dir / "template.jpg", folder / name);
        return folder / name;
    }
    TempDir dir;
    FixedClock clock;
    MetadataWriterServices services;
    // Collects every line printed during the test, so failure messages and their absence can be
    // asserted.
    PrintLineCapture lines;
};

TEST_F(MetadataWriterReal, NoMetadataMakesNoWriter) {
    // With neither Metadata nor tags there is nothing to write, so no writer is made.
    EXPECT_FALSE(MetadataWriter::make(nullptr, nullptr, std::nullopt, std::nullopt));
    Metadata metadata;
    metadata.describe = "x";
    auto writer = MetadataWriter::make(&metadata, nullptr, std::nullopt, std::nullopt);
    ASSERT_TRUE(writer);
    // With only a description set, the writer's tags equal what Metadata produces, and there is no
    // date to format.
    EXPECT_EQ(writer->tags().size(), metadata.makeTags().size());
    EXPECT_FALSE(writer->formattedDateString());
}

TEST_F(MetadataWriterReal, WritesInPlaceAndReturnsTheSameItem) {
    auto folder = folderAt(dir.path());
    auto item = GalleryItem::make(image(dir / "in", "a.jpg"), folder);
    auto writer = MetadataWriter::makeWithTags(tagsWithDate("2019:07:04 10:11:12", "Lake"), nullptr, std::nullopt,
                                               std::nullopt, services);
    // Without a rename date or master settings the file is only rewritten, so the very same item
    // pointer comes back.
    auto result = writer->write(item);
    EXPECT_EQ(result, item);
    EXPECT_EQ(readTag(item->imageUrl, "DateTimeOriginal"), "2019:07:04 10:11:12");
    EXPECT_EQ(readTag(item->imageUrl, "ImageDescription"), "Lake");
}

TEST_F(MetadataWriterReal, RenamesByCalendarDateWithTheClocksMilliseconds) {
    // The rename date, not the tag date, picks the name: "(yyyy-mm-dd)" plus the clock's
    // milliseconds. 23:30 on 4 July stays 4 July in local time, and 30 December 2019 keeps the
    // calendar year 2019.
    struct Case {
        TimePoint renameDate;
        const char* expected;
    } cases[] = {
        {localTime(2019, 7, 4, 23, 30, 0), "(2019-07-04)042.jpg"},
        // Week-based year would say 2020 here.
        {localTime(2019, 12, 30, 8, 0, 0), "(2019-12-30)042.jpg"},
    };
    auto folder = folderAt(dir.path());
    for (const auto& c : cases) {
        // Each case works in a folder named after its expected file name, so the copies of a.jpg
        // never collide.
        auto item = GalleryItem::make(image(dir / c.expected, "a.jpg"), folder);
        auto writer = MetadataWriter::makeWithTags(tagsWithDate("2019:07:04 10:11:12", "x"), nullptr, c.renameDate,
                                                   std::nullopt, services);
        auto result = writer->write(item);
        ASSERT_TRUE(result);
        EXPECT_NE(result, item);
        // The renamed file stays in its own folder, and the returned item keeps the original
        // folder reference.
        EXPECT_EQ(result->imageUrl, dir / c.expected / c.expected);
        EXPECT_EQ(result->folder, folder);
        EXPECT_FALSE(fs::exists(item->imageUrl));
        EXPECT_EQ(readTag(result->imageUrl, "ImageDescription"), "x");
    }
}

TEST_F(MetadataWriterReal, ATakenTargetLeavesTheWrittenFileInPlaceWithTheMessage) {
    auto item = GalleryItem::make(image(dir / "in", "a.jpg"), nullptr);
    // A file already holds the target name. The tags must still be written, but the rename must be
    // refused without touching that file.
    test::writeAll(dir / "in" / "(2019-07-04)042.jpg", "taken");
    auto writer = MetadataWriter::makeWithTags(tagsWithDate("2019:07:04 10:11:12", "y"), nullptr,
                                               localTime(2019, 7, 4, 12, 0, 0), std::nullopt, services);
    EXPECT_EQ(writer->write(item), item);
    EXPECT_EQ(readTag(item->imageUrl, "ImageDescription"), "y");
    EXPECT_EQ(readAll(dir / "in" / "(2019-07-04)042.jpg"), "taken");
    // The refusal is reported with the system's "File exists" text and the name that was wanted.
    EXPECT_TRUE(lines.contains(" Renaming image failed with error.\n Error: File exists\n RenamedImageUrl: " +
                               (dir / "in" / "(2019-07-04)042.jpg").string()));
}

TEST_F(MetadataWriterReal, MasterFolderFilingUsesWholePathComponents) {
    fs::path master = dir / "Master";
    fs::create_directories(master);
    ZDMasterFolderSettings settings;
    settings.masterFolder = master;
    auto tags = tagsWithDate("2019:07:04 10:11:12", "z");

    // "Master Old" starts with the same letters but is another folder.
    auto outside = GalleryItem::make(image(dir / "Master Old", "a.jpg"), nullptr);
    // "Master Old" shares a string prefix with "Master" but is not inside it, so the file is
    // written in place and not moved.
    EXPECT_EQ(MetadataWriter::makeWithTags(tags, nullptr, std::nullopt, settings, services)->write(outside), outside);
    EXPECT_TRUE(fs::exists(outside->imageUrl));

    auto inside = GalleryItem::make(image(master / "Undated", "b.jpg"), nullptr);
    // The destination is computed from the tag date 10:11:12, since no rename date is given. The
    // date tree under the master folder puts the year folder two levels above the file.
    auto expected = ZDFileNamesProvider::destinationURL(localTime(2019, 7, 4, 10, 11, 12), settings, inside->imageUrl, clock);
    ASSERT_TRUE(expected);
    auto moved = MetadataWriter::makeWithTags(tags, nullptr, std::nullopt, settings, services)->write(inside);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->imageUrl, *expected);
    EXPECT_TRUE(fs::exists(*expected));
    EXPECT_FALSE(fs::exists(inside->imageUrl));
    EXPECT_EQ(expected->parent_path().parent_path().filename(), "2019");
    // Saved again where it now lies: it stays, and no failure is reported.
    lines.clear();
    // The moved file already lies at its own destination, so writing it again returns it unmoved
    // and prints nothing.
    EXPECT_EQ(MetadataWriter::makeWithTags(tags, nullptr, std::nullopt, settings, services)->write(moved), moved);
    EXPECT_TRUE(fs::exists(*expected));
    EXPECT_TRUE(lines.lines().empty());

    // Without a date the master rule does not apply: the rename date does.
    auto undated = GalleryItem::make(image(master / "Undated", "c.jpg"), nullptr);
    // The date tag is empty, so master filing has no date to use. The rename date gives
    // "(2020-01-02)042.jpg" in the file's current folder.
    auto renamed = MetadataWriter::makeWithTags(tagsWithDate("", "w"), nullptr, localTime(2020, 1, 2, 3, 4, 5),
                                                settings, services)
                       ->write(undated);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->imageUrl, master / "Undated" / "(2020-01-02)042.jpg");
}

TEST_F(MetadataWriterReal, BackupsGetFreeNamesAndHoldTheBytesFromBeforeTheWrite) {
    fs::path backups = dir / "Backups";
    fs::create_directories(backups);
    // a.jpg and a-2.jpg are taken, so the backup must go to the next free name, a-3.jpg.
    test::writeAll(backups / "a.jpg", "first");
    test::writeAll(backups / "a-2.jpg", "second");
    auto item = GalleryItem::make(image(dir / "in", "a.jpg"), nullptr);
    std::string before = readAll(item->imageUrl);
    auto writer = MetadataWriter::makeWithTags(tagsWithDate("2019:07:04 10:11:12", "b"), folderAt(backups),
                                               std::nullopt, std::nullopt, services);
    EXPECT_EQ(writer->write(item), item);
    // The backup holds the bytes from before the write, and the original has changed; the existing
    // backups are untouched.
    EXPECT_EQ(readAll(backups / "a-3.jpg"), before);
    EXPECT_NE(readAll(item->imageUrl), before);
    EXPECT_EQ(readAll(backups / "a.jpg"), "first");

    // A backup folder that does not exist yet is made.
    auto other = GalleryItem::make(image(dir / "in2", "a.jpg"), nullptr);
    // The backup folder does not exist yet. The writer must create it, and then ask for access to
    // it successfully.
    auto fresh = MetadataWriter::makeWithTags(tagsWithDate("", "c"), folderAt(dir / "New" / "Backups"), std::nullopt,
                                              std::nullopt, services);
    lines.clear();
    EXPECT_EQ(fresh->write(other), other);
    EXPECT_TRUE(fs::exists(dir / "New" / "Backups" / "a.jpg"));
    // Made before access is asked for, so no failure is reported for it.
    bool granted = false;
    for (const auto& line : lines.lines()) {
        // No line may start with an access failure, and at least one must report access granted.
        EXPECT_EQ(line.rfind("request access failed", 0), std::string::npos) << line;
        granted |= line.rfind("request access succeed to folder: ", 0) == 0;
    }
    EXPECT_TRUE(granted);
}

TEST_F(MetadataWriterReal, AFileThatWillNotBeWrittenGetsNoBackupCopy) {
    const fs::path backups = dir / "Backups";
    // The three files cannot be written: one is read-only, and two have a line feed or a carriage
    // return in their name.
    auto locked = GalleryItem::make(image(dir / "in", "locked.jpg"), nullptr);
    fs::permissions(locked->imageUrl, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    auto lineFeed = GalleryItem::make(image(dir / "in", "a.jpg\n-Artist=x"), nullptr);
    auto carriageReturn = GalleryItem::make(image(dir / "in", "b.jpg\r"), nullptr);
    auto writer = MetadataWriter::makeWithTags(tagsWithDate("2019:07:04 10:11:12", "b"), folderAt(backups),
                                               localTime(2019, 7, 4, 0, 0, 0), std::nullopt, services);
    for (const auto& item : {locked, lineFeed, carriageReturn}) {
        SCOPED_TRACE(item->imageUrl.filename().string());
        const std::string before = readAll(item->imageUrl);
        lines.clear();
        // Each write fails, leaves the bytes as they were, and prints exactly one line starting
        // with the exiftool failure text.
        EXPECT_FALSE(writer->write(item));
        EXPECT_EQ(readAll(item->imageUrl), before);
        ASSERT_EQ(lines.lines().size(), 1u);
        EXPECT_EQ(lines.lines()[0].rfind("Exiftool: failed to write metadata: ", 0), 0u);
    }
    // No backup was made for any of the three, and no file was renamed: the folder still holds
    // exactly the three copies.
    EXPECT_TRUE(!fs::exists(backups) || fs::is_empty(backups));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "in"), fs::directory_iterator()), 3);
}

TEST_F(MetadataWriterReal, LinksAreRenamedOrFiledOnlyWhereTheyKeepWorking) {
    // Renamed by date in its own folder, a relative link still finds the photo.
    const fs::path in = dir / "in";
    const fs::path target = image(in, "target.jpg");
    // A relative link in the same folder as its target. Renaming the link inside that folder keeps
    // it pointing at target.jpg.
    fs::create_symlink("target.jpg", in / "link.jpg");
    auto link = GalleryItem::make(in / "link.jpg", nullptr);
    auto renamed = MetadataWriter::makeWithTags(tagsWithDate("2019:07:04 10:11:12", "renamed"), nullptr,
                                                localTime(2019, 7, 4, 0, 0, 0), std::nullopt, services)
                       ->write(link);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->imageUrl, in / "(2019-07-04)042.jpg");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(renamed->imageUrl)));
    EXPECT_TRUE(fs::equivalent(renamed->imageUrl, target));
    // The tags were written into the file the link points to.
    EXPECT_EQ(readTag(target, "ImageDescription"), "renamed");

    // Filed into the date tree, a relative link would lose the photo: it stays, with a line.
    const fs::path undated = dir / "Master" / "Undated";
    ZDMasterFolderSettings settings;
    settings.masterFolder = dir / "Master";
    const fs::path photo = image(undated, "photo.jpg");
    // Filing this relative link into the date tree would move it to a folder where "photo.jpg" is
    // not found.
    fs::create_symlink("photo.jpg", undated / "relative.jpg");
    auto relative = GalleryItem::make(undated / "relative.jpg", nullptr);
    lines.clear();
    // The tags are still written through the link, but the move is skipped and the same item comes
    // back.
    EXPECT_EQ(MetadataWriter::makeWithTags(tagsWithDate("2019:07:04 10:11:12", "kept"), nullptr, std::nullopt,
                                           settings, services)
                  ->write(relative),
              relative);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(relative->imageUrl)));
    EXPECT_EQ(readTag(photo, "ImageDescription"), "kept");
    ASSERT_EQ(lines.lines().size(), 1u);
    // The one line printed names the link and the destination it would have had, which is computed
    // the same way as in the filing test.
    EXPECT_EQ(lines.lines()[0], " Renaming image skipped: its relative target would not be found from the new "
                                "folder\n Link: " + relative->imageUrl.string() + "\n RenamedImageUrl: " +
                                    ZDFileNamesProvider::destinationURL(localTime(2019, 7, 4, 10, 11, 12), settings,
                                                                        relative->imageUrl, clock)
                                        ->string());

    // An absolute link and a second hard link are filed and still show the photo.
    fs::create_symlink(photo, undated / "absolute.jpg");
    const fs::path twin = undated / "twin.jpg";
    fs::create_hard_link(photo, twin);
    const std::pair<fs::path, const char*> links[] = {{undated / "absolute.jpg", "2018:01:02 03:04:05"},
                                                       {twin, "2017:01:02 03:04:05"}};
    for (const auto& [path, date] : links) {
        auto moved = MetadataWriter::makeWithTags(tagsWithDate(date, path.filename().string()), nullptr, std::nullopt,
                                                  settings, services)
                         ->write(GalleryItem::make(path, nullptr));
        ASSERT_TRUE(moved);
        EXPECT_NE(moved->imageUrl.parent_path(), undated);
        EXPECT_TRUE(fs::equivalent(moved->imageUrl, photo));
        EXPECT_EQ(readTag(photo, "ImageDescription"), path.filename().string());
    }
    // The photo and the moved hard link are the only two names for the file, which shows the hard
    // link was moved and not copied.
    EXPECT_EQ(fs::hard_link_count(photo), 2u);
}

TEST_F(MetadataWriterReal, AFailedBackupStopsTheWrite) {
    // A plain file stands where the backup folder's parent should be, so the backup folder cannot
    // be created.
    test::writeAll(dir / "blocker", "a file where the backup folder should be");
    auto item = GalleryItem::make(image(dir / "in", "a.jpg"), nullptr);
    std::string before = readAll(item->imageUrl);
    auto writer = MetadataWriter::makeWithTags(tagsWithDate("2019:07:04 10:11:12", "b"), folderAt(dir / "blocker" / "sub"),
                                               std::nullopt, std::nullopt, services);
    // With no backup made, the write is not attempted: write gives nothing, the bytes are
    // unchanged, and the backup failure is reported.
    EXPECT_FALSE(writer->write(item));
    EXPECT_EQ(readAll(item->imageUrl), before);
    bool reported = false;
    for (const auto& line : lines.lines())
        reported |= line.rfind("failed make an image copy before apply changes: ", 0) == 0;
    EXPECT_TRUE(reported);
}

TEST_F(MetadataWriterReal, AFailedExiftoolWriteGivesNoneAndLeavesTheFile) {
    fs::create_directories(dir / "in");
    // The file starts like a JPEG but is not one, so exiftool fails on it.
    test::writeAll(dir / "in" / "broken.jpg", "\xFF\xD8\xFF\xE0 not really a jpeg");
    auto broken = GalleryItem::make(dir / "in" / "broken.jpg", nullptr);
    auto good = GalleryItem::make(image(dir / "in", "good.jpg"), nullptr);
    auto writer = MetadataWriter::makeWithTags(tagsWithDate("2019:07:04 10:11:12", "d"), nullptr,
                                               localTime(2019, 7, 4, 0, 0, 0), std::nullopt, services);
    EXPECT_FALSE(writer->write(broken));
    EXPECT_TRUE(fs::exists(broken->imageUrl));

    // writeAll returns only the items that were written: the broken file drops out and the good
    // one comes back renamed.
    auto written = writer->writeAll(GalleryItemSet{broken, good});
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 1u);
    EXPECT_EQ((*written->begin())->imageUrl.filename(), "(2019-07-04)042.jpg");
    // An empty set, no set at all, or a set in which every write fails each gives nothing rather
    // than an empty set.
    EXPECT_FALSE(writer->writeAll(GalleryItemSet{}));
    EXPECT_FALSE(writer->writeAll(std::nullopt));
    EXPECT_FALSE(writer->writeAll(GalleryItemSet{broken}));
}

TEST_F(MetadataWriterReal, MovesAcrossFileSystemsThroughTheFileOperations) {
    CrossDeviceOperations ops;
    services.fileOperations = &ops;
    auto item = GalleryItem::make(image(dir / "in", "a.jpg"), nullptr);
    auto writer = MetadataWriter::makeWithTags(tagsWithDate("2019:07:04 10:11:12", "e"), nullptr,
                                               localTime(2019, 7, 4, 0, 0, 0), std::nullopt, services);
    // The substitute operations refuse the first rename, yet the result still has the new name and
    // the old name is gone.
    auto result = writer->write(item);
    ASSERT_TRUE(result);
    EXPECT_EQ(ops.crossings, 1);
    EXPECT_EQ(result->imageUrl, dir / "in" / "(2019-07-04)042.jpg");
    EXPECT_FALSE(fs::exists(item->imageUrl));
    EXPECT_EQ(readTag(result->imageUrl, "ImageDescription"), "e");
    // Exactly one entry is left in the folder, so the move left no stray copy behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "in"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace zt
