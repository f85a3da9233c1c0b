/*
 * Orders image files by their EXIF capture date. sort() cancels any running job, then hands the
 * file list to a new ExifDateSorterExtractionWorker, which splits it into index ranges (chunks)
 * and reads each range on its own serial queue. Chunks record dated and undated file indices under
 * one mutex. The last chunk to end posts finish() to the main queue, which sorts the results and
 * calls the completion. The service keeps the current worker and a numbered progress timer in a
 * State that callbacks hold only weakly, so callbacks that outlive the service or a later sort do
 * nothing.
 */
#include "metadata/engine/ExifDateSorterService.h"

#include <algorithm>

#include "platform/base/MainQueue.h"
#include "platform/base/PrintLine.h"
#include "platform/exiv2/ImageProperties.h"
#include "platform/exiv2/EmbeddedMetadata.h"

namespace zt {

namespace fs = std::filesystem;

namespace {

constexpr const char* kQueueDomain = "org.zarvotag.ZarvoTag";
constexpr std::size_t kMaxChunks = 5;
constexpr int kShowProgressDelayMs = 500;

// Case folding covers ASCII only: just A–Z are lowered, so "{EXIF}" and "{exif}" match while every
// other byte must be equal. The lengths are compared first, so a prefix never matches.
bool equalsIgnoringCase(const std::string& a, const char* b) {
    std::size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Only the first "{exif}" entry decides. If it is no dictionary, or its DateTimeOriginal is
// missing or not text, the result is none and later entries are not looked at.
std::optional<std::string> exifDateTextOfProperties(const fs::path& file) {
    auto properties = imageProperties().copyPropertiesAtIndex0(file.string());
    if (!properties) return std::nullopt;
    for (const auto& entry : *properties) {
        if (!equalsIgnoringCase(entry.key, "{exif}")) continue;
        const PropertyDictionary* exif = entry.value.dictionary();
        if (!exif) return std::nullopt;
        const PropertyValue* value = findProperty(*exif, "DateTimeOriginal");
        if (!value || !value->text()) return std::nullopt;
        return *value->text();
    }
    return std::nullopt;
}

}  // namespace

// A JPEG is judged by its own EXIF segment alone: when that segment has no DateTimeOriginal, the
// file counts as undated and the whole-file properties are not consulted.
std::optional<TimePoint> readExifDateTimeOriginal(const fs::path& file) {
    JpegDateText jpeg = readJpegDateTimeOriginal(file);
    std::optional<std::string> text = jpeg.isJpeg ? jpeg.dateTimeOriginal : exifDateTextOfProperties(file);
    if (!text) return std::nullopt;
    return parseExifDate(*text);
}

// --- Worker

std::vector<ExifDateSorterExtractionWorker::Chunk> ExifDateSorterExtractionWorker::chunks(std::size_t n) {
    // Worked sizes: 40 files give 1 chunk, and 80 give 2 chunks of 40. 250 give
    // min(ceil(250/100)=3, 5)=3 chunks of 83, namely [0,83), [83,166) and [166,250). 900 give 5
    // chunks of 180. Zero files still give one empty chunk [0,0).
    std::size_t count;
    if (n < 51)
        count = 1;
    else if (n < 101)
        count = 2;
    else
        count = std::min((n + 99) / 100, kMaxChunks);
    std::size_t size = n / count;
    std::vector<Chunk> result;
    for (std::size_t i = 0; i < count; ++i)
        result.push_back(Chunk{i * size, i + 1 == count ? n : (i + 1) * size});
    return result;
}

ExifDateSorterExtractionWorker::ExifDateSorterExtractionWorker(std::vector<fs::path> filesURLs, ExifDateReader reader,
                                                               std::shared_ptr<MainQueue> mainQueue,
                                                               std::vector<std::shared_ptr<OperationQueue>> queues)
    : filesURLs_(std::move(filesURLs)),
      reader_(reader ? std::move(reader) : ExifDateReader(readExifDateTimeOriginal)),
      mainQueue_(std::move(mainQueue)),
      queues_(std::move(queues)) {}

void ExifDateSorterExtractionWorker::start(SortCompletion completion) {
    completion_ = std::move(completion);
    // Cleared before any chunk is queued, so sort() sees an unfinished worker until the posted
    // finish block has run.
    finished_.store(false);
    // The queues are only borrowed here: a worker may end on one of their threads.
    std::vector<std::shared_ptr<OperationQueue>> queues = std::move(queues_);
    auto parts = chunks(filesURLs_.size());
    // Without queues no chunk can run. With no parts, finish() is called directly so the
    // completion is still delivered.
    if (queues.empty()) parts.clear();
    // Set before any operation is queued, so a fast chunk cannot bring the count to zero early.
    chunksLeft_.store(parts.size());
    if (parts.empty()) {
        finish();
        return;
    }
    // Operations hold the worker only weakly, so releasing the worker ends the chunks at their
    // next file.
    std::weak_ptr<ExifDateSorterExtractionWorker> weak = weak_from_this();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Chunk chunk = parts[i];
        queues[i % queues.size()]->addOperation([weak, chunk](const Operation&) { runChunk(weak, chunk); });
    }
}

void ExifDateSorterExtractionWorker::runChunk(const std::weak_ptr<ExifDateSorterExtractionWorker>& weak, Chunk chunk) {
    for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
        // Relocked for each file so a chunk never keeps the worker alive across a slow read.
        auto worker = weak.lock();
        // A cancelled or released extraction stops and never finishes.
        if (!worker || worker->cancelled_.load()) return;
        // The reader runs outside resultsMutex_, so chunks read files in parallel and only the
        // recording is serialised.
        std::optional<TimePoint> date = worker->reader_(worker->filesURLs_[i]);
        std::lock_guard lock(worker->resultsMutex_);
        if (date)
            worker->filesWithDate_.emplace_back(i, *date);
        else
            worker->filesWODate_.push_back(i);
    }
    auto worker = weak.lock();
    // fetch_sub returns the earlier count, so exactly the chunk that brings it from 1 to 0 calls
    // finish(). A chunk that stopped on cancel never decrements, so finish is never reached then.
    if (worker && worker->chunksLeft_.fetch_sub(1) == 1) worker->finish();
}

