/*
 * Gallery items load thumbnails in the background and order themselves by locale-aware file name.
 * requestThumbnailBig and requestThumbnailMini create a GalleryItemImageUpdater operation on a
 * shared queue; it waits its turn in a decode memory budget, decodes, and posts the image to the
 * main queue, where handlers store it on the item and tell the delegate. Big thumbnails are
 * registered with a process-wide ThumbnailMemoryBudget, which drops the least recently used ones
 * from their items when over its limit. configureGalleryItems installs the renderer, main queue
 * and limits that later requests read through currentServices.
 */
#include "metadata/engine/GalleryItem.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <list>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "AppLogic/Settings/Settings.h"
#include "platform/base/Clock.h"
#include "platform/base/Cores.h"
#include "platform/base/MainQueue.h"
#include "platform/vips/VipsThumbnailRenderer.h"

namespace zt {

namespace fs = std::filesystem;

// Least recently used big thumbnails beyond the budget are dropped from their
// items. Entries are keyed by item address and removed when the item dies.
class ThumbnailMemoryBudget {
public:
    // A lower limit evicts at once, on the calling thread.
    void setLimit(std::size_t bytes) {
        std::vector<GalleryItemRef> victims;
        {
            std::lock_guard lock(mutex_);
            limit_ = bytes;
            collectVictims(victims);
        }
        release(victims);
    }
    std::size_t held() const {
        std::lock_guard lock(mutex_);
        return held_;
    }
    // Main thread: an item stored a big thumbnail.
    void add(GalleryItem& item, std::size_t bytes) {
        std::vector<GalleryItemRef> victims;
        {
            std::lock_guard lock(mutex_);
            removeLocked(&item);
            // The front of lru_ is the most recently used. An item storing again replaces its old
            // entry, so each item has at most one.
            lru_.push_front(Entry{&item, item.weak_from_this(), bytes});
            index_[&item] = lru_.begin();
            held_ += bytes;
            collectVictims(victims);
        }
        release(victims);
    }
    void touch(GalleryItem& item) {
        std::lock_guard lock(mutex_);
        auto it = index_.find(&item);
        // splice moves the entry to the front without invalidating the iterator stored in index_.
        if (it != index_.end()) lru_.splice(lru_.begin(), lru_, it->second);
    }
    void forget(GalleryItem* item) {
        std::lock_guard lock(mutex_);
        removeLocked(item);
    }

private:
    struct Entry {
        // The address used as map key; the weak item may already be expired when the entry is
        // evicted.
        GalleryItem* key;
        std::weak_ptr<GalleryItem> item;
        std::size_t bytes;
    };

    void removeLocked(GalleryItem* key) {
        auto it = index_.find(key);
        if (it == index_.end()) return;
        held_ -= it->second->bytes;
        lru_.erase(it->second);
        index_.erase(it);
    }
    // The newest thumbnail always stays, even when it alone is over budget.
    void collectVictims(std::vector<GalleryItemRef>& victims) {
        // Example: with the default 256 MiB limit and entries of 200 MiB (oldest) and 100 MiB,
        // held is 300 MiB. The 200 MiB entry is dropped and held becomes 100 MiB.
        while (held_ > limit_ && lru_.size() > 1) {
            Entry& last = lru_.back();
            // An item already gone is only removed from the books; a live one is kept alive until
            // release() clears it.
            if (auto item = last.item.lock()) victims.push_back(std::move(item));
            held_ -= last.bytes;
            index_.erase(last.key);
            lru_.pop_back();
        }
    }
    // Outside the lock: dropping a reference may end an item, which forgets itself.
    static void release(std::vector<GalleryItemRef>& victims) {
        for (auto& item : victims) {
            item->thumbnailBig.reset();
            item->thumbnailBigOperation.reset();  // a later request makes it again
        }
        victims.clear();
    }

