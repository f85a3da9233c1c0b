/*
 * Checks the printed form that describe() gives for user, interface and data actions against a
 * golden table of expected strings. Three builder functions each return rows that pair a printed
 * string with the exact text it must equal. The rows cover cases with and without payloads, set
 * and absent optional values, lists, strings that need escapes and file paths shown as URLs.
 * Pointer payloads get either a real gallery item or a token(), since only the payload's type
 * appears in the output. A single test walks the three lists and compares each pair, so one wrong
 * row fails on its own without hiding the rest.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppLogic/Actions/ActionPrinter.h"
#include "AppLogic/Settings/Settings.h"
#include "folders/tree/FolderItem.h"
#include "metadata/engine/GalleryItem.h"

namespace zt {
namespace {

// A non-null reference that is never looked into: printed forms show only the
// payload's type.
template <class T>
std::shared_ptr<T> token() {
    // The function-local static gives one fixed address for each instantiated T. It lives for the
    // whole program run, so every token of the same type shares that address and never dangles.
    static char storage;
    // Uses the aliasing constructor with an empty owner. The result points at storage but owns
    // nothing, reports use_count() of 0 and never runs a deleter, so tokens need no cleanup and
    // can be copied into any number of payloads.
    return std::shared_ptr<T>(std::shared_ptr<T>(), reinterpret_cast<T*>(&storage));
}

// One golden-table entry: the string describe() already produced, and the text it must match
// exactly. Rows carry no label, so on failure the two strings themselves are what locate the case.
struct Row {
    // Filled at construction, before any comparison runs, so the printing happens while the tables
    // are built.
    std::string printed;
    std::string expected;
};

using U = UserAction;
using D = DataAction;
using I = InterfaceAction;

// Builds the user-action rows. A top-level case prints bare, such as openSupport, or as name(...)
// around its nested payload, and that payload is printed with its fully qualified enum name. A
// case without a payload prints with no parentheses at all. Fields usually print as label: value,
// but some payloads print positionally with no label, as in didActivateUserPlace(nil) or
// updateBackupFolder(...).
std::vector<Row> userRows() {
    // Real gallery items built from a path with a null owner. Only their type is printed, so the
    // two distinct items in activate print as the same type name twice.
    const auto item = GalleryItem::make("/p/a.jpg", nullptr);
    const auto other = GalleryItem::make("/p/b.jpg", nullptr);
    // A token stands in for the folder because folder payloads print only the type name, so no
    // tree or file system is needed.
    const auto folder = token<FolderItem>();
    // Formatting rules shown by the rows below. A nullable pointer field prints Optional(Type)
    // when set and nil when null, while a plain pointer field such as item prints just the type
    // name. std::optional strings print Optional("...") or nil. Strings are quoted with backslash
    // escapes, so a newline becomes \n and a quote \". A path prints as a file URL with each space
    // encoded as %20. An option set prints as its raw value, 8 for keyword. An empty vector prints
    // as [].
    return {
        // The examples.
        {describe(U::openSupport{}), "openSupport"},
        {describe(U::gallery{GalleryUserAction::didChangeGridSlider{200}}),
         "gallery(ZarvoTag.GalleryUserAction.didChangeGridSlider(value: 200))"},
        // Every other case.
        {describe(U::toolbar{ToolbarUserAction::clicked{ToolbarButton::places}}),
         "toolbar(ZarvoTag.ToolbarUserAction.clicked(button: ZarvoTag.ToolbarButton.places))"},
        {describe(U::gallery{GalleryUserAction::activate{{item, other}}}),
         "gallery(ZarvoTag.GalleryUserAction.activate(galleryItems: [ZarvoTag.GalleryItem, ZarvoTag.GalleryItem]))"},
        {describe(U::gallery{GalleryUserAction::deactivate{{}}}),
         "gallery(ZarvoTag.GalleryUserAction.deactivate(galleryItems: []))"},
        {describe(U::gallery{GalleryUserAction::showItemInFinder{item}}),
         "gallery(ZarvoTag.GalleryUserAction.showItemInFinder(item: ZarvoTag.GalleryItem))"},
        {describe(U::gallery{GalleryUserAction::openItemInDefaultApp{item}}),
         "gallery(ZarvoTag.GalleryUserAction.openItemInDefaultApp(item: ZarvoTag.GalleryItem))"},
        {describe(U::gallery{GalleryUserAction::didClickFilterButton{MetadataDetector::keyword}}),
         "gallery(ZarvoTag.GalleryUserAction.didClickFilterButton(value: ZarvoTag.MetadataDetector(rawValue: 8)))"},
        {describe(U::gallery{GalleryUserAction::didClickHideTaggedButton{}}),
         "gallery(ZarvoTag.GalleryUserAction.didClickHideTaggedButton)"},
        {describe(U::gallery{GalleryUserAction::openPreview{}}), "gallery(ZarvoTag.GalleryUserAction.openPreview)"},
        {describe(U::gallery{GalleryUserAction::didClearFilter{}}), "gallery(ZarvoTag.GalleryUserAction.didClearFilter)"},
        {describe(U::folder{FolderUserAction::activate{folder, FolderSort::exifDate}}),
         "folder(ZarvoTag.FolderUserAction.activate(folder: ZarvoTag.FolderItem, sorting: ZarvoTag.FolderSort.exifDate))"},
        {describe(U::folder{FolderUserAction::deleteRoot{folder}}),
         "folder(ZarvoTag.FolderUserAction.deleteRoot(folder: ZarvoTag.FolderItem))"},
        {describe(U::folder{FolderUserAction::appendRoot{"/home/anna/My Photos"}}),
         "folder(ZarvoTag.FolderUserAction.appendRoot(folderURL: file:///home/anna/My%20Photos))"},
        {describe(U::folder{FolderUserAction::foldAll{}}), "folder(ZarvoTag.FolderUserAction.foldAll)"},
        {describe(U::inspector{InspectorUserAction::update{token<const ReadableMetadata>()}}),
         "inspector(ZarvoTag.InspectorUserAction.update(metadata: ZarvoTag.ReadableMetadata))"},
        {describe(U::inspector{InspectorUserAction::showFullScreenView{TopView::mapView{nullptr}}}),
         "inspector(ZarvoTag.InspectorUserAction.showFullScreenView(view: ZarvoTag.TopView.mapView(nil)))"},
        {describe(U::inspector{InspectorUserAction::showFullScreenView{TopView::mapView{token<LocatedPlace>()}}}),
         "inspector(ZarvoTag.InspectorUserAction.showFullScreenView(view: "
         "ZarvoTag.TopView.mapView(Optional(ZarvoTag.LocatedPlace))))"},
        {describe(U::inspector{InspectorUserAction::reload{}}), "inspector(ZarvoTag.InspectorUserAction.reload)"},
        {describe(U::inspector{InspectorUserAction::save{}}), "inspector(ZarvoTag.InspectorUserAction.save)"},
        {describe(U::inspector{InspectorUserAction::error{}}), "inspector(ZarvoTag.InspectorUserAction.error)"},
        {describe(U::places{PlacesUserAction::updatePlaces{"Home=48.1,11.5\n"}}),
         "places(ZarvoTag.PlacesUserAction.updatePlaces(placesText: Optional(\"Home=48.1,11.5\\n\")))"},
        {describe(U::places{PlacesUserAction::updatePlaces{std::nullopt}}),
         "places(ZarvoTag.PlacesUserAction.updatePlaces(placesText: nil))"},
        {describe(U::places{PlacesUserAction::didEnterLocationSearch{"Café \"Ost\""}}),
         "places(ZarvoTag.PlacesUserAction.didEnterLocationSearch(searchSequence: \"Café \\\"Ost\\\"\"))"},
        {describe(U::places{PlacesUserAction::didActivateUserPlace{nullptr}}),
         "places(ZarvoTag.PlacesUserAction.didActivateUserPlace(nil))"},
        {describe(U::places{PlacesUserAction::didActivateUserPlace{token<Place>()}}),
         "places(ZarvoTag.PlacesUserAction.didActivateUserPlace(Optional(ZarvoTag.Place)))"},
        {describe(U::places{PlacesUserAction::didApplyActivePlaceToPlaces{"Home", nullptr}}),
         "places(ZarvoTag.PlacesUserAction.didApplyActivePlaceToPlaces(\"Home\", nil))"},
        {describe(U::places{PlacesUserAction::reload{}}), "places(ZarvoTag.PlacesUserAction.reload)"},
        {describe(U::places{PlacesUserAction::save{}}), "places(ZarvoTag.PlacesUserAction.save)"},
        {describe(U::places{PlacesUserAction::didApplyActivePlaceToMetadata{}}),
         "places(ZarvoTag.PlacesUserAction.didApplyActivePlaceToMetadata)"},
        {describe(U::people{PeopleUserAction::updatePeople{"Anna\nBob\n"}}),
         "people(ZarvoTag.PeopleUserAction.updatePeople(peopleText: Optional(\"Anna\\nBob\\n\")))"},
        {describe(U::people{PeopleUserAction::updateGedcomPeople{std::nullopt}}),
         "people(ZarvoTag.PeopleUserAction.updateGedcomPeople(peopleText: nil))"},
        {describe(U::people{PeopleUserAction::updateRelationships{"Mother"}}),
         "people(ZarvoTag.PeopleUserAction.updateRelationships(relationshipsText: Optional(\"Mother\")))"},
        {describe(U::people{PeopleUserAction::makeContactsLookup{true}}),
         "people(ZarvoTag.PeopleUserAction.makeContactsLookup(enabled: true))"},
        {describe(U::people{PeopleUserAction::reloadPeople{}}), "people(ZarvoTag.PeopleUserAction.reloadPeople)"},
        {describe(U::people{PeopleUserAction::savePeople{}}), "people(ZarvoTag.PeopleUserAction.savePeople)"},
        {describe(U::people{PeopleUserAction::saveGedcomPeople{}}),
         "people(ZarvoTag.PeopleUserAction.saveGedcomPeople)"},
        {describe(U::people{PeopleUserAction::reloadRelationships{}}),
         "people(ZarvoTag.PeopleUserAction.reloadRelationships)"},
        {describe(U::people{PeopleUserAction::saveRelationships{}}),
         "people(ZarvoTag.PeopleUserAction.saveRelationships)"},
        {describe(U::tagging{TaggingUserAction::parseDescription{"Anna in Rome"}}),
         "tagging(ZarvoTag.TaggingUserAction.parseDescription(text: \"Anna in Rome\"))"},
        {describe(U::tagging{TaggingUserAction::selectReusedDataForDescription{std::nullopt, std::nullopt, std::nullopt}}),
         "tagging(ZarvoTag.TaggingUserAction.selectReusedDataForDescription(names: nil, date: nil, place: nil))"},
        {describe(U::tagging{TaggingUserAction::selectReusedDataForDescription{0, std::nullopt, 14}}),
         "tagging(ZarvoTag.TaggingUserAction.selectReusedDataForDescription(names: Optional(0), date: nil, "
         "place: Optional(14)))"},
        {describe(U::tagging{TaggingUserAction::applyLocation{"Rome"}}),
         "tagging(ZarvoTag.TaggingUserAction.applyLocation(name: \"Rome\"))"},
        {describe(U::tagging{TaggingUserAction::applyRelationship{"Mother"}}),
         "tagging(ZarvoTag.TaggingUserAction.applyRelationship(relationship: \"Mother\"))"},
        {describe(U::tagging{TaggingUserAction::applyPeople{"Anna"}}),
         "tagging(ZarvoTag.TaggingUserAction.applyPeople(people: \"Anna\"))"},
        {describe(U::tagging{TaggingUserAction::applyPlace{nullptr, "Rome"}}),
         "tagging(ZarvoTag.TaggingUserAction.applyPlace(place: nil, placeName: \"Rome\"))"},
        {describe(U::tagging{TaggingUserAction::applyDescription{}}),
         "tagging(ZarvoTag.TaggingUserAction.applyDescription)"},
        {describe(U::settings{SettingsUserAction::updateImageTypes{{ImageType::jpg, ImageType::dng}}}),
         "settings(ZarvoTag.SettingsUserAction.updateImageTypes(types: [ZarvoTag.ImageType.jpg, "
         "ZarvoTag.ImageType.dng]))"},
        {describe(U::settings{SettingsUserAction::updateMakeCopy{false}}),
         "settings(ZarvoTag.SettingsUserAction.updateMakeCopy(should: false))"},
        {describe(U::settings{SettingsUserAction::updateRenameUsingDateFormat{true}}),
         "settings(ZarvoTag.SettingsUserAction.updateRenameUsingDateFormat(should: true))"},
        {describe(U::settings{SettingsUserAction::updateBackupFolder{token<BackupFolderItem>()}}),
         "settings(ZarvoTag.SettingsUserAction.updateBackupFolder(ZarvoTag.BackupFolderItem))"},
        {describe(U::settings{SettingsUserAction::updateDrop{true}}),
         "settings(ZarvoTag.SettingsUserAction.updateDrop(move: true))"},
        {describe(U::settings{SettingsUserAction::finishEditing{}}),
         "settings(ZarvoTag.SettingsUserAction.finishEditing)"},
        {describe(U::settings{SettingsUserAction::showBackupsFolderInFinder{}}),
         "settings(ZarvoTag.SettingsUserAction.showBackupsFolderInFinder)"},
        {describe(U::preview{PreviewUserAction::lastViewed{item}}),
         "preview(ZarvoTag.PreviewUserAction.lastViewed(item: ZarvoTag.GalleryItem))"},
        {describe(U::preview{PreviewUserAction::close{}}), "preview(ZarvoTag.PreviewUserAction.close)"},
        {describe(U::openUserManual{}), "openUserManual"},
        {describe(U::openTutorial{}), "openTutorial"},
        {describe(U::checkForUpdates{}), "checkForUpdates"},
        {describe(U::openFeedback{}), "openFeedback"},
        {describe(U::openMailingList{}), "openMailingList"},
        {describe(U::openLogsFolder{}), "openLogsFolder"},
        {describe(U::openWhatsNew{}), "openWhatsNew"},
        {describe(U::closeTopView{}), "closeTopView"},
    };
}

// Builds the interface-action rows. The two InterfaceStatelessAction values are plain enum values
// rather than wrapped cases, so they print with their fully qualified type name instead of the
// bare case name. A present WorkerBlocker prints as its type with its info field, wrapped in
// Optional(...).
std::vector<Row> interfaceRows() {
    return {
        // The example.
        {describe(I::updateScreen{UIScene::people}), "updateScreen(forScene: ZarvoTag.UIScene.people)"},
        {describe(I::showViewOnTop{TopView::mapView{nullptr}}), "showViewOnTop(view: ZarvoTag.TopView.mapView(nil))"},
        {describe(I::gallery{GalleryInterfaceAction::blockInterface{WorkerBlocker{"Sorting..."}}}),
         "gallery(ZarvoTag.GalleryInterfaceAction.blockInterface(blocker: "
         "Optional(ZarvoTag.WorkerBlocker(info: \"Sorting...\"))))"},
        {describe(I::gallery{GalleryInterfaceAction::blockInterface{std::nullopt}}),
         "gallery(ZarvoTag.GalleryInterfaceAction.blockInterface(blocker: nil))"},
        {describe(I::gallery{GalleryInterfaceAction::changeGridItem{300}}),
         "gallery(ZarvoTag.GalleryInterfaceAction.changeGridItem(size: 300))"},
        {describe(I::app{AppAction::showInFinder{"/tmp/a b/#1.jpg"}}),
         "app(ZarvoTag.AppAction.showInFinder(url: file:///tmp/a%20b/%231.jpg))"},
        {describe(I::app{AppAction::openUrl{"https://www.zarvotag.org/support/"}}),
         "app(ZarvoTag.AppAction.openUrl(url: https://www.zarvotag.org/support/))"},
        {describe(I::app{AppAction::openPreview{}}), "app(ZarvoTag.AppAction.openPreview)"},
        {describe(I::app{AppAction::closePreview{}}), "app(ZarvoTag.AppAction.closePreview)"},
        {describe(I::displaySplashScreen{}), "displaySplashScreen"},
        {describe(I::displayMainScreen{}), "displayMainScreen"},
        {describe(I::toggleSidebar{}), "toggleSidebar"},
        {describe(I::closeViewOnTop{}), "closeViewOnTop"},
        {describe(InterfaceStatelessAction::clearLoacationsSearchField),
         "ZarvoTag.InterfaceStatelessAction.clearLoacationsSearchField"},
        {describe(InterfaceStatelessAction::initial), "ZarvoTag.InterfaceStatelessAction.initial"},
    };
}

// Builds the data-action rows. These cases carry their fields directly, so each prints as
// name(label: value) with no nested per-store enum around it.
std::vector<Row> dataRows() {
    const auto item = GalleryItem::make("/p/a.jpg", nullptr);
    // Folder payloads print only their type here as well, so the same token serves every folder
    // row.
    const auto folder = token<FolderItem>();
    // One located-place token is reused in several rows. Since only its type is printed, the
    // two-element list shows the type name twice.
    const auto located = token<LocatedPlace>();
    // Worked values: sortingFolderFinished keeps the given order, b before a, and prints each path
    // as a file URL. A default MetadataDetector prints raw value 0. The nullable describe result
    // prints nil when null and Optional(DescribeData) when set. selectReusedDataForDescription
    // prints each index as Optional(n) or nil.
    return {
        {describe(D::activateFolder{folder, FolderSort::none}),
         "activateFolder(item: ZarvoTag.FolderItem, sorting: ZarvoTag.FolderSort.none)"},
        {describe(D::deleteRootFolder{folder}), "deleteRootFolder(item: ZarvoTag.FolderItem)"},
        {describe(D::appendRootFolder{"/p"}), "appendRootFolder(usingUrl: file:///p)"},
        {describe(D::appendMasterFolder{"/m"}), "appendMasterFolder(usingUrl: file:///m)"},
        {describe(D::reloadFolder{folder}), "reloadFolder(item: ZarvoTag.FolderItem)"},
        {describe(D::sortingFolderFinished{folder, {"/p/b.jpg", "/p/a.jpg"}}),
         "sortingFolderFinished(item: ZarvoTag.FolderItem, sortedItems: [file:///p/b.jpg, file:///p/a.jpg])"},
        {describe(D::selectGalleryItems{{item}}), "selectGalleryItems(items: [ZarvoTag.GalleryItem])"},
        {describe(D::deselectGalleryItems{{}}), "deselectGalleryItems(items: [])"},
        {describe(D::hideTaggedItems{false}), "hideTaggedItems(active: false)"},
        {describe(D::filterItems{MetadataDetector()}), "filterItems(filter: ZarvoTag.MetadataDetector(rawValue: 0))"},
        {describe(D::updateMetadata{token<const ReadableMetadata>()}), "updateMetadata(metadata: ZarvoTag.ReadableMetadata)"},
        {describe(D::updatePlaceLocation{nullptr}), "updatePlaceLocation(place: nil)"},
        {describe(D::updatePlaces{{token<Place>()}}), "updatePlaces(places: [ZarvoTag.Place])"},
        {describe(D::appendUserPlaceToMetadata{token<Place>()}),
         "appendUserPlaceToMetadata(place: Optional(ZarvoTag.Place))"},
        {describe(D::updateSearchPlaces{{located, located}}),
         "updateSearchPlaces(places: [ZarvoTag.LocatedPlace, ZarvoTag.LocatedPlace])"},
        {describe(D::appendActivePlaceToPlaces{"Lake", located}),
         "appendActivePlaceToPlaces(title: \"Lake\", customPlace: Optional(ZarvoTag.LocatedPlace))"},
        {describe(D::initiateLocationSearch{"Rome"}), "initiateLocationSearch(address: \"Rome\")"},
        {describe(D::completeLocationSearch{{}}), "completeLocationSearch(foundPlaces: [])"},
        {describe(D::updatePeople{{"Anna", "Bob"}}), "updatePeople(people: [\"Anna\", \"Bob\"])"},
        {describe(D::updatePeopleGedcom{{}}), "updatePeopleGedcom(people: [])"},
        {describe(D::updateRelationships{{"Mother"}}), "updateRelationships(relationships: [\"Mother\"])"},
        {describe(D::initiateImageDescriptionParsing{"x"}), "initiateImageDescriptionParsing(text: \"x\")"},
        {describe(D::completeImageDescriptionParsing{nullptr}), "completeImageDescriptionParsing(describe: nil)"},
        {describe(D::completeImageDescriptionParsing{token<const DescribeData>()}),
         "completeImageDescriptionParsing(describe: Optional(ZarvoTag.DescribeData))"},
        {describe(D::selectReusedDataForDescription{std::nullopt, 2, std::nullopt}),
         "selectReusedDataForDescription(names: nil, date: Optional(2), place: nil)"},
        {describe(D::applyImageDescriptionPlace{located, "Lake"}),
         "applyImageDescriptionPlace(place: Optional(ZarvoTag.LocatedPlace), placeName: \"Lake\")"},
        {describe(D::applyLocation{"Rome"}), "applyLocation(name: \"Rome\")"},
        {describe(D::applyRelationship{"Mother"}), "applyRelationship(relationship: \"Mother\")"},
        {describe(D::applyPeople{"Anna"}), "applyPeople(people: \"Anna\")"},
        {describe(D::updateImageTypes{{ImageType::heic}}), "updateImageTypes(types: [ZarvoTag.ImageType.heic])"},
        {describe(D::updateMakeCopy{true}), "updateMakeCopy(should: true)"},
        {describe(D::updateRenameUsingDateFormat{false}), "updateRenameUsingDateFormat(should: false)"},
        {describe(D::updateBackupFolder{token<BackupFolderItem>()}), "updateBackupFolder(ZarvoTag.BackupFolderItem)"},
        {describe(D::updateDrop{false}), "updateDrop(move: false)"},
        {describe(D::handleContactsLookupState{true}), "handleContactsLookupState(enabled: true)"},
        {describe(D::updateContacts{{"Anna"}}), "updateContacts(contacts: [\"Anna\"])"},
        {describe(D::deactivateFolder{}), "deactivateFolder"},
        {describe(D::loadActiveGalleryItemMetadata{}), "loadActiveGalleryItemMetadata"},
        {describe(D::saveMetedataToSelectedGalleryItems{}), "saveMetedataToSelectedGalleryItems"},
        {describe(D::reloadPlaces{}), "reloadPlaces"},
        {describe(D::savePlaces{}), "savePlaces"},
        {describe(D::appendActivePlaceToMetadata{}), "appendActivePlaceToMetadata"},
        {describe(D::reloadPeople{}), "reloadPeople"},
        {describe(D::savePeople{}), "savePeople"},
        {describe(D::saveGedcomPeople{}), "saveGedcomPeople"},
        {describe(D::reloadRelationships{}), "reloadRelationships"},
        {describe(D::saveRelationships{}), "saveRelationships"},
        {describe(D::applyImageDescription{}), "applyImageDescription"},
    };
}

// Single test over every row of all three tables. EXPECT_EQ is non-fatal, so every mismatching row
// is reported in one run instead of the run stopping at the first.
TEST(PrintedForms, GoldenTable) {
    // The braced list forms a std::initializer_list of three vectors, so every builder runs and
    // all strings are printed before the first comparison.
    for (const auto& rows : {userRows(), interfaceRows(), dataRows()}) {
        // A failure shows the printed and expected strings side by side, which is the only way to
        // tell which row failed.
        for (const auto& row : rows) EXPECT_EQ(row.printed, row.expected);
    }
}

}  // namespace
}  // namespace zt
