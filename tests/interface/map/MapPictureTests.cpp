// Pictures of the map panels as a user sees them, offline, over the installed
// Natural Earth data and the gazetteer: world, country and city zoom with a
// dropped pin and its callout, a pin in mid-ocean, the full-screen map and the
// search panel. Kept as build artefacts in screenshots/, with frame times.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <cstdio>

#include "MapTestSupport.h"
#include "interface/controls/map/BaseMapLayer.h"
#include "interface/panels/map/FullScreenMapView.h"
#include "interface/panels/map/LocationSearchPanels.h"
#include "interface/panels/map/MapPanel.h"
#include "platform/qt/QtMainQueue.h"

namespace zt::ui::testing {
namespace {

// Runs the Qt event loop for at least `ms` milliseconds, in slices of up to 20 ms, so queued
// posts, timers and repaints run before the next grab; a plain sleep would leave them waiting in
// the queue.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Pumps events until the pin controller stops geocoding or 60 s have passed, and returns true only
// if the look-up ended, so a stalled look-up fails the caller's assertion instead of hanging the
// test.
bool waitForLookUp(MapPinController& pins) {
    QElapsedTimer t;
    t.start();
    while (pins.isGeocoding() && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return !pins.isGeocoding();
}

TEST(MapPictures, OfflineMapAtWorldCountryAndCityZoomWithADroppedPinAndItsCallout) {
    // Skips, rather than fails, when countries-10m.json is not installed, so machines without the
    // map data still pass.
    if (!QFile::exists(BaseMapData::dataFolder() + "/countries-10m.json"))
        GTEST_SKIP() << "no Natural Earth data in " << BaseMapData::dataFolder().toStdString();
    auto& data = BaseMapData::shared();
    // All three levels load synchronously before any panel exists, so the first frame already
    // draws them; a level that fails to load stops the test here.
    for (auto level : {BaseMapData::coarse, BaseMapData::medium, BaseMapData::fine}) ASSERT_TRUE(data.loadNow(level));
    data.loadCitiesNow();
    const QString out = QString(ZT_BINARY_DIR) + "/screenshots";
    QDir().mkpath(out);

    Environment e;
    // The panel posts its work through env.mainQueue; a Qt-backed queue runs those posts in this
    // thread's event loop, which settle and waitForLookUp are what pump.
    zt::QtMainQueue queue;
    e.env.mainQueue = &queue;
    MapPanel panel(e.env);
    panel.resize(1200, 800);
    panel.show();
    struct Shot {
        const char* name;
        MapRegion region;
        ZVCoordinate2D pin;
        const char* city;  // the start of the callout's title; none in mid-ocean
    };
    // Each region is a centre, then a latitude span, then a longitude span, so the world row
    // covers 140 degrees of latitude and all 360 of longitude, and the city row is a fraction of a
    // degree.
    const Shot shots[] = {
        {"map-world", {{25, 10}, 140, 360}, {48.8566, 2.3522}, "Paris"},
        {"map-country", {{46.6, 2.5}, 11, 14}, {45.764, 4.8357}, "Lyon"},
        {"map-city", {{45.76, 4.84}, 0.12, 0.2}, {45.7676, 4.8344}, "Lyon"},
        {"map-ocean", {{10, -35}, 60, 80}, {12.0, -38.0}, nullptr},
    };
    for (const auto& shot : shots) {
        panel.map()->setRegion(shot.region);
        // Dropping the pin starts a reverse look-up of its point, and the callout's title comes
        // from the answer, so the wait must come before the title is read.
        panel.pins().dropPin(shot.pin);
        ASSERT_TRUE(waitForLookUp(panel.pins())) << shot.name;
        // The extra 200 ms after the look-up lets the callout show and lay out before its
        // visibility and text are checked.
        settle(200);
        LocationCalloutPanel* callout = panel.calloutViewController();
        ASSERT_TRUE(callout && callout->isVisible()) << shot.name;
        EXPECT_TRUE(callout->applyButton()->isEnabled());
        const QString title = callout->textField()->text();
        if (shot.city) {
            EXPECT_TRUE(title.startsWith(shot.city)) << shot.name << ": " << title.toStdString();
        } else {
            // In mid-ocean the look-up yields no place name, so the test only requires that the
            // title holds no ASCII letter.
            EXPECT_FALSE(title.contains(QRegularExpression("[A-Za-z]"))) << title.toStdString();
        }
        QElapsedTimer paint;
        paint.start();
        // Five grabs of the map alone are timed and averaged: if they take 60 ms, the line prints
        // 12.0 ms per frame.
        for (int i = 0; i < 5; ++i) panel.map()->grab();
        std::printf("%s: zoom %.2f, one frame of the map in %.1f ms, callout '%s'\n", shot.name,
                    panel.map()->camera().zoom, paint.elapsed() / 5.0, qPrintable(title));
        // The whole panel, pin and callout included, is saved as screenshots/<name>.png, while the
        // frame time above measured only the map.
        EXPECT_TRUE(panel.grab().save(out + "/" + shot.name + ".png"));
    }

    QWidget host;
    host.resize(1200, 800);
    // The full-screen map opens on a place built by placeAt inside a host widget, and the host is
    // grabbed whole.
    auto* full = makeFullScreenMap(TopView::mapView{placeAt("Arles", 43.6767, 4.6278)}, e.env, &host, {});
    full->resize(1200, 800);
    host.show();
    settle(200);
    EXPECT_TRUE(host.grab().save(out + "/map-fullscreen.png"));

    LocationSearchPanel search(e.env);
    search.resize(500, 60);
    search.show();
    // The query is typed into the field, then 100 ms of events let the panel redraw with that text
    // before it is saved.
    search.searchField()->setText("Springfield");
    settle(100);
    EXPECT_TRUE(search.grab().save(out + "/search-panel.png"));
}

}  // namespace
}  // namespace zt::ui::testing
