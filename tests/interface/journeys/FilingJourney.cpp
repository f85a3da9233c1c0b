// Journey 7: renaming by date and filing into the sibling sorting
// application's master folder; nothing already there is overwritten.
#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTest>

#include <fstream>

#include "folders/tree/FileURL.h"
#include "folders/tree/SiblingApplication.h"
#include "platform/base/Paths.h"
#include "tests/interface/journeys/Journey.h"
#include "tests/platform/plist/KeyedArchiveWriter.h"

namespace zt::journey {

namespace {

std::vector<fs::path> filesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file()) files.push_back(fs::relative(it->path(), folder));
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST_F(Journey, SavedImagesAreFiledByDateAndNothingInTheWayIsOverwritten) {
    // The master folder of the sorting application: simple tree, original names.
    const fs::path master = workFolder() / "Master";
    const fs::path inbox = master / "Inbox";
    const fs::path month = master / "2022" / "May";
    fs::create_directories(inbox);
    fs::create_directories(month);
    testing::KeyedArchiveWriter archive;
    const auto root = archive.addDictionary({{"masterFolder", archive.addCodedURL(fileURLText(master))},
                                             {"fileNaming", archive.addInteger(0)},
                                             {"treeStyle", archive.addInteger(0)}});
    const fs::path sibling = Paths::applicationSupport() / sibling::firstEditionIdentifier;
    fs::create_directories(sibling);
    std::ofstream(sibling / sibling::settingsFileName, std::ios::binary) << archive.binary(root);

    // Two shots of the same second; one of the same name is filed already.
    fs::copy_file(fs::path(ZT_FIXTURES) / "exif-iptc-gps.jpg", inbox / "ferry.jpg");
    fs::copy_file(fs::path(ZT_FIXTURES) / "exif-iptc-gps.jpg", inbox / "quay.jpg");
    fs::copy_file(fs::path(ZT_FIXTURES) / "iptc-only-caption.jpg", month / "ferry.jpg");
    const std::string filed = fileBytes(month / "ferry.jpg");
    // An image outside the master folder is renamed by its date where it is.
    const fs::path loose = workFolder() / "Loose";
    fs::create_directories(loose);
    fs::copy_file(fs::path(ZT_FIXTURES) / "exif-iptc-gps.jpg", loose / "deck.jpg");

    startProgram();
    changeSettings({{"useDateFormatButton", true}, {"dropMoveButton", true}});

    addFolderThroughSidebar(inbox);
    ASSERT_TRUE(waitForShownCount(2)) << shownFiles().join(", ").toStdString();
    selectFiles({"ferry.jpg", "quay.jpg"});
    QWidget* inspector = waitFor("imageInspector");
    ASSERT_NE(inspector, nullptr);
    retype(findIn<QLineEdit>(inspector, "dateField"), "May 1, 2022");
    click(findIn(inspector, "saveButton"));
    EXPECT_TRUE(waitUntil([&] { return fs::exists(month / "quay.jpg"); }))
        << "quay.jpg was not filed; the master folder holds: " << ::testing::PrintToString(filesUnder(master));
    // The filed ferry.jpg is untouched; the new one stayed in the inbox, written.
    EXPECT_EQ(fileBytes(month / "ferry.jpg"), filed);
    EXPECT_TRUE(fs::exists(inbox / "ferry.jpg"));
    // The typed day at the photos' own time of day.
    EXPECT_EQ(exifDump(inbox / "ferry.jpg").value("ExifIFD:DateTimeOriginal").toString(), "2022:05:01 09:30:05");
    EXPECT_EQ(exifDump(month / "quay.jpg").value("ExifIFD:DateTimeOriginal").toString(), "2022:05:01 09:30:05");
    EXPECT_EQ(filesUnder(master), (std::vector<fs::path>{"2022/May/ferry.jpg", "2022/May/quay.jpg", "Inbox/ferry.jpg"}));
    // The user is told why ferry.jpg stayed where it was.
    auto* message = waitFor<QMessageBox>("saveProblemsMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "1 of 2 images was saved but could not be renamed or moved.");
    EXPECT_TRUE(message->informativeText().contains(
        "ferry.jpg: saved, but not renamed or moved: a file of that name is already there"))
        << message->informativeText().toStdString();
    click(message->button(QMessageBox::Ok));

    addFolderThroughSidebar(loose);
    ASSERT_TRUE(waitForShownCount(1)) << shownFiles().join(", ").toStdString();
    selectFiles({"deck.jpg"});
    retype(findIn<QLineEdit>(waitFor("imageInspector"), "dateField"), "May 1, 2022");
    click(findIn(waitFor("imageInspector"), "saveButton"));
    std::vector<fs::path> renamed;
    EXPECT_TRUE(waitUntil([&] {
        renamed = filesUnder(loose);
        return renamed.size() == 1 && renamed.front() != "deck.jpg";
    })) << ::testing::PrintToString(filesUnder(loose));
    ASSERT_EQ(renamed.size(), 1u);
    const std::string name = renamed.front().string();
    EXPECT_EQ(name.substr(0, 12), "(2022-05-01)") << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".jpg") << name;
    EXPECT_EQ(find("saveProblemsMessage"), nullptr) << "a save that worked was reported as failed";
}

}  // namespace zt::journey
