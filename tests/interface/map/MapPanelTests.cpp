// The map panels' wiring without tiles: long press, drag and look-up on the
// map panel, search and apply on the search panels, and the full-screen map's
// apply and close in the window's content controller.
#include <gtest/gtest.h>

#include <QMenu>
#include <QSplitter>
#include <QTest>

#include <QWheelEvent>

#include <filesystem>
#include <iostream>
#include <thread>

#include "EndlessTileServer.h"
#include "MapTestSupport.h"
#include "tests/interface/app/TestEnvironment.h"
#include "interface/app/PanelFactory.h"
#include "interface/app/SplitControllers.h"
#include "interface/controls/map/BaseMapLayer.h"
#include "interface/panels/map/FullScreenMapView.h"
#include "interface/panels/map/LocationSearchPanels.h"
#include "interface/panels/map/MapPanel.h"
#include "interface/controls/map/TileLayer.h"
#include "platform/base/Bundle.h"
#include "platform/base/PrintLine.h"
#include "platform/fakes/TempFolder.h"

namespace zt::ui::testing {
namespace {

// Each test gets a fresh Environment and fake reverse geocoder. showPanel hands the geocoder to
// the panel, so tests can read its requests and cancels and answer them.
class MapPanels : public ::testing::Test {
protected:
    // A map panel on the fake geocoder, shown.
    std::unique_ptr<MapPanel> showPanel() {
        auto panel = std::make_unique<MapPanel>(e.env, nullptr, geocoder);
        // The 900 by 700 size keeps the points pressed in the tests, such as (450, 300), inside
        // the map.
        panel->resize(900, 700);
        panel->show();
        return panel;
    }
    std::shared_ptr<FakeReverseGeocoder> geocoder = std::make_shared<FakeReverseGeocoder>();
    Environment e;
};

// Presses the map at a point for `ms` milliseconds.
void longPress(MapView* map, QPoint point, int ms = 700) {
    QTest::mousePress(map, Qt::LeftButton, {}, point);
    QTest::qWait(ms);
    QTest::mouseRelease(map, Qt::LeftButton, {}, point);
}

TEST_F(MapPanels, LongPressDropsAPinLooksItUpAndAppliesTheNamedPoint) {
    auto shown = showPanel();
    MapPanel& panel = *shown;
    MapView* map = panel.map();
    // With no place the map is drawn at half opacity; a pin brings it back to full.
    EXPECT_DOUBLE_EQ(map->mapOpacity(), 0.5);  // no place yet: dimmed

    longPress(map, QPoint(450, 300), 300);  // too short
    EXPECT_TRUE(map->annotations().empty());
    EXPECT_TRUE(geocoder->requests.empty());

    // Taken before the press, so the geocoder request and the applied place can be compared with
    // the exact pressed spot.
    const ZVCoordinate2D pressed = map->coordinateForPoint(QPointF(450, 300));
    longPress(map, QPoint(450, 300));
    ASSERT_EQ(map->annotations().size(), 1u);
    EXPECT_DOUBLE_EQ(map->mapOpacity(), 1.0);
    ASSERT_EQ(geocoder->requests.size(), 1u);
    EXPECT_NEAR(geocoder->requests[0].coordinate.latitude, pressed.latitude, 1e-9);
    EXPECT_EQ(map->selectedAnnotation(), map->annotations().front());
    LocationCalloutPanel* callout = panel.calloutViewController();
    ASSERT_TRUE(callout);
    EXPECT_TRUE(callout->isVisible());
    // While the look-up runs the callout cannot apply.
    EXPECT_FALSE(callout->applyButton()->isEnabled());
    EXPECT_FALSE(callout->textField()->isEnabled());

    // The fake answer is only queued. The callout changes once e.drain() runs the main queue.
    geocoder->answer("Lyon");
    EXPECT_FALSE(callout->applyButton()->isEnabled());  // the answer waits for the main queue
    e.drain();
    EXPECT_TRUE(callout->applyButton()->isEnabled());
    EXPECT_EQ(callout->textField()->text().toStdString(), "Lyon, Testland");

    callout->textField()->setText("Grandma's house");
    QTest::mouseClick(callout->applyButton(), Qt::LeftButton);
    ASSERT_EQ(e.userActions.size(), 1u);
    // appliedToPlaces picks the apply-to-places action out of the user action; the failure message
    // prints the recorded action text.
    const auto* applied = appliedToPlaces(e.userActions[0]);
    ASSERT_TRUE(applied) << e.actions[0];
    EXPECT_EQ(applied->title, "Grandma's house");
    ASSERT_TRUE(applied->customPlace);
    EXPECT_EQ(applied->customPlace->searchText, "Grandma's house");
    EXPECT_EQ(applied->customPlace->location->city.value_or(""), "Lyon");
    // The place keeps the pin's own coordinate.
    EXPECT_NEAR(applied->customPlace->location->location->latitude, pressed.latitude, 1e-9);
    EXPECT_EQ(e.events, (std::vector<std::string>{"Places-AppliedSearchResult"}));
    // Applying also clears the pin's selection.
    EXPECT_FALSE(map->selectedAnnotation());
}

TEST_F(MapPanels, DragStartCancelsTheLookUpAndDragEndDropsAgain) {
    auto shown = showPanel();
    MapPanel& panel = *shown;
    MapView* map = panel.map();
    longPress(map, QPoint(450, 350));
    ASSERT_EQ(geocoder->requests.size(), 1u);
    const int cancelsBefore = geocoder->cancels;

    // Pressing on the pin head and moving 40 px starts a drag, and starting a drag cancels the
    // pending look-up.
    auto pin = map->annotations().front();
    const QPoint head = map->pinHeadRect(pin).center().toPoint();
    QTest::mousePress(map, Qt::LeftButton, {}, head);
    QTest::mouseMove(map, head + QPoint(40, 0));
    EXPECT_GT(geocoder->cancels, cancelsBefore);  // the drag started
    QTest::mouseMove(map, head + QPoint(120, 0));
    QTest::mouseRelease(map, Qt::LeftButton, {}, head + QPoint(120, 0));
    // Draining here drops any answer to the cancelled request instead of applying it to the moved
    // pin.
    e.drain();  // the cancelled answer is dropped

    ASSERT_EQ(geocoder->requests.size(), 2u);
    // The release point is 120 px to the right, so the second look-up must be east of the first.
    EXPECT_GT(geocoder->requests[1].coordinate.longitude, geocoder->requests[0].coordinate.longitude);
    ASSERT_EQ(map->annotations().size(), 1u);
    EXPECT_EQ(map->dragState(map->annotations().front()), PinDragState::none);
    LocationCalloutPanel* callout = panel.calloutViewController();
    ASSERT_TRUE(callout);
    EXPECT_FALSE(callout->applyButton()->isEnabled());

    // Applying is impossible until the new answer; then the name goes with the moved pin.
    geocoder->answer(std::nullopt, std::string("no network"));
    e.drain();
    EXPECT_TRUE(callout->applyButton()->isEnabled());
    EXPECT_EQ(callout->textField()->text(), "");
    ASSERT_TRUE(panel.pins().customCorvane);
    ASSERT_TRUE(panel.pins().customCorvane->location);
    // The custom record follows the moved pin, so its longitude matches the second request.
    EXPECT_NEAR(panel.pins().customCorvane->location->longitude, geocoder->requests[1].coordinate.longitude, 1e-9);
    callout->textField()->setText("Somewhere");
    callout->didClickApply();
    ASSERT_EQ(e.userActions.size(), 1u);
    const auto* applied = appliedToPlaces(e.userActions[0]);
    ASSERT_TRUE(applied && applied->customPlace) << e.actions[0];
    EXPECT_EQ(applied->title, "Somewhere");
    // Pointer equality: the applied place carries the panel's own custom record object.
    EXPECT_EQ(applied->customPlace->location, panel.pins().customCorvane);
}

// Escape during a drag puts the pin back where it was dropped. The panel then looks it up again at
// the original longitude, so the callout becomes enabled once that answer arrives.
TEST_F(MapPanels, ACancelledDragLooksThePinUpAgainSoItsCalloutDoesNotStayDisabled) {
    auto shown = showPanel();
    MapPanel& panel = *shown;
    MapView* map = panel.map();
    longPress(map, QPoint(450, 350));
    ASSERT_EQ(geocoder->requests.size(), 1u);
    const ZVCoordinate2D dropped = geocoder->requests[0].coordinate;
    const QPoint head = map->pinHeadRect(map->annotations().front()).center().toPoint();
    QTest::mousePress(map, Qt::LeftButton, {}, head);
    QTest::mouseMove(map, head + QPoint(40, 0));
    QTest::mouseMove(map, head + QPoint(80, 0));
    QTest::keyClick(map, Qt::Key_Escape);
    QTest::mouseRelease(map, Qt::LeftButton, {}, head + QPoint(80, 0));
    e.drain();
    ASSERT_EQ(geocoder->requests.size(), 2u);
    EXPECT_NEAR(geocoder->requests[1].coordinate.longitude, dropped.longitude, 1e-9);
    geocoder->answer("Lyon");
    e.drain();
    ASSERT_TRUE(panel.calloutViewController());
    EXPECT_TRUE(panel.calloutViewController()->applyButton()->isEnabled());
    EXPECT_EQ(panel.calloutViewController()->textField()->text(), "Lyon, Testland");
}

// Results are shown before the panel appears. Only the first result is pinned, and the map zooms
// to a span of about 0.005 degrees, within 5%.
TEST_F(MapPanels, TheSearchResultIsPinnedZoomedOnceAndAppliedWithoutACustomPlace) {
    MapPanel panel(e.env, nullptr, geocoder);
    panel.resize(900, 700);
    const auto lyon = placeAt("Lyon", 45.75, 4.85);
    e.showResults({lyon, placeAt("Lyon, GA", 33.0, -82.0)});
    panel.show();
    MapView* map = panel.map();
    ASSERT_EQ(map->annotations().size(), 1u);
    auto first = map->annotations().front();
    EXPECT_NEAR(first->coordinate.latitude, 45.75, 1e-9);
    EXPECT_NEAR(std::min(map->region().latitudeDelta, map->region().longitudeDelta), 0.005, 0.005 * 0.05);
    EXPECT_DOUBLE_EQ(map->mapOpacity(), 1.0);

    // Another state with the same first result leaves the pin alone.
    e.showResults({lyon});
    ASSERT_EQ(map->annotations().size(), 1u);
    EXPECT_EQ(map->annotations().front(), first);

    // A new result replaces the pin at once.
    e.showResults({placeAt("Paris", 48.85, 2.35)});
    ASSERT_EQ(map->annotations().size(), 1u);
    EXPECT_NEAR(map->annotations().front()->coordinate.latitude, 48.85, 1e-9);
    // A pinned search result is not a custom place, so the apply action carries nil for the place.
    EXPECT_FALSE(panel.pins().useCustomPlace);
    panel.calloutViewController()->textField()->setText("Home");
    panel.calloutViewController()->didClickApply();
    ASSERT_EQ(e.actions, (std::vector<std::string>{
                               "places(didApplyActivePlaceToPlaces(\"Home\", nil))"}));

    // No result: no pin, dimmed.
    e.showResults({});
    EXPECT_TRUE(map->annotations().empty());
    EXPECT_DOUBLE_EQ(map->mapOpacity(), 0.5);
}

TEST_F(MapPanels, SearchBoxSendsItsTextExceptDuringALongPressAndClearEmptiesEverySearchField) {
    MapPanel panel(e.env, nullptr, geocoder);
    LocationSearchPanel search(e.env);
    panel.resize(900, 700);
    panel.show();
    QLineEdit* field = panel.searchEditorPanel()->searchTextField();
    field->setText("Lyon");
    QTest::keyClick(field, Qt::Key_Return);
    // Return sends the search action and the entered-search event, and the panel keeps the text as
    // its location title.
    EXPECT_EQ(e.actions, (std::vector<std::string>{"places(didEnterLocationSearch(searchSequence: \"Lyon\"))"}));
    EXPECT_EQ(e.events, (std::vector<std::string>{"Places-EnteredSearchTerm"}));
    EXPECT_EQ(panel.pins().locationTitle, "Lyon");

    // Held down on the map: the text is not sent.
    QTest::mousePress(panel.map(), Qt::LeftButton, {}, QPoint(450, 400));
    QTest::qWait(700);
    panel.didEnterSearch("Paris");
    QTest::mouseRelease(panel.map(), Qt::LeftButton, {}, QPoint(450, 400));
    EXPECT_EQ(e.actions.size(), 1u);

    // A separate stand-alone search panel on the same environment is cleared too by the map
    // panel's clear button, including its search text.
    search.searchField()->setText("Lyon");
    panel.searchEditorPanel()->findChild<QToolButton*>("clearButton")->click();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(search.searchField()->text().isEmpty());
    EXPECT_FALSE(search.searchField()->searchText());
}

TEST_F(MapPanels, StandAloneSearchListsResultsLetsTheUserChooseAndAppliesUnderATitle) {
    // A fake geocoder behind the store: two places for "Springfield".
    const auto illinois = placeAt("Springfield, Illinois", 39.8, -89.65);
    const auto oregon = placeAt("Springfield, Oregon", 44.05, -123.02);
    // onPerform stands in for the store: a search for exactly "Springfield" shows two results, and
    // any other text shows none.
    e.onPerform = [&](const UserAction& action) {
        const auto* places = std::get_if<UserAction::places>(&action.value);
        if (!places) return;
        if (const auto* search = std::get_if<PlacesUserAction::didEnterLocationSearch>(&places->action.value)) {
            e.showResults(search->searchSequence == "Springfield" ? std::vector<LocatedPlaceRef>{illinois, oregon}
                                                                 : std::vector<LocatedPlaceRef>{});
        }
    };
    LocationSearchPanel panel(e.env);
    panel.show();
    ZVSearchField* field = panel.searchField();
    field->setText("Springfield");
    QTest::keyClick(field, Qt::Key_Return);
    // The second Return has unchanged text, so only one search action is recorded.
    QTest::keyClick(field, Qt::Key_Return);  // unchanged text is sent once
    ASSERT_EQ(e.actions.size(), 1u);
    ASSERT_TRUE(field->searchMenu());
    const auto items = field->searchMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "Springfield, Illinois");
    EXPECT_EQ(items[1]->property("tag").toInt(), 1000);

