// Listing a folder into the gallery against a walk of the same tree plus a sort
// of the names (what any listing must at least do), and a state change over a
// large gallery against copying its item lists. Each pair runs in alternating
// turns; prints the best and the median times and their ratios. No goal is set
// for these figures: they are printed to follow them from change to change.
//
//   zt_bench_data [N=10000 files, in folders of 500]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AppLogic/Data/DataReducer.h"
#include "bench/common/Goals.h"

namespace fs = std::filesystem;
using namespace zt;

namespace {

using zt::bench::Times;

// Runs the two alternately, `runs` times each.
void inTurns(int runs, Times& first, const std::function<void()>& a, Times& second, const std::function<void()>& b) {
    auto timed = [](const std::function<void()>& body) {
        const auto start = std::chrono::steady_clock::now();
        body();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (int i = 0; i < runs; ++i) {
        first.add(timed(a));
        second.add(timed(b));
    }
}

void makeTree(const fs::path& root, int files, int filesPerFolder) {
    static const char* extensions[] = {".jpg", ".JPG", ".png", ".txt", ".heic"};
    for (int f = 0; f * filesPerFolder < files; ++f) {
        const fs::path folder = root / ("folder" + std::to_string(f));
        fs::create_directories(folder);
        for (int i = 0; i < std::min(filesPerFolder, files - f * filesPerFolder); ++i) {
            std::FILE* file = std::fopen((folder / ("IMG_" + std::to_string(i) + extensions[i % 5])).c_str(), "wb");
            if (file) std::fclose(file);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    char pattern[] = "/tmp/zt-bench-data-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    makeTree(root, count, 500);

    DataContext context;
    context.folderRecords = nullptr;
    context.loadFolders = [] { return std::make_shared<FoldersData>(); };
    context.requestAccess = [](FolderItem&) { return true; };
    context.stopAccess = [](FolderItem&) {};
    context.settingsFolder = [root] { return root / "Settings"; };
    DataReducer reducer(context);
    const DataState empty(std::make_shared<const FoldersData>(), std::make_shared<const GalleryData>(),
                          std::make_shared<const GlobalImagesData>(true, MetadataDetector{}, GalleryItemSet{}),
                          std::make_shared<const ActiveData>(), std::make_shared<const PlacesData>(),
                          std::make_shared<const PeopleData>(), SettingsData::defaults());
    auto folder = std::make_shared<FolderItem>();
    folder->path = root.string();
    folder->cachedUrl = root;
    folder->sorting = static_cast<std::int64_t>(FolderSort::fileName);

    std::size_t listed = 0, walked = 0;
    Times listing, walk;
    inTurns(
        7, listing, [&] { listed = reducer.loadGalleryItems(*folder, empty).size(); }, walk,
        [&] {
            std::vector<fs::path> paths;
            for (const auto& entry : fs::recursive_directory_iterator(root))
                if (entry.is_regular_file()) paths.push_back(entry.path());
            std::stable_sort(paths.begin(), paths.end(), [](const fs::path& a, const fs::path& b) {
                return a.filename().string() < b.filename().string();
            });
            walked = paths.size();
        });
    std::printf("(the machine may be shared with other work: the two sides run in turns)\n");
    std::printf("folder listing: %zu of %zu files: ours %s; walk and sort %s; ratio %.2f (median %.2f)\n", listed,
                walked, listing.text(2, 1e3, "ms").c_str(), walk.text(2, 1e3, "ms").c_str(),
                listing.best() / walk.best(), listing.median() / walk.median());

    // A filter change over the listed gallery with a fifth of it selected.
    GalleryItems items = reducer.loadGalleryItems(*folder, empty);
    GalleryItemSet selection;
    for (std::size_t i = 0; i < items.size(); i += 5) {
        items[i]->metadataDetectors = MetadataDetector::keyword;
        selection.insert(items[i]);
    }
    for (std::size_t i = 1; i < items.size(); i += 5) selection.insert(items[i]);
    const DataState state = reducer.copyWithChanges(
        empty, {.gallery = std::make_shared<const GalleryData>(items),
                .active = std::make_shared<const ActiveData>(nullptr, selection, nullptr, nullptr, nullptr,
                                                             GalleryItemSet{})});
    Times change, copy;
    inTurns(
        7, change, [&] { reducer.reduce(DataAction::filterItems{MetadataDetector::keyword}, state); }, copy, [&] {
            GalleryItems copied = items;
            GalleryItemSet copiedSelection = selection;
        });
    std::printf("filter change over %zu items: %s; copying the lists %s; ratio %.2f (median %.2f)\n", items.size(),
                change.text(2, 1e3, "ms").c_str(), copy.text(2, 1e3, "ms").c_str(), change.best() / copy.best(),
                change.median() / copy.median());

    std::printf("goals: none set for these figures\n");
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