void ExifDateSorterExtractionWorker::finish() {
    std::weak_ptr<ExifDateSorterExtractionWorker> weak = weak_from_this();
    mainQueue_->post([weak] {
        auto worker = weak.lock();
        // Checked again on the main queue: a cancel between the last chunk and this block still
        // suppresses the completion.
        if (!worker || worker->cancelled_.load()) return;
        std::vector<fs::path> sorted;
        {
            std::lock_guard lock(worker->resultsMutex_);
            // Copied under the lock so the recorded results themselves stay unsorted.
            auto dated = worker->filesWithDate_;
            // Equal dates keep the order of the input, so a sort is repeatable.
            std::sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
                return a.second != b.second ? a.second < b.second : a.first < b.first;
            });
            sorted.reserve(dated.size() + worker->filesWODate_.size());
            for (const auto& [index, date] : dated) sorted.push_back(worker->filesURLs_[index]);
            // Undated files follow all dated ones, in the order the chunks recorded them.
            for (std::size_t index : worker->filesWODate_) sorted.push_back(worker->filesURLs_[index]);
        }
        worker->finished_.store(true);
        // Moved out before the call so the completion runs at most once and releases what it
        // captures.
        SortCompletion completion = std::move(worker->completion_);
        if (completion) completion(std::move(sorted));
    });
}

// --- Service

struct ExifDateSorterService::State {
    std::shared_ptr<MainQueue> mainQueue;
    ExifDateReader reader;
    std::vector<std::shared_ptr<OperationQueue>> queues;
    // The worker of the running sort, cleared by cancel() or by that worker's own completion.
    std::shared_ptr<ExifDateSorterExtractionWorker> currentWorker;
    // The progress timer: a posted block that runs only while its number is current.
    unsigned long long showProgressTimer = 0;
    bool timerScheduled = false;

    // Bumping the number makes every progress block already posted see a stale number and return.
    void invalidateTimer() {
        ++showProgressTimer;
        timerScheduled = false;
    }
};

