// Loading a folder into the gallery: the listing over a real tree, the date
// sort through a fake sorter with its blocker, and the recently tagged entry.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DataTestSupport.h"

namespace zt::testing {
namespace {

using Blocker = std::optional<WorkerBlocker>;

// The blocker of a gallery block action; fails the test for anything else.
Blocker blockerOf(const InterfaceAction& action) {
    // A nullopt result means a lift only if both EXPECTs passed, because a wrong action kind also
    // returns nullopt.
    const auto* gallery = std::get_if<InterfaceAction::gallery>(&action.value);
    EXPECT_TRUE(gallery);
    if (!gallery) return std::nullopt;
    const auto* block = std::get_if<GalleryInterfaceAction::blockInterface>(&gallery->action.value);
    EXPECT_TRUE(block);
    return block ? block->blocker : std::nullopt;
}

// Enables the given image types on an empty state, so listings include only those types; this is
// also the first reducer() call, which builds the reducer.
DataState withTypes(Harness& h, std::vector<ImageType> types) {
    return h.reducer().reduce(DataAction::updateImageTypes{std::move(types)}, h.emptyState());
}

class FolderListing : public ::testing::Test {
protected:
    void SetUp() override {
        // The tree mixes letter cases, a hidden file, a non-image, a sub-folder, a folder named
        // like an image, a hidden folder and a folder made unreadable below.
        for (const char* name : {"a.jpg", "A.JPG", "b.jpeg", "c.png", ".hidden.jpg", "notes.txt", "sub/d.jpg",
                                 "x.jpg/e.jpg", ".cache/f.jpg", "locked/g.jpg"})
            touch(root() / name);
        fs::permissions(root() / "locked", fs::perms::none);
        // Checks whether this process can still enter the locked folder; when running as root it
        // can, and the expectations adapt.
        lockedReadable = ::access((root() / "locked").c_str(), R_OK | X_OK) == 0;
    }
    fs::path root() const { return h.temp / "Trip"; }

    // Each call reuses the same harness and reducer but starts from a fresh state with the given
    // types, and checks that every listed item points back to the activated folder.
    std::vector<std::string> listed(FolderSort sorting, std::vector<ImageType> types) {
        DataState state = withTypes(h, std::move(types));
        auto folder = folderAt(root(), sorting);
        state = h.reducer().reduce(DataAction::activateFolder{folder, sorting}, state);
        EXPECT_EQ(state.active->folder, folder);
        for (const auto& item : state.gallery->items) EXPECT_EQ(item->folder, folder);
        return names(state.gallery->items);
    }

