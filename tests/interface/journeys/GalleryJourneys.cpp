// Journeys 2 and 8: a folder of mixed files in the gallery, and its filters.
#include <QAbstractButton>
#include <QProcess>
#include <QTest>

#include <map>

#include "tests/interface/journeys/Journey.h"

namespace zt::journey {

namespace {

// Runs exiftool quietly, rewriting the file in place, and waits up to 30 s. A timeout or a nonzero
// exit fails the test through ASSERT, but that only returns from this helper, so the caller goes
// on.
void exiftool(const QStringList& arguments) {
    QProcess tool;
    tool.start("exiftool", QStringList{"-q", "-overwrite_original"} + arguments);
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}

QString text(const fs::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

TEST_F(Journey, AFolderOfMixedFilesShowsEveryImageAndTheBrokenOneDoesNotStopThem) {
    const fs::path folder = workFolder() / "Mixed";
    const fs::path elsewhere = workFolder() / "Elsewhere";
    fs::create_directories(folder);
    fs::create_directories(elsewhere);
    const fs::path fixtures(ZT_FIXTURES);
    // 27 readable images of five kinds, a broken one named .jpg, a link to an
    // image in another folder, and a text file that is no image at all.
    const std::vector<std::pair<std::string, int>> kinds{{"exif-iptc-gps.jpg", 6}, {"iptc-only-caption.jpg", 4},
                                                         {"exif-iptc-gps.png", 6}, {"exif-iptc-gps.tif", 6},
                                                         {"exif-iptc-gps.heic", 4}, {"no-metadata.heic", 1}};
    QStringList expected;
    // Each fixture is copied count times with the index put before the extension, so
    // exif-iptc-gps.jpg with i = 3 becomes exif-iptc-gps-3.jpg. The counts 6+4+6+6+4+1 give 27
    // names.
    for (const auto& [fixture, count] : kinds) {
        for (int i = 1; i <= count; ++i) {
            const fs::path source = fixtures / fixture;
            const std::string name = source.stem().string() + "-" + std::to_string(i) + source.extension().string();
            fs::copy_file(source, folder / name);
            expected << QString::fromStdString(name);
        }
    }
    fs::copy_file(fixtures / "exif-iptc-gps.tif", folder / "raw.dng");
    // Writing the two DNG version tags gives raw.dng a DNG version on top of the TIFF fixture's
    // content.
    exiftool({"-DNGVersion=1.4.0.0", "-DNGBackwardVersion=1.1.0.0", text(folder / "raw.dng")});
    fs::copy_file(fixtures / "broken-truncated.jpg", folder / "broken.jpg");
    fs::copy_file(fixtures / "exif-iptc-gps.jpg", elsewhere / "linked-original.jpg");
    fs::create_symlink(elsewhere / "linked-original.jpg", folder / "linked.jpg");
    fs::copy_file(fixtures / "not-an-image.txt", folder / "notes.txt");
    // notes.txt is left out, so the comparison below fails if the text file shows in the grid.
    expected << "raw.dng" << "broken.jpg" << "linked.jpg";
    // 27 copies plus raw.dng, broken.jpg and linked.jpg, checked before the program starts.
    ASSERT_EQ(expected.size(), 30);

    startProgram();
    addFolderThroughSidebar(folder);
    ASSERT_TRUE(waitForShownCount(30)) << shownFiles().join(", ").toStdString();
    QStringList shown = shownFiles();
    // The grid's order is not part of this check, so both lists are sorted before comparing.
    shown.sort();
    expected.sort();
    EXPECT_EQ(shown, expected);

    // Every readable image gets its thumbnail; the broken one shows that it
    // cannot be read, and holds up nothing.
    QStringList readable = expected;
    readable.removeAll("broken.jpg");
    // Each pass scrolls every readable row into view and returns false at the first one without a
    // thumbnail or marked unreadable. qWaitFor repeats the pass until it holds or 30 s pass, and
    // the broken file must end marked unreadable.
    const bool all = waitUntil([&] {
        for (const QString& file : readable) {
            galleryGrid()->scrollTo(rowOf(file));
            if (!hasThumbnail(file) || isUnreadable(file)) return false;
        }
        galleryGrid()->scrollTo(rowOf("broken.jpg"));
        return isUnreadable("broken.jpg");
    }, 30000);
    // Recomputed after the wait so a failure names exactly the files still lacking a thumbnail.
    QStringList missing;
    for (const QString& file : readable)
        if (!hasThumbnail(file) || isUnreadable(file)) missing << file;
    EXPECT_TRUE(all) << "no thumbnail: " << missing.join(", ").toStdString();
    EXPECT_TRUE(isUnreadable("broken.jpg"));
    EXPECT_FALSE(hasThumbnail("broken.jpg"));

    // Indicators: everything the files carry (date, full location, keywords, description).
    EXPECT_TRUE(waitUntil([&] { return indicators("exif-iptc-gps-1.jpg") == (1 | 2 | 8 | 16); }))
        << indicators("exif-iptc-gps-1.jpg");
    // The link leads to a copy of the same fixture, so it must show the same flags.
    EXPECT_EQ(indicators("linked.jpg"), 1 | 2 | 8 | 16);
    EXPECT_EQ(indicators("exif-iptc-gps-1.tif"), 1 | 2 | 8 | 16);
    EXPECT_EQ(indicators("iptc-only-caption-1.jpg"), 16);
    EXPECT_EQ(indicators("broken.jpg"), 0);
    // Leaves the grid at its top for the screenshot TearDown takes.
    galleryGrid()->scrollToTop();
}

TEST_F(Journey, EachDetectorFilterHidesExactlyTheImagesThatCarryItsValue) {
    const fs::path folder = workFolder() / "Filters";
    fs::create_directories(folder);
    const fs::path fixtures(ZT_FIXTURES);
    fs::copy_file(fixtures / "exif-iptc-gps.jpg", folder / "everything.jpg");
    fs::copy_file(fixtures / "iptc-only-caption.jpg", folder / "caption.jpg");
    fs::copy_file(fixtures / "xmp-only-keywords.jpg", folder / "keywords.jpg");
    fs::copy_file(fixtures / "iptc-city-xmp-country.jpg", folder / "city.jpg");
    fs::copy_file(fixtures / "exif-iptc-gps.jpg", folder / "dated.jpg");
    // -all= strips every tag before the date is written, so dated.jpg carries only the date (1).
    // bare.jpg below is stripped and left with nothing (0).
    exiftool({"-all=", "-DateTimeOriginal=2020:02:03 04:05:06", text(folder / "dated.jpg")});
    fs::copy_file(fixtures / "exif-iptc-gps.jpg", folder / "bare.jpg");
    exiftool({"-all=", text(folder / "bare.jpg")});
    // What each carries: date 1, full location 2, partial location 4, keywords 8, description 16.
    const std::map<QString, int> carried{{"everything.jpg", 1 | 2 | 8 | 16}, {"caption.jpg", 16},
                                         {"keywords.jpg", 8 | 4},              {"city.jpg", 4},
                                         {"dated.jpg", 1},                   {"bare.jpg", 0}};

    startProgram();
    addFolderThroughSidebar(folder);
    ASSERT_TRUE(waitForShownCount(6)) << shownFiles().join(", ").toStdString();
    // bare.jpg's expected 0 is also the value while unknown, so the wait can only be on files with
    // nonzero flags. The 500 ms that follow let the rest settle before all six are checked.
    ASSERT_TRUE(waitUntil([&] { return indicators("everything.jpg") != 0 && indicators("caption.jpg") != 0; }));
    QTest::qWait(500);
    for (const auto& [file, flags] : carried) EXPECT_EQ(indicators(file), flags) << file.toStdString();

    const std::vector<std::pair<QString, int>> filters{{"filterIndicatorDate", 1},
                                                       {"filterIndicatorLocation", 2},
                                                       {"filterIndicatorKeyword", 8},
                                                       {"filterIndicatorDescription", 16}};
    // For each filter, expected holds the files lacking its flag. The date (1) hides
    // everything.jpg and dated.jpg. Location (2) hides only everything.jpg, because keywords.jpg
    // and city.jpg carry partial location (4).
    for (const auto& [button, flag] : filters) {
        SCOPED_TRACE(button.toStdString());
        QStringList expected;
        for (const auto& [file, flags] : carried)
            if (!(flags & flag)) expected << file;
        expected.sort();
        auto* filter = waitFor<QAbstractButton>(button);
        ASSERT_NE(filter, nullptr);
        ASSERT_TRUE(waitUntil([&] { return filter->isEnabled(); }));
        click(filter);
        EXPECT_TRUE(waitUntil([&] {
            QStringList shown = shownFiles();
            shown.sort();
            return shown == expected;
        })) << "shown: " << shownFiles().join(", ").toStdString() << "; expected: " << expected.join(", ").toStdString();
        if (flag == 16) break;  // the last filter stays on for the picture
        // A second click turns the filter off, and all six files must come back so the next filter
        // starts from the unfiltered grid.
        click(filter);
        EXPECT_TRUE(waitForShownCount(6)) << "the filter did not go off: " << shownFiles().join(", ").toStdString();
    }
}

}  // namespace zt::journey
