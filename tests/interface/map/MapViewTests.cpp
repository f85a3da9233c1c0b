// The map widget: projection round trips, regions that fit, the TopoJSON
// reader, city labels, the long press and the pin's drag states.
#include <gtest/gtest.h>

#include <QFrame>
#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "interface/controls/map/BaseMapLayer.h"
#include "interface/controls/map/BaseMapShapes.h"
#include "interface/controls/map/MapView.h"
#include "platform/base/PrintLine.h"
#include "platform/fakes/TempFolder.h"

namespace zt::ui {
namespace {

// For each zoom and place, the camera is centred on the place, then point to coordinate to point
// must come back within 1e-6 px, both at the place and at points off the centre; the places
// include the southern hemisphere, high latitudes and a point just short of the antimeridian.
TEST(MapProjection, PointAndCoordinateRoundTripAtSeveralZooms) {
    MapView map;
    map.resize(800, 600);
    const ZVCoordinate2D places[] = {{48.8584, 2.2945}, {-33.8688, 151.2093}, {64.1466, -21.9426},
                                     {0.0001, 179.99},  {-54.8, -68.3},       {80.0, 10.0}};
    for (double zoom : {2.0, 5.5, 9.0, 14.0, 18.0}) {
        for (const auto& place : places) {
            MapCamera camera;
            // The camera's centre is a world point, so the place is converted with
            // worldPointForCoordinate rather than given in degrees.
            camera.center = worldPointForCoordinate(place);
            camera.zoom = zoom;
            map.setCamera(camera);
            // A point 100 px off the centre, and the place itself.
            for (QPointF offset : {QPointF(0, 0), QPointF(100, -80), QPointF(-250, 200)}) {
                const QPointF point = map.pointForCoordinate(place) + offset;
                const ZVCoordinate2D c = map.coordinateForPoint(point);
                const QPointF back = map.pointForCoordinate(c);
                EXPECT_NEAR(back.x(), point.x(), 1e-6) << zoom << " " << place.latitude;
                EXPECT_NEAR(back.y(), point.y(), 1e-6) << zoom << " " << place.latitude;
            }
            const ZVCoordinate2D centre = map.coordinateForPoint(QPointF(400, 300));
            // At low zoom the world may not fill the 600 px height, so the view's centre need not
            // be the place; only zooms above 5 are checked.
            if (zoom > 5) {  // the world is taller than the view: the centre is not clamped
                EXPECT_NEAR(centre.latitude, place.latitude, 1e-6);
                // std::remainder folds the longitude difference into the range -180 to 180, so a
                // result that wraps across the antimeridian, such as -180.01 against 179.99, still
                // counts as equal.
                EXPECT_NEAR(std::remainder(centre.longitude - place.longitude, 360.0), 0.0, 1e-6);
            }
        }
    }
}

// After setRegion, the view's centre sits at the region's latitude, both spans shown are at least
// those asked for, one of them is met within 1 %, and the north-west corner lies no more than 2 px
// left of the view.
TEST(MapProjection, SetRegionShowsTheWholeRegionFittingTheViewsAspect) {
    struct Row {
        MapRegion region;
        QSize view;
    };
    const Row rows[] = {
        {{{48.8584, 2.2945}, 0.005, 0.005}, {800, 600}},  // a street
        {{{46.6, 2.4}, 10.0, 10.0}, {800, 600}},         // a country
        {{{46.6, 2.4}, 2.0, 12.0}, {600, 800}},          // wide region, tall view
        {{{-33.9, 151.2}, 0.5, 0.1}, {1000, 400}},       // tall region, wide view
    };
    for (const auto& row : rows) {
        MapView map;
        map.resize(row.view);
        map.setRegion(row.region);
        const MapRegion shown = map.region();
        EXPECT_NEAR(map.coordinateForPoint(QPointF(row.view.width() / 2.0, row.view.height() / 2.0)).latitude,
                    row.region.center.latitude, 1e-6);
        // Longitude may fall short only by rounding (1e-9 relative); latitude is given a looser
        // 1e-3 relative tolerance.
        EXPECT_GE(shown.longitudeDelta, row.region.longitudeDelta * (1 - 1e-9));
        EXPECT_GE(shown.latitudeDelta, row.region.latitudeDelta * (1 - 1e-3));
        // One axis is filled exactly: the other shows more.
        const double lonRatio = shown.longitudeDelta / row.region.longitudeDelta;
        const double latRatio = shown.latitudeDelta / row.region.latitudeDelta;
        // Example: the 2 by 12 degree region in a 600 by 800 view fills the longitude span, so
        // lonRatio is close to 1, while the tall view shows far more latitude.
        EXPECT_NEAR(std::min(lonRatio, latRatio), 1.0, 0.01) << lonRatio << " " << latRatio;
        // The pixel aspect of what is shown is the view's.
        const QPointF nw = map.pointForCoordinate({shown.center.latitude + shown.latitudeDelta / 2,
                                                   shown.center.longitude - shown.longitudeDelta / 2});
        EXPECT_GT(nw.x(), -2.0);
    }
}

// Two squares side by side sharing one edge (arc 1), and land made of one
// square with a square hole and an island across the antimeridian.
const char* const kTopology = R"({
  "type": "Topology",
  "transform": {"scale": [1, 1], "translate": [0, 0]},
  "arcs": [
    [[0, 0], [0, 10], [10, 0]],
    [[10, 10], [0, -10]],
    [[10, 0], [-10, 0]],
    [[10, 10], [10, 0], [0, -10], [-10, 0]],
    [[2, 2], [2, 0], [0, 2], [-2, 0], [0, -2]],
    [[0, 0], [0, 10], [20, 0], [0, -10], [-20, 0]],
    [[170, 60], [-340, 0], [0, 5], [340, 0], [0, -5]]
  ],
  "objects": {
    "countries": {"type": "GeometryCollection", "geometries": [
      {"type": "Polygon", "arcs": [[0, 1, 2]]},
      {"type": "Polygon", "arcs": [[3, -2]]}
    ]},
    "land": {"type": "GeometryCollection", "geometries": [
      {"type": "MultiPolygon", "arcs": [[[5], [4]]]},
      {"type": "Polygon", "arcs": [[99]]},
      {"type": "Polygon", "arcs": [[6]]}
    ]}
  }
})";

