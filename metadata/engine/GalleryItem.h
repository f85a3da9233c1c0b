#pragma once
// One image of the gallery: its file, the folder it was listed from, two
// thumbnails made in the background, its preview item and the metadata
// indicator flags. The mutable fields belong to the main thread: workers
// compute, and their results are stored from the main queue.
#include <compare>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "metadata/reading/MetadataDetector.h"
#include "platform/base/ExifDate.h"
#include "platform/base/InFlightBudget.h"
#include "platform/base/OperationQueue.h"
#include "platform/vips/PackedImage.h"
#include "platform/vips/ThumbnailRenderer.h"

namespace zt {

class FolderItem;
class MainQueue;
class GalleryItem;

using GalleryItemRef = std::shared_ptr<GalleryItem>;
using ThumbnailCompletion = std::function<void(const ImageRef&)>;
using MetadataDetectorDescriptions = std::map<MetadataDetector, std::string>;

// The gallery panel. Called on the main thread.
class GalleryItemDelegate {
public:
    virtual ~GalleryItemDelegate() = default;
    virtual void galleryItemThumbnailDidUpdate(const GalleryItemRef& item) = 0;
    // No thumbnail could be made of the item's file (unreadable, not an image).
    virtual void galleryItemThumbnailDidFail(const GalleryItemRef& item) { (void)item; }
    // Side of the big thumbnail in pixels: the grid's largest item width times
    // the screen scale; 0 when unknown (the default side is used then).
    virtual int bigThumbnailSide() const = 0;
};

// Makes one thumbnail on a background queue. The image is computed there (and
// packed there too when asked); the handlers are called in order on the main
// queue, once, with the thumbnail or with null when none could be made. A
// cancelled operation calls none.
class GalleryItemImageUpdater final : public Operation,
                                      public std::enable_shared_from_this<GalleryItemImageUpdater> {
public:
    GalleryItemImageUpdater(std::filesystem::path imageURL, double size, std::vector<ThumbnailCompletion> handlers,
                            std::shared_ptr<ThumbnailRenderer> renderer, std::shared_ptr<MainQueue> mainQueue,
                            bool pack = false);

    const std::filesystem::path& imageURL() const { return imageURL_; }
    double size() const { return size_; }
    // Appends a handler; false (and the handler is not kept) once the
    // handlers have been called or the operation was cancelled.
    bool addCompletionHandler(ThumbnailCompletion handler);
    bool hasEnded() const;
    // Handlers still waiting; more than the item's own means another caller waits.
    std::size_t completionHandlerCount() const;
    // The thumbnail packed, when asked for; set on the main thread before the
    // handlers are called, and read there.
    PackedImage takePacked() { return std::move(packed_); }

    void main() override;

private:
    std::vector<ThumbnailCompletion> takeHandlers();

    const std::filesystem::path imageURL_;
    const double size_;
    std::shared_ptr<ThumbnailRenderer> renderer_;
    std::shared_ptr<MainQueue> mainQueue_;
    const bool pack_;
    PackedImage packed_;  // main thread
    mutable std::mutex mutex_;
    std::vector<ThumbnailCompletion> completionHandlers_;
    bool ended_ = false;
};

// What the preview panel is offered for an item.
struct GalleryItemPreview {
    std::filesystem::path previewItemURL;
};

class GalleryItem final : public std::enable_shared_from_this<GalleryItem> {
public:
    // A new item: no thumbnails, no indicators yet, no delegate.
    static GalleryItemRef make(std::filesystem::path url, std::shared_ptr<FolderItem> folder);
    ~GalleryItem();
    GalleryItem(const GalleryItem&) = delete;
    GalleryItem& operator=(const GalleryItem&) = delete;

    const TimePoint dateLastUpdated;
    const std::filesystem::path imageUrl;
    const std::shared_ptr<FolderItem> folder;

    // Main thread only. The mini thumbnail stays for every item ever shown,
    // so it is kept packed (see PackedImage); thumbnailMiniImage() unpacks it.
    PackedImage thumbnailMini;
    ImageRef thumbnailBig;
    std::optional<MetadataDetector> metadataDetectors;  // none until the indicators were read
    MetadataDetectorDescriptions metadataDetectorsDescriptions;
    ImageRef image;  // only shown in the debug text
    std::weak_ptr<GalleryItemDelegate> delegate;
    std::shared_ptr<GalleryItemImageUpdater> thumbnailMiniOperation;
    std::shared_ptr<GalleryItemImageUpdater> thumbnailBigOperation;

