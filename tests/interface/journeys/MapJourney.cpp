// Journey 5: a pin dropped on the map by a long press, named, applied and saved.
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <cmath>

#include "interface/controls/map/MapView.h"
#include "tests/interface/journeys/Journey.h"

namespace zt::journey {

// Journey fixture with one helper that opens the full-screen map for a single copied photo; both
// tests below start from it.
class MapJourney : public Journey {
protected:
    // Starts the program on one photo in `folder` and opens the big map from
    // its inspector; none when a step failed.
    ui::MapView* bigMapFor(const fs::path& folder, const QString& file) {
        fs::create_directories(folder);
        fs::copy_file(fs::path(ZT_FIXTURES) / "exif-iptc-gps.jpg", folder / file.toStdString());
        startProgram();
        addFolderThroughSidebar(folder);
        // The gallery must list the copied file before it can be selected; every failed wait makes
        // the helper return null, which each test turns into a failed assertion.
        if (!waitForShownCount(1)) return nullptr;
        selectFiles({file});
        QWidget* inspector = waitFor("imageInspector");
        if (!inspector) return nullptr;
        // The inspector's expand button is what opens the full-screen map panel that is waited for
        // next.
        click(findIn(inspector, "expandButton"));
        QWidget* panel = waitFor("fullScreenMap");
        // The map view is looked up only inside that panel.
        return panel ? findIn<ui::MapView>(panel, "mapView") : nullptr;
    }
};

TEST_F(MapJourney, APinDroppedOnTheMapIsNamedAppliedAndSavedAsTheFilesPosition) {
    const fs::path folder = workFolder() / "Hike";
    auto* map = bigMapFor(folder, "summit.jpg");
    ASSERT_NE(map, nullptr) << "the big map did not open";

    // A long press away from the file's own pin.
    const QPoint point(map->width() / 3, map->height() / 3);
    // Taken before the press and from the same pixel, so the expected position is exactly what the
    // map reports for that point; on a 900 by 600 view the point is (300, 200).
    const ZVCoordinate2D expected = map->coordinateForPoint(point);
    QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, point);
    // Holding the button for 900 ms between press and release is what makes this a long press
    // rather than a click.
    QTest::qWait(900);
    QTest::mouseRelease(map, Qt::LeftButton, Qt::NoModifier, point);

    auto* name = waitFor<QLineEdit>("calloutTextField");
    ASSERT_NE(name, nullptr) << "no callout for the dropped pin";
    name->setFocus();
    // Ctrl+A selects any name the callout already holds, so the typed name replaces it instead of
    // being appended.
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, "Lookout");
    click(waitFor("calloutApplyButton"));

    QWidget* save = nullptr;
    // The lambda keeps the button it found so that this same button is clicked, and it is polled
    // until enabled, not merely present.
    ASSERT_TRUE(waitUntil([&] { return (save = findIn(find("imageInspector"), "saveButton")) && save->isEnabled(); }))
        << "no save button to click after applying the pin";
    click(save);
    ExifDump numbers;
    // The file is read again on each poll until its latitude is within 1e-5 degrees (about a
    // metre) of the pin's; the last read stays in numbers for the checks below.
    EXPECT_TRUE(waitUntil([&] {
        numbers = exifDump(folder / "summit.jpg", true);
        return std::abs(numbers.value("Composite:GPSLatitude").toDouble() - expected.latitude) < 1e-5;
    })) << "the file's position is not the pin's";
    EXPECT_NEAR(numbers.value("Composite:GPSLatitude").toDouble(), expected.latitude, 1e-5);
    // Longitude is checked only here, from the last read, because the wait looked at latitude
    // alone.
    EXPECT_NEAR(numbers.value("Composite:GPSLongitude").toDouble(), expected.longitude, 1e-5);
}

// A pin dropped in downtown Windsor is named after Windsor, not after the
// larger Detroit across the river.
TEST_F(MapJourney, APinDroppedInWindsorIsNamedWindsorNotTheCityAcrossTheBorder) {
    auto* map = bigMapFor(workFolder() / "Trip", "river.jpg");
    ASSERT_NE(map, nullptr) << "the big map did not open";

    const ZVCoordinate2D windsor{42.3149, -83.0364};
    // A region 0.2 by 0.2 degrees centred on Windsor; the short wait lets it apply before the
    // coordinate is turned into a pixel.
    map->setRegion({windsor, 0.2, 0.2});
    QTest::qWait(200);
    const QPoint point = map->pointForCoordinate(windsor).toPoint();
    QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, point);
    QTest::qWait(900);
    QTest::mouseRelease(map, Qt::LeftButton, Qt::NoModifier, point);

    auto* name = waitFor<QLineEdit>("calloutTextField");
    ASSERT_NE(name, nullptr) << "no callout for the dropped pin";
    // The name is filled in after the callout appears, so the test waits for any text before
    // checking how it starts.
    EXPECT_TRUE(waitUntil([&] { return !name->text().isEmpty(); })) << "the pin was given no name";
    EXPECT_TRUE(name->text().startsWith("Windsor")) << name->text().toStdString();
    EXPECT_FALSE(name->text().contains("Detroit")) << name->text().toStdString();
}

}  // namespace zt::journey
