// Journey 4: a sentence typed in the free-text panel, recognised, applied
// and saved into two images.
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTextEdit>

#include <fstream>

#include "AppLogic/Settings/Settings.h"
#include "tests/interface/journeys/Journey.h"

namespace zt::journey {

TEST_F(Journey, ASentenceInTheFreeTextPanelIsRecognisedAppliedAndSaved) {
    const fs::path folder = workFolder() / "Weekend";
    fs::create_directories(folder);
    for (const char* name : {"one.jpg", "two.jpg"}) {
        fs::copy_file(fs::path(ZT_FIXTURES) / "exif-iptc-gps.jpg", folder / name);
        QProcess strip;
        strip.start("exiftool", {"-q", "-overwrite_original", "-all=", QString::fromStdString((folder / name).string())});
        ASSERT_TRUE(strip.waitForFinished(30000));
    }
    // The people and the place the sentence names are the user's own.
    const fs::path lists = Settings::Program::settingsFolder();
    fs::create_directories(lists);
    std::ofstream(lists / "Names.txt") << "Carla Rossi\nDan Brook\n";
    std::ofstream(lists / "Locations.txt") << "Old Harbour=43.2965,5.3698,Vieux-Port,Marseille,Provence,,France,FR\n";

    startProgram();
    addFolderThroughSidebar(folder);
    ASSERT_TRUE(waitForShownCount(2));
    selectFiles({"one.jpg", "two.jpg"});

    QWidget* panel = waitFor("languageTagging");
    ASSERT_NE(panel, nullptr);
    QWidget* text = findIn(panel, "taggingTextView");
    ASSERT_NE(text, nullptr);
    text->setFocus();
    QTest::keyClicks(text, "Carla Rossi and Dan Brook at Old Harbour on May 1, 2022");
    click(findIn(panel, "recognizeButton"));
    auto* date = findIn<QLabel>(panel, "dateField");
    auto* place = findIn<QLabel>(panel, "locationField");
    auto* people = findIn<QLabel>(panel, "peopleField");
    ASSERT_TRUE(date && place && people);
    EXPECT_TRUE(waitUntil([&] { return !date->text().isEmpty() && !place->text().isEmpty() && !people->text().isEmpty(); }))
        << "recognised: date '" << date->text().toStdString() << "', place '" << place->text().toStdString()
        << "', people '" << people->text().toStdString() << "'";
    click(findIn(panel, "applyButton"));

    QWidget* inspector = waitFor("imageInspector");
    ASSERT_NE(inspector, nullptr);
    click(findIn(inspector, "saveButton"));

    for (const char* name : {"one.jpg", "two.jpg"}) {
        SCOPED_TRACE(name);
        ExifDump after;
        EXPECT_TRUE(waitUntil([&] {
            after = exifDump(folder / name);
            return after.contains("ExifIFD:DateTimeOriginal");
        })) << "nothing written";
        EXPECT_EQ(after.value("ExifIFD:DateTimeOriginal").toString(), "2022:05:01 00:00:00");
        EXPECT_EQ(after.value("IPTC:Keywords").toArray(), QJsonArray({"Carla Rossi", "Dan Brook"}));
        EXPECT_EQ(after.value("IPTC:City").toString(), "Marseille");
        EXPECT_EQ(after.value("IPTC:Country-PrimaryLocationName").toString(), "France");
        const ExifDump numbers = exifDump(folder / name, true);
        EXPECT_NEAR(numbers.value("Composite:GPSLatitude").toDouble(), 43.2965, 1e-4);
        EXPECT_NEAR(numbers.value("Composite:GPSLongitude").toDouble(), 5.3698, 1e-4);
    }
}

}  // namespace zt::journey
