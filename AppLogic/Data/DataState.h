#pragma once
// The data store's state: the folder tree, the active folder's gallery, the
// items written so far, the selection with the work in progress on it, the
// user's places and people, and the settings. Every part is immutable and
// held as shared_ptr<const T>; a change makes a new part, and "unchanged"
// means the same pointer. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppLogic/Actions/Payloads.h"
#include "AppLogic/Settings/Settings.h"
#include "AppLogic/Storage/RecentlyUsedNLTTags.h"
#include "folders/tree/FoldersData.h"
#include "metadata/engine/GalleryItem.h"
#include "metadata/reading/MetadataDetector.h"
#include "metadata/reading/ReadableMetadata.h"
#include "platform/base/ExifDate.h"
#include "tagging/places/Place.h"

namespace zt {

class SettingsStorage;

using GalleryItems = std::vector<GalleryItemRef>;

class GalleryData {
public:
    explicit GalleryData(GalleryItems items = {}) : items(std::move(items)) {}
    const GalleryItems items;  // listing order
    std::string description() const;
};

class GlobalImagesData {
public:
    GlobalImagesData(bool taggedHidden, MetadataDetector filter, GalleryItemSet taggedItems)
        : taggedHidden(taggedHidden), filter(filter), taggedItems(std::move(taggedItems)) {}
    const bool taggedHidden;
    const MetadataDetector filter;
    // Every item written since start, across folders.
    const GalleryItemSet taggedItems;
    std::string description() const;
};

// The metadata shown and edited in the inspector, and the item it was read from.
class ImageEditingData {
public:
    ImageEditingData(GalleryItemRef sourceItem, ReadableMetadataRef metadata,
                     std::vector<ReadableMetadataRef> othersSelected = {})
        : sourceItem(std::move(sourceItem)), metadata(std::move(metadata)), othersSelected(std::move(othersSelected)) {}
    const GalleryItemRef sourceItem;
    const ReadableMetadataRef metadata;
    // What the files of the other selected images hold, so that the values
    // they all share can be shown; empty for one image or too many.
    const std::vector<ReadableMetadataRef> othersSelected;
    std::string description() const;
};

class PlaceSearchData {
public:
    // None for an empty list; the main place is the first one.
    static std::shared_ptr<const PlaceSearchData> make(std::vector<LocatedPlaceRef> places);
    const LocatedPlaceRef mainPlace;
    const std::vector<LocatedPlaceRef> places;
    std::string description() const;

private:
    PlaceSearchData(LocatedPlaceRef mainPlace, std::vector<LocatedPlaceRef> places)
        : mainPlace(std::move(mainPlace)), places(std::move(places)) {}
};

// A parsed free-text description.
// A date in the medium date style of the user's locale, without time.
std::string mediumDateText(TimePoint date);

class DescribeData {
public:
    DescribeData(std::string text, LocatedPlaceRef place, std::optional<TimePoint> date,
                 std::optional<std::vector<std::string>> people)
        : text(std::move(text)), place(std::move(place)), date(date), people(std::move(people)) {}
    const std::string text;
    const LocatedPlaceRef place;  // may be null
    const std::optional<TimePoint> date;
    const std::optional<std::vector<std::string>> people;
    // The date in the medium date style of the user's locale; none without one.
    std::optional<std::string> formattedDate() const;
    std::string description() const;
};

using ImageEditingDataRef = std::shared_ptr<const ImageEditingData>;
using PlaceSearchDataRef = std::shared_ptr<const PlaceSearchData>;

class ActiveData {
public:
    ActiveData(FolderItemRef folder, GalleryItemSet galleryItems, DescribeDataRef describe,
               ImageEditingDataRef imageEditing, PlaceSearchDataRef placeSearch, GalleryItemSet justUpdatedGalleryItems)
        : folder(std::move(folder)),
          galleryItems(std::move(galleryItems)),
          describe(std::move(describe)),
          imageEditing(std::move(imageEditing)),
          placeSearch(std::move(placeSearch)),
          justUpdatedGalleryItems(std::move(justUpdatedGalleryItems)) {}
    // Only the folder; everything else empty.
    explicit ActiveData(FolderItemRef folder = nullptr) : ActiveData(std::move(folder), {}, nullptr, nullptr, nullptr, {}) {}

