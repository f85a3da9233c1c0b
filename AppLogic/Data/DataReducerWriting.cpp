// Writing tags into the selected image files: the inspector's save and the
// quick application of one place, relationship or name to every selected
// image, with the bookkeeping of tagged items and of the folder list.
//
// Each file gets only the tag groups of the values meant for it: on a save the
// fields the user set in the inspector, on an apply the applied value. A
// field the user cleared is written as a deletion; everything else stays as
// the file has it.
#include <algorithm>
#include <functional>
#include <map>

#include "AppLogic/Data/DataReducerCases.h"
#include "AppLogic/Data/ReducerQueue.h"
#include "AppLogic/Settings/Settings.h"
#include "folders/tree/FolderItem.h"
#include "platform/base/FileManager.h"
#include "platform/base/PrintLine.h"

namespace zt {

namespace fs = std::filesystem;

namespace {

// The tag groups of the metadata fields, in writing order.
struct TagGroups {
    bool date = false;
    bool describe = false;
    bool people = false;
    bool sublocation = false;
    bool city = false;
    bool state = false;
    bool country = false;
    bool location = false;

    static TagGroups userSet(const MetadataSource& source) {
        const auto user = [](DataSource s) { return s == DataSource::user; };
        return {user(source.date),           user(source.describe),      user(source.people),
                user(source.place.sublocation), user(source.place.city), user(source.place.state),
                user(source.place.country),  user(source.place.location)};
    }
    static TagGroups placeOnly() { return {false, false, false, true, true, true, true, true}; }
    static TagGroups peopleOnly() { return {false, false, true, false, false, false, false, false}; }
};

// The tags of the chosen groups, every tag of a group written (an absent
// value as "", which deletes it), then the program's name and version.
std::vector<ETag> tagsOfGroups(const Metadata& metadata, const TagGroups& groups) {
    const std::vector<ETag> all = metadata.makeTags();
    std::map<std::string, std::string> values;
    for (const auto& tag : all)
        if (tag.name()) values[*tag.name()] = tag.stringValue().value_or(std::string());

    std::vector<ETag> tags;
    const auto addAll = [&](const auto& names) {
        for (const char* name : names) {
            auto it = values.find(name);
            tags.push_back(ETag::tagUsingName(name, it == values.end() ? std::string() : it->second));
        }
    };
    const auto add = [&](std::initializer_list<const char*> names) { addAll(names); };
    if (groups.date) add({"DateTimeOriginal", "CreateDate"});
    if (groups.describe) addAll(kDescriptionTagNames);
    if (groups.people) add({"Keywords", "Subject"});
    if (groups.sublocation) add({"Sub-location", "Location"});
    if (groups.city) add({"City", "XMP-photoshop:City"});
    if (groups.state) add({"Province-State", "State"});
    if (groups.country) add({"Country-PrimaryLocationName", "Country"});
    if (groups.location) {
        add({"GPSLatitude", "GPSLatitudeRef", "GPSLongitude", "GPSLongitudeRef"});
        // Written only from a location with its own time; never deleted with it.
        if (values.count("GPSTimeStamp")) add({"GPSTimeStamp"});
    }
    add({"OriginatingProgram", "ProgramVersion"});
    return tags;
}

// What the writers of one case share.
struct WriterSettings {
    std::shared_ptr<FolderItem> copyToFolder;
    bool renameByDate = false;
    std::optional<ZDMasterFolderSettings> masterFolderSettings;

    bool masterFolderUsed() const { return masterFolderSettings && masterFolderSettings->masterFolder; }
    bool insideMasterFolder(const GalleryItem& item) const {
        return masterFolderUsed() && isPathInside(item.imageUrl, *masterFolderSettings->masterFolder);
    }
};

// A backup asked for before any folder was chosen goes to the default one,
// made when the first copy needs it; without it the copy would silently
// not be made.
std::shared_ptr<FolderItem> defaultBackupFolderItem() {
    const auto folder = Settings::Program::defaultBackupFolder();
    if (!folder) return nullptr;
    auto item = std::make_shared<BackupFolderItem>();
    std::string path = folder->string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    item->path = path;
    item->title = fs::path(path).filename().string();
    return item;
}

WriterSettings writerSettings(const DataReducer& reducer, const SettingsData& settings) {
    WriterSettings result;
    if (settings.imageFile->shouldMakeCopy)
        result.copyToFolder = settings.backupFolder ? settings.backupFolder : defaultBackupFolderItem();
    result.renameByDate = settings.imageFile->shouldUseDateFormat;
    if (settings.zarvoDropMove && reducer.context().masterFolderSettings)
        result.masterFolderSettings = reducer.context().masterFolderSettings();
    return result;
}

// What one save or apply met, told to the user once it is over.
class WriteProblems {
public:
    WriteProblems(const DataReducer& reducer, std::size_t files) : reducer_(reducer) { report_.files = files; }
    ~WriteProblems() {
        if (!report_.problems.empty() && reducer_.context().reportWriteProblems)
            reducer_.context().reportWriteProblems(report_);
    }
    WriteProblems(const WriteProblems&) = delete;
    WriteProblems& operator=(const WriteProblems&) = delete;

