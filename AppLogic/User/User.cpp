/*
 * Interprets user intents. User::perform reports each action to the event tracker, then visits it
 * with a Performer, which has one overload per UserAction case. Each handler turns its sub-action
 * into data store dispatches, interface store dispatches, a set of the one-shot stateless signal,
 * or a direct call to a service such as the workspace or the update checker. Several cases first
 * read current data store state (filter, hidden flag, selection, active or backup folder) and
 * derive the action they dispatch from it.
 */
#include "AppLogic/User/User.h"

#include "AppLogic/Actions/Visit.h"
#include "AppLogic/Interface/InterfaceReducer.h"
#include "AppLogic/User/HelpPages.h"
#include "folders/tree/FolderItem.h"
#include "metadata/engine/GalleryItem.h"
#include "platform/base/FileManager.h"
#include "tagging/places/ListFiles.h"

namespace zt {
namespace {

// Holds only a reference to the globals. A fresh Performer is built for every action, so no state
// carries from one action to the next.
class Performer {
public:
    explicit Performer(AppGlobals& app) : app_(app) {}

    // dataStore() creates the data store on its first use, so the first data intent may be what
    // builds it.
    void data(const DataAction& action) { app_.dataStore().dispatch(action); }
    void ui(const InterfaceAction& action) { app_.interfaceStore().dispatch(action); }
    // Web pages go through the interface store as app actions, while reveal below calls the
    // workspace directly and bypasses both stores.
    void openPage(const char* url) { ui(InterfaceAction::app{AppAction::openUrl{url}}); }
    void reveal(const FileUrl& url) { app_.services().workspace.revealInFileManager(url); }

    void operator()(const UserAction::toolbar& c) {
        std::visit(Overloaded{[&](const ToolbarUserAction::clicked& t) {
                       // The same button maps to different interface actions depending on the
                       // active scene. mainWindow is dereferenced, so it must be present whenever
                       // a toolbar click arrives.
                       const UIScene active = app_.interfaceStore().state().mainWindow->activeScene;
                       ui(toolbarAction(t.button, active));
                   }},
                   c.action.value);
    }

    void operator()(const UserAction::gallery& c) {
        using A = GalleryUserAction;
        std::visit(
            Overloaded{
                [&](const A::activate& g) { data(DataAction::selectGalleryItems{g.galleryItems}); },
                [&](const A::deactivate& g) { data(DataAction::deselectGalleryItems{g.galleryItems}); },
                [&](const A::didChangeGridSlider& g) {
                    // The slider value passes unchanged to the gallery's interface state.
                    ui(InterfaceAction::gallery{GalleryInterfaceAction::changeGridItem{g.value}});
                },
                [&](const A::showItemInFinder& g) {
                    // Show and open do nothing when the action carries no item.
                    if (g.item) ui(InterfaceAction::app{AppAction::showInFinder{g.item->imageUrl}});
                },
                [&](const A::openItemInDefaultApp& g) {
                    // The file URL is turned into text so it can travel in the same openUrl action
                    // as web pages.
                    if (g.item) ui(InterfaceAction::app{AppAction::openUrl{fileUrlText(g.item->imageUrl)}});
                },
                [&](const A::didClickFilterButton& g) {
                    // The clicked flag toggles; the others stay.
                    const int toggled = app_.dataStore().filter().rawValue() ^ g.value.rawValue();
                    // Example: with flags 0b101 set and a click on 0b100, the XOR gives 0b001. A
                    // second click on the same button gives 0b101 again.
                    data(DataAction::filterItems{MetadataDetector(toggled)});
                },
                [&](const A::didClickHideTaggedButton&) {
                    // The flag is read at the moment of the click and its opposite is dispatched,
                    // so each click flips whatever state the previous dispatch left.
                    data(DataAction::hideTaggedItems{!app_.dataStore().taggedHidden()});
                },
                [&](const A::openPreview&) { ui(InterfaceAction::app{AppAction::openPreview{}}); },
                [&](const A::didClearFilter&) { data(DataAction::filterItems{MetadataDetector()}); },
            },
            c.action.value);
    }

    void operator()(const UserAction::folder& c) {
        using A = FolderUserAction;
        std::visit(Overloaded{
                       [&](const A::activate& f) {
                           // The current folder is deactivated before the chosen one is activated
                           // with its sorting; the second dispatch starts only after the first has
                           // finished.
                           data(DataAction::deactivateFolder{});
                           data(DataAction::activateFolder{f.folder, f.sorting});
                       },
                       [&](const A::deleteRoot& f) { data(DataAction::deleteRootFolder{f.folder}); },
                       [&](const A::appendRoot& f) { data(DataAction::appendRootFolder{f.folderURL}); },
                       [&](const A::foldAll&) { data(DataAction::deactivateFolder{}); },
                   },
                   c.action.value);
    }