    const FolderItemRef folder;
    const GalleryItemSet galleryItems;  // the selection
    const DescribeDataRef describe;
    const ImageEditingDataRef imageEditing;
    const PlaceSearchDataRef placeSearch;
    const GalleryItemSet justUpdatedGalleryItems;
    std::string description() const;
};

// List files that were not loaded, by file name, with the line that says why.
// Such a file is neither shown nor written over.
using ListRefusals = std::map<std::string, std::string>;

class PlacesData {
public:
    explicit PlacesData(std::vector<PlaceRef> places = {}, ListRefusals refused = {})
        : places(std::move(places)), refused(std::move(refused)) {}
    // Place, LocatedPlace or NamedPlace elements.
    const std::vector<PlaceRef> places;
    const ListRefusals refused;
    std::string description() const;
};

class PeopleData {
public:
    PeopleData(std::vector<std::string> people = {}, std::vector<std::string> peopleGedcom = {},
               std::vector<std::string> contacts = {}, std::vector<std::string> relationships = {},
               ListRefusals refused = {})
        : people(std::move(people)),
          peopleGedcom(std::move(peopleGedcom)),
          contacts(std::move(contacts)),
          relationships(std::move(relationships)),
          refused(std::move(refused)) {}
    const std::vector<std::string> people;
    const std::vector<std::string> peopleGedcom;
    const std::vector<std::string> contacts;
    const std::vector<std::string> relationships;
    const ListRefusals refused;
    std::string description() const;
};

// The extensions of each type in the types' order (duplicates kept).
std::vector<std::string> fileExtensions(const std::vector<ImageType>& types);

class ImageFileSettingsData {
public:
    // The extensions are always those of the types.
    ImageFileSettingsData(std::vector<ImageType> availableTypes, bool shouldMakeCopy, bool shouldUseDateFormat)
        : availableExtensions(fileExtensions(availableTypes)),
          availableTypes(std::move(availableTypes)),
          shouldMakeCopy(shouldMakeCopy),
          shouldUseDateFormat(shouldUseDateFormat) {}
    const std::vector<std::string> availableExtensions;  // lower case
    const std::vector<ImageType> availableTypes;
    const bool shouldMakeCopy;       // backup copy before writing
    const bool shouldUseDateFormat;  // rename by date when writing
    std::string description() const;
};

using ImageFileSettingsDataRef = std::shared_ptr<const ImageFileSettingsData>;
using RecentTagsRef = std::shared_ptr<const RecentlyUsedNLTTags>;

class SettingsData {
public:
    SettingsData(ImageFileSettingsDataRef imageFile, bool contactsLookupEnabled, BackupFolderItemRef backupFolder,
                 RecentTagsRef recentTags, bool zarvoDropMove)
        : imageFile(std::move(imageFile)),
          contactsLookupEnabled(contactsLookupEnabled),
          backupFolder(std::move(backupFolder)),
          recentTags(std::move(recentTags)),
          zarvoDropMove(zarvoDropMove) {}

    const ImageFileSettingsDataRef imageFile;
    const bool contactsLookupEnabled;
    const BackupFolderItemRef backupFolder;  // may be null
    const RecentTagsRef recentTags;
    const bool zarvoDropMove;

    // A copy with the given fields replaced; an absent one keeps its value
    // (so the backup folder can be replaced, never cleared, this way).
    struct Changes {
        ImageFileSettingsDataRef imageFile{};
        std::optional<bool> contactsLookupEnabled{};
        BackupFolderItemRef backupFolder{};
        RecentTagsRef recentTags{};
        std::optional<bool> zarvoDropMove{};
    };
    std::shared_ptr<const SettingsData> copy(const Changes& changes) const;

    // The recent tags as JSON text; none when they cannot be encoded.
    std::optional<std::string> encodedRecentTags() const;
    std::string description() const;

    // No stored record: the default image types, a backup copy, no renaming,
    // no contacts, no backup folder, empty recent tags, files moved on drop.
    static std::shared_ptr<const SettingsData> defaults();
};

using SettingsDataRef = std::shared_ptr<const SettingsData>;

// The settings held by a stored record. Recent tags that do not decode give
// empty lists after one printed line.
SettingsDataRef settingsDataFromStorage(const SettingsStorage& stored);

using FoldersDataRef = std::shared_ptr<const FoldersData>;
using GalleryDataRef = std::shared_ptr<const GalleryData>;
using GlobalImagesDataRef = std::shared_ptr<const GlobalImagesData>;
using ActiveDataRef = std::shared_ptr<const ActiveData>;
using PlacesDataRef = std::shared_ptr<const PlacesData>;
using PeopleDataRef = std::shared_ptr<const PeopleData>;

// Reads an image's metadata for the inspector: every source `file`; none when
// nothing could be read.
using MetadataReadFunction = std::function<ReadableMetadataRef(const GalleryItem& item)>;

struct DataState {
    // The derived fields are computed from the parts; the selection is not trimmed.
    DataState(FoldersDataRef folders, GalleryDataRef gallery, GlobalImagesDataRef globalImages, ActiveDataRef active,
              PlacesDataRef places, PeopleDataRef people, SettingsDataRef settings);
    // The same with the displayed items already computed from these parts.
    DataState(FoldersDataRef folders, GalleryDataRef gallery, GlobalImagesDataRef globalImages, ActiveDataRef active,
              PlacesDataRef places, PeopleDataRef people, SettingsDataRef settings, GalleryItems displayed);

    FoldersDataRef folders;
    GalleryDataRef gallery;
    GlobalImagesDataRef globalImages;
    ActiveDataRef active;
    PlacesDataRef places;
    PeopleDataRef people;
    SettingsDataRef settings;
    // Derived: what the gallery shows, in gallery order.
    GalleryItems displayedGalleryItems;
    // Derived: the list handed to the preview, computed when asked.
    std::function<GalleryItems()> previewGalleryItemsBlock;

    std::string description() const;
};

// The gallery items not hidden as tagged, then, with a filter, only those
// whose detectors (all five while unknown) share no flag with it.
GalleryItems computeDisplayedGalleryItems(const GlobalImagesData& globalImages, const GalleryData& gallery);

// The preview list for a selection and a displayed list.
GalleryItems previewGalleryItems(const GalleryItemSet& selection, const GalleryItems& displayed);

// Parts to replace; a null part keeps the old one.
struct DataChanges {
    FoldersDataRef folders{};
    GalleryDataRef gallery{};
    GlobalImagesDataRef globalImages{};
    ActiveDataRef active{};
    PlacesDataRef places{};
    PeopleDataRef people{};
    SettingsDataRef settings{};
};

// A new state with the given parts replaced and the derived fields made
// again. Selected items no longer displayed leave the selection; when that
// happens, the editing record is kept as it is while its source is still
// selected, otherwise it is read afresh (through `read`) for the first item
// left, and none when nothing is left.
DataState copyWithChanges(const DataState& state, const DataChanges& changes, const MetadataReadFunction& read);

}  // namespace zt
