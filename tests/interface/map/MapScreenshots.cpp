// Saves pictures of the map panel as a user sees it, offline: world, country
// and city zoom, each with a dropped pin and its callout, plus the full-screen
// map and the stand-alone search panel. Usage: map_screenshots OUTPUT_FOLDER
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>
#include <cstdio>

#include "interface/controls/map/BaseMapLayer.h"
#include "interface/panels/map/FullScreenMapView.h"
#include "interface/panels/map/LocationSearchPanels.h"
#include "interface/panels/map/MapPanel.h"
#include "MapTestSupport.h"

namespace {

// Runs MainQueue work on the Qt application's event queue, so every post runs on the GUI thread in
// a later loop turn. postAfter first queues a call that only then starts a single-shot timer, so
// the delay counts from when the loop reaches that call, not from postAfter itself.
class QtMainQueue final : public zt::MainQueue {
public:
    void post(std::function<void()> fn) override {
        QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
    }
    void postAfter(int ms, std::function<void()> fn) override {
        QMetaObject::invokeMethod(qApp, [ms, fn = std::move(fn)] { QTimer::singleShot(ms, qApp, fn); },
                                  Qt::QueuedConnection);
    }
};

// Pumps events for at least `ms` milliseconds in slices of up to 20 ms, so queued posts and
// repaints run before a grab.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Returns true once geocoding has ended, or false after 60 s of pumping events with the look-up
// still running.
bool waitForLookUp(zt::ui::MapPinController& pins) {
    QElapsedTimer t;
    t.start();
    while (pins.isGeocoding() && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return !pins.isGeocoding();
}

}  // namespace

// Loads the base map and cities, then saves one PNG per zoom with a dropped pin, then the
// full-screen map and the search panel; failures are only reported on stderr.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The first argument is the output folder, and the current directory is used without it;
    // mkpath also creates any missing parent folders.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);
    using namespace zt::ui;
    auto& data = BaseMapData::shared();
    for (auto level : {BaseMapData::coarse, BaseMapData::medium, BaseMapData::fine}) {
        // A missing level is reported but does not stop the run, so pictures are still taken with
        // whatever loaded.
        if (!data.loadNow(level)) std::fprintf(stderr, "no base map level %d in %s\n", level, qPrintable(BaseMapData::dataFolder()));
    }
    std::fprintf(stderr, "cities: %zu\n", data.loadCitiesNow()->size());

    zt::ui::testing::Environment e;
    QtMainQueue queue;
    e.env.mainQueue = &queue;

    MapPanel panel(e.env);
    panel.resize(1200, 800);
    panel.show();
    // Unlike the test version, the shots carry no expected title; titles are only printed.
    struct Shot {
        const char* name;
        MapRegion region;
        ZVCoordinate2D pin;
    };
    const Shot shots[] = {
        {"map-world", {{25, 10}, 140, 360}, {48.8566, 2.3522}},
        {"map-country", {{46.6, 2.5}, 11, 14}, {45.764, 4.8357}},
        {"map-city", {{45.76, 4.84}, 0.12, 0.2}, {45.7676, 4.8344}},
        {"map-ocean", {{10, -35}, 60, 80}, {12.0, -38.0}},
    };
    for (const auto& shot : shots) {
        panel.map()->setRegion(shot.region);
        panel.pins().dropPin(shot.pin);
        // A look-up still running after 60 s is reported, and the picture is taken anyway.
        if (!waitForLookUp(panel.pins())) std::fprintf(stderr, "%s: look-up did not finish\n", shot.name);
        // The extra 300 ms after the look-up lets the callout appear and lay out before the grab.
        settle(300);
        QElapsedTimer paint;
        paint.start();
        // Five grabs of the map alone are averaged: if they take 80 ms, the line prints 16.0 ms
        // per frame.
        for (int i = 0; i < 5; ++i) panel.map()->grab();
        const double paintMs = paint.elapsed() / 5.0;
        panel.grab().save(out + "/" + shot.name + ".png");
        std::fprintf(stderr, "%s: one frame of the map in %.1f ms\n", shot.name, paintMs);
        // When no callout controller exists, "(no callout)" is printed in place of the title.
        std::fprintf(stderr, "%s: zoom %.2f, title '%s'\n", shot.name, panel.map()->camera().zoom,
                     qPrintable(panel.calloutViewController() ? panel.calloutViewController()->textField()->text()
                                                              : QString("(no callout)")));
    }

    QWidget host;
    host.resize(1200, 800);
    // The closer needs a widget to act on; a hidden child of the host serves, so only the
    // full-screen view shows in the grab.
    QWidget split(&host);
    split.hide();
    FullScreenMapCloser closer(e.env, &split);
    // The view is built by hand with the host as its Qt parent, so the host deletes it, and its
    // delegate is pointed at the closer before anything is shown.
    auto* full = new FullScreenMapView(e.env, zt::ui::testing::placeAt("Arles", 43.6767, 4.6278), &host);
    full->delegate = &closer;
    full->resize(1200, 800);
    host.show();
    settle(300);
    host.grab().save(out + "/map-fullscreen.png");

    LocationSearchPanel search(e.env);
    search.resize(500, 60);
    search.show();
    search.searchField()->setText("Springfield");
    settle(200);
    search.grab().save(out + "/search-panel.png");
    // The exit code is 0 even when levels, look-ups or saves failed; those only show on stderr.
    return 0;
}
