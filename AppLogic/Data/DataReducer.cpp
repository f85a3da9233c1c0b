/*
 * Turns data actions into new data states and performs the file and record side effects that go
 * with them. reduce(DataAction) first reports the action, then visits the action's case into a
 * reduceCase overload, and stores the settings whenever the case replaced them; interface and user
 * actions leave the state as it is. States are immutable: each change builds new const parts and
 * goes through copyWithChanges, which is also given a way to read an item's metadata. Shared steps
 * such as selection, inspector editing, place search and folder deactivation live on DataReducer
 * so the cases can chain them. List files are read and written under the settings folder, and a
 * name whose load was refused is kept in a map so saveText skips that file.
 */
#include "AppLogic/Data/DataReducer.h"

#include <algorithm>

#include "AppLogic/Actions/Visit.h"
#include "AppLogic/Data/DataReducerCases.h"
#include "platform/base/FileManager.h"
#include "platform/base/PrintLine.h"
#include "tagging/places/ListFiles.h"

namespace zt {

// The context is completed once, here, so cases find records, reader, sorter and clock set.
// contacts, mainQueue and the store callbacks stay as given and may be empty.
DataReducer::DataReducer(DataContext context) : context_(completeDataContext(std::move(context))) {}

// These actions reach the data reducer too, but they return the same state unchanged.
DataState DataReducer::reduce(const InterfaceAction&, const DataState& state) { return state; }
DataState DataReducer::reduce(const UserAction&, const DataState& state) { return state; }

DataState DataReducer::reduce(const DataAction& action, const DataState& state) {
    // Called for every data action, before its case runs.
    if (context_.reportAction) context_.reportAction(action);
    // The generic lambda picks the reduceCase overload by case type at compile time, so a case
    // that has no overload does not compile.
    DataState next = std::visit([&](const auto& c) { return reduceCase(*this, c, state); }, action.value);
    // The one place where settings are stored: after any case that made new ones.
    if (next.settings != state.settings) saveSettings(*next.settings);
    return next;
}

// Settings load before people because loadPeople reads contactsLookupEnabled from them. A missing
// loader or a null folder tree gives an empty tree. Tagged items start hidden, with an empty
// filter and an empty set of tagged items.
DataState DataReducer::initialState() {
    FoldersDataRef folders;
    if (context_.loadFolders) folders = context_.loadFolders();
    if (!folders) folders = std::make_shared<const FoldersData>();
    SettingsDataRef settings = loadSettings();
    PeopleDataRef people = loadPeople(*settings);
    return DataState(std::move(folders), std::make_shared<const GalleryData>(),
                     std::make_shared<const GlobalImagesData>(true, MetadataDetector{}, GalleryItemSet{}),
                     std::make_shared<const ActiveData>(), loadPlaces(Settings::PlacesSettings::fileName),
                     std::move(people), std::move(settings));
}

// --- Shared steps

ReadableMetadataRef DataReducer::readMetadata(const GalleryItem& item) {
    // Null means unreadable to every caller, whether no reader is set or the read failed.
    if (!context_.metadataReader) return nullptr;
    return context_.metadataReader->read(item.imageUrl);
}

DataState DataReducer::copyWithChanges(const DataState& state, const DataChanges& changes) {
    // Hands the free copyWithChanges a reader lambda that goes through this reducer, and therefore
    // through the context's metadata reader.
    return zt::copyWithChanges(state, changes, [this](const GalleryItem& item) { return readMetadata(item); });
}

// Keeps the order of the URLs and links every item to the same folder.
GalleryItems DataReducer::makeGalleryItems(std::vector<FileUrl> urls, const FolderItemRef& folder) {
    GalleryItems items;
    items.reserve(urls.size());
    for (auto& url : urls) items.push_back(GalleryItem::make(std::move(url), folder));
    return items;
}

DataState DataReducer::deactivateFolder(const DataState& state) {
    // Access is given up before the active data is dropped, while the folder is still known.
    if (state.active->folder && context_.stopAccess) context_.stopAccess(*state.active->folder);
    const auto& images = *state.globalImages;
    // The gallery and the active data go back to empty and the filter is cleared, but the hidden
    // flag and the set of tagged items survive.
    return copyWithChanges(
        state, {.gallery = std::make_shared<const GalleryData>(),
                .globalImages = std::make_shared<const GlobalImagesData>(images.taggedHidden, MetadataDetector{},
                                                                         images.taggedItems),
                .active = std::make_shared<const ActiveData>()});
}

// The files of the other selected images, read to show what they share;
// beyond this many the inspector shows "Several values" for every file value.
constexpr std::size_t kMaxSelectionCompared = 100;

std::vector<ReadableMetadataRef> DataReducer::readOthersSelected(const GalleryItemSet& selection,
                                                                 const GalleryItemRef& source) {
    std::vector<ReadableMetadataRef> others;
    if (selection.size() < 2) return others;
    if (selection.size() > kMaxSelectionCompared) {
        printLine("Inspector: " + std::to_string(selection.size()) + " images selected, shared values are looked up for at most " +
                  std::to_string(kMaxSelectionCompared));
        return others;
    }
    for (const auto& item : selection) {
        if (item == source) continue;
        auto metadata = readMetadata(*item);
        if (!metadata) return {};  // one unknown: nothing can be shown as shared
        others.push_back(std::move(metadata));
    }
    return others;
}

// An empty selection ends editing. If the current source is still selected, its metadata is reused
// without a new read, and only the other items are read again. Otherwise the first item of the set
// becomes the source, and editing ends if that file cannot be read.
DataState DataReducer::updateSelection(const DataState& state, GalleryItemSet selection) {
    ImageEditingDataRef editing;
    if (!selection.empty()) {
        const auto& current = state.active->imageEditing;
        if (current && selection.count(current->sourceItem)) {
            editing = std::make_shared<const ImageEditingData>(current->sourceItem, current->metadata,
                                                               readOthersSelected(selection, current->sourceItem));
        } else {
            const GalleryItemRef& source = *selection.begin();
            if (auto metadata = readMetadata(*source))
                editing = std::make_shared<const ImageEditingData>(source, metadata, readOthersSelected(selection, source));
        }
    }
    // Any change of selection drops the description, the place search and the last set.
    auto active = std::make_shared<const ActiveData>(state.active->folder, std::move(selection), nullptr,
                                                     std::move(editing), nullptr, GalleryItemSet{});
    return copyWithChanges(state, {.active = std::move(active)});
}

// Without editing the state comes back unchanged. Otherwise the source and the other selected
// items are kept, and the place search is cleared.
DataState DataReducer::updateImageEditing(const DataState& state, ReadableMetadataRef metadata) {
    const auto& active = *state.active;
    if (!active.imageEditing) return state;
    auto editing = std::make_shared<const ImageEditingData>(active.imageEditing->sourceItem, std::move(metadata),
                                                            active.imageEditing->othersSelected);
    return copyWithChanges(state, {.active = std::make_shared<const ActiveData>(active.folder, active.galleryItems,
                                                                                active.describe, std::move(editing),
                                                                                nullptr, GalleryItemSet{})});
}

DataState DataReducer::updatePlaceSearch(const DataState& state,
                                         const std::optional<std::vector<LocatedPlaceRef>>& places) {
    const auto& active = *state.active;
    // nullopt clears the search; any vector, even an empty one, builds a PlaceSearchData.
    PlaceSearchDataRef search = places ? PlaceSearchData::make(*places) : nullptr;
    return copyWithChanges(state, {.active = std::make_shared<const ActiveData>(active.folder, active.galleryItems,
                                                                                active.describe, active.imageEditing,
                                                                                std::move(search), GalleryItemSet{})});
}

DataState DataReducer::applyActivePlaceToMetadata(const DataState& state, const LocatedPlaceRef& mainPlace) {
    const auto& editing = state.active->imageEditing;
    // No change when there is no place, no editing, no metadata, or when withPlace gives null; the
    // second argument of withPlace is left unset.
    if (!mainPlace || !editing || !editing->metadata) return state;
    auto metadata = editing->metadata->withPlace(mainPlace, std::nullopt);
    if (!metadata) return state;
    return updateImageEditing(state, std::move(metadata));
}

// --- List files

std::filesystem::path DataReducer::listFileURL(const std::string& fileName) const {
    // The fallback only matters when the port is unset; completeDataContext always fills it.
    const std::filesystem::path folder =
        context_.settingsFolder ? context_.settingsFolder() : Settings::Program::settingsFolder();
    return folder / fileName;
}

std::optional<std::string> DataReducer::readList(const std::string& fileName, ListRefusals* refused) {
    // An earlier refusal is erased first, so a later good read clears it. An empty name reads
    // nothing and records no refusal.
    if (refused) refused->erase(fileName);
    if (fileName.empty()) return std::nullopt;
    auto read = readListFile(listFileURL(fileName));
    // A refusal is logged and recorded under the file's name, and read.text is still returned as
    // it is.
    if (read.refusal) {
        printLine(*read.refusal);
        if (refused) (*refused)[fileName] = *read.refusal;
    }
    return std::move(read.text);
}

PlacesDataRef DataReducer::loadPlaces(const std::string& fileName) {
    ListRefusals refused;
    auto text = readList(fileName, &refused);
    // With no text, an empty place list carries the refusals; parsed text builds the list from the
    // text alone.
    if (!text) return std::make_shared<const PlacesData>(std::vector<PlaceRef>{}, std::move(refused));
    return std::make_shared<const PlacesData>(parsePlacesText(text));
}

std::vector<std::string> DataReducer::loadList(const std::string& fileName, const std::string& startMessage,
                                               const std::string& endMessage, ListRefusals* refused) {
    // The start and end lines are logged only when some text was read.
    auto text = readList(fileName, refused);
    if (!text) return {};
    printLine(startMessage);
    auto entries = parsePeopleTokens(text);
    printLine(endMessage);
    return entries;
}

void DataReducer::saveText(const std::string& text, const std::string& fileName, const ListRefusals& refused) {
    // An empty name is skipped. A refused name is skipped too, so a file that failed to load is
    // never replaced by whatever is held in memory.
    if (fileName.empty()) return;
    if (refused.count(fileName)) {
        printLine(fileName + " was not saved: it was not loaded, and is left as it is");
        return;
    }
    const std::filesystem::path url = listFileURL(fileName);
    // The settings folder is created first so a first save succeeds; a write error is only logged.
    createDirectoryIfNeeded(url.parent_path());
    if (auto ec = writeFileAtomically(url, text)) {
        printLine("Failed to save text to file " + fileUrlText(url) + " error: " + ec.message());
    }
}

// --- Settings and people

SettingsDataRef DataReducer::loadSettings() {
    // Defaults apply both when there is no records port and when no record is stored.
    if (context_.settingsRecords) {
        if (auto stored = context_.settingsRecords->load()) return settingsDataFromStorage(*stored);
    }
    return SettingsData::defaults();
}

void DataReducer::saveSettings(const SettingsData& settings) {
    if (!context_.settingsRecords) return;
    SettingsStorage::Values values;
    values.contactsLookupEnabled = settings.contactsLookupEnabled;
    values.shouldMakeCopy = settings.imageFile->shouldMakeCopy;
    values.shouldUseDateFormat = settings.imageFile->shouldUseDateFormat;
    values.backupFolder = settings.backupFolder;
    values.recentTagsEncoded = settings.encodedRecentTags();
    values.zarvoDropMove = settings.zarvoDropMove;
    values.availableTypes = settings.imageFile->availableTypes;
    // A failed save is only logged, and the state keeps the new settings.
    if (!context_.settingsRecords->save(values)) printLine("Failed to save settings: " + settings.description());
}

PeopleDataRef DataReducer::loadPeople(const SettingsData& settings) {
    using Settings::PeopleSettings;
    // All three lists share one map keyed by file name, so saveText can check a refusal from any
    // of them later. The gedcom list logs the same lines as the people list.
    ListRefusals refused;
    auto people = loadList(PeopleSettings::peopleFileName, "Start parcing people string", "End parcing people string",
                           &refused);
    auto gedcom = loadList(PeopleSettings::gedcomFileName, "Start parcing people string", "End parcing people string",
                           &refused);
    auto relationships = loadList(PeopleSettings::relationshipsFileName, "Start parcing relationships string",
                                  "End parcing relationships string", &refused);
    // lookUpContacts starts during initial loading, before PeopleData is built, and only when
    // lookup is on; the third list starts empty.
    if (settings.contactsLookupEnabled) lookUpContacts(*this);
    return std::make_shared<const PeopleData>(std::move(people), std::move(gedcom), std::vector<std::string>{},
                                              std::move(relationships), std::move(refused));
}

// --- Folders, gallery and selection

DataState reduceCase(DataReducer& reducer, const DataAction::deleteRootFolder& action, const DataState& state) {
    DataState current = state;
    // If the deleted item is the active folder, it is deactivated first so its access is stopped.
    if (state.active->folder && state.active->folder == action.item) current = reducer.deactivateFolder(state);
    FoldersData::Items items;
    // Items are compared as references, so only that exact item is dropped; the disabled items
    // come back empty.
    for (const auto& item : current.folders->items)
        if (item != action.item) items.push_back(item);
    // Only realmBacked items have their record removed. A failure is logged, but the item still
    // leaves the list.
    if (action.item && action.item->realmBacked && reducer.context().folderRecords) {
        if (!reducer.context().folderRecords->remove(*action.item))
            printLine("Failed to delete the record of " + action.item->description());
    }
    return reducer.copyWithChanges(current, {.folders = std::make_shared<const FoldersData>(std::move(items),
                                                                                            FoldersData::Items{})});
}

namespace {

DataState appendFolderRecord(DataReducer& reducer, const DataState& state, const std::shared_ptr<FolderItem>& item) {
    // The item is listed even if storing it fails, then the list is sorted by order and title; the
    // disabled items are reset to empty.
    FoldersData::Items items = state.folders->items;
    items.push_back(item);
    if (reducer.context().folderRecords && !reducer.context().folderRecords->add(*item))
        printLine("Failed to store the record of " + item->description());
    FoldersData::sortByOrderAndTitle(items);
    return reducer.copyWithChanges(state, {.folders = std::make_shared<const FoldersData>(std::move(items),
                                                                                          FoldersData::Items{})});
}

}  // namespace

DataState reduceCase(DataReducer& reducer, const DataAction::appendRootFolder& action, const DataState& state) {
    auto item = std::make_shared<FolderItem>();
    item->assign(action.usingUrl);
    return appendFolderRecord(reducer, state, item);
}

DataState reduceCase(DataReducer& reducer, const DataAction::appendMasterFolder& action, const DataState& state) {
    const auto& items = state.folders->items;
    // While any listed item has folderTypeInt 2, nothing is added, and the state passes through
    // copyWithChanges with no changes.
    if (std::any_of(items.begin(), items.end(), [](const auto& item) { return item && item->folderTypeInt == 2; }))
        return reducer.copyWithChanges(state, {});
    auto item = std::make_shared<FolderItem>();
    // The title is the last path component: "/Volumes/Archive/Photos" gives "Photos". The new item
    // is also pinned and given order -1.
    item->title = action.usingUrl.filename().string();
    item->isPinned = true;
    item->order = -1;
    item->folderTypeInt = static_cast<std::int64_t>(FolderType::master);
    return appendFolderRecord(reducer, state, item);
}

DataState reduceCase(DataReducer& reducer, const DataAction::reloadFolder&, const DataState& state) {
    DataChanges changes;
    const auto& folder = state.active->folder;
    // The gallery is reset only when the active folder's masterFolderBranch is empty.
    if (folder && state.folders->masterFolderBranch(*folder).empty())
        changes.gallery = std::make_shared<const GalleryData>();
    // A mutable copy of both lists is reloaded, so the FoldersData in the old state is left
    // untouched.
    auto folders = std::make_shared<FoldersData>(state.folders->items, state.folders->disabledItems);
    FoldersData::reloadLoadedItems(folders->items);
    changes.folders = std::move(folders);
    return reducer.copyWithChanges(state, changes);
}

DataState reduceCase(DataReducer& reducer, const DataAction::selectGalleryItems& action, const DataState& state) {
    GalleryItemSet selection = state.active->galleryItems;
    // A set union, so items that are already selected change nothing.
    selection.insert(action.items.begin(), action.items.end());
    return reducer.updateSelection(state, std::move(selection));
}

DataState reduceCase(DataReducer& reducer, const DataAction::deselectGalleryItems& action, const DataState& state) {
    GalleryItemSet selection = state.active->galleryItems;
    for (const auto& item : action.items) selection.erase(item);
    return reducer.updateSelection(state, std::move(selection));
}

// When action.active is false, tagged items leave the selection before the flag is stored; when it
// is true, the selection stays. The filter is reset in both cases.
DataState reduceCase(DataReducer& reducer, const DataAction::hideTaggedItems& action, const DataState& state) {
    const auto& images = *state.globalImages;
    DataState current = state;
    if (!action.active) {
        GalleryItemSet selection;
        for (const auto& item : state.active->galleryItems)
            if (!images.taggedItems.count(item)) selection.insert(item);
        current = reducer.updateSelection(state, std::move(selection));
    }
    return reducer.copyWithChanges(
        current, {.globalImages = std::make_shared<const GlobalImagesData>(action.active, MetadataDetector{},
                                                                           images.taggedItems)});
}

DataState reduceCase(DataReducer& reducer, const DataAction::filterItems& action, const DataState& state) {
    const auto& images = *state.globalImages;
    // Only the filter is replaced; the hidden flag and the tagged items stay.
    return reducer.copyWithChanges(
        state, {.globalImages = std::make_shared<const GlobalImagesData>(images.taggedHidden, action.filter,
                                                                         images.taggedItems)});
}

DataState reduceCase(DataReducer& reducer, const DataAction::updateMetadata& action, const DataState& state) {
    // With no editing in progress, this leaves the state unchanged.
    return reducer.updateImageEditing(state, action.metadata);
}

DataState reduceCase(DataReducer& reducer, const DataAction::deactivateFolder&, const DataState& state) {
    return reducer.deactivateFolder(state);
}

// The source is read again, and the new editing data gets only the source and its fresh metadata.
// Editing ends if the read fails, and the description and place search are cleared.
DataState reduceCase(DataReducer& reducer, const DataAction::loadActiveGalleryItemMetadata&, const DataState& state) {
    const auto& active = *state.active;
    ImageEditingDataRef editing;
    if (active.imageEditing) {
        const auto& source = active.imageEditing->sourceItem;
        if (auto metadata = reducer.readMetadata(*source)) editing = std::make_shared<const ImageEditingData>(source, metadata);
    }
    return reducer.copyWithChanges(state, {.active = std::make_shared<const ActiveData>(
                                               active.folder, active.galleryItems, nullptr, std::move(editing),
                                               nullptr, GalleryItemSet{})});
}

DataState reduceCase(DataReducer& reducer, const DataAction::appendActivePlaceToMetadata&, const DataState& state) {
    const auto& search = state.active->placeSearch;
    // The search's main place is applied first. The search is cleared afterwards in every case,
    // even when nothing was applied.
    DataState withPlace = reducer.applyActivePlaceToMetadata(state, search ? search->mainPlace : nullptr);
    return reducer.updatePlaceSearch(withPlace, std::nullopt);
}

}  // namespace zt
