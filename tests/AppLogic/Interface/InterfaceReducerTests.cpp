/*
 * Tests InterfaceReducer, which turns an interface action and the current InterfaceState into a
 * new state. It reports the action to Event and prints it, and it carries out desktop effects
 * through the WindowPorts and Workspace ports. RecordingWindows implements both ports and writes
 * every call into one shared log. The controllers and the preview panel it makes log to the same
 * list, so tests can compare the exact order of window calls across all of them. Other tests cover
 * the store wrapper around the reducer, the mapping from toolbar buttons to actions, and the panel
 * layout of each scene.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppLogic/Actions/ActionPrinter.h"
#include "AppLogic/Interface/InterfaceReducer.h"
#include "AppLogic/Interface/InterfaceState.h"
#include "platform/base/PrintLine.h"
#include "platform/local/AnalyticsTracker.h"

namespace zt {
namespace {

using Log = std::vector<std::string>;

// Always reports a window and logs each call under its own name, such as "splash1.show". The log
// then shows which controller received which call.
class RecordingController final : public WindowController {
public:
    RecordingController(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
    bool hasWindow() const override { return true; }
    void orderOutWindow() override { log_.push_back(name_ + ".orderOut"); }
    void dismiss() override { log_.push_back(name_ + ".dismiss"); }
    void showWindow() override { log_.push_back(name_ + ".show"); }
    void makeWindowKeyAndOrderFront() override { log_.push_back(name_ + ".front"); }

private:
    std::string name_;
    Log& log_;
};

// Only makeKeyAndOrderFront and orderOut change visible. The reducer can therefore learn from
// isVisible whether a close has anything left to hide.
class RecordingPreview final : public PreviewPanel {
public:
    explicit RecordingPreview(Log& log) : log_(log) {}
    bool isVisible() const override { return visible; }
    void makeKeyAndOrderFront() override { log_.push_back("preview.front"), visible = true; }
    void reloadData() override { log_.push_back("preview.reload"); }
    void orderOut() override { log_.push_back("preview.orderOut"), visible = false; }
    void close() override { log_.push_back("preview.close"); }
    bool visible = false;

private:
    Log& log_;
};

// Serves as both ports in one object, so window, panel and workspace calls share a single log and
// one counter.
class RecordingWindows final : public WindowPorts, public Workspace {
public:
    std::shared_ptr<WindowController> makeSplashController(Size size) override {
        log.push_back("makeSplash " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
        // The request is logged even when there is no screen, but it yields no controller. The
        // reducer must then leave its state unchanged.
        if (!hasScreen) return nullptr;
        // made counts controllers of both kinds together. A main window made after one splash is
        // therefore named main2.
        return std::make_shared<RecordingController>("splash" + std::to_string(++made), log);
    }
    std::shared_ptr<WindowController> loadMainController() override {
        log.push_back("loadMain");
        if (!canLoadMain) return nullptr;
        return std::make_shared<RecordingController>("main" + std::to_string(++made), log);
    }
    void activateApplication() override { log.push_back("activate"); }
    bool previewPanelExists() const override { return preview != nullptr; }
    // Creates the panel on first request and logs the creation. previewPanelExists lets the
    // reducer check for a panel without creating one.
    PreviewPanel* sharedPreviewPanel() override {
        if (!preview) {
            log.push_back("preview.create");
            preview = std::make_unique<RecordingPreview>(log);
        }
        return preview.get();
    }
    void revealInFileManager(const FileUrl& url) override { log.push_back("reveal " + url.string()); }
    void openUrl(const std::string& url) override { log.push_back("open " + url); }

    Log log;
    bool hasScreen = true;
    bool canLoadMain = true;
    int made = 0;
    std::unique_ptr<RecordingPreview> preview;
};

// Members are built in declaration order. The capture comes first so the reducer's prints are
// caught. The tracker is built before the Event that refers to it, and windows before the reducer
// that takes it as both ports.
struct Fixture {
    PrintLineCapture capture;
    LocalAnalyticsTracker tracker;
    Event event{tracker};
    RecordingWindows windows;
    InterfaceReducer reducer{windows, windows, event};
};

// Each row gives an action, a change to the initial state, and the fields expected after reduce.
// newWindow and newGallery compare pointers, so they check whether the reducer made a new part or
// kept the shared one. The rows that use none show the initial state: the gallery scene, sidebar
// shown, nothing on top, grid size 275 and no block.
TEST(InterfaceReducer, StateRules) {
    struct Case {
        InterfaceAction action;
        std::function<void(InterfaceState&)> before;  // adjusts the initial state
        UIScene scene;
        bool sidebarHidden;
        bool viewOnTop;
        int gridSize;
        bool blocked;
        bool newWindow;   // mainWindow replaced
        bool newGallery;  // gallery replaced
    };
    // A main window on the people scene, with the sidebar hidden and a map view on top.
    auto withViewOnTop = [](InterfaceState& s) {
        s.mainWindow = std::make_shared<const WindowInterface>(UIScene::people, true, TopView{TopView::mapView{}});
    };
    // A blocked gallery whose grid size of 180 differs from the default 275. Rows can then see
    // whether the size is reset or kept.
    auto blocked = [](InterfaceState& s) {
        s.gallery = std::make_shared<const GalleryInterface>(180, WorkerBlocker{"Sorting..."});
    };
    auto none = [](InterfaceState&) {};
    // Traced example: toggleSidebar on withViewOnTop flips the hidden sidebar to shown and drops
    // the map. closeViewOnTop on the same state keeps the scene and the hidden sidebar, and only
    // clears the view on top.
    const std::vector<Case> cases = {
        // Scene changes keep the sidebar and drop the view on top.
        {InterfaceAction::updateScreen{UIScene::places}, withViewOnTop, UIScene::places, true, false, 275, false, true,
         false},
        {InterfaceAction::showViewOnTop{TopView::mapView{}}, none, UIScene::gallery, false, true, 275, false, true,
         false},
        {InterfaceAction::toggleSidebar{}, withViewOnTop, UIScene::people, false, false, 275, false, true, false},
        // With nothing on top: an equal but new window part.
        {InterfaceAction::closeViewOnTop{}, none, UIScene::gallery, false, false, 275, false, true, false},
        {InterfaceAction::closeViewOnTop{}, withViewOnTop, UIScene::people, true, false, 275, false, true, false},
        // Changing the grid size lifts a block.
        {InterfaceAction::gallery{GalleryInterfaceAction::changeGridItem{320}}, blocked, UIScene::gallery, false,
         false, 320, false, false, true},
        // A block, and its end, return the grid to the default size.
        {InterfaceAction::gallery{GalleryInterfaceAction::blockInterface{WorkerBlocker{"Sorting..."}}}, none,
         UIScene::gallery, false, false, 275, true, false, true},
        {InterfaceAction::gallery{GalleryInterfaceAction::blockInterface{std::nullopt}}, blocked, UIScene::gallery,
         false, false, 275, false, false, true},
        // Desktop effects leave the state as it is.
        {InterfaceAction::app{AppAction::openPreview{}}, blocked, UIScene::gallery, false, false, 180, true, false,
         false},
    };
    // A fresh Fixture for each row means the tracker's events and the captured lines come from
    // this action alone.
    for (const auto& c : cases) {
        Fixture f;
        InterfaceState before = initialInterfaceState();
        c.before(before);
        const InterfaceState after = f.reducer.reduce(c.action, before);
        const std::string name = describe(c.action);
        EXPECT_EQ(after.mainWindow->activeScene, c.scene) << name;
        EXPECT_EQ(after.mainWindow->sidebarHidden, c.sidebarHidden) << name;
        EXPECT_EQ(after.mainWindow->viewOnTop.has_value(), c.viewOnTop) << name;
        EXPECT_EQ(after.gallery->gridItemSize, c.gridSize) << name;
        EXPECT_EQ(after.gallery->blockedByWorker.has_value(), c.blocked) << name;
        EXPECT_EQ(after.mainWindow != before.mainWindow, c.newWindow) << name;
        EXPECT_EQ(after.gallery != before.gallery, c.newGallery) << name;
        // None of these actions touch the folders part or the current controller, so they must
        // stay the very same objects.
        EXPECT_EQ(after.folders, before.folders) << name;
        EXPECT_FALSE(after.folders->folded) << name;
        EXPECT_EQ(after.currentController, before.currentController) << name;
        // Reported and logged first.
        ASSERT_EQ(f.tracker.recentEvents().size(), 1u) << name;
        EXPECT_EQ(f.tracker.recentEvents()[0].category, "<Interface>");
        const auto lines = f.capture.lines();
        // The separator and the action's description must be the second and third printed lines.
        // The first line is not checked.
        ASSERT_GE(lines.size(), 3u) << name;
        EXPECT_EQ(lines[1], "==========================");
        EXPECT_EQ(lines[2], "received interface action: " + name);
    }
}

// Both effects reach the Workspace port with the path and the address unchanged, and nothing else
// is logged.
TEST(InterfaceReducer, DesktopEffectsGoThroughThePorts) {
    Fixture f;
    InterfaceState state = initialInterfaceState();
    state = f.reducer.reduce(InterfaceAction::app{AppAction::showInFinder{"/p/a.jpg"}}, state);
    state = f.reducer.reduce(InterfaceAction::app{AppAction::openUrl{"https://www.zarvotag.org/support/"}}, state);
    EXPECT_EQ(f.windows.log, (Log{"reveal /p/a.jpg", "open https://www.zarvotag.org/support/"}));
}

// A close with no panel must not call sharedPreviewPanel, because that call would create a panel.
// The same initial state is passed every time, so only the panel's own visibility decides the
// outcome. The first close after opening orders the panel out and closes it, and the second close
// finds it hidden and does nothing.
TEST(InterfaceReducer, ClosingAPreviewThatWasNeverMadeDoesNotMakeIt) {
    Fixture f;
    const InterfaceState initial = initialInterfaceState();
    f.reducer.reduce(InterfaceAction::app{AppAction::closePreview{}}, initial);
    EXPECT_TRUE(f.windows.log.empty());
    EXPECT_FALSE(f.windows.previewPanelExists());

    f.reducer.reduce(InterfaceAction::app{AppAction::openPreview{}}, initial);
    f.reducer.reduce(InterfaceAction::app{AppAction::closePreview{}}, initial);
    f.reducer.reduce(InterfaceAction::app{AppAction::closePreview{}}, initial);  // hidden already: nothing
    EXPECT_EQ(f.windows.log,
              (Log{"preview.create", "preview.front", "preview.reload", "preview.orderOut", "preview.close"}));
}

// The initial controller has no window, so switching away from it sends it no calls. Each display
// action first requests a new controller from the ports. It then orders out and dismisses the
// current controller, shows and fronts the new one, and activates the application. The splash size
// of 900x600 comes from Settings.
TEST(InterfaceReducer, WindowControllersReplaceEachOther) {
    Fixture f;
    InterfaceState state = initialInterfaceState();
    const auto plain = state.currentController;
    ASSERT_FALSE(plain->hasWindow());

    state = f.reducer.reduce(InterfaceAction::displaySplashScreen{}, state);
    EXPECT_EQ(f.windows.log, (Log{"makeSplash 900x600", "splash1.show", "splash1.front", "activate"}));
    const auto splash = state.currentController;
    EXPECT_NE(splash, plain);

    f.windows.log.clear();
    state = f.reducer.reduce(InterfaceAction::displayMainScreen{}, state);
    EXPECT_EQ(f.windows.log, (Log{"loadMain", "splash1.orderOut", "splash1.dismiss", "main2.show", "main2.front",
                                  "activate"}));
    const auto firstMain = state.currentController;

    // A second time: the first main window goes, a freshly loaded one comes.
    f.windows.log.clear();
    state = f.reducer.reduce(InterfaceAction::displayMainScreen{}, state);
    EXPECT_EQ(f.windows.log,
              (Log{"loadMain", "main2.orderOut", "main2.dismiss", "main3.show", "main3.front", "activate"}));
    EXPECT_NE(state.currentController, firstMain);
}

// When neither port returns a controller, both actions keep the current controller and the main
// window. Only the two requests appear in the log.
TEST(InterfaceReducer, NoScreenOrNoMainWindowChangesNothing) {
    Fixture f;
    f.windows.hasScreen = false;
    f.windows.canLoadMain = false;
    const InterfaceState initial = initialInterfaceState();
    for (const InterfaceAction& action : {InterfaceAction(InterfaceAction::displaySplashScreen{}),
                                          InterfaceAction(InterfaceAction::displayMainScreen{})}) {
        const InterfaceState after = f.reducer.reduce(action, initial);
        EXPECT_EQ(after.currentController, initial.currentController);
        EXPECT_EQ(after.mainWindow, initial.mainWindow);
    }
    EXPECT_EQ(f.windows.log, (Log{"makeSplash 900x600", "loadMain"}));
}

// A data action given to the interface reducer is neither tracked nor printed, and the state parts
// stay the same objects.
TEST(InterfaceReducer, ActionsOfTheDataStoreLeaveTheStateAlone) {
    Fixture f;
    const InterfaceState initial = initialInterfaceState();
    const InterfaceState after = f.reducer.reduce(DataAction::savePlaces{}, initial);
    EXPECT_EQ(after.mainWindow, initial.mainWindow);
    EXPECT_EQ(after.gallery, initial.gallery);
    EXPECT_TRUE(f.tracker.recentEvents().empty());
    EXPECT_TRUE(f.capture.lines().empty());
}

// The subscriber is called once with the current state when subscribing and once for the dispatch.
// It therefore sees the gallery scene and then settings.
TEST(InterfaceReducer, TheStorePublishesEachReducedState) {
    Fixture f;
    auto store = InterfaceReducer::makeStore(f.reducer);
    std::vector<UIScene> scenes;
    auto subscription = store->subscribe([&](const InterfaceState& s) { scenes.push_back(s.mainWindow->activeScene); });
    store->dispatch(InterfaceAction::updateScreen{UIScene::settings});
    EXPECT_EQ(scenes, (std::vector<UIScene>{UIScene::gallery, UIScene::settings}));
    // Only the scene changed, so the grid size stays at its default.
    EXPECT_EQ(store->state().gallery->gridItemSize, 275);
}

// Each scene button opens its scene, or returns to the gallery when that scene is already active.
// The sidebar button toggles the sidebar whatever scene is active. Traced example: pressing places
// while places is active gives updateScreen with the gallery scene.
TEST(ToolbarAction, ButtonsAgainstTheActiveScene) {
    const std::vector<UIScene> scenes = {UIScene::gallery, UIScene::people,  UIScene::gedcom,
                                         UIScene::relationships, UIScene::places, UIScene::settings};
    const std::vector<std::pair<ToolbarButton, UIScene>> buttons = {
        {ToolbarButton::relationships, UIScene::relationships},
        {ToolbarButton::people, UIScene::people},
        {ToolbarButton::gedcom, UIScene::gedcom},
        {ToolbarButton::places, UIScene::places},
        {ToolbarButton::settings, UIScene::settings},
    };
    for (UIScene active : scenes) {
        EXPECT_EQ(describe(toolbarAction(ToolbarButton::sidebar, active)), "toggleSidebar");
        for (const auto& [button, scene] : buttons) {
            const UIScene expected = active == scene ? UIScene::gallery : scene;
            EXPECT_EQ(describe(toolbarAction(button, active)), describe(InterfaceAction::updateScreen{expected}))
                << uiSceneName(active) << " " << toolbarButtonName(button);
        }
    }
}

// Gallery and places each have their own layout. The four editor scenes share the right panel and
// the left, bottom and right thickness values, and differ only in their centerTop panel. Thickness
// fields that are not set are empty optionals, not zero.
TEST(PanelsState, ScenesAndDescriptions) {
    const auto gallery = panelsState(UIScene::gallery);
    EXPECT_EQ(gallery->description(),
              "<PanelsState: left: folders, centerTop: gallery, centerBottom: languageTagging, right: imageInspector>");
    EXPECT_EQ(gallery->thickness->center, 530.0f);
    EXPECT_EQ(gallery->thickness->centerBottom, 0.3f);
    EXPECT_FALSE(gallery->thickness->centerTop.has_value());

    const auto places = panelsState(UIScene::places);
    EXPECT_EQ(places->description(),
              "<PanelsState: left: folders, centerTop: none, centerBottom: placesEditor, right: map>");
    EXPECT_EQ(places->thickness->centerTop, 0.0f);
    EXPECT_EQ(places->thickness->right, 0.5f);
    EXPECT_FALSE(places->thickness->centerBottom.has_value());

    const std::vector<std::pair<UIScene, Panel>> editors = {{UIScene::people, Panel::peopleEditor},
                                                            {UIScene::gedcom, Panel::gedcomEditor},
                                                            {UIScene::relationships, Panel::relationshipsEditor},
                                                            {UIScene::settings, Panel::settings}};
    for (const auto& [scene, panel] : editors) {
        const auto state = panelsState(scene);
        EXPECT_EQ(state->centerTop, panel);
        EXPECT_EQ(state->centerBottom, Panel::none);
        EXPECT_EQ(state->right, Panel::imageInspector);
        EXPECT_EQ(state->thickness->left, 200.0f);
        EXPECT_EQ(state->thickness->centerBottom, 0.0f);
        EXPECT_EQ(state->thickness->right, 353.0f);
        EXPECT_FALSE(state->thickness->center.has_value());
    }
    EXPECT_NE(panelsState(UIScene::gallery), panelsState(UIScene::gallery));  // a new object each time

    // description prints the scene name followed by "hidden" or "shown", depending on the bool.
    EXPECT_EQ((UIState{UIScene::gedcom, true}).description(), "<UIState: gedcom sidebar hidden>");
    EXPECT_EQ((UIState{UIScene::gallery, false}).description(), "<UIState: gallery sidebar shown>");
}

}  // namespace
}  // namespace zt