    void operator()(const UserAction::inspector& c) {
        using A = InspectorUserAction;
        std::visit(Overloaded{
                       [&](const A::update& i) { data(DataAction::updateMetadata{i.metadata}); },
                       [&](const A::showFullScreenView& i) { ui(InterfaceAction::showViewOnTop{i.view}); },
                       [&](const A::reload&) { data(DataAction::loadActiveGalleryItemMetadata{}); },
                       [&](const A::save&) {
                           // The sound comes before the save, which may take a while.
                           if (Sound* sound = app_.confirmationSound()) sound->play();
                           // The sound plays only when a confirmation sound was supplied.
                           data(DataAction::saveMetedataToSelectedGalleryItems{});
                       },
                       [&](const A::error&) {
                           // An empty beep function means no alert at all.
                           if (app_.services().beep) app_.services().beep();
                       },
                   },
                   c.action.value);
    }

    void operator()(const UserAction::places& c) {
        using A = PlacesUserAction;
        std::visit(Overloaded{
                       [&](const A::updatePlaces& p) { data(DataAction::updatePlaces{parsePlacesText(p.placesText)}); },
                       [&](const A::didEnterLocationSearch& p) {
                           data(DataAction::initiateLocationSearch{p.searchSequence});
                       },
                       [&](const A::didActivateUserPlace& p) { data(DataAction::appendUserPlaceToMetadata{p.place}); },
                       [&](const A::didApplyActivePlaceToPlaces& p) {
                           // Both apply-place cases set the clear-search-field signal before
                           // dispatching, so the field is cleared even though the data dispatch
                           // follows.
                           app_.statelessActions().set(InterfaceStatelessAction::clearLoacationsSearchField);
                           data(DataAction::appendActivePlaceToPlaces{p.title, p.customPlace});
                       },
                       [&](const A::reload&) { data(DataAction::reloadPlaces{}); },
                       [&](const A::save&) { data(DataAction::savePlaces{}); },
                       [&](const A::didApplyActivePlaceToMetadata&) {
                           app_.statelessActions().set(InterfaceStatelessAction::clearLoacationsSearchField);
                           data(DataAction::appendActivePlaceToMetadata{});
                       },
                   },
                   c.action.value);
    }

    void operator()(const UserAction::people& c) {
        using A = PeopleUserAction;
        std::visit(Overloaded{
                       [&](const A::updatePeople& p) { data(DataAction::updatePeople{parsePeopleText(p.peopleText)}); },
                       [&](const A::updateGedcomPeople& p) {
                           // GEDCOM people and relationships are parsed by the same
                           // parsePeopleText as the plain people list.
                           data(DataAction::updatePeopleGedcom{parsePeopleText(p.peopleText)});
                       },
                       [&](const A::updateRelationships& p) {
                           data(DataAction::updateRelationships{parsePeopleText(p.relationshipsText)});
                       },
                       [&](const A::makeContactsLookup& p) { data(DataAction::handleContactsLookupState{p.enabled}); },
                       [&](const A::reloadPeople&) { data(DataAction::reloadPeople{}); },
                       [&](const A::savePeople&) { data(DataAction::savePeople{}); },
                       [&](const A::saveGedcomPeople&) { data(DataAction::saveGedcomPeople{}); },
                       [&](const A::reloadRelationships&) { data(DataAction::reloadRelationships{}); },
                       [&](const A::saveRelationships&) { data(DataAction::saveRelationships{}); },
                   },
                   c.action.value);
    }

    // Every tagging intent forwards its fields unchanged into one data action.
    void operator()(const UserAction::tagging& c) {
        using A = TaggingUserAction;
        std::visit(Overloaded{
                       [&](const A::parseDescription& t) { data(DataAction::initiateImageDescriptionParsing{t.text}); },
                       [&](const A::selectReusedDataForDescription& t) {
                           data(DataAction::selectReusedDataForDescription{t.names, t.date, t.place});
                       },
                       [&](const A::applyLocation& t) { data(DataAction::applyLocation{t.name}); },
                       [&](const A::applyRelationship& t) { data(DataAction::applyRelationship{t.relationship}); },
                       [&](const A::applyPeople& t) { data(DataAction::applyPeople{t.people}); },
                       [&](const A::applyPlace& t) { data(DataAction::applyImageDescriptionPlace{t.place, t.placeName}); },
                       [&](const A::applyDescription&) { data(DataAction::applyImageDescription{}); },
                   },
                   c.action.value);
    }

