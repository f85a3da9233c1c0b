// Listing a folder into the gallery against a bare walk of the same tree, and
// a state change over a large gallery against copying its item list. Prints
// the median times and their ratios.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AppLogic/Data/DataReducer.h"

namespace fs = std::filesystem;
using namespace zt;

namespace {

double medianMs(int runs, const std::function<void()>& body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void makeTree(const fs::path& root, int folders, int filesPerFolder) {
    static const char* extensions[] = {".jpg", ".JPG", ".png", ".txt", ".heic"};
    for (int f = 0; f < folders; ++f) {
        const fs::path folder = root / ("folder" + std::to_string(f));
        fs::create_directories(folder);
        for (int i = 0; i < filesPerFolder; ++i) {
            std::FILE* file = std::fopen((folder / ("IMG_" + std::to_string(i) + extensions[i % 5])).c_str(), "wb");
            if (file) std::fclose(file);
        }
    }
}

}  // namespace

int main() {
    char pattern[] = "/tmp/zt-bench-data-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    makeTree(root, 20, 500);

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

    std::size_t listed = 0;
    const double listing = medianMs(7, [&] { listed = reducer.loadGalleryItems(*folder, empty).size(); });
    std::size_t walked = 0;
    const double walk = medianMs(7, [&] {
        std::vector<fs::path> paths;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file()) paths.push_back(entry.path());
        walked = paths.size();
    });
    std::printf("folder listing: %zu of %zu files, %.2f ms; bare walk %.2f ms; ratio %.2f\n", listed, walked, listing,
                walk, listing / walk);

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
    const double change = medianMs(7, [&] {
        reducer.reduce(DataAction::filterItems{MetadataDetector::keyword}, state);
    });
    const double copy = medianMs(7, [&] {
        GalleryItems copied = items;
        GalleryItemSet copiedSelection = selection;
    });
    std::printf("filter change over %zu items: %.2f ms; copying the lists %.2f ms; ratio %.2f\n", items.size(), change,
                copy, change / copy);

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
