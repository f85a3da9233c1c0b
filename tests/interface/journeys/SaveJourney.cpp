// Journey 3: three images edited together in the inspector and saved.
#include <QAbstractButton>
#include <QFileInfo>
#include <QJsonArray>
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
    static const QStringList names{"DateTimeOriginal", "CreateDate",     "Caption-Abstract", "Description",
                                   "ImageDescription", "Keywords",       "Subject",          "City",
                                   "OriginatingProgram", "ProgramVersion", "CurrentIPTCDigest", "IPTCDigest",
                                   // where the data blocks moved to in the rewritten file
                                   "StripOffsets", "MediaDataSize", "MediaDataOffset"};
    return names.contains(key.section(':', -1));
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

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
    fs::create_directories(Home::documents());
    const QStringList edited{"beach.jpg", "harbour.tif", "market.heic"};
    fs::copy_file(fs::path(ZT_FIXTURES) / "exif-iptc-gps.jpg", folder / "beach.jpg");
    fs::copy_file(fs::path(ZT_FIXTURES) / "exif-iptc-gps.tif", folder / "harbour.tif");
    fs::copy_file(fs::path(ZT_FIXTURES) / "exif-iptc-gps.heic", folder / "market.heic");
    fs::copy_file(fs::path(ZT_FIXTURES) / "exif-iptc-gps.jpg", folder / "untouched.jpg");
    for (const QString& file : edited) {
        QProcess strip;
        strip.start("exiftool", {"-q", "-overwrite_original", "-Caption-Abstract=", "-Description=",
                                 "-ImageDescription=", QString::fromStdString((folder / file.toStdString()).string())});
        ASSERT_TRUE(strip.waitForFinished(30000));
    }
    std::map<QString, ExifDump> before;
    for (const QString& file : edited) before[file] = exifDump(folder / file.toStdString());
    const ExifDump untouchedBefore = exifDump(folder / "untouched.jpg");

    startProgram();
    changeSettings({{"makeCopyButton", true}});
    addFolderThroughSidebar(folder);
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
    retype(findIn<QLineEdit>(inspector, "descriptionField"), "Boats at dawn");
    retype(findIn<QLineEdit>(inspector, "dateField"), "May 1, 2022");
    QWidget* people = findIn(inspector, "peopleTokensField");
    ASSERT_NE(people, nullptr);
    auto* tokenInput = findIn<QLineEdit>(people, "tokenInput");
    ASSERT_NE(tokenInput, nullptr);
    QTest::mouseClick(tokenInput, Qt::LeftButton);
    QTest::keyClick(tokenInput, Qt::Key_Backspace);
    QTest::keyClick(tokenInput, Qt::Key_Backspace);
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
        for (const QString& key : dumpDifferences(before[file], after))
            EXPECT_TRUE(writtenBySave(key)) << "changed: " << key.toStdString() << " from "
                                            << before[file].value(key).toVariant().toString().toStdString() << " to "
                                            << after.value(key).toVariant().toString().toStdString();
        for (const char* key : {"ExifIFD:DateTimeOriginal", "ExifIFD:CreateDate"})
            EXPECT_EQ(after.value(key).toString(), "2022:05:01 00:00:00") << key;
        for (const char* key : {"XMP-dc:Description", "IFD0:ImageDescription"})
            EXPECT_EQ(after.value(key).toString(), "Boats at dawn") << key;
        EXPECT_EQ(sorted(listValue(after.value("XMP-dc:Subject"))), QStringList({"Carla", "Dan"}));
        EXPECT_EQ(after.value("XMP-photoshop:City").toString(), "Lyon");
        if (!file.endsWith(".heic")) {
            EXPECT_EQ(after.value("IPTC:Caption-Abstract").toString(), "Boats at dawn");
            EXPECT_EQ(sorted(listValue(after.value("IPTC:Keywords"))), QStringList({"Carla", "Dan"}));
            EXPECT_EQ(after.value("IPTC:City").toString(), "Lyon");
        }
    }
    EXPECT_TRUE(dumpDifferences(untouchedBefore, exifDump(folder / "untouched.jpg")).isEmpty());

    // A backup of each original, byte for byte as it was before the save.
    const fs::path backups = Home::documents() / "ZarvoTag/Backups";
    ASSERT_TRUE(fs::is_directory(backups));
    std::vector<fs::path> copies;
    for (const auto& entry : fs::recursive_directory_iterator(backups))
        if (entry.is_regular_file()) copies.push_back(entry.path());
    EXPECT_EQ(copies.size(), 3u);
    for (const fs::path& copy : copies) {
        const QString name = QString::fromStdString(copy.filename().string());
        const auto original = std::find_if(edited.begin(), edited.end(), [&](const QString& f) {
            return name.startsWith(QFileInfo(f).completeBaseName());
        });
        ASSERT_NE(original, edited.end()) << copy;
        EXPECT_TRUE(dumpDifferences(before[*original], exifDump(copy)).isEmpty()) << copy;
    }
}

}  // namespace zt::journey