    Harness h;
    bool lockedReadable = false;
};

TEST_F(FolderListing, UnsortedFoldersListTheirOwnImagesByNameWithAnyLetterCaseOfTheExtension) {
    // Only top-level files appear, the hidden one and notes.txt are left out, b.jpeg counts as
    // jpg, and A.JPG comes ahead of a.jpg. With no types enabled, nothing is listed.
    EXPECT_EQ(listed(FolderSort::none, {ImageType::jpg}), (std::vector<std::string>{"A.JPG", "a.jpg", "b.jpeg"}));
    EXPECT_EQ(listed(FolderSort::none, {ImageType::png}), (std::vector<std::string>{"c.png"}));
    EXPECT_EQ(listed(FolderSort::none, {}), (std::vector<std::string>{}));
}

TEST_F(FolderListing, SortedByNameSubFoldersAreWalkedButNoFolderIsAnImage) {
    std::vector<std::string> expected{"A.JPG", "a.jpg", "b.jpeg", "d.jpg", "e.jpg"};
    // An unreadable sub-folder adds nothing and ends nothing (root reads it anyway).
    if (lockedReadable) expected.push_back("g.jpg");
    // d.jpg comes from sub and e.jpg from inside the folder named x.jpg, which itself is not
    // listed; .cache/f.jpg is skipped.
    EXPECT_EQ(listed(FolderSort::fileName, {ImageType::jpg}), expected);
    // Enabling png adds exactly c.png.
    EXPECT_EQ(listed(FolderSort::fileName, {ImageType::png, ImageType::jpg}).size(), expected.size() + 1);
}

TEST_F(FolderListing, ANameInSeveralFoldersKeepsTheWalkOrder) {
    const fs::path trip = h.temp / "Names";
    for (const char* name : {"x.jpg", "b/x.jpg", "a/x.jpg", "a/w.jpg", "b/a/y.jpg"}) touch(trip / name);
    DataState state = withTypes(h, {ImageType::jpg});
    // The items are ordered by file name alone (w, then three x, then y); the three x.jpg keep the
    // order in which the walk met them, and the deeper b/a/y.jpg still comes last.
    state = h.reducer().reduce(DataAction::activateFolder{folderAt(trip, FolderSort::fileName), FolderSort::fileName},
                               state);
    std::vector<std::string> paths;
    for (const auto& item : state.gallery->items) paths.push_back(item->imageUrl.lexically_relative(trip).string());
    EXPECT_EQ(paths, (std::vector<std::string>{"a/w.jpg", "a/x.jpg", "b/x.jpg", "x.jpg", "b/a/y.jpg"}));
}

TEST_F(FolderListing, APipeOrADanglingLinkNamedLikeAnImageIsNotListed) {
    // Any reader opening a pipe would wait for ever.
    ASSERT_EQ(::mkfifo((root() / "pipe.jpg").c_str(), 0600), 0);
    // The dangling link is dropped, while the link to a real file is listed as linked.jpg.
    fs::create_symlink(root() / "gone.jpg", root() / "dangling.jpg");
    fs::create_symlink(root() / "a.jpg", root() / "linked.jpg");
    EXPECT_EQ(listed(FolderSort::none, {ImageType::jpg}),
              (std::vector<std::string>{"A.JPG", "a.jpg", "b.jpeg", "linked.jpg"}));
}

TEST_F(FolderListing, OnlyFoldersAndLinksToFoldersAreFolders) {
    fs::create_directory_symlink(root() / "sub", h.temp / "link");
    fs::create_symlink(root() / "a.jpg", h.temp / "file-link");
    const std::vector<std::pair<fs::path, bool>> rows = {
        {root(), true},          {root() / "x.jpg", true},     {h.temp / "link", true},
        {root() / "a.jpg", false}, {h.temp / "file-link", false}, {h.temp / "missing", false},
    };
    // Directories and links to them count as folders, including one named x.jpg; files, links to
    // files and missing paths do not.
    for (const auto& [path, folder] : rows) EXPECT_EQ(isFolder(path), folder) << path;
}

TEST_F(FolderListing, ChangingTheSortModeIsStoredOnlyWhenItDiffers) {
    auto folder = folderAt(root(), FolderSort::none);
    // Activating with the sort the folder already has writes no sorting record.
    DataState state = h.reducer().reduce(DataAction::activateFolder{folder, FolderSort::none}, h.emptyState());
    state = h.reducer().reduce(DataAction::activateFolder{folder, FolderSort::fileName}, state);
    // Only the second activation stores a sort, logged as 1 for fileName; access is requested both
    // times with no stop between them for the same folder.
    EXPECT_EQ(h.log, (std::vector<std::string>{"access Trip", "sorting Trip 1", "access Trip"}));
}

// --- The date sort

struct DateSort : ::testing::Test {
    void SetUp() override {
        // Three images to date-sort, an empty folder and a plain folder with one image.
        for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) touch(h.temp / "Dated" / name);
        fs::create_directories(h.temp / "Empty");
        touch(h.temp / "Plain" / "p.jpg");
    }
    Harness h;
};

TEST_F(DateSort, TheGalleryWaitsForTheSorterThenTheStoreIsFilledBeforeTheBlockerGoes) {
    auto folder = folderAt(h.temp / "Dated", FolderSort::exifDate);
    DataState state = h.reducer().reduce(DataAction::activateFolder{folder, FolderSort::exifDate}, h.emptyState());
    // The gallery stays empty until the sorter answers, while the active folder is already set.
    EXPECT_TRUE(state.gallery->items.empty());
    EXPECT_EQ(state.active->folder, folder);
    ASSERT_EQ(h.sorter->sorted.size(), 1u);
    // The sorter is handed the files in name order.
    EXPECT_EQ(h.sorter->sorted.front(), (std::vector<fs::path>{h.temp / "Dated/1.jpg", h.temp / "Dated/2.jpg",
                                                               h.temp / "Dated/3.jpg"}));
    // Nothing is blocked before the sorter reports progress.
    EXPECT_TRUE(h.interfaceActions.empty());

    h.sorter->progress();
    ASSERT_EQ(h.interfaceActions.size(), 1u);
    ASSERT_TRUE(blockerOf(h.interfaceActions[0]));
    EXPECT_EQ(blockerOf(h.interfaceActions[0])->info, "Sorting...");

    const std::vector<fs::path> sorted{h.temp / "Dated/3.jpg", h.temp / "Dated/1.jpg", h.temp / "Dated/2.jpg"};
    const auto dataBefore = h.dataActions.size();
    const auto interfaceBefore = h.interfaceActions.size();
    // done first dispatches sortingFolderFinished and then lifts the blocker, one action each.
    h.sorter->done(sorted);
    ASSERT_EQ(h.dataActions.size(), dataBefore + 1);
    ASSERT_EQ(h.interfaceActions.size(), interfaceBefore + 1);
    EXPECT_FALSE(blockerOf(h.interfaceActions.back()));
    const auto* finished = std::get_if<DataAction::sortingFolderFinished>(&h.dataActions.back().value);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->item, folder);

