/*
 * Implements the parts of the data store's state and the functions that derive or replace them.
 * Each part's description() builds a one-line debug text from the small helpers below. The
 * settings functions build SettingsData from defaults, from a stored record or from a set of
 * changes. computeDisplayedGalleryItems filters the gallery and previewGalleryItems orders the
 * preview from a selection; both feed DataState, whose constructors store the parts and attach a
 * preview block. copyWithChanges ties them together: it swaps in the changed parts, recomputes the
 * displayed list, trims the selection to it and rebuilds the editing record when needed.
 */
#include "AppLogic/Data/DataState.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "AppLogic/Storage/SettingsStorage.h"
#include "platform/base/PrintLine.h"

namespace zt {

namespace {

// Joins texts with ", ", e.g. {"a", "b"} gives "a, b"; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& text : texts) {
        if (!out.empty()) out += ", ";
        out += text;
    }
    return out;
}

// Singular only for exactly one: 1 gives "1 item", 0 gives "0 items".
std::string itemCount(std::size_t count) { return std::to_string(count) + (count == 1 ? " item" : " items"); }

std::string boolText(bool value) { return value ? "true" : "false"; }

// Used for the optional parts, whose shared_ptr may be null; any type with a description() member
// fits.
template <class T>
std::string describeOrNone(const std::shared_ptr<T>& part) {
    return part ? part->description() : "none";
}

// The metadata detectors of an item: all five flags while they are not known.
MetadataDetector detectorsOf(const GalleryItem& item) {
    static constexpr MetadataDetector all{31};
    return item.metadataDetectors.value_or(all);
}

}  // namespace

// --- Parts

std::string GalleryData::description() const { return "<GalleryData: " + itemCount(items.size()) + ">"; }

std::string GlobalImagesData::description() const {
    return "<GlobalImagesData: taggedHidden: " + boolText(taggedHidden) + ", filter: " +
           std::to_string(filter.rawValue()) + ", tagged: " + itemCount(taggedItems.size()) + ">";
}

std::string ImageEditingData::description() const {
    return "<ImageEditingData: " + describeOrNone(sourceItem) + ", " +
           (metadata ? metadata->debugDescription() : std::string("none")) + ">";
}

// Returns null for an empty list, so callers test the pointer rather than the list's size.
std::shared_ptr<const PlaceSearchData> PlaceSearchData::make(std::vector<LocatedPlaceRef> places) {
    if (places.empty()) return nullptr;
    // The first place is copied before the list is moved, because moving first would leave front()
    // unusable.
    LocatedPlaceRef main = places.front();
    // Uses plain new because the constructor is private and std::make_shared could not reach it.
    return std::shared_ptr<const PlaceSearchData>(new PlaceSearchData(std::move(main), std::move(places)));
}

std::string PlaceSearchData::description() const {
    return "<PlaceSearchData: " + describeOrNone(mainPlace) + ", " + std::to_string(places.size()) + " places>";
}

// The formatter is built once per thread on first use, so the default locale is read at that
// moment; if ICU fails to create it, every call returns an empty string.
std::string mediumDateText(TimePoint date) {
    static thread_local std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icu::Locale::getDefault()));
    if (!formatter) return {};
    // ICU's UDate counts milliseconds since the epoch, so the time point is converted to that unit
    // and any finer part is dropped.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    formatter->format(static_cast<UDate>(ms), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::optional<std::string> DescribeData::formattedDate() const {
    if (!date) return std::nullopt;
    return mediumDateText(*date);
}

// The debug text shows the EXIF form of the date, not the locale form that formattedDate() gives.
std::string DescribeData::description() const {
    return "<DescribeData: text: " + text + ", people: " + (people ? joined(*people) : std::string("none")) +
           ", date: " + (date ? formatExifDate(*date) : std::string("none")) + ", place: " + describeOrNone(place) +
           ">";
}

std::string ActiveData::description() const {
    return "<ActiveData: folder: " + describeOrNone(folder) + ", selected: " + itemCount(galleryItems.size()) +
           ", describe: " + describeOrNone(describe) + ", imageEditing: " + describeOrNone(imageEditing) +
           ", placeSearch: " + describeOrNone(placeSearch) +
           ", justUpdated: " + itemCount(justUpdatedGalleryItems.size()) + ">";
}

std::string PlacesData::description() const { return "<PlacesData: " + std::to_string(places.size()) + " places>"; }

std::string PeopleData::description() const {
    return "<PeopleData: people: " + std::to_string(people.size()) + ", gedcom: " +
           std::to_string(peopleGedcom.size()) + ", contacts: " + std::to_string(contacts.size()) +
           ", relationships: " + std::to_string(relationships.size()) + ">";
}

std::vector<std::string> fileExtensions(const std::vector<ImageType>& types) {
    std::vector<std::string> extensions;
    for (ImageType type : types) {
        auto own = imageTypeExtensions(type);
        extensions.insert(extensions.end(), own.begin(), own.end());
    }
    return extensions;
}