    mutable std::mutex mutex_;
    std::list<Entry> lru_;
    std::unordered_map<GalleryItem*, std::list<Entry>::iterator> index_;
    std::size_t held_ = 0;
    // 256 MiB until setLimit() is called.
    std::size_t limit_ = 256u << 20;
};

namespace {

struct Environment {
    std::mutex mutex;
    GalleryItemServices services;
};

Environment& environment() {
    static Environment* env = new Environment();  // lives for the process
    return *env;
}

ThumbnailMemoryBudget& budget() {
    static ThumbnailMemoryBudget* b = new ThumbnailMemoryBudget();
    return *b;
}

GalleryItemServices currentServices() {
    auto& env = environment();
    std::lock_guard lock(env.mutex);
    // A renderer is supplied on first use when none was configured; the returned copy is used
    // without the lock.
    if (!env.services.renderer) env.services.renderer = std::make_shared<VipsThumbnailRenderer>();
    return env.services;
}

// One collator per thread: ICU collators are not shared between threads.
const icu::Collator* collator() {
    thread_local std::unique_ptr<icu::Collator> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale locale = icu::Locale::getDefault();
        // The C locale's collation is plain code-point order, case-sensitive.
        if (std::string_view(locale.getName()) == "en_US_POSIX") locale = icu::Locale::getRoot();
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
        // A failed collator leaves this thread with none, and callers fall back to byte order.
        if (U_FAILURE(status) || !c) return std::unique_ptr<icu::Collator>();
        // Secondary strength ignores case but not accents, and numeric collation puts "img2"
        // before "img10".
        c->setStrength(icu::Collator::SECONDARY);
        c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return c;
    }();
    return instance.get();
}

std::string collationKeyOf(const std::string& text) {
    const icu::Collator* c = collator();
    // Without a collator the text itself serves as its key.
    if (!c) return text;
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    // Tries a 64-byte buffer first. When getSortKey reports a longer key, the buffer grows to that
    // length and the key is made again. Comparing these keys bytewise gives the collator's order.
    std::string key(64, '\0');
    int32_t length = c->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    if (length > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(length));
        length = c->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), length);
    }
    key.resize(static_cast<std::size_t>(std::max(0, length)));
    return key;
}

int defaultSide(const GalleryItemServices& services) {
    return services.defaultBigThumbnailSide > 0 ? services.defaultBigThumbnailSide
                                                : Settings::GallerySettings::thumbnailDimension();
}

}  // namespace

// --- GalleryItemImageUpdater

GalleryItemImageUpdater::GalleryItemImageUpdater(fs::path imageURL, double size,
                                                 std::vector<ThumbnailCompletion> handlers,
                                                 std::shared_ptr<ThumbnailRenderer> renderer,
                                                 std::shared_ptr<MainQueue> mainQueue, bool pack)
    : imageURL_(std::move(imageURL)),
      size_(size),
      renderer_(std::move(renderer)),
      mainQueue_(std::move(mainQueue)),
      pack_(pack),
      completionHandlers_(std::move(handlers)) {}

bool GalleryItemImageUpdater::addCompletionHandler(ThumbnailCompletion handler) {
    std::lock_guard lock(mutex_);
    // Once the handlers were taken no new one can run, and false tells the caller its handler was
    // not added. A null handler is ignored but still reports true.
    if (ended_) return false;
    if (handler) completionHandlers_.push_back(std::move(handler));
    return true;
}

bool GalleryItemImageUpdater::hasEnded() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

std::size_t GalleryItemImageUpdater::completionHandlerCount() const {
    std::lock_guard lock(mutex_);
    return completionHandlers_.size();
}

std::vector<ThumbnailCompletion> GalleryItemImageUpdater::takeHandlers() {
    std::lock_guard lock(mutex_);
    // Marks the end and empties the list in one step, so each handler is taken at most once.
    ended_ = true;
    return std::exchange(completionHandlers_, {});
}

void GalleryItemImageUpdater::main() {
    // Cancelled before it began, so the handlers are dropped without being called.
    if (isCancelled()) {
        takeHandlers();
        return;
    }
    ImageRef thumbnail;
    int side = static_cast<int>(size_);
    if (renderer_ && side > 0) {
        auto claim = thumbnailDecodeBudget().claim(renderer_->decodeMemoryEstimate(imageURL_, side));
        // Scrolled away while waiting for its turn: nothing to decode.
        if (!isCancelled()) thumbnail = renderer_->squareThumbnail(imageURL_, side);
    }
    // A thumbnail decoded before a late cancel is still delivered; without a main queue nothing
    // can be.
    if (!mainQueue_ || (!thumbnail && isCancelled())) {
        takeHandlers();
        return;
    }
    PackedImage packed;
    // Packing runs on this worker thread, off the main queue.
    if (pack_ && thumbnail) packed = packImage(*thumbnail);
    // A null thumbnail tells the callers that none could be made of the file.
    mainQueue_->post([self = shared_from_this(), thumbnail, packed = std::move(packed)]() mutable {
        // Stored before the handlers run, so a handler can take the packed image.
        self->packed_ = std::move(packed);
        for (auto& handler : self->takeHandlers()) handler(thumbnail);
    });
}

