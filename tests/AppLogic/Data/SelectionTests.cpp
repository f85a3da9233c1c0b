// The selection and its editing record, hiding and filtering, the inspector's
// metadata cases, reloading folders and the initial state.
#include <gtest/gtest.h>

#include "DataTestSupport.h"
#include "platform/base/PrintLine.h"

namespace zt::testing {
namespace {

struct Selection : ::testing::Test {
    // Each item gets an empty detector, and the reader knows a "file of <name>" description for
    // each, so a shown description tells whether it came from the file or an edit.
    void SetUp() override {
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            auto item = GalleryItem::make(fs::path("/photos") / name, nullptr);
            item->metadataDetectors = MetadataDetector{};
            items.push_back(item);
            auto metadata = std::make_shared<Metadata>();
            metadata->describe = std::string("file of ") + name;
            h.reader->files[item->imageUrl] = metadata;
        }
        a = items[0];
        b = items[1];
        c = items[2];
        state = h.emptyState(items);
    }
    // Stores the result back, so each step builds on the one before.
    DataState reduce(const DataAction& action) { return state = h.reducer().reduce(action, state); }
    // Dereferences the editing record and its metadata without checks, so it is only called while
    // something is selected.
    std::optional<std::string> shownDescription() const {
        return state.active->imageEditing->metadata->metadata()->describe;
    }

