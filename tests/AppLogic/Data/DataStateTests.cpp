// The data state's derived values: what the gallery shows, how a change trims
// the selection and keeps or moves the editing record, the preview list, and
// settings from their stored record.
#include <gtest/gtest.h>

#include "AppLogic/Data/DataState.h"
#include "AppLogic/Storage/SettingsStorage.h"
#include "DataTestSupport.h"
#include "platform/base/PrintLine.h"

namespace zt::testing {
namespace {

// Builds a gallery item under /photos with no owning folder. nullopt leaves its detectors unset,
// which the display filter treats differently from a known 0.
GalleryItemRef itemWith(const std::string& name, std::optional<int> detectors) {
    auto item = GalleryItem::make("/photos/" + name, nullptr);
    if (detectors) item->metadataDetectors = MetadataDetector(*detectors);
    return item;
}

// Builds a state from the given gallery, tagged-hiding flag, filter bits and tagged set. Folders,
// places and people are empty, settings are the defaults, and active defaults to an empty record.
DataState stateOf(const GalleryItems& gallery, bool taggedHidden, int filter, GalleryItemSet tagged,
                  ActiveDataRef active = std::make_shared<const ActiveData>()) {
    return DataState(std::make_shared<const FoldersData>(), std::make_shared<const GalleryData>(gallery),
                     std::make_shared<const GlobalImagesData>(taggedHidden, MetadataDetector(filter), std::move(tagged)),
                     std::move(active), std::make_shared<const PlacesData>(), std::make_shared<const PeopleData>(),
                     SettingsData::defaults());
}

// Display rules. With taggedHidden, items in the tagged set drop out. A nonzero filter hides every
// item whose detectors share a bit with it, and every item with unknown detectors. With filter 8,
// people.jpg (8) and both.jpg (9, since 9 & 8 = 8) are hidden while dated.jpg (1) stays. With
// filter 1 the reverse holds.
TEST(DataStateDisplayed, HiddenTaggedItemsAndFiltersOverKnownAndUnknownDetectors) {
    const auto unknown = itemWith("unknown.jpg", std::nullopt);
    const auto none = itemWith("none.jpg", 0);
    const auto people = itemWith("people.jpg", 8);
    const auto dated = itemWith("dated.jpg", 1);
    const auto both = itemWith("both.jpg", 9);
    const auto tagged = itemWith("tagged.jpg", 0);
    const GalleryItems gallery{unknown, none, people, dated, both, tagged};
    struct Row {
        bool taggedHidden;
        int filter;
        std::vector<std::string> shown;
    };
    const std::vector<Row> rows = {
        {false, 0, {"unknown.jpg", "none.jpg", "people.jpg", "dated.jpg", "both.jpg", "tagged.jpg"}},
        {true, 0, {"unknown.jpg", "none.jpg", "people.jpg", "dated.jpg", "both.jpg"}},
        {false, 8, {"none.jpg", "dated.jpg", "tagged.jpg"}},
        {false, 1, {"none.jpg", "people.jpg", "tagged.jpg"}},
        {true, 8, {"none.jpg", "dated.jpg"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.filter) + (row.taggedHidden ? " hidden" : " shown"));
        // Only tagged.jpg is in the tagged set. Its detectors are 0, so it passes every filter and
        // is removed only by hiding.
        const DataState state = stateOf(gallery, row.taggedHidden, row.filter, {tagged});
        EXPECT_EQ(names(state.displayedGalleryItems), row.shown);
    }
}

TEST(DataStateChanges, ASelectionThatStaysDisplayedKeepsTheSameActiveData) {
    const auto a = itemWith("a.jpg", 0);
    const auto b = itemWith("b.jpg", 8);
    auto active = std::make_shared<const ActiveData>(nullptr, GalleryItemSet{a}, nullptr, nullptr, nullptr,
                                                     GalleryItemSet{});
    const DataState state = stateOf({a, b}, true, 0, {}, active);
    int reads = 0;
    const auto read = [&](const GalleryItem&) -> ReadableMetadataRef {
        ++reads;
        return nullptr;
    };
    // Only globalImages is replaced. The read callback counts metadata reads, and the count must
    // stay at zero.
    const DataState next = copyWithChanges(
        state, {.globalImages = std::make_shared<const GlobalImagesData>(true, MetadataDetector::keyword, GalleryItemSet{})},
        read);
    // a has detectors 0 and passes the keyword filter, so the selection is unchanged and the same
    // ActiveData object is kept rather than rebuilt.
    EXPECT_EQ(next.active, state.active);
    EXPECT_EQ(names(next.displayedGalleryItems), (std::vector<std::string>{"a.jpg"}));
    EXPECT_EQ(next.folders, state.folders);
    EXPECT_EQ(next.gallery, state.gallery);
    EXPECT_EQ(reads, 0);
}

TEST(DataStateChanges, TrimmingKeepsUnsavedEditsWhileTheirSourceIsSelectedAndOtherwiseRereads) {
    const auto a = itemWith("a.jpg", 0);
    const auto b = itemWith("b.jpg", 8);
    const auto c = itemWith("c.jpg", 16);
    // Unsaved edits on a: a description typed by the user.
    auto edited = std::make_shared<const ReadableMetadata>(std::make_shared<const Metadata>(), MetadataSource{})
                      ->withDescription(std::string("typed, not saved"));
    // An editing record whose source is a, holding the unsaved description.
    auto editing = std::make_shared<const ImageEditingData>(a, edited);
    auto active = std::make_shared<const ActiveData>(nullptr, GalleryItemSet{a, b, c}, nullptr, editing, nullptr,
                                                     GalleryItemSet{});
    const DataState state = stateOf({a, b, c}, true, 0, {}, active);
    std::vector<std::string> reads;
    const auto read = [&](const GalleryItem& item) -> ReadableMetadataRef {
        reads.push_back(item.imageUrl.filename().string());
        return std::make_shared<const ReadableMetadata>(std::make_shared<const Metadata>(), MetadataSource{});
    };

    // The keyword filter hides b only: a, the source, stays selected.
    const DataState filtered = copyWithChanges(
        state, {.globalImages = std::make_shared<const GlobalImagesData>(true, MetadataDetector::keyword, GalleryItemSet{})},
        read);
    // Dropping b from the selection builds a new ActiveData. The editing record object carries
    // over unchanged because its source, a, is still selected.
    EXPECT_NE(filtered.active, state.active);
    EXPECT_EQ(names(filtered.active->galleryItems), (std::vector<std::string>{"a.jpg", "c.jpg"}));
    EXPECT_EQ(filtered.active->imageEditing, editing);
    EXPECT_TRUE(reads.empty());

    // Hiding the tagged a moves the record to the first item left, read from its file.
    const DataState hidden = copyWithChanges(
        state, {.globalImages = std::make_shared<const GlobalImagesData>(true, MetadataDetector{}, GalleryItemSet{a})},
        read);
    // Hiding a leaves b and c. The record moves to b, the first one left, which is read once
    // through the callback.
    EXPECT_EQ(names(hidden.active->galleryItems), (std::vector<std::string>{"b.jpg", "c.jpg"}));
    ASSERT_TRUE(hidden.active->imageEditing);
    EXPECT_EQ(hidden.active->imageEditing->sourceItem, b);
    EXPECT_EQ(reads, std::vector<std::string>{"b.jpg"});
    // The record now comes from that read, which returns empty metadata, so the typed description
    // is gone.
    EXPECT_FALSE(hidden.active->imageEditing->metadata->metadata()->describe);

    // Nothing left selected: no record, nothing read.
    reads.clear();
    // Every selected item is in the tagged set and therefore hidden.
    const DataState empty = copyWithChanges(
        state, {.globalImages = std::make_shared<const GlobalImagesData>(true, MetadataDetector{}, GalleryItemSet{a, b, c})},
        read);
    EXPECT_TRUE(empty.active->galleryItems.empty());
    EXPECT_FALSE(empty.active->imageEditing);
    EXPECT_TRUE(reads.empty());
}

TEST(DataStatePreview, OneSelectedItemRotatesTheListSeveralAreSortedNoneGivesTheDisplayedList) {
    GalleryItems gallery;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"}) gallery.push_back(itemWith(name, 0));
    const auto withSelection = [&](GalleryItemSet selection) {
        return stateOf(gallery, true, 0, {},
                       std::make_shared<const ActiveData>(nullptr, std::move(selection), nullptr, nullptr, nullptr,
                                                          GalleryItemSet{}));
    };
    // A single selection of 3.jpg rotates the displayed list to start there and wrap around: 3, 4,
    // 5, 1, 2.
    EXPECT_EQ(names(withSelection({gallery[2]}).previewGalleryItemsBlock()),
              (std::vector<std::string>{"3.jpg", "4.jpg", "5.jpg", "1.jpg", "2.jpg"}));
    // Two selected items give just those items sorted by name, whatever order the set holds them
    // in, so 5 and 2 become 2, 5.
    EXPECT_EQ(names(withSelection({gallery[4], gallery[1]}).previewGalleryItemsBlock()),
              (std::vector<std::string>{"2.jpg", "5.jpg"}));
    EXPECT_EQ(names(withSelection({}).previewGalleryItemsBlock()),
              (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"}));
    // A selected item that is not displayed leaves the list as it is.
    EXPECT_EQ(names(withSelection({itemWith("9.jpg", 0)}).previewGalleryItemsBlock()),
              (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"}));

    // Two files whose names differ only in letter case: the selected one still starts the list.
    const GalleryItems cased{itemWith("1.jpg", 0), itemWith("a.jpg", 0), itemWith("A.JPG", 0), itemWith("3.jpg", 0)};
    // A.JPG is selected rather than a.jpg. The rotation starts at the selected item itself, giving
    // A.JPG, 3.jpg, 1.jpg, a.jpg. A match that ignored letter case could have started at a.jpg
    // instead.
    const DataState casedState =
        stateOf(cased, true, 0, {},
                std::make_shared<const ActiveData>(nullptr, GalleryItemSet{cased[2]}, nullptr, nullptr, nullptr,
                                                   GalleryItemSet{}));
    EXPECT_EQ(names(casedState.previewGalleryItemsBlock()),
              (std::vector<std::string>{"A.JPG", "3.jpg", "1.jpg", "a.jpg"}));
}

TEST(DataStateSettings, ExtensionsInTypeOrderAndStoredRecentTagsDecodedPlaceByPlace) {
    EXPECT_EQ(fileExtensions({ImageType::jpg, ImageType::tiff}),
              (std::vector<std::string>{"jpg", "jpeg", "tif", "tiff"}));

    SettingsStorage stored;
    // Types are stored encoded, and decoding png yields the single extension png.
    stored.typesData = SettingsStorage::encodeTypes({ImageType::png});
    stored.shouldMakeCopy = false;
    stored.zarvoDropMove = false;
    // The second place has a number for searchText, so it fails to decode and is dropped on its
    // own while Home is kept. The one people entry is a list of two names.
    stored.recentTagsEncoded =
        R"({"people":[["Ann","Bob"]],"places":[{"searchText":"Home","lat":48.85,"lon":2.29,"city":"Paris"},)"
        R"({"searchText":7}],"dates":[0]})";
    const auto settings = settingsDataFromStorage(stored);
    EXPECT_EQ(settings->imageFile->availableExtensions, std::vector<std::string>{"png"});
    EXPECT_FALSE(settings->imageFile->shouldMakeCopy);
    EXPECT_FALSE(settings->zarvoDropMove);
    EXPECT_EQ(settings->recentTags->people.size(), 1u);
    ASSERT_EQ(settings->recentTags->places.size(), 1u);
    EXPECT_EQ(settings->recentTags->places.front()->searchText, "Home");
    EXPECT_EQ(settings->recentTags->dates.size(), 1u);

    // This record holds only the people key, with places and dates missing. All recent tags come
    // back empty and exactly one line is printed.
    stored.recentTagsEncoded = R"({"people":[]})";
    PrintLineCapture capture;
    const auto broken = settingsDataFromStorage(stored);
    EXPECT_TRUE(broken->recentTags->people.empty());
    EXPECT_TRUE(broken->recentTags->places.empty());
    EXPECT_EQ(capture.lines().size(), 1u);
}

TEST(DataStateSettings, DefaultsWithoutAStoredRecord) {
    const auto settings = SettingsData::defaults();
    // With no stored record, the types are the program's defaults and the flags take the fixed
    // values below.
    EXPECT_EQ(settings->imageFile->availableTypes, Settings::Program::defaultImageTypes());
    EXPECT_TRUE(settings->imageFile->shouldMakeCopy);
    EXPECT_FALSE(settings->imageFile->shouldUseDateFormat);
    EXPECT_FALSE(settings->contactsLookupEnabled);
    EXPECT_FALSE(settings->backupFolder);
    EXPECT_TRUE(settings->zarvoDropMove);
    // Empty recent tags encode with their keys in the order people, places, dates.
    EXPECT_EQ(settings->encodedRecentTags(), R"({"people":[],"places":[],"dates":[]})");
}

}  // namespace
}  // namespace zt::testing
