// The data store among the application globals: made on first use from the
// initial state, its actions reported, follow-up actions coming back to it,
// and the sort blocker going through the real interface store.
#include <gtest/gtest.h>

#include "AppLogic/Data/DataStore.h"
#include "AppLogic/Storage/RecentlyUsedNLTTags.h"
#include "DataTestSupport.h"
#include "platform/base/Bundle.h"

namespace zt::testing {
namespace {

// Counts only the trackEvent calls whose category is "<Data>" and ignores every other argument, so
// the first test can expect exactly one such event after a single dispatch.
class CountingTracker final : public AnalyticsTracker {
public:
    void activateConfiguration(const std::string&) override {}
    void trackEvent(const std::string& category, const std::string&, const std::string&, AnalyticsValue) override {
        if (category == "<Data>") ++dataEvents;
    }
    int dataEvents = 0;
};

// One object that answers the window, workspace and update-checking ports with nulls, false or
// no-ops; it is passed three times into AppServices, so no window, preview panel or file manager
// is ever reached.
class NoDesktop final : public WindowPorts, public Workspace, public UpdateChecker {
public:
    std::shared_ptr<WindowController> makeSplashController(Size) override { return nullptr; }
    std::shared_ptr<WindowController> loadMainController() override { return nullptr; }
    void activateApplication() override {}
    bool previewPanelExists() const override { return false; }
    PreviewPanel* sharedPreviewPanel() override { return nullptr; }
    void revealInFileManager(const FileUrl&) override {}
    void openUrl(const std::string&) override {}
    void checkForUpdates() override {}
};

// Builds AppGlobals around the harness context with its dispatch, interface, blocker and reporting
// hooks cleared, so nothing reaches the harness recorders; the tests watch the real interface
// store, the tracker and the crash reporting instead.
struct Globals {
    Globals() {
        DataContext context = h.context();
        context.dispatch = nullptr;
        context.dispatchInterface = nullptr;
        context.interfaceBlocker = nullptr;
        context.reportAction = nullptr;
        // The factory's lambda returns *app, which is only assigned after make_unique returns, so
        // the store must not be built while AppGlobals is still being constructed.
        app = std::make_unique<AppGlobals>(AppServices{
            tracker, desktop, desktop, desktop, bundle, [] {}, nullptr, [] { return std::optional<FileUrl>(); },
            nullptr, makeDataStoreFactory(context, [this]() -> AppGlobals& { return *app; }), &crashes});
    }
    // dataStore() hands back an interface; the reference dynamic_cast throws std::bad_cast if the
    // object is not a DataStore.
    DataStore& store() { return dynamic_cast<DataStore&>(app->dataStore()); }
    // Reads the gallery's blockedByWorker from the real interface store, so a blocker is seen only
    // after its interface action has gone through that store.
    std::optional<WorkerBlocker> blocker() { return app->interfaceStore().state().gallery->blockedByWorker; }