    LocatedPlaceRef chosen;
    // The handler is replaced to capture the activated place. std::get throws if a performed
    // action is not a places action.
    e.onPerform = [&](const UserAction& action) {
        const auto& places = std::get<UserAction::places>(action.value);
        if (const auto* activate = std::get_if<PlacesUserAction::didActivateUserPlace>(&places.action.value))
            chosen = std::dynamic_pointer_cast<LocatedPlace>(activate->place);
    };
    items[1]->trigger();
    // Pointer equality: the activated place is the exact result object behind the second menu
    // item.
    EXPECT_EQ(chosen, oregon);  // exactly that result object

    QTest::mouseClick(panel.applyButton(), Qt::LeftButton);
    EXPECT_EQ(e.actions.back(),
              "places(didApplyActivePlaceToPlaces(\"Springfield\", nil))");
    EXPECT_EQ(e.events.back(), "Places-AppliedSearchResult");

    // An empty field applies under the active result's own text; nothing at all sends nothing.
    field->clear();
    panel.didClickApply();
    EXPECT_EQ(e.actions.back(),
              "places(didApplyActivePlaceToPlaces(\"Springfield, Illinois\", nil))");
    // With no results and an empty field, apply performs nothing and the results menu is gone.
    e.showResults({});
    const auto count = e.actions.size();
    panel.didClickApply();
    EXPECT_EQ(e.actions.size(), count);
    EXPECT_FALSE(field->searchMenu());
}

TEST(SearchApplyTitle, TypedTextElseThePlacesOwnTextNeverBlank) {
    const auto place = placeAt("Lyon, France", 45.75, 4.85);
    struct Row {
        std::string field;
        LocatedPlaceRef place;
        std::optional<std::string> title;
    };
    // The field is trimmed first. A blank field falls back to the place's text, and if that is
    // blank too, or there is no place, no title is given.
    const Row rows[] = {{"Home", place, "Home"},        {"  Home ", nullptr, "Home"},
                        {"", place, "Lyon, France"},    {"   ", place, "Lyon, France"},
                        {"", nullptr, std::nullopt},    {" ", placeAt(" ", 1, 1), std::nullopt}};
    for (const auto& row : rows) EXPECT_EQ(searchApplyTitle(row.field, row.place), row.title) << row.field;
}

// The full-screen map as the program shows it: made by the panel factory over
// the window's content controller, which follows the interface store.
class FullScreenMapInWindow : public ::testing::Test {
protected:
    // The factory makes full-screen maps with makeFullScreenMap. perform is wrapped so each action
    // is kept both as recorded text and as a UserAction value, and the queue is drained so the
    // shown controller settles before each test.
    void SetUp() override {
        factory.setFullScreenMapMaker(makeFullScreenMap);
        auto record = app.env.perform;
        app.env.perform = [this, record](const UserAction& action) {
            record(action);
            userActions.push_back(action);
        };
        triad.resize(1000, 700);
        triad.show();
        app.queue.drain();
    }
    // Dispatching showViewOnTop lets the controller build the map through the factory. The cast
    // gives null if what it shows is not a FullScreenMapView.
    FullScreenMapView* open(LocatedPlaceRef place) {
        app.store->dispatch(InterfaceAction::showViewOnTop{TopView::mapView{std::move(place)}});
        return qobject_cast<FullScreenMapView*>(triad.fullScreenMap());
    }
    // Declaration order matters here: members are built in this order, and each is handed to the
    // next one.
    zt::test::NoWindows windows;
    zt::test::TestEnvironment app{windows};
    PanelFactory factory{app.env};
    ContentTriadSplitController triad{factory};
    std::vector<UserAction> userActions;
};

TEST_F(FullScreenMapInWindow, TheProgramsFactoryMakesTheMapPanels) {
    // A fresh factory with the program's own registration, checked for the types it builds for
    // each panel.
    PanelFactory program(app.env);
    registerPanels(program);
    std::unique_ptr<QWidget> map(program.makePanel(Panel::map));
    std::unique_ptr<QWidget> search(program.makePanel(Panel::locationSearch));
    EXPECT_TRUE(qobject_cast<MapPanel*>(map.get()));
    EXPECT_TRUE(qobject_cast<LocationSearchPanel*>(search.get()));
    std::unique_ptr<QWidget> full(program.makeFullScreenMap(TopView::mapView{nullptr}, nullptr, {}));
    EXPECT_TRUE(qobject_cast<FullScreenMapView*>(full.get()));
}

TEST_F(FullScreenMapInWindow, AppliesTheGivenPlaceUnderANewNameThenTheControllerClosesIt) {
    const auto place = placeAt("Lyon", 45.75, 4.85);
    QPointer<FullScreenMapView> view = open(place);
    ASSERT_TRUE(view);
    EXPECT_FALSE(triad.splitter()->isVisible());
    ASSERT_EQ(view->mapView()->annotations().size(), 1u);
    const MapRegion shown = view->mapView()->region();
    EXPECT_NEAR(std::min(shown.latitudeDelta, shown.longitudeDelta), 0.005, 0.005 * 0.05);
    ASSERT_TRUE(view->closeButton());
    // A 40 by 40 button inset 16 px from the top-right corner of the 1000 px wide window.
    EXPECT_EQ(view->closeButton()->geometry(), QRect(1000 - 16 - 40, 16, 40, 40));
    EXPECT_EQ(view->searchEditorPanel()->width(), 700);
    LocationCalloutPanel* callout = view->pins().calloutViewController();
    ASSERT_TRUE(callout);
    EXPECT_EQ(callout->textField()->text(), "Lyon");

    callout->textField()->setText("");
    // An empty name is refused before anything is performed.
    callout->didClickApply();  // an empty name does nothing
    EXPECT_TRUE(app.performed.empty());

    callout->textField()->setText("Old town");
    callout->didClickApply();
    // Applying performs two actions: the tagging apply and then closeTopView.
    ASSERT_EQ(app.performed.size(), 2u);
    const auto* tagging = std::get_if<UserAction::tagging>(&userActions[0].value);
    ASSERT_TRUE(tagging) << app.performed[0];
    const auto* apply = std::get_if<TaggingUserAction::applyPlace>(&tagging->action.value);
    ASSERT_TRUE(apply && apply->place);
    EXPECT_EQ(apply->placeName, "Old town");
    EXPECT_EQ(apply->place->searchText, "Old town");
    // Pointer equality: the renamed place reuses the given place's record rather than a copy.
    EXPECT_EQ(apply->place->location, place->location);  // the given place's record
    EXPECT_EQ(app.performed[1], "closeTopView");
    EXPECT_TRUE(triad.splitter()->isVisible());
    // Flushing deferred deletes lets the QPointer show that the view was destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view);
}

TEST_F(FullScreenMapInWindow, TheCloseButtonClosesTheViewWithoutApplying) {
    QPointer<FullScreenMapView> view = open(nullptr);
    ASSERT_TRUE(view && view->closeButton());
    EXPECT_DOUBLE_EQ(view->mapView()->mapOpacity(), 1.0);  // not dimmed without a place
    QTest::mouseClick(view->closeButton(), Qt::LeftButton);
    // The button only asks to close. The view goes away when the store's closeViewOnTop reaches
    // the controller.
    EXPECT_EQ(app.performed, (std::vector<std::string>{"closeTopView"}));
    // The interpreter's closeViewOnTop reaches the controller through the store.
    app.store->dispatch(InterfaceAction::closeViewOnTop{});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view);
    EXPECT_FALSE(triad.fullScreenMap());
    EXPECT_TRUE(triad.splitter()->isVisible());
}