std::string ImageFileSettingsData::description() const {
    return "<ImageFileSettingsData: extensions: " + joined(availableExtensions) +
           ", makeCopy: " + boolText(shouldMakeCopy) + ", dateFormat: " + boolText(shouldUseDateFormat) + ">";
}

// A null pointer or an empty optional in the changes keeps the current field, so a field held by
// pointer can be replaced here but never set to null.
std::shared_ptr<const SettingsData> SettingsData::copy(const Changes& changes) const {
    return std::make_shared<const SettingsData>(
        changes.imageFile ? changes.imageFile : imageFile,
        changes.contactsLookupEnabled.value_or(contactsLookupEnabled),
        changes.backupFolder ? changes.backupFolder : backupFolder,
        changes.recentTags ? changes.recentTags : recentTags, changes.zarvoDropMove.value_or(zarvoDropMove));
}

std::optional<std::string> SettingsData::encodedRecentTags() const {
    if (!recentTags) return std::nullopt;
    return recentTags->encoded();
}

std::string SettingsData::description() const {
    return "<SettingsData: " + describeOrNone(imageFile) + ", contactsLookupEnabled: " +
           boolText(contactsLookupEnabled) + ", backupFolder: " + describeOrNone(backupFolder) +
           ", zarvoDropMove: " + boolText(zarvoDropMove) + ">";
}

// Builds a fresh object on each call, so two default settings never share a pointer.
std::shared_ptr<const SettingsData> SettingsData::defaults() {
    return std::make_shared<const SettingsData>(
        std::make_shared<const ImageFileSettingsData>(Settings::Program::defaultImageTypes(), true, false), false,
        nullptr, std::make_shared<const RecentlyUsedNLTTags>(), true);
}

SettingsDataRef settingsDataFromStorage(const SettingsStorage& stored) {
    auto imageFile = std::make_shared<const ImageFileSettingsData>(stored.availableTypes(), stored.shouldMakeCopy,
                                                                   stored.shouldUseDateFormat);
    // Starts from empty recent tags, which stay as they are when nothing is stored or decoding
    // fails.
    auto recentTags = std::make_shared<RecentlyUsedNLTTags>();
    if (stored.recentTagsEncoded) {
        std::string error;
        if (auto decoded = RecentlyUsedNLTTags::decode(*stored.recentTagsEncoded, &error)) {
            *recentTags = std::move(*decoded);
        } else {
            // A decode failure only prints the error; loading goes on with empty recent tags.
            printLine(error);
        }
    }
    return std::make_shared<const SettingsData>(std::move(imageFile), stored.contactsLookupEnabled,
                                                stored.backupFolder, std::move(recentTags), stored.zarvoDropMove);
}

// --- The state

GalleryItems computeDisplayedGalleryItems(const GlobalImagesData& globalImages, const GalleryData& gallery) {
    // Reserves for the whole gallery, the most that can pass the filters.
    GalleryItems displayed;
    displayed.reserve(gallery.items.size());
    for (const auto& item : gallery.items) {
        // Tagged items are left out only while taggedHidden is set; membership is tested on the
        // item set.
        if (globalImages.taggedHidden && globalImages.taggedItems.count(item)) continue;
        // An item is skipped when the filter is set and shares at least one flag with the item's
        // detectors.
        if (!globalImages.filter.isEmpty() && !(detectorsOf(*item) & globalImages.filter).isEmpty()) continue;
        displayed.push_back(item);
    }
    return displayed;
}

// With no selection the preview is the displayed list, and with several it is the selection in the
// set's own order. One selected item rotates the displayed list to start at it: with displayed [A,
// B, C, D] and C selected, the result is [C, D, A, B].
GalleryItems previewGalleryItems(const GalleryItemSet& selection, const GalleryItems& displayed) {
    if (selection.empty()) return displayed;
    if (selection.size() > 1) return GalleryItems(selection.begin(), selection.end());
    const GalleryItemRef& selected = *selection.begin();
    // The same file only: names differing in letter case are different files here.
    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < displayed.size(); ++i) {
        // Items are matched by imageUrl, not by pointer, so a distinct object for the same file
        // still matches.
        if (displayed[i]->imageUrl == selected->imageUrl) matches.push_back(i);
    }
    // Only an item listed exactly once starts a rotated list.
    if (matches.size() != 1) return displayed;
    const std::size_t at = matches.front();
    GalleryItems rotated;
    rotated.reserve(displayed.size());
    // The selected object itself leads the list, in place of the displayed entry that matched it.
    rotated.push_back(selected);
    rotated.insert(rotated.end(), displayed.begin() + static_cast<std::ptrdiff_t>(at) + 1, displayed.end());
    rotated.insert(rotated.end(), displayed.begin(), displayed.begin() + static_cast<std::ptrdiff_t>(at));
    return rotated;
}