    Harness h;
    CountingTracker tracker;
    NoDesktop desktop;
    MapBundle bundle;
    LocalCrashReporting crashes;
    std::unique_ptr<AppGlobals> app;
};

TEST(DataStore, MadeOnFirstUseItReportsEachActionAndAnswersTheInterpretersQuestions) {
    Globals g;
    // The stored settings are set after Globals is built yet still show up in the first state,
    // which is what makes the store being built on first use observable.
    g.h.records->stored = std::make_shared<SettingsStorage>();
    g.h.records->stored->zarvoDropMove = false;
    EXPECT_FALSE(g.store().state().settings->zarvoDropMove);
    EXPECT_TRUE(g.app->dataStore().taggedHidden());

    std::vector<MetadataDetector> seen;
    // The callback records the filter of every published state; the expected list starts with the
    // default detector, so subscribing delivers the current state at once.
    auto subscription = g.store().store().subscribe([&](const DataState& s) { seen.push_back(s.globalImages->filter); });
    g.app->dataStore().dispatch(DataAction::filterItems{MetadataDetector::keyword});
    EXPECT_EQ(g.app->dataStore().filter(), MetadataDetector::keyword);
    EXPECT_EQ(seen, (std::vector<MetadataDetector>{MetadataDetector{}, MetadataDetector::keyword}));
    // One dispatch, one "<Data>" event.
    EXPECT_EQ(g.tracker.dataEvents, 1);
}

TEST(DataStore, NamedEventsOfTheTaggingCasesReachTheLocalAnalytics) {
    Globals g;
    RecentlyUsedNLTTags recent;
    recent.people = {{"Anna", "Bob"}};
    recent.dates = {TimePoint{}};
    g.h.records->stored = std::make_shared<SettingsStorage>();
    g.h.records->stored->recentTagsEncoded = recent.encoded();
    // With one recent person and one recent date encoded, this single action is expected to log
    // both quick-add events, keyword first.
    g.app->dataStore().dispatch(DataAction::selectReusedDataForDescription{0, 0, std::nullopt});
    EXPECT_EQ(g.crashes.events(), (std::vector<std::string>{"QuickAdd-Keyword", "QuickAdd-Date"}));
    // AppGlobals hands back the same LocalCrashReporting object that was passed as the last
    // AppServices argument.
    EXPECT_EQ(&g.app->crashReporting(), &g.crashes);
}

TEST(DataStore, TheDateSortBlocksTheGalleryFillsTheStoreAndLiftsTheBlock) {
    Globals g;
    for (const char* name : {"1.jpg", "2.jpg"}) touch(g.h.temp / "Dated" / name);
    auto dated = folderAt(g.h.temp / "Dated", FolderSort::exifDate);
    g.app->dataStore().dispatch(DataAction::activateFolder{dated, FolderSort::exifDate});
    ASSERT_TRUE(g.h.sorter->progress);
    // The blocker appears only when the sorter reports progress, not when the sort starts.
    g.h.sorter->progress();
    ASSERT_TRUE(g.blocker());
    EXPECT_EQ(g.blocker()->info, "Sorting...");

    // The sorter returns 2.jpg before 1.jpg, and the gallery keeps that order rather than the
    // file-name order, so the sorter's result is used as given.
    g.h.sorter->done({g.h.temp / "Dated/2.jpg", g.h.temp / "Dated/1.jpg"});
    EXPECT_FALSE(g.blocker());
    EXPECT_EQ(names(g.store().state().gallery->items), (std::vector<std::string>{"2.jpg", "1.jpg"}));
    EXPECT_EQ(g.app->dataStore().activeFolder(), dated);
}

TEST(DataStore, SwitchingAwayFromARunningSortLiftsItsBlockerAtOnce) {
    Globals g;
    for (const char* name : {"1.jpg", "2.jpg"}) touch(g.h.temp / "Dated" / name);
    touch(g.h.temp / "Plain" / "p.jpg");
    // Starts a date sort that is never completed; the next activation has to lift its blocker
    // without any done call.
    g.app->dataStore().dispatch(
        DataAction::activateFolder{folderAt(g.h.temp / "Dated", FolderSort::exifDate), FolderSort::exifDate});
    g.h.sorter->progress();
    ASSERT_TRUE(g.blocker());

    g.app->dataStore().dispatch(
        DataAction::activateFolder{folderAt(g.h.temp / "Plain", FolderSort::none), FolderSort::none});
    EXPECT_FALSE(g.blocker());
    EXPECT_EQ(names(g.store().state().gallery->items), std::vector<std::string>{"p.jpg"});

    // With no blocker showing, the grid is left alone.
    g.app->interfaceStore().dispatch(InterfaceAction::gallery{GalleryInterfaceAction::changeGridItem{320}});
    g.app->dataStore().dispatch(
        DataAction::activateFolder{folderAt(g.h.temp / "Plain", FolderSort::none), FolderSort::none});
    // The 320 survives, so the repeated activation sent nothing that reset the grid through the
    // interface store.
    EXPECT_EQ(g.app->interfaceStore().state().gallery->gridItemSize, 320);
}

}  // namespace
}  // namespace zt::testing
