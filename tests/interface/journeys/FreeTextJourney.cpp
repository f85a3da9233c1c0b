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

// Journey with two helpers that the two tests below use in order: prepare before startProgram,
// then recogniseApplyAndSave once the photos are selected.
class FreeTextJourney : public Journey {
protected:
    // Copies of a photo without metadata in `folder`, and the user's own lists.
    void prepare(const fs::path& folder, const std::vector<std::string>& names,
                 const std::vector<std::pair<std::string, std::string>>& lists) {
        fs::create_directories(folder);
        for (const std::string& name : names) {
            fs::copy_file(fs::path(ZT_FIXTURES) / "exif-iptc-gps.jpg", folder / name);
            QProcess strip;
            // "-all=" removes every tag from the copy, and -overwrite_original writes in place
            // without keeping a backup. Each photo therefore starts with no date, place or
            // keywords.
            strip.start("exiftool", {"-q", "-overwrite_original", "-all=", QString::fromStdString((folder / name).string())});
            ASSERT_TRUE(strip.waitForFinished(30000));
        }
        // prepare runs before startProgram in both tests. Each pair is a file name and its full
        // text, written as-is into the settings folder.
        const fs::path settings = Settings::Program::settingsFolder();
        fs::create_directories(settings);
        for (const auto& [file, text] : lists) std::ofstream(settings / file) << text;
    }

    // Types the sentence for the selected photos, waits until the panel shows
    // what it recognised, applies it and saves.
    void recogniseApplyAndSave(const QString& sentence, bool expectDate) {
        QWidget* panel = waitFor("languageTagging");
        ASSERT_NE(panel, nullptr);
        QWidget* text = findIn(panel, "taggingTextView");
        ASSERT_NE(text, nullptr);
        text->setFocus();
        // The text view gets focus first, so the typed characters go into it.
        QTest::keyClicks(text, sentence);
        click(findIn(panel, "recognizeButton"));
        auto* date = findIn<QLabel>(panel, "dateField");
        auto* place = findIn<QLabel>(panel, "locationField");
        auto* people = findIn<QLabel>(panel, "peopleField");
        ASSERT_TRUE(date && place && people);
        // The wait ends when the place label has text, and the date label too when a date is
        // expected. The people label only shows up in the failure message.
        EXPECT_TRUE(waitUntil([&] { return (!expectDate || !date->text().isEmpty()) && !place->text().isEmpty(); }))
            << "recognised: date '" << date->text().toStdString() << "', place '" << place->text().toStdString()
            << "', people '" << people->text().toStdString() << "'";
        // When no date is expected, the date label must also stay empty, not just be skipped by
        // the wait.
        if (!expectDate) {
            EXPECT_TRUE(date->text().isEmpty()) << date->text().toStdString();
        }
        // The current test's name is part of the screenshot name, so the two tests write different
        // files.
        screenshot(std::string("recognised-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        click(findIn(panel, "applyButton"));
        QWidget* inspector = waitFor("imageInspector");
        ASSERT_NE(inspector, nullptr);
        click(findIn(inspector, "saveButton"));
    }
};

TEST_F(FreeTextJourney, ASentenceInTheFreeTextPanelIsRecognisedAppliedAndSaved) {
    const fs::path folder = workFolder() / "Weekend";
    // The people and the place the sentence names are the user's own.
    prepare(folder, {"one.jpg", "two.jpg"},
            {{"Names.txt", "Carla Rossi\nDan Brook\n"},
             {"Locations.txt", "Old Harbour=43.2965,5.3698,Vieux-Port,Marseille,Provence,,France,FR\n"}});
    startProgram();
    addFolderThroughSidebar(folder);
    ASSERT_TRUE(waitForShownCount(2));
    selectFiles({"one.jpg", "two.jpg"});
    // true means the sentence holds a full day ("May 1, 2022"), so the date label must fill.
    recogniseApplyAndSave("Carla Rossi and Dan Brook at Old Harbour on May 1, 2022", true);

    for (const char* name : {"one.jpg", "two.jpg"}) {
        SCOPED_TRACE(name);
        ExifDump after;
        // The save continues after the click returns, so the dump is polled until the date tag
        // appears.
        EXPECT_TRUE(waitUntil([&] {
            after = exifDump(folder / name);
            return after.contains("ExifIFD:DateTimeOriginal");
        })) << "nothing written";
        // The sentence gives a day but no time, so midnight is written.
        EXPECT_EQ(after.value("ExifIFD:DateTimeOriginal").toString(), "2022:05:01 00:00:00");
        // The keywords are the two names from Names.txt, in the order the sentence gives them.
        EXPECT_EQ(after.value("IPTC:Keywords").toArray(), QJsonArray({"Carla Rossi", "Dan Brook"}));
        EXPECT_EQ(after.value("IPTC:City").toString(), "Marseille");
        EXPECT_EQ(after.value("IPTC:Country-PrimaryLocationName").toString(), "France");
        // The two GPS values are compared as doubles within 1e-4, the precision the Locations.txt
        // line gives.
        const ExifDump numbers = exifDump(folder / name, true);
        EXPECT_NEAR(numbers.value("Composite:GPSLatitude").toDouble(), 43.2965, 1e-4);
        EXPECT_NEAR(numbers.value("Composite:GPSLongitude").toDouble(), 5.3698, 1e-4);
    }
}

// A sentence that names a year but no day writes no date into the photo, and
// the user's place that holds a relationship word is still the place.
TEST_F(FreeTextJourney, AYearAloneWritesNoDateAndAPlaceWithARelationshipWordIsFound) {
    const fs::path folder = workFolder() / "Holidays";
    // "Grandpa" is a relationship word, and it also begins the place name "Grandpa's farm".
    prepare(folder, {"tree.jpg"},
            {{"Relationships.txt", "Grandpa\n"},
             {"Locations.txt", "Grandpa's farm=49.2992,19.9496,,Zakopane,Lesser Poland,,Poland,PL\n"}});
    startProgram();
    addFolderThroughSidebar(folder);
    ASSERT_TRUE(waitForShownCount(1));
    selectFiles({"tree.jpg"});
    const QString sentence = "Christmas 2010 at Grandpa's farm";
    // false means the sentence names only a year, so the date label must stay empty.
    recogniseApplyAndSave(sentence, false);

    ExifDump after;
    // No date is written here, so the wait looks for the whole sentence as the description
    // instead.
    EXPECT_TRUE(waitUntil([&] {
        after = exifDump(folder / "tree.jpg");
        return after.value("XMP-dc:Description").toString() == sentence;
    })) << "nothing written";
    // If a date was written anyway, the failure message shows it.
    EXPECT_FALSE(after.contains("ExifIFD:DateTimeOriginal")) << after.value("ExifIFD:DateTimeOriginal").toString().toStdString();
    EXPECT_EQ(after.value("IPTC:City").toString(), "Zakopane");
    EXPECT_EQ(after.value("IPTC:Country-PrimaryLocationName").toString(), "Poland");
}

}  // namespace zt::journey
