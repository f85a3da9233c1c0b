// Loading a folder into the gallery: the listing, the sort orders, the
// recently tagged entry and the date sort with its "Sorting..." blocker.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <system_error>

#include "AppLogic/Data/DataReducerCases.h"

namespace zt {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSortingInfo = "Sorting...";

// The last component of a path, without a copy.
std::string_view fileNameOf(const fs::path& path) {
    const std::string& text = path.native();
    const auto slash = text.rfind('/');
    return slash == std::string::npos ? std::string_view(text) : std::string_view(text).substr(slash + 1);
}

bool hasListedExtension(std::string_view name, const std::vector<std::string>& extensions) {
    const auto dot = name.rfind('.');
    // A name that is all extension (".jpg") has none, as for the hidden files.
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view ext = name.substr(dot + 1);
    for (const auto& wanted : extensions) {
        if (wanted.size() != ext.size()) continue;
        bool same = true;
        for (std::size_t i = 0; same && i < ext.size(); ++i) {
            char c = ext[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == wanted[i];
        }
        if (same) return true;
    }
    return false;
}

enum class EntryKind { folder, file, other };

// What a directory entry is, from the type the directory gives when it does.
// A link to a folder is not walked, and no folder is an image, whatever its
// name; nor is a pipe or device, which would block every reader.
EntryKind kindOf(int directory, const dirent& entry) {
    switch (entry.d_type) {
    case DT_DIR:
        return EntryKind::folder;
    case DT_REG:
        return EntryKind::file;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::other;
    }
    struct stat status {};
    if (::fstatat(directory, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::other;
    if (S_ISDIR(status.st_mode)) return EntryKind::folder;
    if (S_ISREG(status.st_mode)) return EntryKind::file;
    if (!S_ISLNK(status.st_mode) || ::fstatat(directory, entry.d_name, &status, 0) != 0) return EntryKind::other;
    return S_ISREG(status.st_mode) ? EntryKind::file : EntryKind::other;
}

// Image files of a folder, depth first with each folder's entries in name
// order; hidden entries are skipped, sub-folders walked only when `descend`. A
// folder that cannot be read adds nothing and the walk goes on. The names are
// read and sorted on their own and made into paths once: a path per entry
// made the listing of a large folder twice as slow as a walk and a sort.
void collectFiles(const fs::path& folder, bool descend, const std::vector<std::string>& extensions,
                  std::vector<fs::path>& files) {
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), &::closedir);
    if (!directory) return;
    struct Entry {
        std::string name;
        bool folder;  // a real folder, to be walked
    };
    std::vector<Entry> entries;
    const int fd = ::dirfd(directory.get());
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string_view name(entry->d_name);
        if (name.empty() || name.front() == '.') continue;
        const bool image = hasListedExtension(name, extensions);
        if (!image && !descend) continue;
        switch (kindOf(fd, *entry)) {
        case EntryKind::folder:
            if (descend) entries.push_back({std::string(name), true});
            break;
        case EntryKind::file:
            if (image) entries.push_back({std::string(name), false});
            break;
        case EntryKind::other:
            break;
        }
    }
    directory.reset();  // closed before the sub-folders are opened
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    std::string path = folder.native();
    if (path.empty() || path.back() != '/') path += '/';
    const std::size_t stem = path.size();
    for (const auto& entry : entries) {
        path.resize(stem);
        path += entry.name;
        if (entry.folder)
            collectFiles(path, descend, extensions, files);
        else
            files.emplace_back(path);
    }
}

}  // namespace

bool isFolder(const fs::path& url) {
    std::error_code ec;
    return fs::is_directory(url, ec) && !ec;
}

std::vector<FileUrl> listImageFiles(const fs::path& folder, bool descend, const std::vector<std::string>& extensions) {
    std::vector<fs::path> files;
    collectFiles(folder, descend, extensions, files);
    // One folder's files are in name order already; a walk of sub-folders is
    // ordered by name as a whole, a name in two folders in walk order.
    if (descend)
        std::stable_sort(files.begin(), files.end(),
                         [](const fs::path& a, const fs::path& b) { return fileNameOf(a) < fileNameOf(b); });
    return files;
}

GalleryItems DataReducer::loadGalleryItems(FolderItem& folder, const DataState& state) {
    const bool descend = folder.sorting != static_cast<std::int64_t>(FolderSort::none);
    return makeGalleryItems(listImageFiles(folder.url(), descend, state.settings->imageFile->availableExtensions),
                            folder.weak_from_this().lock());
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