    void operator()(const UserAction::settings& c) {
        using A = SettingsUserAction;
        std::visit(Overloaded{
                       [&](const A::updateImageTypes& s) {
                           // The types are dispatched first, so reactivating the active folder
                           // rebuilds its gallery with the new types. With no active folder, only
                           // the setting changes.
                           data(DataAction::updateImageTypes{s.types});
                           // The gallery is rebuilt with the new types; the folder's sorting becomes none.
                           if (auto folder = app_.dataStore().activeFolder()) {
                               data(DataAction::activateFolder{folder, FolderSort::none});
                           }
                       },
                       [&](const A::updateMakeCopy& s) { data(DataAction::updateMakeCopy{s.should}); },
                       [&](const A::updateRenameUsingDateFormat& s) {
                           data(DataAction::updateRenameUsingDateFormat{s.should});
                       },
                       [&](const A::updateBackupFolder& s) {
                           // The directory is created before the setting is dispatched. A null
                           // folder is still dispatched, with no directory made.
                           if (s.folder) createDirectoryIfNeeded(s.folder->url());
                           data(DataAction::updateBackupFolder{s.folder});
                       },
                       [&](const A::updateDrop& s) { data(DataAction::updateDrop{s.move}); },
                       [&](const A::finishEditing&) { ui(InterfaceAction::updateScreen{UIScene::gallery}); },
                       [&](const A::showBackupsFolderInFinder&) {
                           // Nothing happens when no backup folder is set.
                           if (auto folder = app_.dataStore().backupFolder()) reveal(folder->url());
                       },
                   },
                   c.action.value);
    }

    void operator()(const UserAction::preview& c) {
        using A = PreviewUserAction;
        std::visit(Overloaded{
                       [&](const A::lastViewed& p) {
                           // A multiple selection survives browsing in the preview; a single
                           // selection follows the previewed item.
                           const GalleryItemSet selected = app_.dataStore().selectedGalleryItems();
                           // Example: with three items selected, browsing the preview changes
                           // nothing. With zero or one selected, that selection is deselected and
                           // the previewed item alone is selected.
                           if (selected.size() > 1) return;
                           data(DataAction::deselectGalleryItems{selected});
                           GalleryItemSet previewed;
                           previewed.insert(previewed.end(), p.item);
                           data(DataAction::selectGalleryItems{previewed});
                       },
                       [&](const A::close&) { ui(InterfaceAction::app{AppAction::closePreview{}}); },
                   },
                   c.action.value);
    }

    void operator()(const UserAction::openUserManual&) { openPage(HelpPages::userManual); }
    void operator()(const UserAction::openTutorial&) { openPage(HelpPages::tutorials); }
    // The update check goes straight to the service, not through a store.
    void operator()(const UserAction::checkForUpdates&) { app_.services().updateChecker.checkForUpdates(); }
    void operator()(const UserAction::openFeedback&) { openPage(HelpPages::feedback); }
    void operator()(const UserAction::openMailingList&) { openPage(HelpPages::mailingList); }
    void operator()(const UserAction::openLogsFolder&) {
        // An empty callback and a callback that returns no folder (the logger has not started)
        // both leave this a no-op.
        if (!app_.services().logsFolder) return;
        if (auto folder = app_.services().logsFolder()) reveal(*folder);
    }
    void operator()(const UserAction::openWhatsNew&) { openPage(HelpPages::whatsNew); }
    void operator()(const UserAction::openSupport&) { openPage(HelpPages::support); }
    void operator()(const UserAction::closeTopView&) { ui(InterfaceAction::closeViewOnTop{}); }

private:
    // A reference to the globals. The Performer lives only inside perform, so the globals outlive
    // it.
    AppGlobals& app_;
};

}  // namespace

void User::perform(AppGlobals& app, const UserAction& action) {
    // Tracking comes first, so an action is reported even when its case ends up doing nothing,
    // such as a gallery show with no item.
    app.event().trackUserAction(action);
    // std::visit needs an overload for every alternative of the UserAction variant, so a case
    // without a handler fails to compile.
    std::visit(Performer(app), action.value);
}

}  // namespace zt
