// Journey 3: three images edited together in the inspector and saved.
#include <QAbstractButton>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <map>

#include "tests/interface/journeys/Journey.h"

namespace zt::journey {

namespace {

// The tag names a save of a description, a date, people and a city writes,
// and those exiftool derives from them or updates with any IPTC write.
bool writtenBySave(const QString& key) {
    // Matched on the tag name alone, so one entry covers every group: "City" allows both
    // "IPTC:City" and "XMP-photoshop:City".
    static const QStringList names{"DateTimeOriginal", "CreateDate",     "Caption-Abstract", "Description",
                                   "ImageDescription", "Keywords",       "Subject",          "City",
                                   "OriginatingProgram", "ProgramVersion", "CurrentIPTCDigest", "IPTCDigest",
                                   // where the data blocks moved to in the rewritten file
                                   "StripOffsets", "MediaDataSize", "MediaDataOffset"};
    // section(':', -1) keeps the text after the last colon, so "ExifIFD:CreateDate" gives
    // "CreateDate"; a key with no colon is compared whole.
    return names.contains(key.section(':', -1));
}

// Sorts a copy, so lists can be compared without depending on the order the file stores them in.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// An exiftool JSON tag may hold one value or an array; both become a list, a single value as a
// list of one.
QStringList listValue(const QJsonValue& value) {
    if (value.isArray()) {
        QStringList out;
        for (const QJsonValue& v : value.toArray()) out << v.toVariant().toString();
        return out;
    }
    return {value.toVariant().toString()};
}

}  // namespace

TEST_F(Journey, ThreeImagesEditedInTheInspectorHoldExactlyTheNewValues) {
    // Three files of three kinds with the same place, date and people, no
    // description; a fourth that is not selected.
    const fs::path folder = workFolder() / "Holiday";
    fs::create_directories(folder);
    // The documents folder must exist because the backups are looked for under it at the end.
    fs::create_directories(Home::documents());
    const QStringList edited{"beach.jpg", "harbour.tif", "market.heic"};
    fs::copy_file(fs::path(ZT_FIXTURES) / "exif-iptc-gps.jpg", folder / "beach.jpg");
    fs::copy_file(fs::path(ZT_FIXTURES) / "exif-iptc-gps.tif", folder / "harbour.tif");
    fs::copy_file(fs::path(ZT_FIXTURES) / "exif-iptc-gps.heic", folder / "market.heic");
    // Never selected; at the end its dump must show no difference at all.
    fs::copy_file(fs::path(ZT_FIXTURES) / "exif-iptc-gps.jpg", folder / "untouched.jpg");
    for (const QString& file : edited) {
        QProcess strip;
        // An empty assignment deletes the tag, so each edited file starts with no description;
        // -overwrite_original replaces the file in place.
        strip.start("exiftool", {"-q", "-overwrite_original", "-Caption-Abstract=", "-Description=",
                                 "-ImageDescription=", QString::fromStdString((folder / file.toStdString()).string())});
        ASSERT_TRUE(strip.waitForFinished(30000));
    }
    std::map<QString, ExifDump> before;
    // Baselines taken before the program starts; every later change is judged against them.
    for (const QString& file : edited) before[file] = exifDump(folder / file.toStdString());
    const ExifDump untouchedBefore = exifDump(folder / "untouched.jpg");

    startProgram();
    changeSettings({{"makeCopyButton", true}});
    addFolderThroughSidebar(folder);
    // All four files, the unselected one included, must be listed before the indicators are read.
    ASSERT_TRUE(waitForShownCount(4)) << shownFiles().join(", ").toStdString();
    // Date, full location and keywords, no description yet.
    ASSERT_TRUE(waitUntil([&] {
        for (const QString& file : edited)
            if (indicators(file) != (1 | 2 | 8)) return false;
        return true;
    })) << indicators("beach.jpg");

    selectFiles(edited);
    QWidget* inspector = waitFor("imageInspector");
    ASSERT_NE(inspector, nullptr);
    // What the three share is shown; only the descriptions differ (none in each).
    EXPECT_EQ(findIn<QLineEdit>(inspector, "cityField")->text(), "Paris");
    EXPECT_EQ(findIn<QLineEdit>(inspector, "dateField")->text(), "Jul 14, 2021");
    screenshot("journey-ThreeImagesShareTheirValues");
    retype(findIn<QLineEdit>(inspector, "descriptionField"), "Boats at dawn");
    retype(findIn<QLineEdit>(inspector, "dateField"), "May 1, 2022");
    QWidget* people = findIn(inspector, "peopleTokensField");
    ASSERT_NE(people, nullptr);
    auto* tokenInput = findIn<QLineEdit>(people, "tokenInput");
    ASSERT_NE(tokenInput, nullptr);
    // The Backspaces come before the typed names; the files must afterwards hold exactly Carla and
    // Dan as people.
    QTest::mouseClick(tokenInput, Qt::LeftButton);
    QTest::keyClick(tokenInput, Qt::Key_Backspace);
    QTest::keyClick(tokenInput, Qt::Key_Backspace);
    // The comma separates the two names and Return commits them.
    QTest::keyClicks(tokenInput, "Carla,Dan");
    QTest::keyClick(tokenInput, Qt::Key_Return);
    retype(findIn<QLineEdit>(inspector, "cityField"), "Lyon");
    click(findIn(inspector, "saveButton"));

    // Written images are hidden from the gallery (hide tagged starts on);
    // shown again, they light the description indicator too.
    ASSERT_TRUE(waitForShownCount(1)) << shownFiles().join(", ").toStdString();
    auto* hideTagged = waitFor<QAbstractButton>("hideTaggedButton");
    ASSERT_NE(hideTagged, nullptr);
    EXPECT_TRUE(hideTagged->isChecked());
    // Turning the filter off brings back all four so their indicators can be read.
    click(hideTagged);
    ASSERT_TRUE(waitForShownCount(4)) << shownFiles().join(", ").toStdString();
    EXPECT_TRUE(waitUntil([&] {
        for (const QString& file : edited)
            if (indicators(file) != (1 | 2 | 8 | 16)) return false;
        return true;
    })) << "indicators of beach.jpg: " << indicators("beach.jpg");

    for (const QString& file : edited) {
        SCOPED_TRACE(file.toStdString());
        const ExifDump after = exifDump(folder / file.toStdString());
        ASSERT_FALSE(after.isEmpty());
        // Every tag that differs from the baseline must be one a save is allowed to write.
        for (const QString& key : dumpDifferences(before[file], after))
            EXPECT_TRUE(writtenBySave(key)) << "changed: " << key.toStdString() << " from "
                                            << before[file].value(key).toVariant().toString().toStdString() << " to "
                                            << after.value(key).toVariant().toString().toStdString();
        // The typed day at each photo's own time of day.
        for (const char* key : {"ExifIFD:DateTimeOriginal", "ExifIFD:CreateDate"})
            EXPECT_EQ(after.value(key).toString(), "2022:05:01 09:30:05") << key;
        for (const char* key : {"XMP-dc:Description", "IFD0:ImageDescription"})
            EXPECT_EQ(after.value(key).toString(), "Boats at dawn") << key;
        EXPECT_EQ(sorted(listValue(after.value("XMP-dc:Subject"))), QStringList({"Carla", "Dan"}));
        EXPECT_EQ(after.value("XMP-photoshop:City").toString(), "Lyon");
        // IPTC values are checked only for the JPEG and TIFF files; the HEIC file is checked
        // through EXIF and XMP alone.
        if (!file.endsWith(".heic")) {
            EXPECT_EQ(after.value("IPTC:Caption-Abstract").toString(), "Boats at dawn");
            EXPECT_EQ(sorted(listValue(after.value("IPTC:Keywords"))), QStringList({"Carla", "Dan"}));
            EXPECT_EQ(after.value("IPTC:City").toString(), "Lyon");
        }
    }
    // The unselected file must come through the save with an identical dump.
    EXPECT_TRUE(dumpDifferences(untouchedBefore, exifDump(folder / "untouched.jpg")).isEmpty());

    // A backup of each original, byte for byte as it was before the save.
    const fs::path backups = Home::documents() / "ZarvoTag/Backups";
    ASSERT_TRUE(fs::is_directory(backups));
    std::vector<fs::path> copies;
    // Copies are counted at any depth below the backup folder; exactly one per edited file is
    // expected.
    for (const auto& entry : fs::recursive_directory_iterator(backups))
        if (entry.is_regular_file()) copies.push_back(entry.path());
    EXPECT_EQ(copies.size(), 3u);
    for (const fs::path& copy : copies) {
        const QString name = QString::fromStdString(copy.filename().string());
        const auto original = std::find_if(edited.begin(), edited.end(), [&](const QString& f) {
            // A copy belongs to the edited file whose base name starts its name: completeBaseName
            // of "beach.jpg" is "beach", so "beach" followed by anything matches it.
            return name.startsWith(QFileInfo(f).completeBaseName());
        });
        ASSERT_NE(original, edited.end()) << copy;
        // The backup's metadata must equal the baseline taken before the program ran.
        EXPECT_TRUE(dumpDifferences(before[*original], exifDump(copy)).isEmpty()) << copy;
    }
}

// The files' dumps as exiftool reads them; unmarked UTF-8 IPTC read as UTF-8,
// so that converting it is no change.
ExifDump dumpReadingIptcAs(const fs::path& file, const QString& charset) {
    // -j gives JSON, -a keeps duplicate tags, -G1 prefixes each key with its group ("IPTC:City"),
    // and the charset option sets how IPTC text without a character-set mark is read.
    QProcess tool;
    tool.start(QStringLiteral("exiftool"), {"-j", "-a", "-G1", "-charset", "iptc=" + charset,
                                            QString::fromStdString(file.string())});
    // A timeout or empty output gives an empty dump, which the callers reject with
    // ASSERT_FALSE(isEmpty()).
    if (!tool.waitForFinished(30000)) return {};
    const QJsonArray all = QJsonDocument::fromJson(tool.readAllStandardOutput()).array();
    // One file was read, so only the first JSON object matters.
    return all.isEmpty() ? ExifDump{} : all.first().toObject();
}

bool runExiftool(const QStringList& arguments) {
    QProcess tool;
    // The two -q flags also silence warnings, -m lets minor errors pass, and the file is rewritten
    // in place.
    tool.start(QStringLiteral("exiftool"), QStringList{"-q", "-q", "-m", "-overwrite_original"} + arguments);
    // Success needs the tool to finish within 60 s and exit with code 0.
    return tool.waitForFinished(60000) && tool.exitCode() == 0;
}

TEST_F(Journey, ABatchWithOldIptcIsSavedWholeInOneSave) {
    // 60 photos; a tenth hold UTF-8 IPTC without the mark and a stale digest,
    // a tenth Windows-1252 IPTC.
    const fs::path folder = workFolder() / "Batch";
    fs::create_directories(folder);
    QStringList files, utf8, latin;
    for (int i = 1; i <= 60; ++i) {
        // Two-digit zero padding gives "shot-01.jpg" to "shot-60.jpg", so files.first() is
        // shot-01.
        const QString name = QString("shot-%1.jpg").arg(i, 2, 10, QChar('0'));
        fs::copy_file(fs::path(ZT_FIXTURES) / "exif-iptc-gps.jpg", folder / name.toStdString());
        const QString path = QString::fromStdString((folder / name.toStdString()).string());
        files << name;
        // i % 10 == 1 picks 1, 11, …, 51 and i % 10 == 2 picks 2, 12, …, 52: six files each,
        // leaving 48 as copied.
        if (i % 10 == 1) utf8 << path;
        if (i % 10 == 2) latin << path;
    }
    // The empty assignments remove the character-set and envelope version tags, leaving the IPTC
    // unmarked; Keywords appears twice, so two keywords are written.
    const QStringList oldIptc{"-IPTC:CodedCharacterSet=", "-IPTC:EnvelopeRecordVersion=",
                              "-IPTC:Caption-Abstract=La Giralda – إشبيلية 1", "-IPTC:City=Sevilla – Straße 5€",
                              "-IPTC:Keywords=Łódź", "-IPTC:Keywords=Eva"};
    ASSERT_TRUE(runExiftool(QStringList{"-charset", "iptc=UTF8"} + oldIptc + utf8));
    // A fixed digest that the IPTC just written does not match.
    ASSERT_TRUE(runExiftool(QStringList{"-Photoshop:IPTCDigest=0123456789abcdef0123456789abcdef"} + utf8));
    QStringList latinIptc = oldIptc;
    // Index 2 is the caption and 4 the first keyword; the city at index 3 is kept, since its dash,
    // ß and € are all in Windows-1252.
    latinIptc.replace(2, "-IPTC:Caption-Abstract=Straße – 5€");
    latinIptc.replace(4, "-IPTC:Keywords=Crème");
    latinIptc << "-IPTC:Province-State=Île-de-France";  // all its text in Windows-1252
    ASSERT_TRUE(runExiftool(QStringList{"-charset", "iptc=cp1252"} + latinIptc + latin));
    std::map<QString, ExifDump> before;
    for (const QString& file : files) {
        const fs::path path = folder / file.toStdString();
        // Each file is read in the charset it was written in: UTF-8 for the six utf8 files,
        // Windows-1252 for all others.
        before[file] = dumpReadingIptcAs(path, utf8.contains(QString::fromStdString(path.string())) ? "UTF8" : "cp1252");
    }
    // shot-01 is in the UTF-8 group and shot-02 in the Windows-1252 group; these confirm the setup
    // reads back as written.
    ASSERT_EQ(before["shot-01.jpg"].value("IPTC:Caption-Abstract").toString(), "La Giralda – إشبيلية 1");
    ASSERT_EQ(before["shot-02.jpg"].value("IPTC:City").toString(), "Sevilla – Straße 5€");

    startProgram();
    addFolderThroughSidebar(folder);
    ASSERT_TRUE(waitForShownCount(60));
    selectAllFrom(files.first());
    QWidget* inspector = waitFor("imageInspector");
    ASSERT_NE(inspector, nullptr);
    retype(findIn<QLineEdit>(inspector, "descriptionField"), "Semana Santa");
    click(findIn(inspector, "saveButton"));

    // Every photo saved: they are hidden as tagged, and nothing is reported.
    EXPECT_TRUE(waitForShownCount(0, 60000)) << shownFiles().join(", ").toStdString();
    // A short pause so a problem message shown just after the last file hides is still caught.
    QTest::qWait(300);
    EXPECT_EQ(find("saveProblemsMessage"), nullptr) << "a save that worked was reported as failed";

    const QStringList written{"IPTC:Caption-Abstract", "XMP-dc:Description", "IFD0:ImageDescription", "XMP-tiff:ImageDescription",
                              "IPTC:OriginatingProgram", "IPTC:ProgramVersion", "File:CurrentIPTCDigest",
                              "Photoshop:IPTCDigest"};
    // The converted ones are marked UTF-8 now.
    const QStringList marked{"IPTC:CodedCharacterSet", "IPTC:EnvelopeRecordVersion"};
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // Every file is now marked UTF-8, so the cp1252 option, which applies only to unmarked
        // IPTC, does not change how it is read.
        const ExifDump after = dumpReadingIptcAs(folder / file.toStdString(), "cp1252");
        ASSERT_FALSE(after.isEmpty());
        EXPECT_EQ(after.value("IPTC:Caption-Abstract").toString(), "Semana Santa");
        EXPECT_EQ(after.value("XMP-dc:Description").toString(), "Semana Santa");
        EXPECT_EQ(after.value("IPTC:CodedCharacterSet").toString(), "UTF8");
        // Any difference must be a written tag or one of the two new mark tags; all 60 files gain
        // the mark, the 48 plain copies included.
        for (const QString& key : dumpDifferences(before[file], after))
            EXPECT_TRUE(written.contains(key) || marked.contains(key))
                << "changed: " << key.toStdString() << " from "
                << before[file].value(key).toVariant().toString().toStdString() << " to "
                << after.value(key).toVariant().toString().toStdString();
    }
    screenshot("journey-ABatchWithOldIptc");
}

}  // namespace zt::journey