    Harness h;
    GalleryItems items;
    GalleryItemRef a, b, c;
    // h is declared first, so it exists when this initializer runs; SetUp then replaces the state
    // with one holding the three items.
    DataState state = h.emptyState();
};

TEST_F(Selection, EditsInProgressSurviveWhileTheirSourceStaysSelected) {
    // Selecting b makes it the source and reads its file for the shown description.
    reduce(DataAction::selectGalleryItems{{b}});
    ASSERT_TRUE(state.active->imageEditing);
    EXPECT_EQ(state.active->imageEditing->sourceItem, b);
    EXPECT_EQ(shownDescription(), "file of b.jpg");

    reduce(DataAction::updateMetadata{state.active->imageEditing->metadata->withDescription(std::string("typed"))});
    const auto edited = state.active->imageEditing;
    // Selection adds to the existing one, so a and c join b instead of replacing it.
    reduce(DataAction::selectGalleryItems{{a, c}});
    EXPECT_EQ(names(state.active->galleryItems), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(state.active->imageEditing->sourceItem, b);
    EXPECT_EQ(state.active->imageEditing->metadata, edited->metadata);
    EXPECT_EQ(shownDescription(), "typed");
    // The others are read for the values all three share; b is not read again.
    EXPECT_EQ(h.reader->readPaths.size(), 3u);
    // The record keeps the two non-source items.
    EXPECT_EQ(state.active->imageEditing->othersSelected.size(), 2u);

    // The source leaves: the first item left is read from its file.
    reduce(DataAction::deselectGalleryItems{{b}});
    EXPECT_EQ(state.active->imageEditing->sourceItem, a);
    EXPECT_EQ(shownDescription(), "file of a.jpg");

    reduce(DataAction::deselectGalleryItems{{a, c}});
    EXPECT_TRUE(state.active->galleryItems.empty());
    // With nothing selected the editing record goes away.
    EXPECT_FALSE(state.active->imageEditing);
}

TEST_F(Selection, AChangeOfSelectionEndsTheDescriptionAndThePlaceSearch) {
    reduce(DataAction::selectGalleryItems{{a}});
    // updatePlaceSearch is called directly rather than through an action.
    state = h.reducer().updatePlaceSearch(
        state, std::vector<LocatedPlaceRef>{std::make_shared<LocatedPlace>("Lake", ZVCorvane::corvaneUsingSublocation(
                                                                                      std::string("Shore"), std::nullopt,
                                                                                      std::nullopt, std::nullopt,
                                                                                      std::nullopt, nullptr))});
    ASSERT_TRUE(state.active->placeSearch);
    EXPECT_EQ(state.active->placeSearch->mainPlace->searchText, "Lake");
    reduce(DataAction::selectGalleryItems{{b}});
    // Any new selection clears the place search and the list of just-updated items.
    EXPECT_FALSE(state.active->placeSearch);
    EXPECT_TRUE(state.active->justUpdatedGalleryItems.empty());
}

TEST_F(Selection, TheSearchedPlaceGoesIntoTheEditedMetadataAndTheSearchIsClearedEitherWay) {
    auto place = std::make_shared<LocatedPlace>(
        "Lake", ZVCorvane::corvaneUsingSublocation(std::string("Shore"), std::string("Annecy"), std::nullopt,
                                                   std::string("France"), std::nullopt, nullptr));
    // No search: only the (absent) search is cleared.
    reduce(DataAction::selectGalleryItems{{a}});
    reduce(DataAction::appendActivePlaceToMetadata{});
    // Without a search, nothing is written into the metadata.
    EXPECT_FALSE(state.active->imageEditing->metadata->metadata()->place);

    state = h.reducer().updatePlaceSearch(state, std::vector<LocatedPlaceRef>{place});
    reduce(DataAction::appendActivePlaceToMetadata{});
    EXPECT_FALSE(state.active->placeSearch);
    const auto& shown = *state.active->imageEditing->metadata;
    ASSERT_TRUE(shown.metadata()->place);
    EXPECT_EQ(shown.metadata()->place->city, "Annecy");
    // The place from the search is written with its city and marked as fully user-sourced, while
    // the description read from the file is kept and the search is cleared.
    EXPECT_EQ(shown.source().place, PlaceSource::allUser());
    EXPECT_EQ(shown.metadata()->describe, "file of a.jpg");
}

TEST_F(Selection, MetadataCasesNeedAnEditingRecord) {
    const auto metadata = std::make_shared<const ReadableMetadata>(std::make_shared<const Metadata>(), MetadataSource{});
    const DataState before = state;
    reduce(DataAction::updateMetadata{metadata});
    // With no editing record, the active data is left as the very same object.
    EXPECT_EQ(state.active, before.active);

    reduce(DataAction::selectGalleryItems{{c}});
    reduce(DataAction::updateMetadata{metadata});
    // With a selection, the given metadata replaces the shown record as is.
    EXPECT_EQ(state.active->imageEditing->metadata, metadata);
    EXPECT_EQ(state.active->imageEditing->sourceItem, c);

    // Reloading reads the source's file again, dropping the edit.
    reduce(DataAction::loadActiveGalleryItemMetadata{});
    EXPECT_EQ(shownDescription(), "file of c.jpg");
    // Reloading does not change the selection.
    EXPECT_EQ(state.active->galleryItems, GalleryItemSet{c});
}

TEST_F(Selection, HidingTaggedItemsClearsTheFilterAndShowingThemUnselectsThem) {
    // Starts with tagged items shown, a keyword filter and b as the one tagged item.
    state = DataState(state.folders, state.gallery,
                      std::make_shared<const GlobalImagesData>(false, MetadataDetector::keyword, GalleryItemSet{b}),
                      state.active, state.places, state.people, state.settings);
    reduce(DataAction::selectGalleryItems{{a, b}});
    EXPECT_EQ(state.active->imageEditing->sourceItem, a);

    // Showing tagged items clears the filter and drops the tagged b from the selection, leaving a
    // as source, while all three are displayed.
    reduce(DataAction::hideTaggedItems{false});
    EXPECT_TRUE(state.globalImages->filter.isEmpty());
    EXPECT_FALSE(state.globalImages->taggedHidden);
    EXPECT_EQ(names(state.active->galleryItems), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(names(state.displayedGalleryItems), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));

    // The selection now holds a, b and c, and a date filter is set before hiding.
    reduce(DataAction::selectGalleryItems{{b, c}});
    reduce(DataAction::filterItems{MetadataDetector::date});
    reduce(DataAction::hideTaggedItems{true});
    EXPECT_TRUE(state.globalImages->filter.isEmpty());
    EXPECT_TRUE(state.globalImages->taggedHidden);
    // Hiding also clears the filter, takes b out of the display and removes it from the selection.
    EXPECT_EQ(names(state.displayedGalleryItems), (std::vector<std::string>{"a.jpg", "c.jpg"}));
    EXPECT_EQ(names(state.active->galleryItems), (std::vector<std::string>{"a.jpg", "c.jpg"}));
}

TEST_F(Selection, DeactivatingAFolderEndsItsAccessAndEmptiesTheGallery) {
    auto folder = folderAt(h.temp.path());
    folder->title = "Here";
    reduce(DataAction::activateFolder{folder, FolderSort::none});
    reduce(DataAction::filterItems{MetadataDetector::keyword});
    reduce(DataAction::deactivateFolder{});
    // Deactivation stops access to the folder that was opened.
    EXPECT_EQ(h.log, (std::vector<std::string>{"access Here", "stop Here"}));
    EXPECT_FALSE(state.active->folder);
    EXPECT_TRUE(state.gallery->items.empty());
    EXPECT_TRUE(state.globalImages->filter.isEmpty());
    // The filter is cleared and tagged items are hidden again, as in an empty state.
    EXPECT_TRUE(state.globalImages->taggedHidden);
}

TEST(Reloading, AFolderOutsideTheMasterBranchLosesItsGalleryAndLoadedFoldersAreListedAgain) {
    Harness h;
    auto root = folderAt(h.temp.path());
    fs::create_directories(h.temp / "old");
    // The folder's children are loaded before "new" exists, so the later count shows whether
    // reloading listed them again.
    root->loadChildItems();
    ASSERT_EQ(root->childItems.size(), 1u);
    fs::create_directories(h.temp / "new");

    DataState state = h.emptyState({GalleryItem::make(h.temp / "a.jpg", root)});
    state = DataState(std::make_shared<const FoldersData>(FoldersData::Items{root}, FoldersData::Items{}),
                      state.gallery, state.globalImages, std::make_shared<const ActiveData>(root), state.places,
                      state.people, state.settings);
    // No master folder settings are given, and the active folder root is expected to lose its
    // gallery.
    const DataState next = h.reducer().reduce(DataAction::reloadFolder{nullptr}, state);
    EXPECT_TRUE(next.gallery->items.empty());
    // The folders data is a new object holding the same items, while root now also lists the "new"
    // sub-folder.
    EXPECT_NE(next.folders, state.folders);
    EXPECT_EQ(next.folders->items, state.folders->items);
    EXPECT_EQ(root->childItems.size(), 2u);

    // Without an active folder the gallery stays.
    const DataState idle = h.reducer().reduce(DataAction::reloadFolder{nullptr}, h.emptyState(state.gallery->items));
    EXPECT_EQ(idle.gallery->items.size(), 1u);
}

TEST(InitialState, ListsAndSettingsComeFromTheirFilesAndTheRecord) {
    Harness h;
    // Each settings file is read line by line into its own list.
    touch(h.settingsFolder / "Names.txt", "Ann\nBob\n");
    touch(h.settingsFolder / "GEDCOM.txt", "Old Tom\n");
    touch(h.settingsFolder / "Relationships.txt", "Mother\n");
    touch(h.settingsFolder / "Locations.txt", "Home=48.85,2.29,,Paris,,,France,FR\nSomewhere far\n");
    h.records->stored = std::make_shared<SettingsStorage>();
    h.records->stored->typesData = SettingsStorage::encodeTypes({ImageType::heic});
    auto recent = folderAt("", FolderSort::none, FolderType::recentlyTagged);
    DataContext context = h.context();
    // Returns the recently-tagged entry in both lists; the state's items are expected to be just
    // that entry.
    context.loadFolders = [recent] {
        return std::make_shared<FoldersData>(FoldersData::Items{recent}, FoldersData::Items{recent});
    };
    DataReducer reducer(context);

    const DataState state = reducer.initialState();
    EXPECT_EQ(state.folders->items, FoldersData::Items{recent});
    EXPECT_TRUE(state.gallery->items.empty());
    EXPECT_TRUE(state.globalImages->taggedHidden);
    EXPECT_FALSE(state.active->folder);
    EXPECT_EQ(state.people->people, (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(state.people->peopleGedcom, std::vector<std::string>{"Old Tom"});
    EXPECT_EQ(state.people->relationships, std::vector<std::string>{"Mother"});
    EXPECT_TRUE(state.people->contacts.empty());
    ASSERT_EQ(state.places->places.size(), 2u);
    // Both location lines give a place, and the first one is read as a NamedPlace.
    EXPECT_TRUE(std::dynamic_pointer_cast<NamedPlace>(state.places->places[0]));
    // The stored type record selects heic, which is expected to offer both the heic and heif
    // extensions.
    EXPECT_EQ(state.settings->imageFile->availableExtensions, (std::vector<std::string>{"heic", "heif"}));
    // Building the initial state writes no settings.
    EXPECT_EQ(h.records->settingsSaves, 0);

    // Without a stored record, the default image types are used.
    Harness fresh;
    EXPECT_EQ(fresh.reducer().initialState().settings->imageFile->availableTypes,
              Settings::Program::defaultImageTypes());
}

}  // namespace
}  // namespace zt::testing