    // Feeding the dispatched action back fills the gallery in the sorter's order, 3, 1, 2.
    state = h.reducer().reduce(h.dataActions.back(), state);
    EXPECT_EQ(names(state.gallery->items), (std::vector<std::string>{"3.jpg", "1.jpg", "2.jpg"}));
    EXPECT_EQ(state.active->folder, folder);
}

TEST_F(DateSort, TheFinishedSortDispatchesTheDataActionBeforeLiftingTheBlocker) {
    std::vector<std::string> order;
    DataContext context = h.context();
    context.dispatch = [&](const DataAction&) { order.push_back("data"); };
    context.dispatchInterface = [&](const InterfaceAction&) { order.push_back("interface"); };
    DataReducer reducer(context);
    reducer.reduce(DataAction::activateFolder{folderAt(h.temp / "Dated", FolderSort::exifDate), FolderSort::exifDate},
                   h.emptyState());
    // Even an empty result dispatches the data action before the interface lift.
    h.sorter->done({});
    EXPECT_EQ(order, (std::vector<std::string>{"data", "interface"}));
}

TEST_F(DateSort, SwitchingFoldersCancelsTheSortAndLiftsOnlyAShowingSortBlocker) {
    auto dated = folderAt(h.temp / "Dated", FolderSort::exifDate);
    auto plain = folderAt(h.temp / "Plain", FolderSort::fileName);
    auto empty = folderAt(h.temp / "Empty", FolderSort::exifDate);
    struct Row {
        const char* name;
        std::shared_ptr<FolderItem> next;
        FolderSort sorting;
        Blocker showing;
        bool lifted;
    };
    const std::vector<Row> rows = {
        {"plain, blocker shown", plain, FolderSort::fileName, WorkerBlocker{"Sorting..."}, true},
        {"plain, nothing shown", plain, FolderSort::fileName, std::nullopt, false},
        {"plain, another blocker", plain, FolderSort::fileName, WorkerBlocker{"Copying"}, false},
        {"dated folder to name order", dated, FolderSort::fileName, WorkerBlocker{"Sorting..."}, true},
        {"empty dated folder, blocker shown", empty, FolderSort::exifDate, WorkerBlocker{"Sorting..."}, true},
        {"empty dated folder, nothing shown", empty, FolderSort::exifDate, std::nullopt, false},
        {"a new sort keeps the blocker", dated, FolderSort::exifDate, WorkerBlocker{"Sorting..."}, false},
    };
    // Each row gets a fresh harness. The shared dated item has its folder and sort reset every
    // time because a row that re-sorts it by name changes its sorting through FakeRecords.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h2;
        for (const char* name : {"1.jpg", "2.jpg"}) touch(h2.temp / "Dated" / name);
        dated->cachedUrl = h2.temp / "Dated";
        dated->sorting = static_cast<std::int64_t>(FolderSort::exifDate);
        DataState state =
            h2.reducer().reduce(DataAction::activateFolder{dated, FolderSort::exifDate}, h2.emptyState());
        // A sort is in flight before the switch.
        ASSERT_TRUE(h2.sorter->done);
        h2.blocker = row.showing;
        state = h2.reducer().reduce(DataAction::activateFolder{row.next, row.sorting}, state);
        // The count covers both activations of the row.
        EXPECT_EQ(h2.sorter->cancels, 2);
        // Only a showing "Sorting..." blocker is lifted, and only when the new activation does not
        // start a sort of its own; "Copying" and an empty blocker are left alone.
        if (row.lifted) {
            ASSERT_EQ(h2.interfaceActions.size(), 1u);
            EXPECT_FALSE(blockerOf(h2.interfaceActions[0]));
        } else {
            EXPECT_TRUE(h2.interfaceActions.empty());
        }
        // A cancelled sort never reports completion, so no data action follows in any row.
        EXPECT_TRUE(h2.dataActions.empty());
        EXPECT_EQ(state.active->folder, row.next);
    }
}