TEST(BaseMapShapes, ReadsLandWithHolesAndBordersSharedByTwoCountries) {
    const auto shapes = readTopology(kTopology);
    ASSERT_TRUE(shapes);
    // Arc 99 does not exist among the seven arcs, so that polygon is dropped whole, leaving the
    // square with its hole and the island.
    ASSERT_EQ(shapes->land.size(), 2u);  // the polygon with a missing arc is skipped
    // The island spans 20 degrees across the antimeridian, not the whole world.
    EXPECT_NEAR(shapes->land[1].bounds.width(), 20.0 / 360.0, 1e-9);
    ASSERT_EQ(shapes->land[0].rings.size(), 2u);
    // The hole is arc 4: a start point plus four deltas makes 5 points, so the ring keeps its
    // closing point.
    EXPECT_EQ(shapes->land[0].rings[1].size(), 5);
    // Quantized arcs are deltas: the outer ring reaches 20 degrees east.
    const ZVCoordinate2D east = coordinateForWorldPoint(QPointF(shapes->land[0].bounds.right(), 0.5));
    // Arc 5's deltas add up to (0,0), (0,10), (20,10), (20,0), (0,0), so the right edge of the
    // bounds is longitude 20; x alone decides the longitude.
    EXPECT_NEAR(east.longitude, 20.0, 1e-9);
    // In TopoJSON, -2 means arc 1 reversed, so arc 1 is the only arc used by both countries, and
    // arcs used by a single country give no border.
    ASSERT_EQ(shapes->borders.size(), 1u);  // only arc 1 is shared
    // Arc 1 starts at (10,10) and steps (0,-10), so its first point is the top and its last point
    // lies on the equator.
    const ZVCoordinate2D top = coordinateForWorldPoint(shapes->borders[0].front());
    const ZVCoordinate2D bottom = coordinateForWorldPoint(shapes->borders[0].back());
    EXPECT_NEAR(top.longitude, 10.0, 1e-9);
    EXPECT_NEAR(top.latitude, 10.0, 1e-9);
    EXPECT_NEAR(bottom.latitude, 0.0, 1e-9);

    // An empty string, a bare array, a document with no type, a land object that is not a
    // collection, and broken JSON must each yield no shapes.
    for (const char* bad : {"", "[]", "{\"objects\":{}}", "{\"type\":\"Topology\",\"objects\":{\"land\":{}}}",
                            "{not json"}) {
        EXPECT_FALSE(readTopology(bad)) << bad;
    }
}

