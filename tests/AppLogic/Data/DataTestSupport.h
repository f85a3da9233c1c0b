/*
 * Fakes for every service a DataContext needs, plus a Harness that owns them, a temporary folder
 * and recorders for the actions the reducer dispatches. Harness::context() wires the fakes into a
 * fresh DataContext whose callbacks append to the harness's vectors and log, so a test reduces an
 * action and then inspects the follow-up data and interface actions, the access/record log and the
 * counters. The reducer is built from that context on the first reducer() call and kept; blocker
 * and records->stored are read through the callbacks and pointers, so tests may change them at any
 * time. FakeSorter only stores its callbacks, leaving the test to fire progress and completion by
 * hand. folderAt, touch and names build folders, files on disk and comparable name lists.
 */
#pragma once
// Fakes for the data reducer's context and a harness that builds a reducer,
// a temporary settings folder and a state to start from.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppLogic/Data/DataReducer.h"
#include "platform/fakes/ManualMainQueue.h"
#include "platform/fakes/TempFolder.h"

namespace zt::testing {

namespace fs = std::filesystem;

// Counts record writes and keeps the order of folder calls in a shared log.
class FakeRecords final : public FolderRecords, public SettingsRecords {
public:
    // Keeps a reference to the log, so that vector must outlive this object and every shared
    // pointer to it; Harness declares log before records for this reason of destruction order.
    explicit FakeRecords(std::vector<std::string>& log) : log_(log) {}
    // Row ids are pre-incremented, so the first added item gets 1, the next 2, and 0 is left to
    // mean removed, which is what remove sets.
    bool add(FolderItem& item) override {
        log_.push_back("add " + item.title);
        item.realmBacked = true;
        item.rowId = ++nextRow_;
        return true;
    }
    bool remove(FolderItem& item) override {
        log_.push_back("remove " + item.title);
        item.rowId = 0;
        return true;
    }
    // The log holds the numeric sort value, so activating with FolderSort::fileName shows up as
    // "sorting <title> 1".
    void updateSorting(FolderItem& item, FolderSort sorting) override {
        item.sorting = static_cast<std::int64_t>(sorting);
        log_.push_back("sorting " + item.title + " " + std::to_string(item.sorting));
    }
    // Returns whatever the test put in stored, a null pointer when nothing was set.
    std::shared_ptr<SettingsStorage> load() override { return stored; }
    // Always succeeds, counting each save and keeping only the last values written.
    bool save(const SettingsStorage::Values& values) override {
        ++settingsSaves;
        saved = values;
        return true;
    }

    std::shared_ptr<SettingsStorage> stored;
    int settingsSaves = 0;
    std::optional<SettingsStorage::Values> saved;

private:
    std::vector<std::string>& log_;
    std::int64_t nextRow_ = 0;
};

// Metadata by path; an unknown path reads as an empty record.
class FakeReader final : public MetadataReader {
public:
    // A known path returns the shared Metadata from files; an unknown one gets a new empty record
    // on each call.
    std::shared_ptr<const Metadata> readMetadata(const fs::path& image) override {
        ++reads;
        auto it = files.find(image);
        return it == files.end() ? std::make_shared<const Metadata>() : it->second;
    }
    // Calls readMetadata, so one read() adds two to reads but only one entry to readPaths; tests
    // that count file reads use readPaths.
    ReadableMetadataRef read(const fs::path& image) override {
        ++reads;
        readPaths.push_back(image);
        return std::make_shared<const ReadableMetadata>(readMetadata(image), MetadataSource{});
    }
    std::map<fs::path, std::shared_ptr<const Metadata>> files;
    int reads = 0;
    std::vector<fs::path> readPaths;
};

// Keeps every requested file list but only the latest callbacks, and runs nothing itself. cancel
// clears both callbacks, so a cancelled sort can no longer be completed; invoking a cleared
// std::function throws std::bad_function_call.
class FakeSorter final : public DateSorter {
public:
    void sort(std::vector<fs::path> files, std::function<void()> showProgress, SortCompletion completion) override {
        sorted.push_back(std::move(files));
        progress = std::move(showProgress);
        done = std::move(completion);
    }
    void cancel() override {
        ++cancels;
        progress = nullptr;
        done = nullptr;
    }
    std::vector<std::vector<fs::path>> sorted;
    std::function<void()> progress;
    SortCompletion done;
    int cancels = 0;
};

// The item is not added to the records, so it has no row id; its title is the last path component,
// empty for an empty path.
inline std::shared_ptr<FolderItem> folderAt(const fs::path& path, FolderSort sorting = FolderSort::none,
                                            FolderType type = FolderType::regular) {
    auto item = std::make_shared<FolderItem>();
    item->path = path.string();
    item->cachedUrl = path;
    item->title = path.filename().string();
    item->sorting = static_cast<std::int64_t>(sorting);
    item->folderTypeInt = static_cast<std::int64_t>(type);
    return item;
}

// A temporary folder removed at the end of the test.
using TempFolder = zt::TempFolder;

// Creates any missing parent folders, then creates or overwrites the file with the given contents,
// "x" by default.
inline void touch(const fs::path& path, const std::string& contents = "x") {
    fs::create_directories(path.parent_path());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(contents.data(), 1, contents.size(), f);
    std::fclose(f);
}

// A reducer with fakes everywhere, its dispatches recorded.
struct Harness {
    // temp is declared before settingsFolder, so it already exists when settingsFolder is built
    // from it.
    Harness() : settingsFolder(temp / "Settings") {
        records = std::make_shared<FakeRecords>(log);
        reader = std::make_shared<FakeReader>();
        sorter = std::make_shared<FakeSorter>();
        queue = std::make_shared<ManualMainQueue>();
    }