ExifDateSorterService::ExifDateSorterService(std::shared_ptr<MainQueue> mainQueue, ExifDateReader reader)
    : state_(std::make_shared<State>()) {
    state_->mainQueue = std::move(mainQueue);
    state_->reader = reader ? std::move(reader) : ExifDateReader(readExifDateTimeOriginal);
    // One serial queue per possible chunk, kMaxChunks in all, shared by every sort of this
    // service.
    for (std::size_t i = 0; i < kMaxChunks; ++i)
        state_->queues.push_back(std::make_shared<OperationQueue>(queueLabel(i), 1));
}

ExifDateSorterService::~ExifDateSorterService() { cancel(); }

namespace {
ExifDateSorterService*& sharedInstance() {
    static ExifDateSorterService* instance = nullptr;
    return instance;
}
}  // namespace

void ExifDateSorterService::configureShared(std::shared_ptr<MainQueue> mainQueue, ExifDateReader reader) {
    // Run on every call, including before the instance exists.
    initializeImageProperties();
    initializeEmbeddedMetadata();
    // Made once and never released, like the program's other services.
    if (!sharedInstance()) {
        sharedInstance() = new ExifDateSorterService(std::move(mainQueue), std::move(reader));
        return;
    }
    // Used before it was configured: it takes its queue (and reader) now.
    State& state = *sharedInstance()->state_;
    // Only a missing main queue is filled in; a service that already has one keeps its queue and
    // reader.
    if (!state.mainQueue && mainQueue) {
        state.mainQueue = std::move(mainQueue);
        if (reader) state.reader = std::move(reader);
    }
}

ExifDateSorterService& ExifDateSorterService::shared() {
    // Called without a queue, the instance is made with none, and sort() then returns files in
    // their given order until configureShared() supplies one.
    if (!sharedInstance()) configureShared(nullptr);
    return *sharedInstance();
}

std::string ExifDateSorterService::queueLabel(std::size_t index) {
    return "queue" + std::to_string(index) + ".exifextracting." + kQueueDomain;
}

void ExifDateSorterService::sort(std::vector<fs::path> files, std::function<void()> showProgress,
                                 SortCompletion completion) {
    // Any running sort is dropped first, so its completion and progress block never run.
    cancel();
    auto& state = *state_;
    if (!state.mainQueue) {
        // Nowhere to come back to: the files stay in their order rather than
        // leaving the caller waiting for good.
        printLine("Sorting by capture date is not set up: the files keep their order");
        if (completion) completion(std::move(files));
        return;
    }
    // The worker gets its own copies of the queue pointers, and the State keeps its list for later
    // sorts.
    auto worker = std::make_shared<ExifDateSorterExtractionWorker>(std::move(files), state.reader, state.mainQueue,
                                                                   state.queues);
    state.currentWorker = worker;
    std::weak_ptr<State> weakState = state_;
    std::weak_ptr<ExifDateSorterExtractionWorker> weakWorker = worker;
    worker->start([weakState, weakWorker, completion = std::move(completion)](std::vector<fs::path> sorted) {
        if (auto s = weakState.lock()) {
            // Completing invalidates the timer first, so progress never shows after the result.
            s->invalidateTimer();
            // A later sort may already have replaced currentWorker, so only this worker's own
            // entry is cleared.
            if (s->currentWorker == weakWorker.lock()) s->currentWorker.reset();
        }
        if (completion) completion(std::move(sorted));
    });
    if (showProgress && !worker->isFinished()) {
        // Example: the first sort takes number 1. If it completes in 300 ms, invalidateTimer()
        // makes the number 2, and the block posted for 500 ms finds 2 ≠ 1 and returns.
        unsigned long long timer = ++state.showProgressTimer;
        state.timerScheduled = true;
        state.mainQueue->postAfter(kShowProgressDelayMs, [weakState, timer, showProgress = std::move(showProgress)] {
            auto s = weakState.lock();
            if (!s || !s->timerScheduled || s->showProgressTimer != timer) return;
            // Invalidated before showProgress runs, so it shows at most once per sort.
            s->invalidateTimer();
            showProgress();
        });
    }
}

void ExifDateSorterService::cancel() {
    auto& state = *state_;
    // The worker's own flag stops its chunks and its posted finish. Resetting also drops the
    // service's strong reference.
    if (state.currentWorker) state.currentWorker->cancel();
    state.currentWorker.reset();
    state.invalidateTimer();
}

}  // namespace zt
