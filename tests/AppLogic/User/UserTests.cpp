/*
 * Drives the user-action interpreter User::perform through a harness that wires AppGlobals to spy
 * services, all writing into one ordered log: analytics events, data-store actions prefixed D,
 * desktop effects such as reveal, open, sound and update check, beeps, and stateless interface
 * signals. Interface-store actions are read back separately from the printed-line capture. Each
 * table case builds a fresh Harness, so spy state such as the hide-tagged flag or the selection
 * starts from its defaults. Tests that check a sequence reuse one harness so state carries between
 * actions. Expected logs pin down both which effects an action has and their order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppLogic/Actions/ActionPrinter.h"
#include "AppLogic/User/AppGlobals.h"
#include "AppLogic/User/HelpPages.h"
#include "AppLogic/User/User.h"
#include "folders/tree/FolderItem.h"
#include "metadata/engine/GalleryItem.h"
#include "platform/base/PrintLine.h"

namespace zt {
namespace {

using Log = std::vector<std::string>;

// Everything the interpreter does lands in one ordered log.
struct World {
    Log log;
};

// Logs each analytics event as event <category> but drops the <Interface> category, leaving one
// event line per user action in the expected logs.
class SpyTracker final : public AnalyticsTracker {
public:
    explicit SpyTracker(Log& log) : log_(log) {}
    void activateConfiguration(const std::string&) override {}
    void trackEvent(const std::string& category, const std::string&, const std::string&, AnalyticsValue) override {
        if (category != "<Interface>") log_.push_back("event " + category);
    }

private:
    Log& log_;
};

// The data store as a spy: it records each action and keeps just the state the
// interpreter reads, so toggles can be seen twice in a row.
class SpyDataStore final : public DataStoreAccess {
public:
    explicit SpyDataStore(Log& log) : log_(log) {}
    // Besides logging, keeps the last filter and hide-tagged value it was sent, so a following
    // action that reads filter() or taggedHidden() sees the result of the previous one.
    void dispatch(const DataAction& action) override {
        log_.push_back("D " + describe(action));
        if (auto* f = std::get_if<DataAction::filterItems>(&action.value)) filter_ = f->filter;
        if (auto* h = std::get_if<DataAction::hideTaggedItems>(&action.value)) hidden = h->active;
    }
    MetadataDetector filter() const override { return filter_; }
    bool taggedHidden() const override { return hidden; }
    GalleryItemSet selectedGalleryItems() const override { return selection; }
    FolderItemRef activeFolder() const override { return folder; }
    BackupFolderItemRef backupFolder() const override { return backup; }

    // Public so tests can preset what the interpreter reads: the filter, the selection, the active
    // folder and the backup folder.
    MetadataDetector filter_;
    // Starts true, so a single hide-tagged click in a fresh harness dispatches active: false.
    bool hidden = true;
    GalleryItemSet selection;
    FolderItemRef folder;
    BackupFolderItemRef backup;

private:
    Log& log_;
};

// One object serves as window ports, workspace, update checker and sound; window calls return null
// or do nothing, while reveal, open, update check and play log their effect.
class SpyDesktop final : public WindowPorts, public Workspace, public UpdateChecker, public Sound {
public:
    explicit SpyDesktop(Log& log) : log_(log) {}
    std::shared_ptr<WindowController> makeSplashController(Size) override { return nullptr; }
    std::shared_ptr<WindowController> loadMainController() override { return nullptr; }
    void activateApplication() override {}
    bool previewPanelExists() const override { return false; }
    PreviewPanel* sharedPreviewPanel() override { return nullptr; }
    void revealInFileManager(const FileUrl& url) override { log_.push_back("reveal " + url.string()); }
    void openUrl(const std::string& url) override { log_.push_back("open " + url); }
    void checkForUpdates() override { log_.push_back("update check"); }
    void play() override { log_.push_back("sound"); }

private:
    Log& log_;
};

struct Harness {
    // withSound false hands AppGlobals a null Sound; logs is what the logs-folder provider
    // returns, so by default there is no logs folder to reveal.
    explicit Harness(bool withSound = true, std::optional<FileUrl> logs = std::nullopt)
        : tracker(log), data(std::make_shared<SpyDataStore>(log)), desktop(std::make_shared<SpyDesktop>(log)) {
        app = std::make_unique<AppGlobals>(AppServices{
            tracker, *desktop, *desktop, *desktop, bundle, [this] { log.push_back("beep"); },
            withSound ? std::shared_ptr<Sound>(desktop) : nullptr, [logs] { return logs; }, nullptr,
            [this] { return data; }});
        // statelessActions delivers its current value on subscribe; skipping initial keeps that
        // first delivery out of the log, while every later signal is logged, repeats included.
        signal = app->statelessActions().subscribe([this](InterfaceStatelessAction a) {
            if (a != InterfaceStatelessAction::initial) log.push_back("signal " + describe(a));
        });
    }

    Log perform(const UserAction& action) {
        // Clearing both the log and the capture first confines the returned log and
        // interfaceActions() to this one action.
        log.clear();
        capture.clear();
        User::perform(*app, action);
        return log;
    }
    // The interface actions the last perform dispatched, in order.
    Log interfaceActions() const {
        Log actions;
        const std::string prefix = "received interface action: ";
        for (const auto& line : capture.lines()) {
            // rfind at position 0 matches the prefix only at the start of a line; the rest of the
            // line is kept as the action text.
            if (line.rfind(prefix, 0) == 0) actions.push_back(line.substr(prefix.size()));
        }
        return actions;
    }

    // Declared first, so it exists before AppGlobals is made and outlives it.
    PrintLineCapture capture;
    Log log;
    SpyTracker tracker;
    MapBundle bundle;
    std::shared_ptr<SpyDataStore> data;
    std::shared_ptr<SpyDesktop> desktop;
    std::unique_ptr<AppGlobals> app;
    // Declared last, so it is destroyed first and ends its subscription while app still exists.
    Subscription signal;
};

TEST(User, DataDispatchesAndDirectEffects) {
    const auto a = GalleryItem::make("/p/a.jpg", nullptr);
    const auto b = GalleryItem::make("/p/b.jpg", nullptr);
    const auto folder = std::make_shared<FolderItem>();
    folder->path = "/p";
    struct Case {
        UserAction action;
        Log expected;
    };
    // Notable cases: hide-tagged gives active: false because the spy starts hidden; clearing the
    // filter sends rawValue 0; of the three place lines two become places; the one-letter line B
    // is dropped from people; missing places or GEDCOM text yields an empty list; with no logs or
    // backup folder only the event is logged; help actions open the HelpPages addresses; showing
    // an item reveals its path while opening it opens its file URL.
    const std::vector<Case> cases = {
        {UserAction::gallery{GalleryUserAction::activate{{a, b}}},
         {"event gallery", "D selectGalleryItems(items: [ZarvoTag.GalleryItem, ZarvoTag.GalleryItem])"}},
        {UserAction::gallery{GalleryUserAction::deactivate{{a}}},
         {"event gallery", "D deselectGalleryItems(items: [ZarvoTag.GalleryItem])"}},
        {UserAction::gallery{GalleryUserAction::didClickHideTaggedButton{}},
         {"event gallery", "D hideTaggedItems(active: false)"}},
        {UserAction::gallery{GalleryUserAction::didClearFilter{}},
         {"event gallery", "D filterItems(filter: ZarvoTag.MetadataDetector(rawValue: 0))"}},
        // A folder is let go before the next one is activated.
        {UserAction::folder{FolderUserAction::activate{folder, FolderSort::fileName}},
         {"event folder", "D deactivateFolder",
          "D activateFolder(item: ZarvoTag.FolderItem, sorting: ZarvoTag.FolderSort.fileName)"}},
        {UserAction::folder{FolderUserAction::deleteRoot{folder}},
         {"event folder", "D deleteRootFolder(item: ZarvoTag.FolderItem)"}},
        {UserAction::folder{FolderUserAction::appendRoot{"/q"}},
         {"event folder", "D appendRootFolder(usingUrl: file:///q)"}},
        {UserAction::folder{FolderUserAction::foldAll{}}, {"event folder", "D deactivateFolder"}},
        {UserAction::inspector{InspectorUserAction::reload{}}, {"event inspector", "D loadActiveGalleryItemMetadata"}},
        // The sound plays before the (slow) save starts.
        {UserAction::inspector{InspectorUserAction::save{}},
         {"event inspector", "sound", "D saveMetedataToSelectedGalleryItems"}},
        {UserAction::inspector{InspectorUserAction::error{}}, {"event inspector", "beep"}},
        {UserAction::places{PlacesUserAction::updatePlaces{std::nullopt}}, {"event places", "D updatePlaces(places: [])"}},
        {UserAction::places{PlacesUserAction::updatePlaces{"Home=48.1,11.5\nZoo\nLake Constance\n"}},
         {"event places", "D updatePlaces(places: [ZarvoTag.Place, ZarvoTag.Place])"}},
        {UserAction::places{PlacesUserAction::didEnterLocationSearch{"Rome"}},
         {"event places", "D initiateLocationSearch(address: \"Rome\")"}},
        {UserAction::places{PlacesUserAction::didActivateUserPlace{nullptr}},
         {"event places", "D appendUserPlaceToMetadata(place: nil)"}},
        // The search field is cleared before the place is taken.
        {UserAction::places{PlacesUserAction::didApplyActivePlaceToPlaces{"Home", nullptr}},
         {"event places", "signal ZarvoTag.InterfaceStatelessAction.clearLoacationsSearchField",
          "D appendActivePlaceToPlaces(title: \"Home\", customPlace: nil)"}},
        {UserAction::places{PlacesUserAction::didApplyActivePlaceToMetadata{}},
         {"event places", "signal ZarvoTag.InterfaceStatelessAction.clearLoacationsSearchField",
          "D appendActivePlaceToMetadata"}},
        {UserAction::places{PlacesUserAction::reload{}}, {"event places", "D reloadPlaces"}},
        {UserAction::places{PlacesUserAction::save{}}, {"event places", "D savePlaces"}},
        {UserAction::people{PeopleUserAction::updatePeople{"Anna\nB\nBob\n"}},
         {"event people", "D updatePeople(people: [\"Anna\", \"Bob\"])"}},
        {UserAction::people{PeopleUserAction::updateGedcomPeople{std::nullopt}},
         {"event people", "D updatePeopleGedcom(people: [])"}},
        {UserAction::people{PeopleUserAction::updateRelationships{"Mother\n"}},
         {"event people", "D updateRelationships(relationships: [\"Mother\"])"}},
        {UserAction::people{PeopleUserAction::makeContactsLookup{true}},
         {"event people", "D handleContactsLookupState(enabled: true)"}},
        {UserAction::people{PeopleUserAction::reloadPeople{}}, {"event people", "D reloadPeople"}},
        {UserAction::people{PeopleUserAction::savePeople{}}, {"event people", "D savePeople"}},
        {UserAction::people{PeopleUserAction::saveGedcomPeople{}}, {"event people", "D saveGedcomPeople"}},
        {UserAction::people{PeopleUserAction::reloadRelationships{}}, {"event people", "D reloadRelationships"}},
        {UserAction::people{PeopleUserAction::saveRelationships{}}, {"event people", "D saveRelationships"}},
        {UserAction::tagging{TaggingUserAction::parseDescription{"Anna in Rome"}},
         {"event tagging", "D initiateImageDescriptionParsing(text: \"Anna in Rome\")"}},
        {UserAction::tagging{TaggingUserAction::selectReusedDataForDescription{1, std::nullopt, 2}},
         {"event tagging", "D selectReusedDataForDescription(names: Optional(1), date: nil, place: Optional(2))"}},
        {UserAction::tagging{TaggingUserAction::applyLocation{"Rome"}}, {"event tagging", "D applyLocation(name: \"Rome\")"}},
        {UserAction::tagging{TaggingUserAction::applyRelationship{"Mother"}},
         {"event tagging", "D applyRelationship(relationship: \"Mother\")"}},
        {UserAction::tagging{TaggingUserAction::applyPeople{"Anna"}}, {"event tagging", "D applyPeople(people: \"Anna\")"}},
        {UserAction::tagging{TaggingUserAction::applyPlace{nullptr, "Rome"}},
         {"event tagging", "D applyImageDescriptionPlace(place: nil, placeName: \"Rome\")"}},
        {UserAction::tagging{TaggingUserAction::applyDescription{}}, {"event tagging", "D applyImageDescription"}},
        // Without an active folder only the types change.
        {UserAction::settings{SettingsUserAction::updateImageTypes{{ImageType::png}}},
         {"event settings", "D updateImageTypes(types: [ZarvoTag.ImageType.png])"}},
        {UserAction::settings{SettingsUserAction::updateMakeCopy{true}}, {"event settings", "D updateMakeCopy(should: true)"}},
        {UserAction::settings{SettingsUserAction::updateRenameUsingDateFormat{false}},
         {"event settings", "D updateRenameUsingDateFormat(should: false)"}},
        {UserAction::settings{SettingsUserAction::updateDrop{false}}, {"event settings", "D updateDrop(move: false)"}},
        // Nothing to reveal: nothing happens.
        {UserAction::settings{SettingsUserAction::showBackupsFolderInFinder{}}, {"event settings"}},
        {UserAction::openLogsFolder{}, {"event openLogsFolder"}},
        {UserAction::checkForUpdates{}, {"event checkForUpdates", "update check"}},
        {UserAction::openSupport{}, {"event openSupport", std::string("open ") + HelpPages::support}},
        {UserAction::openUserManual{}, {"event openUserManual", std::string("open ") + HelpPages::userManual}},
        {UserAction::openTutorial{}, {"event openTutorial", std::string("open ") + HelpPages::tutorials}},
        {UserAction::openFeedback{}, {"event openFeedback", std::string("open ") + HelpPages::feedback}},
        {UserAction::openMailingList{}, {"event openMailingList", std::string("open ") + HelpPages::mailingList}},
        {UserAction::openWhatsNew{}, {"event openWhatsNew", std::string("open ") + HelpPages::whatsNew}},
        {UserAction::gallery{GalleryUserAction::showItemInFinder{a}}, {"event gallery", "reveal /p/a.jpg"}},
        {UserAction::gallery{GalleryUserAction::openItemInDefaultApp{a}}, {"event gallery", "open file:///p/a.jpg"}},
    };
    for (const auto& c : cases) {
        // A new Harness per case keeps one case's spy state, such as a changed filter or hide
        // flag, from reaching the next.
        Harness h;
        // describe names the failing action in the test output.
        EXPECT_EQ(h.perform(c.action), c.expected) << describe(c.action);
    }
}

TEST(User, InterfaceDispatches) {
    struct Case {
        UserAction action;
        Log expected;
    };
    // Only interface actions are compared here; openSupport, which opened the support page
    // directly in the previous test, also dispatches the app openUrl interface action with the
    // same address.
    const std::vector<Case> cases = {
        {UserAction::gallery{GalleryUserAction::didChangeGridSlider{200}},
         {"gallery(ZarvoTag.GalleryInterfaceAction.changeGridItem(size: 200))"}},
        {UserAction::gallery{GalleryUserAction::openPreview{}}, {"app(ZarvoTag.AppAction.openPreview)"}},
        {UserAction::preview{PreviewUserAction::close{}}, {"app(ZarvoTag.AppAction.closePreview)"}},
        {UserAction::inspector{InspectorUserAction::showFullScreenView{TopView::mapView{}}},
         {"showViewOnTop(view: ZarvoTag.TopView.mapView(nil))"}},
        {UserAction::settings{SettingsUserAction::finishEditing{}}, {"updateScreen(forScene: ZarvoTag.UIScene.gallery)"}},
        {UserAction::closeTopView{}, {"closeViewOnTop"}},
        {UserAction::openSupport{}, {std::string("app(ZarvoTag.AppAction.openUrl(url: ") + HelpPages::support + "))"}},
    };
    for (const auto& c : cases) {
        Harness h;
        h.perform(c.action);
        EXPECT_EQ(h.interfaceActions(), c.expected) << describe(c.action);
    }
}

TEST(User, ToolbarButtonsFollowTheActiveScene) {
    // One harness for all clicks, so the interface store's active scene carries from one click to
    // the next.
    Harness h;
    auto click = [&](ToolbarButton button) {
        h.perform(UserAction::toolbar{ToolbarUserAction::clicked{button}});
        return h.interfaceActions();
    };
    EXPECT_EQ(click(ToolbarButton::places), Log{"updateScreen(forScene: ZarvoTag.UIScene.places)"});
    EXPECT_EQ(click(ToolbarButton::people), Log{"updateScreen(forScene: ZarvoTag.UIScene.people)"});
    // A second click on the shown scene's button returns to the gallery.
    EXPECT_EQ(click(ToolbarButton::people), Log{"updateScreen(forScene: ZarvoTag.UIScene.gallery)"});
    // The sidebar toggle changes only the sidebar flag: after one click it is hidden and the scene
    // stays gallery.
    EXPECT_EQ(click(ToolbarButton::sidebar), Log{"toggleSidebar"});
    EXPECT_TRUE(h.app->interfaceStore().state().mainWindow->sidebarHidden);
    EXPECT_EQ(h.app->interfaceStore().state().mainWindow->activeScene, UIScene::gallery);
}

TEST(User, FilterButtonTogglesItsFlag) {
    Harness h;
    h.data->filter_ = MetadataDetector::date;
    const UserAction keyword = UserAction::gallery{GalleryUserAction::didClickFilterButton{MetadataDetector::keyword}};
    EXPECT_EQ(h.perform(keyword),
              (Log{"event gallery", "D filterItems(filter: ZarvoTag.MetadataDetector(rawValue: 9))"}));
    // The spy stored the first result, so the second click starts from it and clears the keyword
    // flag again, returning to the date-only filter.
    EXPECT_EQ(h.perform(keyword),
              (Log{"event gallery", "D filterItems(filter: ZarvoTag.MetadataDetector(rawValue: 1))"}));
}

TEST(User, PreviewBrowsingMovesOnlyASingleSelection) {
    const auto a = GalleryItem::make("/p/a.jpg", nullptr);
    const auto b = GalleryItem::make("/p/b.jpg", nullptr);
    const auto c = GalleryItem::make("/p/c.jpg", nullptr);
    const UserAction viewed = UserAction::preview{PreviewUserAction::lastViewed{c}};
    struct Case {
        GalleryItemSet selection;
        Log expected;
    };
    // With no selection or one selected item, the viewed item replaces the selection by
    // deselecting the current items and then selecting it; with two or more selected, only the
    // event is logged.
    const std::vector<Case> cases = {
        {{}, {"event preview", "D deselectGalleryItems(items: [])", "D selectGalleryItems(items: [ZarvoTag.GalleryItem])"}},
        {{a},
         {"event preview", "D deselectGalleryItems(items: [ZarvoTag.GalleryItem])",
          "D selectGalleryItems(items: [ZarvoTag.GalleryItem])"}},
        {{a, b}, {"event preview"}},
    };
    for (const auto& k : cases) {
        Harness h;
        h.data->selection = k.selection;
        EXPECT_EQ(h.perform(viewed), k.expected) << k.selection.size();
    }
}

TEST(User, ImageTypesReactivateTheActiveFolderUnsorted) {
    Harness h;
    h.data->folder = std::make_shared<FolderItem>();
    // With an active folder present, changing image types also reactivates that folder with no
    // sorting, after the types are updated.
    EXPECT_EQ(h.perform(UserAction::settings{SettingsUserAction::updateImageTypes{{ImageType::jpg}}}),
              (Log{"event settings", "D updateImageTypes(types: [ZarvoTag.ImageType.jpg])",
                   "D activateFolder(item: ZarvoTag.FolderItem, sorting: ZarvoTag.FolderSort.none)"}));
}

TEST(User, FoldersAreRevealedOnlyWhenThereIsOne) {
    const std::filesystem::path logs = std::filesystem::path(testing::TempDir()) / "user-logs";
    // Giving a logs path makes the provider return it, so openLogsFolder reveals it; the same
    // harness then gets a backup folder to reveal.
    Harness h(true, logs);
    EXPECT_EQ(h.perform(UserAction::openLogsFolder{}), (Log{"event openLogsFolder", "reveal " + logs.string()}));

    h.data->backup = std::make_shared<BackupFolderItem>();
    h.data->backup->path = "/backups";
    EXPECT_EQ(h.perform(UserAction::settings{SettingsUserAction::showBackupsFolderInFinder{}}),
              (Log{"event settings", "reveal /backups"}));
}

TEST(User, ABackupFolderIsMadeBeforeItIsStored) {
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "user-backup" / "nested";
    // Removing the parent first means neither directory exists, so the check below passes only if
    // performing the action created both levels.
    std::filesystem::remove_all(folder.parent_path());
    Harness h;
    auto backup = std::make_shared<BackupFolderItem>();
    backup->path = folder.string();
    EXPECT_EQ(h.perform(UserAction::settings{SettingsUserAction::updateBackupFolder{backup}}),
              (Log{"event settings", "D updateBackupFolder(ZarvoTag.BackupFolderItem)"}));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Leaves the temporary directory as it was found.
    std::filesystem::remove_all(folder.parent_path());
}

TEST(User, WithoutASoundSavingStillSaves) {
    // The null Sound drops the sound line, but the save is still dispatched.
    Harness h(false);
    EXPECT_EQ(h.perform(UserAction::inspector{InspectorUserAction::save{}}),
              (Log{"event inspector", "D saveMetedataToSelectedGalleryItems"}));
}

TEST(AppGlobals, TheDataStoreIsMadeAtItsFirstUseAfterTheIntegrations) {
    Log log;
    SpyTracker tracker(log);
    SpyDesktop desktop(log);
    MapBundle bundle;
    PrintLineCapture capture;
    // Both the database integration and the data-store factory log, so the order in which they run
    // is visible.
    AppGlobals app(AppServices{tracker, desktop, desktop, desktop, bundle, {}, nullptr, {},
                               std::make_shared<CallbackIntegration>([&] { log.push_back("database"); }),
                               [&] {
                                   log.push_back("data store made");
                                   return std::make_shared<SpyDataStore>(log);
                               }});
    // Activating integrations runs the database callback; neither it nor reading the stateless
    // actions or the interface store builds the data store.
    app.integrations().activate();
    EXPECT_EQ(app.statelessActions().value(), InterfaceStatelessAction::initial);
    EXPECT_EQ(app.interfaceStore().state().gallery->gridItemSize, 275);
    EXPECT_EQ(log, (Log{"database"}));
    // The first dataStore() call runs the factory and the second reuses its result, so data store
    // made appears once.
    app.dataStore();
    app.dataStore();
    EXPECT_EQ(log, (Log{"database", "data store made"}));
}

}  // namespace
}  // namespace zt