    // Each call builds a new context sharing the same fakes; tests copy it to replace single
    // callbacks. The callbacks capture this, so the Harness must outlive any reducer built from
    // them and must not be copied or moved.
    DataContext context() {
        DataContext c;
        c.folderRecords = records;
        c.settingsRecords = records;
        c.loadFolders = [] { return std::make_shared<FoldersData>(); };
        // Access is always granted and logged as "access <title>"; stopping is logged as "stop
        // <title>".
        c.requestAccess = [this](FolderItem& item) {
            log.push_back("access " + item.title);
            return true;
        };
        c.stopAccess = [this](FolderItem& item) { log.push_back("stop " + item.title); };
        c.metadataReader = reader;
        c.masterFolderSettings = [] { return std::optional<ZDMasterFolderSettings>(); };
        c.dateSorter = sorter;
        c.settingsFolder = [this] { return settingsFolder; };
        c.mainQueue = queue;
        c.dispatch = [this](const DataAction& action) { dataActions.push_back(action); };
        c.dispatchInterface = [this](const InterfaceAction& action) { interfaceActions.push_back(action); };
        // Read at each call, so a test can set blocker between reductions to stand for what the
        // interface is showing.
        c.interfaceBlocker = [this] { return blocker; };
        c.reportAction = [this](const DataAction&) { ++reported; };
        return c;
    }

    // Built once on first use; later edits to fields read through the context (blocker,
    // records->stored) still reach it.
    DataReducer& reducer() {
        if (!reducer_) reducer_ = std::make_unique<DataReducer>(context());
        return *reducer_;
    }

    // Every part is empty, with tagged items hidden, an empty filter and default settings; the
    // optional list seeds the gallery items.
    DataState emptyState(std::vector<GalleryItemRef> gallery = {}) {
        return DataState(std::make_shared<const FoldersData>(), std::make_shared<const GalleryData>(std::move(gallery)),
                         std::make_shared<const GlobalImagesData>(true, MetadataDetector{}, GalleryItemSet{}),
                         std::make_shared<const ActiveData>(), std::make_shared<const PlacesData>(),
                         std::make_shared<const PeopleData>(), SettingsData::defaults());
    }

    TempFolder temp;
    fs::path settingsFolder;
    std::vector<std::string> log;
    std::shared_ptr<FakeRecords> records;
    std::shared_ptr<FakeReader> reader;
    std::shared_ptr<FakeSorter> sorter;
    std::shared_ptr<ManualMainQueue> queue;
    std::vector<DataAction> dataActions;
    std::vector<InterfaceAction> interfaceActions;
    std::optional<WorkerBlocker> blocker;
    int reported = 0;

private:
    // Declared last so it is destroyed first, before the fakes and recorders it calls back into.
    std::unique_ptr<DataReducer> reducer_;
};

// File names only, in the items' order, so items in different folders with the same name compare
// equal.
inline std::vector<std::string> names(const GalleryItems& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item->imageUrl.filename().string());
    return out;
}

// Copies the set in its own iteration order, so the result follows the set's ordering rather than
// insertion.
inline std::vector<std::string> names(const GalleryItemSet& items) {
    return names(GalleryItems(items.begin(), items.end()));
}

}  // namespace zt::testing
