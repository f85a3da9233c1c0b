/*
 * Reads the metadata indicator descriptions of gallery items on a background queue and stores them
 * into the items on the main queue. updateItems makes one Batch that all its blocks share. Each
 * block reads one file, appends a report under the batch's mutex, and posts a hand-over only when
 * none is already pending, so reports that arrive in the meantime ride along with it. handOver
 * takes every pending report, writes flags and descriptions into each item and tells the panel. It
 * sends the finish call when the last read was among those reports and the batch was not
 * cancelled.
 */
#include "metadata/engine/MetadataUpdater.h"

#include "metadata/reading/ReadableMetadata.h"
#include "platform/base/MainQueue.h"

#include <utility>

namespace zt {

// None when the file yields no readable metadata object; otherwise the detector descriptions are
// rebuilt as the map type that items store.
std::optional<MetadataDetectorDescriptions> readDetectorDescriptions(const std::filesystem::path& file) {
    auto readable = ReadableMetadata::read(file.string());
    if (!readable || !readable->metadata()) return std::nullopt;
    auto descriptions = readable->metadata()->detectorDescriptions();
    return MetadataDetectorDescriptions(descriptions.begin(), descriptions.end());
}

MetadataUpdater::MetadataUpdater(std::weak_ptr<MetadataUpdaterPanel> panel, std::shared_ptr<MainQueue> mainQueue,
                                 DetectorReader reader)
    : panel_(std::move(panel)), mainQueue_(std::move(mainQueue)), reader_(std::move(reader)) {
    // A caller that passes no reader gets readDetectorDescriptions.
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
    // call_once makes the queue only once even when two threads ask together; cancelAllOperations
    // checks queue_ directly and skips a queue that was never made.
    std::call_once(queueOnce_, [this] { queue_ = std::make_unique<OperationQueue>("Metadata Update Queue", 4); });
    return *queue_;
}

void MetadataUpdater::cancelAllOperations() {
    {
        std::lock_guard lock(batchMutex_);
        // The mark only suppresses this batch's finish call; its blocks that are already running
        // still post their reports.
        if (batch_) batch_->cancelled.store(true);
        batch_.reset();
    }
    if (queue_) queue_->cancelAllOperations();
}

void MetadataUpdater::updateItems(const std::vector<GalleryItemRef>& items) {
    std::vector<GalleryItemRef> valid;
    for (const auto& item : items)
        if (item) valid.push_back(item);
    // An empty or all-null list queues nothing and never reports a finish.
    if (valid.empty()) return;
    auto batch = std::make_shared<Batch>();
    batch->reader = reader_;
    batch->mainQueue = mainQueue_;
    // The block that brings this count to 0 marks the batch complete: with 3 items the count goes
    // 3, 2, 1, 0, and the third read to end sets the mark.
    batch->outstanding = valid.size();
    {
        std::lock_guard lock(batchMutex_);
        // The earlier batch is not cancelled here; its blocks keep running and it can still send
        // its own finish call.
        batch_ = batch;
    }
    // This pointer is empty unless make() owns the updater through a shared_ptr; when the pointer
    // cannot be locked, items are still updated but no panel is told.
    std::weak_ptr<MetadataUpdater> weak = weak_from_this();
    std::vector<std::shared_ptr<Operation>> operations;
    operations.reserve(valid.size());
    for (const auto& item : valid)
        operations.push_back(std::make_shared<BlockOperation>(
            [weak, item, batch](const Operation&) { updateItemDetectors(weak, item, batch); }));
    metadataUpdateQueue().addOperations(std::move(operations));
}

void MetadataUpdater::updateItemDetectors(const std::weak_ptr<MetadataUpdater>& weak, const GalleryItemRef& item,
                                          const std::shared_ptr<Batch>& batch) {
    // The read runs outside the lock, so up to 4 files are read at once; the batch's own copy of
    // the reader is used.
    auto descriptions = batch->reader(item->imageUrl);
    bool post = false;
    {
        std::lock_guard lock(batch->mutex);
        batch->reports.push_back({item, std::move(descriptions)});
        if (--batch->outstanding == 0) batch->complete = true;
        // A hand-over already posted has not taken the reports yet (it clears
        // the mark when it does), so it takes this one too.
        post = !std::exchange(batch->handOverPosted, true);
    }
    // Reads A, B and C end before the main queue's turn: A posts, B and C only append, and the
    // single hand-over takes all three. A report added after the swap in handOver finds the mark
    // cleared and posts again.
    if (post) batch->mainQueue->post([weak, batch] { handOver(weak, *batch); });
}

void MetadataUpdater::handOver(const std::weak_ptr<MetadataUpdater>& weak, Batch& batch) {
    std::vector<Report> reports;
    bool complete = false;
    {
        std::lock_guard lock(batch.mutex);
        reports.swap(batch.reports);
        // Taking and clearing the mark together means the finish is sent by exactly one hand-over.
        complete = std::exchange(batch.complete, false);
        batch.handOverPosted = false;
    }
    // With the updater gone, items still get their flags, but no panel call is made.
    const auto self = weak.lock();
    const auto panel = self ? self->panel_.lock() : nullptr;
    for (auto& report : reports) {
        const GalleryItemRef& item = report.item;
        if (report.descriptions) {
            MetadataDetector flags;
            for (const auto& entry : *report.descriptions) flags.insert(entry.first);
            item->metadataDetectors = flags;
            item->metadataDetectorsDescriptions = std::move(*report.descriptions);
        } else {
            // Looked at and unreadable: no flags, so the next state does not read it again.
            item->metadataDetectors = MetadataDetector();
            item->metadataDetectorsDescriptions.clear();
        }
        if (panel) panel->galleryItemMetadataDidUpdate(item);
    }
    if (complete && !batch.cancelled.load() && panel) panel->metadataUpdatesDidFinish();
}

}  // namespace zt