// --- GalleryItem

GalleryItem::GalleryItem(Made, fs::path url, std::shared_ptr<FolderItem> folderItem)
    : dateLastUpdated(SystemClock::shared().now()),
      imageUrl(std::move(url)),
      folder(std::move(folderItem)) {}

// Removes this item's entry so the budget never keeps a stale address.
GalleryItem::~GalleryItem() { budget().forget(this); }

GalleryItemRef GalleryItem::make(fs::path url, std::shared_ptr<FolderItem> folder) {
    return std::make_shared<GalleryItem>(Made{}, std::move(url), std::move(folder));
}

const GalleryItemPreview& GalleryItem::preview() {
    // Built on first use from the image URL.
    if (!preview_) preview_ = std::make_shared<GalleryItemPreview>(GalleryItemPreview{imageUrl});
    return *preview_;
}

void GalleryItem::requestThumbnailBig(ThumbnailCompletion completion) {
    if (thumbnailBig) {
        // Marks the thumbnail recently used; the completion then runs at once on the calling
        // thread.
        budget().touch(*this);
        if (completion) completion(thumbnailBig);
        return;
    }
    if (thumbnailBigOperation) {
        // Under way: the completion joins it. Ended without a thumbnail: dropped.
        thumbnailBigOperation->addCompletionHandler(std::move(completion));
        return;
    }
    GalleryItemServices services = currentServices();
    // Without a main queue no request starts and the completion is never called.
    if (!services.mainQueue) return;
    int side = 0;
    if (auto d = delegate.lock()) side = d->bigThumbnailSide();
    // Example: a delegate asking for 0 falls back to the configured side, and to the gallery
    // setting when that is 0 too.
    if (side <= 0) side = defaultSide(services);
    std::weak_ptr<GalleryItem> weak = weak_from_this();
    std::vector<ThumbnailCompletion> handlers;
    // The storing handler comes first, so the item already holds its thumbnail when the caller's
    // completion runs.
    handlers.push_back([weak](const ImageRef& image) {
        if (auto item = weak.lock()) item->storeThumbnailBig(image);
    });
    if (completion) handlers.push_back(std::move(completion));
    // The operation stays set after it ends, and only budget eviction clears it, so after a null
    // result later requests are dropped rather than restarted.
    thumbnailBigOperation = std::make_shared<GalleryItemImageUpdater>(imageUrl, side, std::move(handlers),
                                                                      services.renderer, services.mainQueue);
    galleryItemThumbnailQueue().addOperation(thumbnailBigOperation);
}

void GalleryItem::requestThumbnailMini(ThumbnailCompletion completion) {
    if (thumbnailMini) {
        if (completion) completion(thumbnailMiniImage());
        return;
    }
    // A running mini request takes no further completion, so this one is dropped.
    if (thumbnailMiniOperation) return;
    GalleryItemServices services = currentServices();
    if (!services.mainQueue) return;
    auto operation = std::make_shared<GalleryItemImageUpdater>(imageUrl, Settings::GallerySettings::thumbnailMiniDimension,
                                                               std::vector<ThumbnailCompletion>{}, services.renderer,
                                                               services.mainQueue, true);
    // The handlers run while the operation posts its result, so it outlives them.
    operation->addCompletionHandler([weak = weak_from_this(), op = operation.get()](const ImageRef& image) {
        // takePacked() hands over the image packed on the worker, if there is one.
        if (auto item = weak.lock()) item->storeThumbnailMini(image, op->takePacked());
    });
    if (completion) operation->addCompletionHandler(std::move(completion));
    thumbnailMiniOperation = operation;
    galleryItemThumbnailMiniQueue().addOperation(std::move(operation));
}