    void add(const GalleryItem& item, std::string reason, bool written) {
        report_.problems.push_back({item.imageUrl, std::move(reason), written});
    }

private:
    const DataReducer& reducer_;
    WriteReport report_;
};

// Writes one item; the result, or none when the write failed. `date` is the
// image's capture date after the write: renaming and the master folder's
// date tree go by it even when the date itself is not written.
GalleryItemRef writeItem(const DataReducer& reducer, const WriterSettings& settings, const GalleryItemRef& item,
                         std::vector<ETag> tags, const std::optional<TimePoint>& date, WriteProblems& problems) {
    auto writer = MetadataWriter::makeWithTags(std::move(tags), settings.copyToFolder,
                                               settings.renameByDate ? date : std::nullopt,
                                               settings.masterFolderSettings, reducer.context().writerServices);
    // Filed by the date without writing it back: a date read from the file
    // does not always come back as the same text (a local time inside a
    // daylight-saving gap moves by an hour).
    writer->setFilingDate(date);
    GalleryItemRef result = writer->write(item);
    if (writer->failure()) problems.add(*item, *writer->failure(), result != nullptr);
    return result;
}

std::shared_ptr<const Metadata> readFileMetadata(const DataReducer& reducer, const GalleryItem& item) {
    if (reducer.context().metadataReader) {
        if (auto metadata = reducer.context().metadataReader->readMetadata(item.imageUrl)) return metadata;
    }
    return std::make_shared<const Metadata>();
}

// The folder list after a write: re-listed when files went into the master
// folder or the recently tagged entry changes, with that entry enabled
// exactly while there are tagged items. The same object when nothing changes.
FoldersDataRef foldersAfterWrite(const DataState& state, const WriterSettings& settings,
                                 const GalleryItemSet& selectionBefore, const GalleryItemSet& taggedItems) {
    bool moved = false;
    if (settings.masterFolderUsed()) {
        moved = std::any_of(selectionBefore.begin(), selectionBefore.end(),
                            [&](const GalleryItemRef& item) { return settings.insideMasterFolder(*item); });
    }
    const bool disabled = state.folders->isItemDisabled(FolderType::recentlyTagged);
    const bool shouldBeDisabled = taggedItems.empty();
    if (!moved && disabled == shouldBeDisabled) return state.folders;
    auto folders = std::make_shared<FoldersData>(state.folders->items, state.folders->disabledItems);
    FoldersData::reloadLoadedItems(folders->items);
    if (shouldBeDisabled) {
        folders->disableItem(FolderType::recentlyTagged);
    } else {
        folders->enableItem(FolderType::recentlyTagged);
    }
    return folders;
}

// Replaces each written item by its result (a renamed or moved file comes
// back as a new item).
using Results = std::map<GalleryItemRef, GalleryItemRef, GalleryItemLess>;

// The tagged items with the written results; an item tagged by an earlier
// write whose file has now been renamed or moved gives way to its result.
GalleryItemSet taggedAfterWrite(GalleryItemSet tagged, const Results& results) {
    for (const auto& [item, result] : results)
        if (result->imageUrl != item->imageUrl) tagged.erase(item);
    for (const auto& [item, result] : results) tagged.insert(result);
    return tagged;
}

GalleryItemRef resultOf(const Results& results, const GalleryItemRef& item) {
    auto it = results.find(item);
    return it == results.end() ? item : it->second;
}

// The state unchanged, except that files the writer renamed or moved are
// shown under their new paths wherever the old ones were held.
DataState withMovedItemsReplaced(DataReducer& reducer, const DataState& state, const Results& results) {
    Results moved;
    for (const auto& [item, result] : results)
        if (result->imageUrl != item->imageUrl) moved[item] = result;
    if (moved.empty()) return state;
    const auto replaced = [&](const GalleryItemSet& items) {
        GalleryItemSet out;
        for (const auto& item : items) out.insert(resultOf(moved, item));
        return out;
    };
    GalleryItems gallery;
    gallery.reserve(state.gallery->items.size());
    for (const auto& item : state.gallery->items) gallery.push_back(resultOf(moved, item));
    const auto& images = *state.globalImages;
    const auto& active = *state.active;
    return reducer.copyWithChanges(
        state, {.gallery = std::make_shared<const GalleryData>(std::move(gallery)),
                .globalImages = std::make_shared<const GlobalImagesData>(images.taggedHidden, images.filter,
                                                                         replaced(images.taggedItems)),
                .active = std::make_shared<const ActiveData>(active.folder, replaced(active.galleryItems),
                                                             active.describe, active.imageEditing, active.placeSearch,
                                                             replaced(active.justUpdatedGalleryItems))});
}

Metadata withPlace(const Metadata& metadata, const std::shared_ptr<ZVCorvane>& place) {
    Metadata merged = metadata;
    merged.place = place;
    return merged;
}

Metadata mergingPeople(const Metadata& metadata, const std::vector<std::string>& names) {
    Metadata merged = metadata;
    std::vector<std::string> people = metadata.people.value_or(std::vector<std::string>{});
    for (const auto& name : names)
        if (std::find(people.begin(), people.end(), name) == people.end()) people.push_back(name);
    merged.people = std::move(people);
    return merged;
}

// Applies one value to every selected image: each file's own tags are read,
// merged with the value, and only the value's group is written.
DataState applyToSelection(DataReducer& reducer, const DataState& state, const TagGroups& groups,
                           const std::function<Metadata(const Metadata&)>& merge) {
    const auto& active = *state.active;
    const WriterSettings settings = writerSettings(reducer, *state.settings);
    Results results;
    std::map<GalleryItemRef, ReadableMetadataRef, GalleryItemLess> mergedByItem;
    WriteProblems problems(reducer, active.galleryItems.size());
    for (const auto& item : active.galleryItems) {
        // What the file holds is written back with the value: when it cannot
        // be read, writing would erase it, so the file is left alone.
        auto fileMetadata = reducer.context().metadataReader
                                ? reducer.context().metadataReader->readMetadata(item->imageUrl)
                                : std::make_shared<const Metadata>();
        if (!fileMetadata) {
            printLine("Failed to read metadata, image not written: " + item->imageUrl.string());
            problems.add(*item, "the file could not be read", false);
            continue;
        }
        const Metadata merged = merge(*fileMetadata);
        auto result = writeItem(reducer, settings, item, tagsOfGroups(merged, groups), merged.date, problems);
        if (!result) continue;
        results[item] = result;
        mergedByItem[item] = std::make_shared<const ReadableMetadata>(std::make_shared<const Metadata>(merged),
                                                                      MetadataSource{});
    }
    if (results.empty()) return state;
    if (!active.imageEditing) return withMovedItemsReplaced(reducer, state, results);

    GalleryItemSet tagged = taggedAfterWrite(state.globalImages->taggedItems, results);
    GalleryItemSet written;
    for (const auto& [item, result] : results) written.insert(result);
    GalleryItemSet selection;
    for (const auto& item : active.galleryItems) selection.insert(resultOf(results, item));
    GalleryItems gallery;
    gallery.reserve(state.gallery->items.size());
    for (const auto& item : state.gallery->items) gallery.push_back(resultOf(results, item));

    // The editing record keeps showing its own image's values.
    const GalleryItemRef& source = active.imageEditing->sourceItem;
    ReadableMetadataRef sourceMetadata;
    if (auto it = mergedByItem.find(source); it != mergedByItem.end()) {
        sourceMetadata = it->second;
    } else {
        sourceMetadata = reducer.readMetadata(*source);
    }
    ImageEditingDataRef editing =
        sourceMetadata ? std::make_shared<const ImageEditingData>(resultOf(results, source), sourceMetadata) : nullptr;

    const FoldersDataRef folders = foldersAfterWrite(state, settings, active.galleryItems, tagged);
    const auto& images = *state.globalImages;
    return DataState(folders, std::make_shared<const GalleryData>(std::move(gallery)),
                     std::make_shared<const GlobalImagesData>(images.taggedHidden, images.filter, std::move(tagged)),
                     std::make_shared<const ActiveData>(active.folder, std::move(selection), active.describe,
                                                        std::move(editing), active.placeSearch, std::move(written)),
                     state.places, state.people, state.settings);
}

}  // namespace

DataState reduceCase(DataReducer& reducer, const DataAction::saveMetedataToSelectedGalleryItems&,
                     const DataState& state) {
    const auto& active = *state.active;
    const ReadableMetadataRef edited = active.imageEditing ? active.imageEditing->metadata : nullptr;
    if (!edited || !edited->metadata()) {
        printLine("Failed to create metadata writer for active state: " + active.description());
        return state;
    }
    const Metadata& metadata = *edited->metadata();
    const TagGroups groups = TagGroups::userSet(edited->source());
    const WriterSettings settings = writerSettings(reducer, *state.settings);
    const bool dateIsUsers = groups.date;
    const bool needsFileDate = !dateIsUsers && (settings.renameByDate || settings.masterFolderUsed());

    Results results;
    GalleryItemSet written;
    WriteProblems problems(reducer, active.galleryItems.size());
    // A day given without a time: every other image keeps its own time of day.
    const bool dayOnly = dateIsUsers && edited->source().dateIsDay && metadata.date;
    for (const auto& item : active.galleryItems) {
        std::optional<TimePoint> date = metadata.date;
        if (!dateIsUsers) date = needsFileDate ? readFileMetadata(reducer, *item)->date : std::nullopt;
        if (dayOnly && item != active.imageEditing->sourceItem) {
            if (const auto fileDate = readFileMetadata(reducer, *item)->date) date = onDayAtTimeOf(*metadata.date, *fileDate);
        }
        std::vector<ETag> tags;
        if (date == metadata.date) {
            tags = tagsOfGroups(metadata, groups);
        } else {
            Metadata own = metadata;
            own.date = date;
            tags = tagsOfGroups(own, groups);
        }
        auto result = writeItem(reducer, settings, item, std::move(tags), date, problems);
        if (!result) continue;
        results[item] = result;
        written.insert(result);
    }
    if (written.empty()) return state;

    GalleryItemSet tagged = taggedAfterWrite(state.globalImages->taggedItems, results);
    // Items whose write failed keep their place; the written ones move to the end.
    GalleryItems gallery;
    for (const auto& item : state.gallery->items)
        if (!results.count(item)) gallery.push_back(item);
    gallery.insert(gallery.end(), written.begin(), written.end());

    // The images that could not be saved stay selected with the values typed
    // for them, so the next Save retries exactly them.
    GalleryItemSet failed;
    for (const auto& item : active.galleryItems)
        if (!results.count(item)) failed.insert(item);
    ImageEditingDataRef editing;
    if (!failed.empty()) {
        const GalleryItemRef& source = active.imageEditing->sourceItem;
        editing = failed.count(source) ? active.imageEditing
                                       : std::make_shared<const ImageEditingData>(*failed.begin(), edited);
    }
    DescribeDataRef describe = failed.empty() ? nullptr : active.describe;

    const FoldersDataRef folders = foldersAfterWrite(state, settings, active.galleryItems, tagged);
    const auto& images = *state.globalImages;
    return reducer.copyWithChanges(
        state, {.folders = folders,
                .gallery = std::make_shared<const GalleryData>(std::move(gallery)),
                .globalImages = std::make_shared<const GlobalImagesData>(images.taggedHidden, images.filter,
                                                                         std::move(tagged)),
                .active = std::make_shared<const ActiveData>(active.folder, std::move(failed), std::move(describe),
                                                             std::move(editing), nullptr, std::move(written))});
}

DataState reduceCase(DataReducer& reducer, const DataAction::applyLocation& action, const DataState& state) {
    // A named place by its name; else any stored place by the title the
    // gallery's menu lists, which for one the inspector or a search stored
    // is its search text.
    std::shared_ptr<ZVCorvane> location;
    bool bare = false;
    for (const auto& place : state.places->places) {
        if (auto named = std::dynamic_pointer_cast<NamedPlace>(place); named && named->name == action.name) {
            location = named->location;
            break;
        }
    }
    for (const auto& place : state.places->places) {
        if (location || !place || place->searchText != action.name) continue;
        if (auto located = std::dynamic_pointer_cast<LocatedPlace>(place)) {
            location = located->location;
        } else {
            bare = true;
        }
    }
    if (!location) return bare ? resolvePlaceToApply(reducer, action.name, state) : state;

    // The answer to a place chosen before it had a position goes only into
    // the images selected then.
    auto& pending = requestsOf(reducer).pendingPlaceApply;
    if (pending && pending->name == action.name) {
        std::vector<std::filesystem::path> selected;
        for (const auto& item : state.active->galleryItems) selected.push_back(item->imageUrl);
        const bool same = selected == pending->images;
        pending.reset();
        if (!same) {
            printLine("Place found, but the selection changed; nothing written: " + action.name);
            return state;
        }
    }
    return applyToSelection(reducer, state, TagGroups::placeOnly(),
                            [&](const Metadata& metadata) { return withPlace(metadata, location); });
}

DataState reduceCase(DataReducer& reducer, const DataAction::applyRelationship& action, const DataState& state) {
    return applyToSelection(reducer, state, TagGroups::peopleOnly(), [&](const Metadata& metadata) {
        return mergingPeople(metadata, {action.relationship});
    });
}

DataState reduceCase(DataReducer& reducer, const DataAction::applyPeople& action, const DataState& state) {
    return applyToSelection(reducer, state, TagGroups::peopleOnly(),
                            [&](const Metadata& metadata) { return mergingPeople(metadata, {action.people}); });
}

}  // namespace zt
