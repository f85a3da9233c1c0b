#pragma once
// Sorts image files by their EXIF capture date ("DateTimeOriginal"), reading
// the files in parallel chunks. One extraction at a time: a new sort or a
// cancel drops the running one, whose completion then never runs.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/ExifDate.h"
#include "platform/base/OperationQueue.h"

namespace zt {

class MainQueue;

// The capture date of one file, or none. Called on worker threads.
using ExifDateReader = std::function<std::optional<TimePoint>(const std::filesystem::path&)>;

// The program's reader: a JPEG's EXIF segment alone when the file is a JPEG,
// otherwise the "{Exif}" properties of the whole file.
std::optional<TimePoint> readExifDateTimeOriginal(const std::filesystem::path& file);

using SortCompletion = std::function<void(std::vector<std::filesystem::path>)>;

class ExifDateSorterExtractionWorker final : public std::enable_shared_from_this<ExifDateSorterExtractionWorker> {
public:
    struct Chunk {
        std::size_t begin;
        std::size_t end;  // one past the last
    };
    // 1 chunk below 51 files, 2 below 101, else ceil(n / 100) up to 5; equal
    // chunks with the remainder in the last one.
    static std::vector<Chunk> chunks(std::size_t fileCount);

    // `queues` are serial queues, one per chunk at most (chunk i runs on queue i).
    ExifDateSorterExtractionWorker(std::vector<std::filesystem::path> filesURLs, ExifDateReader reader,
                                   std::shared_ptr<MainQueue> mainQueue,
                                   std::vector<std::shared_ptr<OperationQueue>> queues);

    // Reads every file; then, on the main queue, calls `completion` with the
    // dated files in ascending date order followed by the undated ones, unless
    // the worker was cancelled or released by then.
    void start(SortCompletion completion);
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }
    bool isFinished() const { return finished_.load(); }

private:
    static void runChunk(const std::weak_ptr<ExifDateSorterExtractionWorker>& worker, Chunk chunk);
    void finish();

    const std::vector<std::filesystem::path> filesURLs_;
    const ExifDateReader reader_;
    const std::shared_ptr<MainQueue> mainQueue_;
    std::vector<std::shared_ptr<OperationQueue>> queues_;  // until start()
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{true};
    std::atomic<std::size_t> chunksLeft_{0};
    SortCompletion completion_;  // main thread

    std::mutex resultsMutex_;
    std::vector<std::pair<std::size_t, TimePoint>> filesWithDate_;  // index into filesURLs_
    std::vector<std::size_t> filesWODate_;
};

class ExifDateSorterService {
public:
    // The program's instance; configureShared() gives it its main queue.
    static ExifDateSorterService& shared();
    static void configureShared(std::shared_ptr<MainQueue> mainQueue, ExifDateReader reader = {});

    explicit ExifDateSorterService(std::shared_ptr<MainQueue> mainQueue, ExifDateReader reader = {});
    ~ExifDateSorterService();
    ExifDateSorterService(const ExifDateSorterService&) = delete;
    ExifDateSorterService& operator=(const ExifDateSorterService&) = delete;

    // Main thread. Cancels the running sort and starts one over `files`;
    // `showProgress` runs only if the sort has not completed within 0.5 s.
    void sort(std::vector<std::filesystem::path> files, std::function<void()> showProgress, SortCompletion completion);
    // Main thread. The running sort stops; its completion and progress never run.
    void cancel();

    // "queue<i>.exifextracting.<domain>" (tests, diagnostics).
    static std::string queueLabel(std::size_t index);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace zt
