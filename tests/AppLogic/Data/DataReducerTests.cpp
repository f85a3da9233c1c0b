// The reducer's frame, its folder and selection cases, list files and the
// settings cases, all through fakes.
#include <gtest/gtest.h>

#include "AppLogic/Actions/ActionPrinter.h"
#include "AppLogic/Data/DataReducer.h"
#include "AppLogic/Storage/SettingsStorage.h"
#include "DataTestSupport.h"
#include "platform/base/FileManager.h"
#include "platform/base/PrintLine.h"

namespace zt::testing {
namespace {

// Compares the seven stored parts of two states by shared-pointer identity, not by content. It
// passes only when each part is the very same object. Derived values of DataState are not
// compared.
void expectSameParts(const DataState& a, const DataState& b) {
    EXPECT_EQ(a.folders, b.folders);
    EXPECT_EQ(a.gallery, b.gallery);
    EXPECT_EQ(a.globalImages, b.globalImages);
    EXPECT_EQ(a.active, b.active);
    EXPECT_EQ(a.places, b.places);
    EXPECT_EQ(a.people, b.people);
    EXPECT_EQ(a.settings, b.settings);
}

// Actions meant for the interface and user stores also reach the data reducer. It must return
// every part unchanged, leave the harness's reported count at zero and store no settings.
TEST(DataReducerFrame, ActionsOfOtherStoresLeaveEveryPartAndReportNothing) {
    Harness h;
    const DataState state = h.emptyState();
    // Passing the same state in and comparing pointers proves the reducer rebuilt nothing.
    expectSameParts(h.reducer().reduce(InterfaceAction(InterfaceAction::toggleSidebar{}), state), state);
    expectSameParts(
        h.reducer().reduce(UserAction(UserAction::openUserManual{}), state),
        state);
    EXPECT_EQ(h.reported, 0);
    EXPECT_EQ(h.records->settingsSaves, 0);
}

// Each settings case stores the settings exactly once, with its own change;
// every other case keeps the settings object and stores nothing.
TEST(DataReducerFrame, SettingsAreStoredOnceForEachActionThatMakesNewOnes) {
    // Shared by the backup row and its check, which compares pointers, so the stored value must be
    // this exact object.
    auto backup = std::make_shared<BackupFolderItem>();
    backup->title = "Backups";
    // One case per row: its expected number of settings stores, and a check of the stored values
    // that is null where nothing is stored.
    struct Row {
        const char* name;
        DataAction action;
        int saves;
        std::function<void(const SettingsStorage::Values&)> check;
    };
    const std::vector<Row> rows = {
        {"types", DataAction::updateImageTypes{{ImageType::jpg, ImageType::tiff}}, 1,
         [](const SettingsStorage::Values& v) {
             EXPECT_EQ(v.availableTypes, (std::vector<ImageType>{ImageType::jpg, ImageType::tiff}));
             // The types row must leave other fields alone, so the default make-copy flag is still
             // true in the stored values.
             EXPECT_TRUE(v.shouldMakeCopy);
         }},
        {"copy", DataAction::updateMakeCopy{false}, 1,
         [](const SettingsStorage::Values& v) { EXPECT_FALSE(v.shouldMakeCopy); }},
        {"date", DataAction::updateRenameUsingDateFormat{true}, 1,
         [](const SettingsStorage::Values& v) { EXPECT_TRUE(v.shouldUseDateFormat); }},
        {"backup", DataAction::updateBackupFolder{backup}, 1,
         [&](const SettingsStorage::Values& v) { EXPECT_EQ(v.backupFolder, backup); }},
        {"drop", DataAction::updateDrop{false}, 1,
         [](const SettingsStorage::Values& v) { EXPECT_FALSE(v.zarvoDropMove); }},
        {"filter", DataAction::filterItems{MetadataDetector::keyword}, 0, nullptr},
        {"hide", DataAction::hideTaggedItems{false}, 0, nullptr},
        {"deactivate", DataAction::deactivateFolder{}, 0, nullptr},
        {"select", DataAction::selectGalleryItems{{}}, 0, nullptr},
        {"metadata", DataAction::loadActiveGalleryItemMetadata{}, 0, nullptr},
    };
    // Each row gets a fresh harness and empty state, so the store and report counts start at zero
    // and no row's saves carry into the next.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h;
        const DataState state = h.emptyState();
        const DataState next = h.reducer().reduce(row.action, state);
        EXPECT_EQ(h.records->settingsSaves, row.saves);
        // Every data action is reported exactly once, even one that stores nothing, in contrast to
        // the other stores' actions in the frame test above.
        EXPECT_EQ(h.reported, 1);
        // A case that stores nothing must keep the settings object itself, which is checked by
        // pointer.
        if (row.saves == 0) {
            EXPECT_EQ(next.settings, state.settings);
        }
        if (row.check) {
            // A fatal assertion returns from the whole test, so if a settings case stored nothing
            // the remaining rows are skipped.
            ASSERT_TRUE(h.records->saved);
            row.check(*h.records->saved);
        }
    }
}

TEST(DataReducerSettings, ExtensionsFollowTheTypesAndTheBackupFolderIsNeverCleared) {
    Harness h;
    DataState state = h.emptyState();
    state = h.reducer().reduce(DataAction::updateImageTypes{{ImageType::jpg, ImageType::tiff}}, state);
    // Each type expands to its extensions in type order: jpg gives jpg and jpeg, and tiff gives
    // tif and tiff, four in all.
    EXPECT_EQ(state.settings->imageFile->availableExtensions,
              (std::vector<std::string>{"jpg", "jpeg", "tif", "tiff"}));
    state = h.reducer().reduce(DataAction::updateMakeCopy{false}, state);
    // Changing an unrelated setting rebuilds the settings but keeps the four extensions.
    EXPECT_EQ(state.settings->imageFile->availableExtensions.size(), 4u);
    state = h.reducer().reduce(DataAction::updateImageTypes{{}}, state);
    // An empty type list is accepted and leaves no extensions.
    EXPECT_TRUE(state.settings->imageFile->availableExtensions.empty());

    auto backup = std::make_shared<BackupFolderItem>();
    state = h.reducer().reduce(DataAction::updateBackupFolder{backup}, state);
    // A null backup folder is ignored, so the folder set just before stays.
    state = h.reducer().reduce(DataAction::updateBackupFolder{nullptr}, state);
    EXPECT_EQ(state.settings->backupFolder, backup);
}

TEST(DataReducerFolders, DeletingTheActiveRootStopsAccessEmptiesTheGalleryThenRemovesTheRecord) {
    Harness h;
    auto root = folderAt(h.temp.path(), FolderSort::none);
    root->title = "Root";
    // A realmBacked root is one with a stored record to remove. The unmarked root in the next test
    // leaves the log empty.
    root->realmBacked = true;
    auto other = folderAt("/elsewhere");
    other->title = "Other";
    DataState state = h.emptyState({GalleryItem::make(h.temp / "a.jpg", root)});
    // Rebuilds the state with two roots, other first, and root as the active folder, keeping every
    // other part.
    state = DataState(std::make_shared<const FoldersData>(FoldersData::Items{other, root}, FoldersData::Items{}),
                      state.gallery, state.globalImages, std::make_shared<const ActiveData>(root), state.places,
                      state.people, state.settings);

    const DataState next = h.reducer().reduce(DataAction::deleteRootFolder{root}, state);
    // The order matters: access to the folder is stopped before its record is removed.
    EXPECT_EQ(h.log, (std::vector<std::string>{"stop Root", "remove Root"}));
    // The deleted root was the active one, so its items leave the gallery and the active folder
    // becomes null.
    EXPECT_TRUE(next.gallery->items.empty());
    EXPECT_EQ(next.active->folder, nullptr);
    ASSERT_EQ(next.folders->items.size(), 1u);
    EXPECT_EQ(next.folders->items.front(), other);
}

TEST(DataReducerFolders, DeletingAnotherRootKeepsTheGalleryAndAnUnstoredOneTouchesNoRecord) {
    Harness h;
    auto active = folderAt("/active");
    auto gone = folderAt("/gone");
    DataState state = h.emptyState({GalleryItem::make("/active/a.jpg", active)});
    // gone is both a root and a disabled item, so deleting it must clear it from both lists.
    state = DataState(std::make_shared<const FoldersData>(FoldersData::Items{active, gone}, FoldersData::Items{gone}),
                      state.gallery, state.globalImages, std::make_shared<const ActiveData>(active), state.places,
                      state.people, state.settings);
    const DataState next = h.reducer().reduce(DataAction::deleteRootFolder{gone}, state);
    EXPECT_TRUE(h.log.empty());
    // Deleting a root that is not active keeps the very same gallery object.
    EXPECT_EQ(next.gallery, state.gallery);
    EXPECT_EQ(next.folders->items, FoldersData::Items{active});
    EXPECT_TRUE(next.folders->disabledItems.empty());
}

TEST(DataReducerFolders, AppendingFoldersStoresThemInOrderAndASecondMasterChangesNothing) {
    Harness h;
    DataState state = h.emptyState();
    fs::create_directories(h.temp / "Zeta");
    fs::create_directories(h.temp / "alpha");
    state = h.reducer().reduce(DataAction::appendRootFolder{h.temp / "Zeta"}, state);
    state = h.reducer().reduce(DataAction::appendRootFolder{h.temp / "alpha"}, state);
    state = h.reducer().reduce(DataAction::appendMasterFolder{h.temp / "Master"}, state);
    std::vector<std::string> titles;
    for (const auto& item : state.folders->items) titles.push_back(item->title);
    // Master comes first, then the roots by title. Byte order would put Zeta before alpha because
    // uppercase letters sort first, so the expected order is not plain byte order.
    EXPECT_EQ(titles, (std::vector<std::string>{"Master", "alpha", "Zeta"}));
    EXPECT_TRUE(state.folders->items.front()->realmBacked);
    // The master folder is stored and carries order -1, which places it ahead of the roots.
    EXPECT_EQ(state.folders->items.front()->order, -1);

    // A second master is refused: every part stays the same object and the log keeps only its
    // three earlier entries.
    const DataState again = h.reducer().reduce(DataAction::appendMasterFolder{h.temp / "Other"}, state);
    expectSameParts(again, state);
    EXPECT_EQ(h.log.size(), 3u);
}

// --- List files

TEST(DataReducerListFiles, AMissingFileIsEmptyAndSilentAPresentOneIsParsedBetweenItsLines) {
    Harness h;
    {
        PrintLineCapture capture;
        // With no file in the settings folder, both loaders return empty results and print
        // nothing, not even the start and end lines.
        EXPECT_TRUE(h.reducer().loadList("Names.txt", "Start parcing people string", "End parcing people string").empty());
        EXPECT_TRUE(h.reducer().loadPlaces("Locations.txt")->places.empty());
        EXPECT_TRUE(capture.lines().empty());
    }
    // Two lines with a trailing newline give exactly two names, with no empty last entry.
    touch(h.settingsFolder / "Names.txt", "Ann\nBob\n");
    PrintLineCapture capture;
    EXPECT_EQ(h.reducer().loadList("Names.txt", "Start parcing people string", "End parcing people string"),
              (std::vector<std::string>{"Ann", "Bob"}));
    const auto lines = capture.lines();
    ASSERT_GE(lines.size(), 2u);
    // When the file exists, the given start and end messages frame whatever else the parse prints.
    EXPECT_EQ(lines.front(), "Start parcing people string");
    EXPECT_EQ(lines.back(), "End parcing people string");
}

TEST(DataReducerListFiles, SavedTextReplacesTheFileWholeAndAFailedWriteLeavesNoPartialFile) {
    Harness h;
    // The second save to the same name must replace the first text entirely, not append to it.
    h.reducer().saveText("Ann\n", "Names.txt");
    h.reducer().saveText("Bob\nCid\n", "Names.txt");
    EXPECT_EQ(readFile(h.settingsFolder / "Names.txt"), "Bob\nCid\n");

    // The settings folder's place is taken by a plain file.
    Harness blocked;
    // A plain file occupies the place of the settings folder, so Names.txt cannot be created
    // inside it.
    touch(blocked.settingsFolder, "not a folder");
    PrintLineCapture capture;
    blocked.reducer().saveText("Ann\n", "Names.txt");
    const auto lines = capture.lines();
    ASSERT_FALSE(lines.empty());
    // rfind from position 0 matches only at the start. This checks that the last line begins with
    // the failure message and the target file URL, whatever error detail follows.
    EXPECT_EQ(lines.back().rfind("Failed to save text to file file://" + blocked.settingsFolder.string() + "/Names.txt error: ", 0),
              0u)
        << lines.back();
    // The blocking file keeps its content after the failed save.
    EXPECT_EQ(readFile(blocked.settingsFolder), "not a folder");
    std::vector<fs::path> left;
    // Afterwards the temporary folder holds only the blocking file, so the failed save left no
    // partial or temporary file behind.
    for (const auto& entry : fs::directory_iterator(blocked.temp.path())) left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<fs::path>{blocked.settingsFolder});
}

}  // namespace
}  // namespace zt::testing