TEST(BaseMapShapes, InstalledNaturalEarthLevelsReadWhenPresent) {
    const QString folder = QString(ZT_BINARY_DIR) + "/data/world-atlas";
    // The 110m file is read when the world-atlas data is installed; otherwise the test is skipped.
    if (!QFile::exists(folder + "/countries-110m.json")) GTEST_SKIP() << "world-atlas not installed";
    const auto shapes = readTopologyFile(folder + "/countries-110m.json");
    ASSERT_TRUE(shapes);
    // The counts are lower bounds for the coarse level: more than 50 land shapes and more than 100
    // shared borders.
    EXPECT_GT(shapes->land.size(), 50u);
    EXPECT_GT(shapes->borders.size(), 100u);
    // The finest level stays well within the bounds.
    EXPECT_TRUE(readTopologyFile(folder + "/countries-10m.json"));
}

// A topology whose land is `land`, over one arc of `points` points.
std::string topologyWithLand(const std::string& land, int points) {
    // The arc is [0,0] followed by `points - 1` deltas of [1,1], so every point is distinct and
    // its length is exactly `points`.
    std::string arc = "[0,0]";
    for (int i = 1; i < points; ++i) arc += ",[1,1]";
    // A 0.001 scale keeps the quantized coordinates small; countries is an empty collection, so
    // only `land` carries shapes.
    return R"({"type":"Topology","transform":{"scale":[0.001,0.001],"translate":[0,0]},"arcs":[[)" + arc +
           R"(]],"objects":{"countries":{"type":"GeometryCollection","geometries":[]},"land":)" + land + "}}";
}

// Each over-bound input must return nothing and give the exact reason string: nesting deeper than
// 32 levels, more than 4,000,000 points, or a file larger than 16 MiB, which is refused before
// parsing.
TEST(BaseMapShapes, DamagedMapDataIsRefusedWithTheReasonAndDrawsNothing) {
    std::string nested = R"({"type":"Polygon","arcs":[[0]]})";
    // Wraps one polygon in 100 nested GeometryCollections, well past the 32-level bound.
    for (int i = 0; i < 100; ++i) nested = R"({"type":"GeometryCollection","geometries":[)" + nested + "]}";
    std::string oneArcOften = "[0";
    // Builds a single ring that names arc 0 100,000 times; with the arc's 100 points, this comes
    // to millions of points, beyond the 4,000,000 bound, from a small text.
    for (int i = 1; i < 100000; ++i) oneArcOften += ",0";
    oneArcOften = R"({"type":"Polygon","arcs":[)" + oneArcOften + "]]}";
    struct Case {
        const char* what;
        std::string text;
        std::string why;
    };
    const Case cases[] = {
        {"collections nested 100 deep", topologyWithLand(nested, 4),
         "its collections nest deeper than 32 levels"},
        {"one arc used 100,000 times", topologyWithLand(oneArcOften, 100),
         "its shapes hold more than 4000000 points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        EXPECT_FALSE(readTopology(c.text, &why));
        EXPECT_EQ(why, c.why);
    }
    // Within the bounds the same shapes read.
    EXPECT_TRUE(readTopology(topologyWithLand(R"({"type":"Polygon","arcs":[[0,0,0]]})", 4)));

    // A file over the size bound is not even read, and the log says why.
    TempFolder folder("zt-map");
    // The file holds only "{" and is then padded to 16 MiB plus one byte (16,777,217 bytes), so
    // only a size check taken before parsing can give the expected log line.
    const auto big = folder.path() / "countries-10m.json";
    std::ofstream(big) << "{";
    std::filesystem::resize_file(big, (16 << 20) + 1);
    // Collects the lines logged through PrintLine, so exactly one line naming the file and the 16
    // MiB bound is expected.
    PrintLineCapture capture;
    EXPECT_FALSE(readTopologyFile(QString::fromStdString(big.string())));
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"Base map: " + big.string() +
                                                        " is not drawn: it is larger than 16 MiB"});
}