void GalleryItem::storeThumbnailBig(const ImageRef& image) {
    if (!image) return thumbnailDidFail();
    thumbnailBig = image;
    // Registering may evict older thumbnails, but never this newest one.
    budget().add(*this, image->byteCount());
    if (auto d = delegate.lock()) d->galleryItemThumbnailDidUpdate(shared_from_this());
}

void GalleryItem::storeThumbnailMini(const ImageRef& image, PackedImage packed) {
    if (!image) return thumbnailDidFail();
    // Packs on the main thread only when the worker did not.
    thumbnailMini = packed ? std::move(packed) : packImage(*image);
    if (auto d = delegate.lock()) d->galleryItemThumbnailDidUpdate(shared_from_this());
}

void GalleryItem::thumbnailDidFail() {
    if (auto d = delegate.lock()) d->galleryItemThumbnailDidFail(shared_from_this());
}

std::string GalleryItem::description() const {
    std::string text = "<GalleryItem: " + imageUrl.string() + ", ";
    if (thumbnailBig)
        text += image ? "image " + std::to_string(image->width) + "x" + std::to_string(image->height) : "nil";
    else
        text += "not loaded";
    return text + ">";
}

const std::string& GalleryItem::collationKey() const {
    // Computed once on first use, even if several threads ask at the same time; later calls return
    // the cached key.
    std::call_once(collationOnce_, [this] { collationKey_ = collationKeyOf(imageUrl.string()); });
    return collationKey_;
}

std::strong_ordering operator<=>(const GalleryItem& a, const GalleryItem& b) {
    if (&a == &b) return std::strong_ordering::equal;
    // Keys ignore case, so "A.jpg" and "a.jpg" tie here and the native path decides, keeping
    // distinct paths unequal as hash() expects.
    if (int c = a.collationKey().compare(b.collationKey()); c != 0) return c < 0 ? std::strong_ordering::less
                                                                               : std::strong_ordering::greater;
    return a.imageUrl.native() <=> b.imageUrl.native();
}

std::size_t GalleryItem::hash() const { return std::hash<std::string>{}(imageUrl.native()); }

int localizedStandardCompare(const std::string& a, const std::string& b) {
    const icu::Collator* c = collator();
    // Without a collator or on error, plain byte order decides; otherwise case-only differences
    // compare equal.
    if (!c) return a.compare(b);
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = c->compareUTF8(a, b, status);
    if (U_FAILURE(status)) return a.compare(b);
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

namespace {

int bigThumbnailDecodes(int asked) {
    // Example: asking for 0 gives 3 decodes on a 2-core machine and 8 on 8 cores.
    return asked > 0 ? asked : static_cast<int>(std::max(3u, usableCores()));
}

}  // namespace

void configureGalleryItems(GalleryItemServices services) {
    auto& env = environment();
    // Read before services is moved into the environment.
    std::size_t limit = services.bigThumbnailBudgetBytes;
    const std::size_t decodeLimit = services.decodeBudgetBytes;
    const int decodes = bigThumbnailDecodes(services.bigThumbnailDecodes);
    {
        std::lock_guard lock(env.mutex);
        env.services = std::move(services);
    }
    // Applied after the swap; lowering the limit drops thumbnails right away.
    budget().setLimit(limit);
    thumbnailDecodeBudget().setLimit(decodeLimit);
    galleryItemThumbnailQueue().setMaxConcurrent(decodes);
}

OperationQueue& galleryItemThumbnailQueue() {
    // One decode per core: with three at a time a screen of thumbnails took
    // more than twice as long as the machine can make them. The decode budget
    // keeps large pictures from taking memory for every core.
    static OperationQueue* queue = new OperationQueue("GalleryItemThumbnailQueue", bigThumbnailDecodes(0));
    return *queue;
}

InFlightBudget& thumbnailDecodeBudget() {
    // Starts with the default decode budget until configureGalleryItems() sets one.
    static InFlightBudget* decodes = new InFlightBudget(GalleryItemServices{}.decodeBudgetBytes);
    return *decodes;
}

OperationQueue& galleryItemThumbnailMiniQueue() {
    static OperationQueue* queue =
        new OperationQueue("GalleryItemThumbnailMiniQueue", static_cast<int>(std::max(2u, usableCores())));
    return *queue;
}

// Bytes of big thumbnails currently registered with the budget.
std::size_t bigThumbnailBytesHeld() { return budget().held(); }

}  // namespace zt