    // Made on first use.
    const GalleryItemPreview& preview();
    // The mini thumbnail's pixels; none when there is none.
    ImageRef thumbnailMiniImage() const { return unpackImage(thumbnailMini); }

    // The big thumbnail, at once when stored, else when its operation ends
    // (null when none could be made); also announced to the delegate. Main thread.
    void requestThumbnailBig(ThumbnailCompletion completion = {});
    // The same for the mini thumbnail, except that a request made while its
    // operation exists ends at once and its completion is dropped.
    void requestThumbnailMini(ThumbnailCompletion completion = {});

    // "<GalleryItem: /path/a.jpg, not loaded>"
    std::string description() const;

    // Identity: the exact path. Order: the file browser's (case-insensitive,
    // digits by value) in the user's locale, then the exact path.
    friend bool operator==(const GalleryItem& a, const GalleryItem& b) { return a.imageUrl == b.imageUrl; }
    friend std::strong_ordering operator<=>(const GalleryItem& a, const GalleryItem& b);
    std::size_t hash() const;

private:
    struct Made {
        explicit Made() = default;
    };

public:
    // Only through make(): the item and its count in one allocation.
    GalleryItem(Made, std::filesystem::path url, std::shared_ptr<FolderItem> folder);

private:
    void storeThumbnailBig(const ImageRef& image);
    void storeThumbnailMini(const ImageRef& image, PackedImage packed);
    // Made when the item is first ordered: most listed items never are.
    const std::string& collationKey() const;
    void thumbnailDidFail();

    mutable std::once_flag collationOnce_;
    mutable std::string collationKey_;
    std::shared_ptr<GalleryItemPreview> preview_;
    friend class ThumbnailMemoryBudget;
};

struct GalleryItemHash {
    std::size_t operator()(const GalleryItemRef& item) const { return item ? item->hash() : 0; }
};
struct GalleryItemEqual {
    bool operator()(const GalleryItemRef& a, const GalleryItemRef& b) const {
        return a == b || (a && b && *a == *b);
    }
};
struct GalleryItemLess {
    bool operator()(const GalleryItemRef& a, const GalleryItemRef& b) const {
        if (!a || !b) return !a && b;
        return (*a <=> *b) < 0;
    }
};
// A set of items in gallery order; an item is there once per path.
using GalleryItemSet = std::set<GalleryItemRef, GalleryItemLess>;

// The file browser's order of two texts (case-insensitive, digits by value, in
// the user's locale): negative, 0 or positive.
int localizedStandardCompare(const std::string& a, const std::string& b);

// The services gallery items use, set once at start (tests set their own).
struct GalleryItemServices {
    std::shared_ptr<MainQueue> mainQueue;
    std::shared_ptr<ThumbnailRenderer> renderer;        // libvips when not given
    std::size_t bigThumbnailBudgetBytes = 256u << 20;  // memory the big thumbnails may hold
    int defaultBigThumbnailSide = 0;                   // 0: GallerySettings::thumbnailDimension()
    // Memory the thumbnail decodes of both queues may take at once, by the
    // renderer's estimate from each file's header.
    std::size_t decodeBudgetBytes = 512u << 20;
    int bigThumbnailDecodes = 0;  // at most this many at a time; 0: one per core, at least 3
};
void configureGalleryItems(GalleryItemServices services);

// The two thumbnail queues ("GalleryItemThumbnailQueue" and
// "GalleryItemThumbnailMiniQueue", one operation per core, at least 3 and
// 2), made on first use. A decode also waits for its share of the decode
// budget, so what they hold at once does not grow with the number of cores.
OperationQueue& galleryItemThumbnailQueue();
OperationQueue& galleryItemThumbnailMiniQueue();
InFlightBudget& thumbnailDecodeBudget();

// Big thumbnails held by items, in bytes, and the budget above which the least
// recently used ones are dropped (they are made again on request).
std::size_t bigThumbnailBytesHeld();

}  // namespace zt