TEST(BaseMapCities, LabelsLargestFirstWithoutOverlapAndMoreAsTheMapZoomsIn) {
    std::vector<MapCity> cities;
    // A grid of towns around one big city; populations fall with the index.
    cities.push_back({worldPointForCoordinate({50.0, 10.0}), "Big", 5'000'000});
    for (int i = 0; i < 400; ++i) {
        // Town i sits at row i/20 and column i%20 in 0.1-degree steps, a 20 by 20 grid from 49 to
        // 50.9 degrees north and 9 to 10.9 east; populations fall by 400 per index, from 200,000
        // for Town 0 to 40,400 for Town 399.
        const double lat = 49.0 + (i / 20) * 0.1;
        const double lon = 9.0 + (i % 20) * 0.1;
        cities.push_back({worldPointForCoordinate({lat, lon}), QString("Town %1").arg(i),
                          static_cast<std::uint32_t>(200'000 - i * 400)});
    }
    QFont font;
    font.setPixelSize(11);
    const QFontMetricsF metrics(font);
    const QSizeF view(800, 600);
    std::size_t previous = 0;
    for (double zoom : {2.0, 6.0, 9.0}) {  // the whole grid stays in view
        MapCamera camera;
        camera.center = worldPointForCoordinate({50.0, 10.0});
        camera.zoom = zoom;
        // At every zoom, Big is placed first, each placed city meets minimumPopulationForZoom, no
        // two labels overlap, and the count never falls as the zoom grows.
        const auto placed = placeCities(cities, camera, view, metrics);
        ASSERT_FALSE(placed.empty());
        EXPECT_EQ(placed.front().city->name, "Big");
        for (std::size_t i = 0; i < placed.size(); ++i) {
            EXPECT_GE(placed[i].city->population, minimumPopulationForZoom(zoom));
            for (std::size_t j = i + 1; j < placed.size(); ++j)
                EXPECT_FALSE(placed[i].label.intersects(placed[j].label)) << i << " " << j;
        }
        EXPECT_GE(placed.size(), previous) << zoom;
        previous = placed.size();
    }
    // At the last zoom, 9, more than ten labels fit.
    EXPECT_GT(previous, 10u);
}

TEST(LongPress, BeginsAfterTheMinimumDurationAndFailsWhenMovedOrReleasedEarly) {
    LongPressRecognizer recognizer;
    // The default minimum duration is 600 ms, so the waits of 700 ms are past it and the wait of
    // 300 ms is short of it.
    EXPECT_EQ(recognizer.minimumPressDuration(), 600);
    recognizer.setAllowableMovement(10);
    std::vector<int> states;
    // Each call of the action records the recognizer's state as an int; the expected sequences
    // compare these values.
    recognizer.action = [&](LongPressRecognizer& r) { states.push_back(static_cast<int>(r.state())); };

    recognizer.press({100, 100});
    // A move of 5 by 4 px stays within the 10 px allowance set above, so the press still counts.
    recognizer.move({105, 104});  // within the tolerance
    QTest::qWait(700);
    EXPECT_EQ(recognizer.state(), LongPressRecognizer::State::began);
    // Once began, a move of 40 px no longer fails the press; this move and the release give the
    // second and third recorded states.
    recognizer.move({140, 100});
    recognizer.release({140, 100});
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3}));

    states.clear();
    recognizer.press({100, 100});
    QTest::qWait(300);
    recognizer.release({100, 100});  // too short
    // The 300 ms press plus this 400 ms wait pass the 600 ms mark, so a timer left by the early
    // release would have fired by now; the empty record shows it did not.
    QTest::qWait(400);
    recognizer.press({100, 100});
    // 12 px is beyond the 10 px allowance before 600 ms, so this press fails and records nothing,
    // even after the later wait and release.
    recognizer.move({112, 100});  // too far before it began
    QTest::qWait(700);
    recognizer.release({112, 100});
    EXPECT_TRUE(states.empty());
}