TEST_F(DateSort, AnEmptyDatedFolderStartsNoSort) {
    DataState state = h.reducer().reduce(
        DataAction::activateFolder{folderAt(h.temp / "Empty", FolderSort::exifDate), FolderSort::exifDate},
        h.emptyState());
    // With no files there is no sort request, no blocker and an empty gallery.
    EXPECT_TRUE(h.sorter->sorted.empty());
    EXPECT_TRUE(state.gallery->items.empty());
    EXPECT_TRUE(h.interfaceActions.empty());
}

TEST(RecentlyTagged, TheEntryShowsTheTaggedItemsWithHidingAndFilterOff) {
    Harness h;
    const auto a = GalleryItem::make("/x/a.jpg", nullptr);
    const auto b = GalleryItem::make("/y/b.jpg", nullptr);
    DataState state = h.emptyState();
    state = DataState(state.folders, state.gallery,
                      std::make_shared<const GlobalImagesData>(true, MetadataDetector::date, GalleryItemSet{b, a}),
                      state.active, state.places, state.people, state.settings);
    // The entry has an empty path and the recently-tagged type, so there is no folder on disk
    // behind it.
    auto entry = folderAt("", FolderSort::none, FolderType::recentlyTagged);
    const DataState next = h.reducer().reduce(DataAction::activateFolder{entry, FolderSort::none}, state);
    // The tagged set {b, a} comes out as a, b, in the set's order.
    EXPECT_EQ(names(next.gallery->items), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(names(next.displayedGalleryItems), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    // Tagged items are shown and the date filter is cleared, otherwise the entry would hide or
    // filter its own items.
    EXPECT_FALSE(next.globalImages->taggedHidden);
    EXPECT_TRUE(next.globalImages->filter.isEmpty());
    EXPECT_EQ(next.globalImages->taggedItems, state.globalImages->taggedItems);
    EXPECT_TRUE(h.log.empty());  // no folder on disk to open
}

}  // namespace
}  // namespace zt::testing