// A configured tile server whose answers never end, behind the full-screen
// map while the user zooms six steps and pans once, and the main thread is
// slow to draw: the network layer holds back what the layer has not taken,
// so the process's memory stays bounded, and no dropped answer is left in
// the tile cache.
TEST_F(FullScreenMapInWindow, EndlessTileAnswersNeitherFillMemoryNorStayInTheTileCache) {
    // XDG_CACHE_HOME points the tile cache at a temporary folder that can be inspected afterwards;
    // the old value is restored at the end.
    TempFolder cacheHome("zt-tile-cache");
    const QByteArray oldCacheHome = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(cacheHome.path().string()));
    // Every other answer streams until it is dropped; the others end after
    // 3 MiB, as a server that gives up. All of them together stop at 1.5 GiB.
    EndlessTileServer server({.maxConnections = 300,
                              .budget = 3LL << 29,
                              .lifetime = std::chrono::seconds(60),
                              .shortAnswerBytes = 3LL << 20});
    // listening() is false when the server could not bind, listen or read its port.
    ASSERT_TRUE(server.listening());
    auto bundle = std::make_shared<MapBundle>();
    // The bundle's tile URL template sends every tile request to the local server.
    bundle->set("MapTileURLTemplate", server.urlTemplate().toStdString());
    setMainBundle(bundle);
    // Captures printed lines so the drop messages can be checked at the end.
    PrintLineCapture lines;

    QPointer<FullScreenMapView> view = open(nullptr);
    ASSERT_TRUE(view && view->mapView()->tileLayer());
    MapView* map = view->mapView();
    const QPoint centre = map->rect().center();
    // What the tile cache holds, looked at after every frame, while answers
    // arrive: a program killed then leaves it on disk.
    long long cacheBytes = 0;
    // Keeps the largest total size of regular files seen across all calls. A directory error ends
    // the walk early.
    const auto lookAtTheCache = [&] {
        std::error_code ec;
        long long bytes = 0;
        for (auto it = std::filesystem::recursive_directory_iterator(cacheHome.path(), ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code sizeError;
            if (it->is_regular_file(sizeError)) bytes += static_cast<long long>(it->file_size(sizeError));
        }
        cacheBytes = std::max(cacheBytes, bytes);
    };
    // A frame that takes long to draw: the network thread goes on meanwhile.
    const auto slowFrame = [&] {
        map->repaint();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        QTest::qWait(150);
        lookAtTheCache();
    };
    QTest::qWait(100);
    // Resetting the high-water mark first means grown measures only the rise during this test.
    resetPeakResident();
    const long long before = peakResidentBytes();
    slowFrame();
    for (int step = 0; step < 6; ++step) {
        // An angle delta of 240 is two standard wheel notches of 120 each, zooming in at the
        // centre.
        QWheelEvent wheel(centre, map->mapToGlobal(centre), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(map, &wheel);
        slowFrame();
    }
    QTest::mousePress(map, Qt::LeftButton, {}, centre);
    QTest::mouseMove(map, centre + QPoint(120, 60));
    QTest::mouseMove(map, centre + QPoint(240, 120));
    QTest::mouseRelease(map, Qt::LeftButton, {}, centre + QPoint(240, 120));
    for (int frame = 0; frame < 4; ++frame) slowFrame();
    // Measured before the view closes, while answers may still be streaming.
    const long long grown = peakResidentBytes() - before;
    const int requests = map->tileLayer()->requestsMade();

    QTest::mouseClick(view->closeButton(), Qt::LeftButton);
    app.store->dispatch(InterfaceAction::closeViewOnTop{});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view);
    // The server is stopped after the view is gone, so the map sees no new connections while
    // closing.
    server.stop();
    setMainBundle(nullptr);
    qputenv("XDG_CACHE_HOME", oldCacheHome);

    // Diagnostic output only; shifting by 20 turns bytes into MiB.
    std::cout << "endless tiles: peak grew " << (grown >> 20) << " MiB over " << requests << " requests; server sent "
              << (server.bytesSent() >> 20) << " MiB, " << server.mostAtOnce() << " answers at once at most; the cache held "
              << cacheBytes << " bytes at most\n";
    EXPECT_GT(requests, 12);  // the view asked for many tiles at every zoom
    // The server may send up to 1.5 GiB, so staying under 256 MiB shows the data was not all held
    // in memory.
    EXPECT_LT(grown, 256LL << 20) << "peak resident memory grew by " << (grown >> 20) << " MiB";
    lookAtTheCache();
    EXPECT_EQ(cacheBytes, 0) << "dropped answers reached the tile cache";
    int dropped = 0;
    // Every "Map tiles:" line must be the over-1-MiB drop message for the local server, and at
    // least one must appear.
    for (const auto& line : lines.lines()) {
        if (line.rfind("Map tiles:", 0) != 0) continue;
        ++dropped;
        EXPECT_EQ(line.rfind("Map tiles: an answer over 1 MiB was dropped: http://127.0.0.1:", 0), 0u) << line;
    }
    EXPECT_GT(dropped, 0);
}