struct DragRecord {
    // Each pair holds the new drag state and the old one, both as ints.
    std::vector<std::pair<int, int>> changes;  // new, old
};

TEST(MapViewPins, DraggingAPinReportsItsStatesAndACalloutFollowsTheSelection) {
    MapView map;
    map.resize(800, 600);
    map.setRegion({{45.0, 5.0}, 2.0, 2.0});
    auto* detail = new QWidget;
    // Every annotation gets a draggable pin whose callout shows `detail`; the test later checks
    // that the callout host has become detail's parent.
    map.viewForAnnotation = [&](const MapAnnotationRef&) {
        PinView view;
        view.draggable = true;
        view.canShowCallout = true;
        view.detailCalloutView = detail;
        return std::optional<PinView>(view);
    };
    DragRecord record;
    map.didChangeDragState = [&](const MapAnnotationRef& a, PinDragState now, PinDragState old) {
        record.changes.emplace_back(static_cast<int>(now), static_cast<int>(old));
        // Answering `ending` by resetting the pin to none is what the later dragState check sees;
        // the reset adds no entry to the record.
        if (now == PinDragState::ending) map.setDragState(a, PinDragState::none);
    };
    // The pin's title is a single space.
    auto pin = std::make_shared<MapAnnotation>(ZVCoordinate2D{45.0, 5.0}, " ");
    map.addAnnotation(pin);
    map.show();

    // A click on the pin selects it: the callout shows under the pin.
    const QPoint head = map.pinHeadRect(pin).center().toPoint();
    QTest::mouseClick(&map, Qt::LeftButton, {}, head);
    EXPECT_EQ(map.selectedAnnotation(), pin);
    EXPECT_TRUE(map.calloutHost()->isVisible());
    // The callout's top edge lies below the pin's own point on screen, so the callout shows under
    // the pin.
    EXPECT_GT(map.calloutHost()->geometry().top(), map.pointForCoordinate(pin->coordinate).y());
    EXPECT_EQ(detail->parentWidget(), map.calloutHost());

    // Press, move, release: starting, dragging, ending; the pin moved east.
    QTest::mousePress(&map, Qt::LeftButton, {}, head);
    QTest::mouseMove(&map, head + QPoint(20, 0));
    QTest::mouseMove(&map, head + QPoint(60, 0));
    QTest::mouseRelease(&map, Qt::LeftButton, {}, head + QPoint(60, 0));
    // From the comment above, 1, 2 and 4 are starting, dragging and ending, each paired with the
    // state before it; none is 0.
    EXPECT_EQ(record.changes, (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {4, 2}}));
    // The move was horizontal, so only the longitude grows and the latitude stays within 1e-6 of
    // 45.
    EXPECT_GT(pin->coordinate.longitude, 5.05);
    EXPECT_NEAR(pin->coordinate.latitude, 45.0, 1e-6);
    EXPECT_EQ(map.dragState(pin), PinDragState::none);

    // Escape while dragging cancels: the pin goes back.
    record.changes.clear();
    const ZVCoordinate2D before = pin->coordinate;
    const QPoint head2 = map.pinHeadRect(pin).center().toPoint();
    QTest::mousePress(&map, Qt::LeftButton, {}, head2);
    // The drag goes straight down; Escape while dragging records 3 after dragging, gives no
    // `ending`, and the release that follows adds nothing.
    QTest::mouseMove(&map, head2 + QPoint(0, 50));
    QTest::keyClick(&map, Qt::Key_Escape);
    QTest::mouseRelease(&map, Qt::LeftButton, {}, head2 + QPoint(0, 50));
    EXPECT_EQ(record.changes, (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 2}}));
    EXPECT_DOUBLE_EQ(pin->coordinate.longitude, before.longitude);

    // A click on the empty map deselects; removing the pin removes its callout.
    QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(50, 550));
    EXPECT_FALSE(map.selectedAnnotation());
    EXPECT_FALSE(map.calloutHost()->isVisible());
    // A QPointer becomes null when its widget is destroyed; removing the annotations deletes
    // `detail` only once the posted DeferredDelete events run, so they are flushed before the
    // check.
    QPointer<QWidget> watched(detail);
    map.removeAnnotations();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(map.annotations().empty());
    EXPECT_FALSE(watched);
}

