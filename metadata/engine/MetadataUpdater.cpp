#include "metadata/engine/MetadataUpdater.h"

#include "metadata/reading/ReadableMetadata.h"
#include "platform/base/MainQueue.h"

namespace zt {

std::optional<MetadataDetectorDescriptions> readDetectorDescriptions(const std::filesystem::path& file) {
    auto readable = ReadableMetadata::read(file.string());
    if (!readable || !readable->metadata()) return std::nullopt;
    auto descriptions = readable->metadata()->detectorDescriptions();
    return MetadataDetectorDescriptions(descriptions.begin(), descriptions.end());
}

MetadataUpdater::MetadataUpdater(std::weak_ptr<MetadataUpdaterPanel> panel, std::shared_ptr<MainQueue> mainQueue,
                                 DetectorReader reader)
    : panel_(std::move(panel)), mainQueue_(std::move(mainQueue)), reader_(std::move(reader)) {
    if (!reader_) reader_ = readDetectorDescriptions;
}

std::shared_ptr<MetadataUpdater> MetadataUpdater::make(std::weak_ptr<MetadataUpdaterPanel> panel,
                                                       std::shared_ptr<MainQueue> mainQueue, DetectorReader reader) {
    return std::shared_ptr<MetadataUpdater>(new MetadataUpdater(std::move(panel), std::move(mainQueue), std::move(reader)));
}

MetadataUpdater::~MetadataUpdater() {
    cancelAllOperations();
    // queue_ ends here: what has not started is dropped, running blocks finish.
}

OperationQueue& MetadataUpdater::metadataUpdateQueue() {
    std::call_once(queueOnce_, [this] { queue_ = std::make_unique<OperationQueue>("Metadata Update Queue", 4); });
    return *queue_;
}

void MetadataUpdater::cancelAllOperations() {
    {
        std::lock_guard lock(batchMutex_);
        if (batch_) batch_->cancelled.store(true);
        batch_.reset();
    }
    if (queue_) queue_->cancelAllOperations();
}

void MetadataUpdater::updateItems(const std::vector<GalleryItemRef>& items) {
    std::vector<GalleryItemRef> valid;
    for (const auto& item : items)
        if (item) valid.push_back(item);
    if (valid.empty()) return;
    auto batch = std::make_shared<Batch>();
    batch->outstanding.store(valid.size());
    {
        std::lock_guard lock(batchMutex_);
        batch_ = batch;
    }
    std::weak_ptr<MetadataUpdater> weak = weak_from_this();
    auto& queue = metadataUpdateQueue();
    for (const auto& item : valid) {
        queue.addOperation([weak, item, batch, reader = reader_, mainQueue = mainQueue_](const Operation&) {
            updateItemDetectors(weak, item, batch, reader, mainQueue);
        });
    }
}

void MetadataUpdater::updateItemDetectors(const std::weak_ptr<MetadataUpdater>& weak, const GalleryItemRef& item,
                                          const std::shared_ptr<Batch>& batch, const DetectorReader& reader,
                                          const std::shared_ptr<MainQueue>& mainQueue) {
    auto descriptions = reader(item->imageUrl);
    mainQueue->post([weak, item, descriptions = std::move(descriptions)]() mutable {
        if (descriptions) {
            MetadataDetector flags;
            for (const auto& entry : *descriptions) flags.insert(entry.first);
            item->metadataDetectors = flags;
            item->metadataDetectorsDescriptions = std::move(*descriptions);
        } else {
            // Looked at and unreadable: no flags, so the next state does not read it again.
            item->metadataDetectors = MetadataDetector();
            item->metadataDetectorsDescriptions.clear();
        }
        if (auto self = weak.lock())
            if (auto panel = self->panel_.lock()) panel->galleryItemMetadataDidUpdate(item);
    });
    // Posted after this item's report, so it runs after every report of the batch.
    if (batch->outstanding.fetch_sub(1) == 1 && !batch->cancelled.load()) {
        mainQueue->post([weak, batch] {
            if (batch->cancelled.load()) return;
            if (auto self = weak.lock())
                if (auto panel = self->panel_.lock()) panel->metadataUpdatesDidFinish();
        });
    }
}

}  // namespace zt
