#pragma once
// Fills in the metadata indicator flags of gallery items in the background:
// one read per item on the "Metadata Update Queue" (4 at a time), each result
// stored into its item on the main queue and reported to the gallery panel,
// then exactly one finish call once the last item of a batch has reported.
// Results wait in their batch for the main queue's next turn and are handed
// over together: a large folder's reads posted one by one held up every other
// result behind them, the first screen's thumbnails too.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "metadata/engine/GalleryItem.h"
#include "platform/base/OperationQueue.h"

namespace zt {

class MainQueue;

// The gallery panel's side. Called on the main thread.
class MetadataUpdaterPanel {
public:
    virtual ~MetadataUpdaterPanel() = default;
    virtual void galleryItemMetadataDidUpdate(const GalleryItemRef& item) = 0;
    virtual void metadataUpdatesDidFinish() = 0;
};

// The indicator descriptions of one file, none when it cannot be read.
// Called on the queue's threads.
using DetectorReader = std::function<std::optional<MetadataDetectorDescriptions>(const std::filesystem::path&)>;

// The program's reader: the file's readable metadata and its detector descriptions.
std::optional<MetadataDetectorDescriptions> readDetectorDescriptions(const std::filesystem::path& file);

class MetadataUpdater final : public std::enable_shared_from_this<MetadataUpdater> {
public:
    static std::shared_ptr<MetadataUpdater> make(std::weak_ptr<MetadataUpdaterPanel> panel,
                                                 std::shared_ptr<MainQueue> mainQueue, DetectorReader reader = {});
    ~MetadataUpdater();

    // Made on first use.
    OperationQueue& metadataUpdateQueue();

    // Drops the blocks not yet started; blocks already running still store and
    // report their item, but that batch never reports a finish.
    void cancelAllOperations();
    // Queues one block per item. After the last item's report, one
    // metadataUpdatesDidFinish follows (none for an empty list).
    void updateItems(const std::vector<GalleryItemRef>& items);

private:
    struct Report {
        GalleryItemRef item;
        std::optional<MetadataDetectorDescriptions> descriptions;
    };
    struct Batch {
        DetectorReader reader;
        std::shared_ptr<MainQueue> mainQueue;
        std::atomic<bool> cancelled{false};
        std::mutex mutex;
        std::size_t outstanding = 0;  // reads not yet done
        std::vector<Report> reports;  // read, not yet handed over
        bool complete = false;        // the last read is among them
        bool handOverPosted = false;  // a hand-over is on the main queue
    };
    MetadataUpdater(std::weak_ptr<MetadataUpdaterPanel> panel, std::shared_ptr<MainQueue> mainQueue, DetectorReader reader);
    // The body of one block, on a queue thread. It holds the updater weakly:
    // only the main queue touches it.
    static void updateItemDetectors(const std::weak_ptr<MetadataUpdater>& updater, const GalleryItemRef& item,
                                    const std::shared_ptr<Batch>& batch);
    // On the main queue: what the batch has read since the last hand-over.
    static void handOver(const std::weak_ptr<MetadataUpdater>& updater, Batch& batch);

    std::weak_ptr<MetadataUpdaterPanel> panel_;
    std::shared_ptr<MainQueue> mainQueue_;
    DetectorReader reader_;
    std::once_flag queueOnce_;
    std::unique_ptr<OperationQueue> queue_;
    std::mutex batchMutex_;
    std::shared_ptr<Batch> batch_;
};

}  // namespace zt
