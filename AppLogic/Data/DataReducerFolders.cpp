// Loading a folder into the gallery: the listing, the sort orders, the
// recently tagged entry and the date sort with its "Sorting..." blocker.
#include <algorithm>
#include <system_error>

#include "AppLogic/Data/DataReducerCases.h"

namespace zt {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSortingInfo = "Sorting...";

bool isHidden(const fs::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

std::string lowercased(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Files of a folder, depth first with each folder's entries in name order;
// hidden entries are skipped, sub-folders walked only when `descend`. A folder
// that cannot be read adds nothing and the walk goes on.
void collectFiles(const fs::path& folder, bool descend, std::vector<fs::path>& files) {
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return;
    std::vector<fs::directory_entry> entries;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        if (!isHidden(it->path())) entries.push_back(*it);
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& entry : entries) {
        std::error_code statusError;
        // A link to a folder is not walked, and no folder is an image, whatever
        // its name; nor is a pipe or device, which would block every reader.
        const bool linkedOrFolder = entry.is_directory(statusError);
        const bool realFolder = !entry.is_symlink(statusError) && linkedOrFolder;
        if (realFolder) {
            if (descend) collectFiles(entry.path(), descend, files);
        } else if (entry.is_regular_file(statusError)) {
            files.push_back(entry.path());
        }
    }
}

}  // namespace

bool isFolder(const fs::path& url) {
    std::error_code ec;
    return fs::is_directory(url, ec) && !ec;
}

GalleryItems DataReducer::loadGalleryItems(FolderItem& folder, const DataState& state) {
    const bool descend = folder.sorting != static_cast<std::int64_t>(FolderSort::none);
    std::vector<fs::path> files;
    collectFiles(folder.url(), descend, files);
    std::stable_sort(files.begin(), files.end(),
                     [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });

    const auto& extensions = state.settings->imageFile->availableExtensions;
    std::vector<FileUrl> kept;
    for (const auto& file : files) {
        std::string ext = file.extension().string();
        if (ext.empty()) continue;
        ext = lowercased(ext.substr(1));
        if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) kept.push_back(file);
    }
    return makeGalleryItems(kept, folder.weak_from_this().lock());
}

DataState reduceCase(DataReducer& reducer, const DataAction::activateFolder& action, const DataState& state) {
    const DataContext& context = reducer.context();
    if (context.dateSorter) context.dateSorter->cancel();
    const FolderItemRef& item = action.item;
    if (!item) return state;

    if (item->sorting != static_cast<std::int64_t>(action.sorting)) {
        if (context.folderRecords) {
            context.folderRecords->updateSorting(*item, action.sorting);
        } else {
            item->sorting = static_cast<std::int64_t>(action.sorting);
        }
    }

    DataChanges changes;
    GalleryItems gallery;
    if (item->folderType() == FolderType::recentlyTagged) {
        const auto& images = *state.globalImages;
        changes.globalImages = std::make_shared<const GlobalImagesData>(false, MetadataDetector{}, images.taggedItems);
        gallery.assign(images.taggedItems.begin(), images.taggedItems.end());
    } else {
        if (context.requestAccess) context.requestAccess(*item);
        gallery = reducer.loadGalleryItems(*item, state);
    }

    bool sortStarted = false;
    if (item->sorting == static_cast<std::int64_t>(FolderSort::exifDate)) {
        std::vector<fs::path> urls;
        urls.reserve(gallery.size());
        for (const auto& galleryItem : gallery) urls.push_back(galleryItem->imageUrl);
        gallery.clear();  // filled when the sort has finished
        if (!urls.empty() && context.dateSorter) {
            sortStarted = true;
            auto dispatchInterface = context.dispatchInterface;
            auto dispatch = context.dispatch;
            context.dateSorter->sort(
                std::move(urls),
                [dispatchInterface] {
                    if (dispatchInterface)
                        dispatchInterface(InterfaceAction::gallery{
                            GalleryInterfaceAction::blockInterface{WorkerBlocker{kSortingInfo}}});
                },
                [dispatch, dispatchInterface, item](std::vector<fs::path> sorted) {
                    if (dispatch) dispatch(DataAction::sortingFolderFinished{item, std::move(sorted)});
                    if (dispatchInterface)
                        dispatchInterface(InterfaceAction::gallery{GalleryInterfaceAction::blockInterface{}});
                });
        }
    }
    if (!sortStarted && context.interfaceBlocker && context.dispatchInterface) {
        // A blocker left by a cancelled sort goes; nothing else is dispatched,
        // since a block change also resets the grid.
        if (auto blocker = context.interfaceBlocker(); blocker && blocker->info == kSortingInfo)
            context.dispatchInterface(InterfaceAction::gallery{GalleryInterfaceAction::blockInterface{}});
    }

    changes.gallery = std::make_shared<const GalleryData>(std::move(gallery));
    changes.active = std::make_shared<const ActiveData>(item);
    return reducer.copyWithChanges(state, changes);
}

DataState reduceCase(DataReducer& reducer, const DataAction::sortingFolderFinished& action, const DataState& state) {
    return reducer.copyWithChanges(
        state, {.gallery = std::make_shared<const GalleryData>(DataReducer::makeGalleryItems(action.sortedItems, action.item)),
                .active = std::make_shared<const ActiveData>(action.item)});
}

}  // namespace zt