// Every part must be non-null: gallery and globalImages are dereferenced here and active in the
// delegated constructor.
DataState::DataState(FoldersDataRef folders, GalleryDataRef gallery, GlobalImagesDataRef globalImages,
                     ActiveDataRef active, PlacesDataRef places, PeopleDataRef people, SettingsDataRef settings)
    : DataState(folders, gallery, globalImages, std::move(active), std::move(places), std::move(people),
                std::move(settings), computeDisplayedGalleryItems(*globalImages, *gallery)) {}

DataState::DataState(FoldersDataRef folders, GalleryDataRef gallery, GlobalImagesDataRef globalImages,
                     ActiveDataRef active, PlacesDataRef places, PeopleDataRef people, SettingsDataRef settings,
                     GalleryItems displayed)
    : folders(std::move(folders)),
      gallery(std::move(gallery)),
      globalImages(std::move(globalImages)),
      active(std::move(active)),
      places(std::move(places)),
      people(std::move(people)),
      settings(std::move(settings)),
      displayedGalleryItems(std::move(displayed)) {
    // The lambda holds its own copies of the selection and the displayed list rather than this, so
    // it stays valid after the state is copied or moved.
    previewGalleryItemsBlock = [selection = this->active->galleryItems, displayed = displayedGalleryItems] {
        return previewGalleryItems(selection, displayed);
    };
}

// Dereferences every part, so each must be non-null.
std::string DataState::description() const {
    return "<DataState: " + std::to_string(folders->items.size()) + " folders, " + gallery->description() + ", " +
           globalImages->description() + ", " + active->description() + ", " + places->description() + ", " +
           people->description() + ", " + settings->description() + ">";
}

// Any part left null in the changes is taken from the old state, so the new state shares those
// pointers.
DataState copyWithChanges(const DataState& state, const DataChanges& changes, const MetadataReadFunction& read) {
    FoldersDataRef folders = changes.folders ? changes.folders : state.folders;
    GalleryDataRef gallery = changes.gallery ? changes.gallery : state.gallery;
    GlobalImagesDataRef globalImages = changes.globalImages ? changes.globalImages : state.globalImages;
    ActiveDataRef active = changes.active ? changes.active : state.active;
    PlacesDataRef places = changes.places ? changes.places : state.places;
    PeopleDataRef people = changes.people ? changes.people : state.people;
    SettingsDataRef settings = changes.settings ? changes.settings : state.settings;

    GalleryItems displayed = computeDisplayedGalleryItems(*globalImages, *gallery);
    // Kept before trimming because the preview is built from the selection as it was given.
    const GalleryItemSet untrimmedSelection = active->galleryItems;

    if (!active->galleryItems.empty()) {
        // Items of the gallery that are not displayed leave the selection.
        using ItemHashSet = std::unordered_set<GalleryItemRef, GalleryItemHash, GalleryItemEqual>;
        ItemHashSet hidden;
        // The displayed list is always a subset of the gallery in the same order, so equal sizes
        // mean nothing is hidden and this pass is skipped.
        if (displayed.size() != gallery->items.size()) {
            const ItemHashSet shown(displayed.begin(), displayed.end());
            for (const auto& item : gallery->items)
                if (!shown.count(item)) hidden.insert(item);
        }
        GalleryItemSet trimmed;
        // Only items of the gallery that are not displayed are removed; a selected item that is
        // not in the gallery at all stays selected.
        for (const auto& item : active->galleryItems)
            if (!hidden.count(item)) trimmed.insert(item);
        // The active part is rebuilt only when trimming removed something, so an untouched
        // selection keeps the same pointer.
        if (trimmed.size() != active->galleryItems.size()) {
            ImageEditingDataRef editing;
            // The editing record becomes null when there was none or when the trimmed selection is
            // empty.
            if (active->imageEditing && !trimmed.empty()) {
                if (trimmed.count(active->imageEditing->sourceItem)) {
                    // Unsaved edits survive while their source stays selected.
                    editing = active->imageEditing;
                } else if (const GalleryItemRef& first = *trimmed.begin(); read) {
                    if (auto metadata = read(*first)) editing = std::make_shared<const ImageEditingData>(first, metadata);
                }
            }
            active = std::make_shared<const ActiveData>(active->folder, std::move(trimmed), active->describe,
                                                        std::move(editing), active->placeSearch,
                                                        active->justUpdatedGalleryItems);
        }
    }

    DataState next(std::move(folders), std::move(gallery), std::move(globalImages), std::move(active),
                   std::move(places), std::move(people), std::move(settings), std::move(displayed));
    // Replaces the block the constructor built from the trimmed selection with one built from the
    // untrimmed selection.
    next.previewGalleryItemsBlock = [selection = untrimmedSelection, displayed = next.displayedGalleryItems] {
        return previewGalleryItems(selection, displayed);
    };
    return next;
}

}  // namespace zt