// Records each close the full-screen map reports, with its place and name. splitView gives no
// view.
struct RecordingMapDelegate final : public FullScreenMapViewDelegate {
    void fullScreenMapViewDidClose(FullScreenMapView&, const LocatedPlaceRef& place, const std::string& name) override {
        closes.emplace_back(place, name);
    }
    QWidget* splitView() override { return nullptr; }
    std::vector<std::pair<LocatedPlaceRef, std::string>> closes;
};

TEST_F(MapPanels, FullScreenMapNamesADroppedPinAndHasNoCloseButtonWithoutItsImage) {
    // When the image maker returns an empty icon, the view has no close button.
    FullScreenMapView bare(e.env, nullptr, {geocoder, [] { return QIcon(); }});
    EXPECT_FALSE(bare.closeButton());

    RecordingMapDelegate delegate;
    FullScreenMapView view(e.env, nullptr, {geocoder});
    view.delegate = &delegate;
    view.resize(800, 600);
    view.show();
    longPress(view.mapView(), QPoint(400, 300));
    ASSERT_EQ(geocoder->requests.size(), 1u);
    EXPECT_EQ(view.mapView()->annotations().size(), 1u);
    geocoder->answer("Arles");
    e.drain();
    LocationCalloutPanel* callout = view.pins().calloutViewController();
    ASSERT_TRUE(callout);
    EXPECT_EQ(callout->textField()->text(), "Arles, Testland");
    callout->textField()->setText("Mas");
    callout->didClickApply();
    ASSERT_EQ(delegate.closes.size(), 1u);
    EXPECT_EQ(delegate.closes[0].second, "Mas");
    ASSERT_TRUE(delegate.closes[0].first && delegate.closes[0].first->location->location);
    EXPECT_NEAR(delegate.closes[0].first->location->location->latitude, geocoder->requests[0].coordinate.latitude, 1e-9);
    // With a delegate set, applying reports to the delegate and performs no action of its own.
    EXPECT_TRUE(e.actions.empty());  // the owner applies, not the map
}

}  // namespace
}  // namespace zt::ui::testing