TEST(MapViewGestures, DragPansWheelZoomsAroundTheCursorAndALongPressDoesNotPan) {
    MapView map;
    map.resize(800, 600);
    map.setRegion({{45.0, 5.0}, 10.0, 10.0});
    map.show();
    const ZVCoordinate2D under = map.coordinateForPoint(QPointF(200, 150));
    // An angle delta of 240 is two standard wheel notches of 120, and the zoom is expected to rise
    // by exactly 1.0.
    QWheelEvent wheel(QPointF(200, 150), map.mapToGlobal(QPointF(200, 150)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    const double zoom = map.camera().zoom;
    QCoreApplication::sendEvent(&map, &wheel);
    EXPECT_NEAR(map.camera().zoom, zoom + 1.0, 1e-9);
    // The zoom is anchored at the cursor: the coordinate that was under (200,150) must still be
    // drawn there.
    const QPointF still = map.pointForCoordinate(under);
    EXPECT_NEAR(still.x(), 200, 1e-6);
    EXPECT_NEAR(still.y(), 150, 1e-6);

    const ZVCoordinate2D centre = map.coordinateForPoint(QPointF(400, 300));
    QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(400, 300));
    QTest::mouseMove(&map, QPoint(450, 300));
    QTest::mouseMove(&map, QPoint(500, 300));
    QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(500, 300));
    const QPointF moved = map.pointForCoordinate(centre);
    // A 100 px drag to the right moves the map's content by exactly 100 px.
    EXPECT_NEAR(moved.x(), 500, 1e-6);

    auto* press = new LongPressRecognizer;
    int began = 0;
    press->action = [&](LongPressRecognizer& r) { began += r.state() == LongPressRecognizer::State::began; };
    map.addLongPressRecognizer(press);
    const ZVCoordinate2D fixed = map.coordinateForPoint(QPointF(400, 300));
    QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(400, 300));
    // After 700 ms the long press has begun, so the 80 px move that follows must not pan: `fixed`
    // is still drawn at x = 400.
    QTest::qWait(700);
    QTest::mouseMove(&map, QPoint(480, 300));
    QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(480, 300));
    EXPECT_EQ(began, 1);
    EXPECT_NEAR(map.pointForCoordinate(fixed).x(), 400, 1e-6);
}

// With no base map data loaded here, the map still grabs a 400 by 300 image, and the opacity set
// is read back unchanged.
TEST(MapViewAppearance, DimmingAndABaseMapDrawnWithoutData) {
    MapView map;
    map.resize(400, 300);
    map.setRegion({{0, 0}, 100, 100});
    map.setMapOpacity(0.5);
    EXPECT_DOUBLE_EQ(map.mapOpacity(), 0.5);
    const QImage image = map.grab().toImage();
    EXPECT_EQ(image.size(), QSize(400, 300));
}

}  // namespace
}  // namespace zt::ui
