/*
 * Tests how gallery items load thumbnails. Big and mini thumbnails are rendered on two separate
 * operation queues, completions come back through a main queue driven by hand, and a delegate
 * hears of updates and failures. A fake renderer counts calls, records sides, can hold renders to
 * force overlap, and reports estimated decode memory. With it the tests check request sharing,
 * dropped requests, cancelling, the least-recently-used budget for stored big thumbnails and the
 * memory bound on decodes running at once. The services are global, so each test configures them
 * and the fixture resets them afterwards; the last tests cover identity, order and hashing by
 * path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <mutex>
#include <unordered_set>

#include "metadata/engine/GalleryItem.h"
#include "platform/fakes/ManualMainQueue.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

// Renders a flat image of the requested side; files named "bad*" fail. Can be
// held at the start of rendering until released.
class FakeRenderer : public ThumbnailRenderer {
public:
    // Under the lock it counts the call, records the side, updates the highest number rendering at
    // once, wakes waitForCalls and then waits while held; the image itself is built after the lock
    // is released.
    ImageRef squareThumbnail(const fs::path& file, int side) override {
        {
            std::unique_lock lock(mutex_);
            ++calls_;
            sides_.push_back(side);
            mostRendering_ = std::max(mostRendering_, ++rendering_);
            cv_.notify_all();
            cv_.wait(lock, [this] { return !held_; });
        }
        // The guard lowers the running count on every exit, including the nullptr return for bad
        // files; the count is atomic because it changes outside the lock.
        struct Leaving {
            FakeRenderer* self;
            ~Leaving() { --self->rendering_; }
        } leaving{this};
        if (file.filename().string().rfind("bad", 0) == 0) return nullptr;
        auto image = std::make_shared<RgbaImage>();
        image->width = image->height = side;
        // Four bytes per pixel, so a side of 100 holds 40000 bytes, the unit the budget tests call
        // one.
        image->pixels.assign(static_cast<std::size_t>(side) * side * 4, 200);
        return image;
    }
    // Files named "big*" are estimated at 40 units of memory, others at none.
    std::size_t decodeMemoryEstimate(const fs::path& file, int) override {
        return file.filename().string().rfind("big", 0) == 0 ? 40 : 0;
    }
    int mostRendering() {
        std::lock_guard lock(mutex_);
        return mostRendering_;
    }
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        cv_.notify_all();
    }
    // Blocks until at least n renders have started; after hold() they are then parked inside the
    // renderer.
    void waitForCalls(int n) {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return calls_ >= n; });
    }
    int calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<int> sides() {
        std::lock_guard lock(mutex_);
        return sides_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool held_ = false;
    int calls_ = 0;
    std::atomic<int> rendering_{0};
    int mostRendering_ = 0;
    std::vector<int> sides_;
};

class Delegate : public GalleryItemDelegate {
public:
    void galleryItemThumbnailDidUpdate(const GalleryItemRef& item) override { updated.push_back(item); }
    void galleryItemThumbnailDidFail(const GalleryItemRef& item) override { failed.push_back(item); }
    // A side of zero leaves the service's default big side in place, as the unreadable-file test
    // shows.
    int bigThumbnailSide() const override { return side; }
    std::vector<GalleryItemRef> updated, failed;
    int side = 0;
};

class GalleryItems : public ::testing::Test {
protected:
    // A budget of 64 MiB, large enough that no test keeping this setting evicts anything.
    void SetUp() override { configure(64u << 20); }
    void TearDown() override {
        // Releasing first keeps a held render from blocking the queue waits below; configuring
        // empty services last clears the global state for the next test.
        renderer->release();
        galleryItemThumbnailQueue().waitUntilAllOperationsAreFinished();
        galleryItemThumbnailMiniQueue().waitUntilAllOperationsAreFinished();
        main->drain();
        configureGalleryItems({});
    }
    void configure(std::size_t budget) {
        GalleryItemServices services;
        services.mainQueue = main;
        services.renderer = renderer;
        services.bigThumbnailBudgetBytes = budget;
        services.defaultBigThumbnailSide = 100;
        configureGalleryItems(services);
    }
    // The queues must finish before the main queue is drained, because finished renders post their
    // completions there.
    void settle() {
        galleryItemThumbnailQueue().waitUntilAllOperationsAreFinished();
        galleryItemThumbnailMiniQueue().waitUntilAllOperationsAreFinished();
        main->drain();
    }
    std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
    std::shared_ptr<FakeRenderer> renderer = std::make_shared<FakeRenderer>();
};

TEST_F(GalleryItems, TwoQuickBigRequestsShareOneOperationAndBothCompletionsGetTheImage) {
    auto item = GalleryItem::make("/photos/a.jpg", nullptr);
    auto delegate = std::make_shared<Delegate>();
    delegate->side = 120;
    item->delegate = delegate;
    // Holding makes the second request arrive while the first operation is still pending.
    renderer->hold();
    std::vector<ImageRef> got;
    item->requestThumbnailBig([&](const ImageRef& image) { got.push_back(image); });
    item->requestThumbnailBig([&](const ImageRef& image) { got.push_back(image); });
    renderer->release();
    settle();
    EXPECT_EQ(renderer->calls(), 1);
    // The delegate's 120 overrides the default of 100.
    EXPECT_EQ(renderer->sides(), std::vector<int>{120});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(item->thumbnailBig, got[0]);
    EXPECT_EQ(delegate->updated.size(), 1u);
    // Stored: answered at once, no new operation.
    bool answered = false;
    item->requestThumbnailBig([&](const ImageRef& image) { answered = image == got[0]; });
    EXPECT_TRUE(answered);
    settle();
    EXPECT_EQ(renderer->calls(), 1);
}

TEST_F(GalleryItems, MiniRequestDuringTheMiniOperationIsDropped) {
    auto item = GalleryItem::make("/photos/a.jpg", nullptr);
    renderer->hold();
    int first = 0, second = 0;
    // A mini thumbnail is 40 pixels wide, so first counts only an image of the right size.
    item->requestThumbnailMini([&](const ImageRef& image) { first += image && image->width == 40; });
    renderer->waitForCalls(1);
    item->requestThumbnailMini([&](const ImageRef&) { ++second; });
    renderer->release();
    settle();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(renderer->calls(), 1);
    ASSERT_TRUE(item->thumbnailMini);
}

TEST_F(GalleryItems, UnreadableFileIsReportedOnceAndNotRetried) {
    auto item = GalleryItem::make("/photos/bad.jpg", nullptr);
    auto delegate = std::make_shared<Delegate>();
    item->delegate = delegate;
    std::vector<ImageRef> got;
    item->requestThumbnailBig([&](const ImageRef& image) { got.push_back(image); });
    // Both renders fail: the big completion gets nullptr once, and the delegate hears one failure
    // for each size.
    item->requestThumbnailMini();
    settle();
    // A later request joins the ended operation and is dropped, not retried.
    item->requestThumbnailBig([&](const ImageRef& image) { got.push_back(image); });
    item->requestThumbnailMini();
    settle();
    EXPECT_EQ(got, std::vector<ImageRef>{nullptr});  // told once: no thumbnail
    EXPECT_FALSE(item->thumbnailBig);
    EXPECT_FALSE(item->thumbnailMini);
    EXPECT_TRUE(delegate->updated.empty());
    EXPECT_EQ(delegate->failed, (std::vector<GalleryItemRef>{item, item}));  // the big and the mini one
    EXPECT_EQ(bigThumbnailBytesHeld(), 0u);
    EXPECT_EQ(renderer->calls(), 2);
    auto sides = renderer->sides();  // the two queues run side by side
    std::sort(sides.begin(), sides.end());
    EXPECT_EQ(sides, (std::vector<int>{40, 100}));  // no side from the delegate: the default big one
}

TEST_F(GalleryItems, ACancelledRequestIsNotReportedAsUnreadable) {
    auto item = GalleryItem::make("/photos/bad.jpg", nullptr);
    auto delegate = std::make_shared<Delegate>();
    item->delegate = delegate;
    renderer->hold();
    int calls = 0;
    item->requestThumbnailBig([&](const ImageRef&) { ++calls; });
    renderer->waitForCalls(1);
    item->thumbnailBigOperation->cancel();  // its row scrolled away while it was made
    renderer->release();
    settle();
    // A cancelled operation calls neither the completion nor the delegate's failure handler, even
    // for a bad file.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(delegate->failed.empty());
}

TEST_F(GalleryItems, AnItemGoneBeforeItsThumbnailArrivesIsSkipped) {
    auto item = GalleryItem::make("/photos/a.jpg", nullptr);
    int calls = 0;
    item->requestThumbnailBig([&](const ImageRef&) { ++calls; });
    item.reset();
    settle();
    EXPECT_EQ(calls, 1);  // the caller's completion still receives the image
}

TEST_F(GalleryItems, BigThumbnailsStayWithinTheMemoryBudget) {
    // One big thumbnail is 100 x 100 x 4 = 40000 bytes, so this budget holds three.
    const std::size_t one = 100 * 100 * 4;
    configure(3 * one);
    std::vector<GalleryItemRef> items;
    for (int i = 0; i < 10; ++i) {
        items.push_back(GalleryItem::make("/photos/" + std::to_string(i) + ".jpg", nullptr));
        // Settling after each request stores the thumbnails one at a time, so eviction follows
        // request order and the last three, items 7 to 9, remain.
        items.back()->requestThumbnailBig();
        settle();
        EXPECT_LE(bigThumbnailBytesHeld(), 3 * one);
    }
    int kept = 0;
    for (auto& item : items) kept += item->thumbnailBig != nullptr;
    EXPECT_EQ(kept, 3);
    EXPECT_TRUE(items[9]->thumbnailBig && items[8]->thumbnailBig && items[7]->thumbnailBig);
    // A dropped one is made again on request.
    bool again = false;
    items[0]->requestThumbnailBig([&](const ImageRef& image) { again = image != nullptr; });
    settle();
    EXPECT_TRUE(again);
    // Ten first renders plus one more for item 0.
    EXPECT_EQ(renderer->calls(), 11);
    items.clear();
    // Releasing the items hands their bytes back, so nothing is held.
    EXPECT_EQ(bigThumbnailBytesHeld(), 0u);
}

TEST_F(GalleryItems, RecentlyUsedThumbnailsAreKeptFirst) {
    const std::size_t one = 100 * 100 * 4;
    // There is room for two; asking for a's stored thumbnail again counts as use, so c's arrival
    // evicts b.
    configure(2 * one);
    auto a = GalleryItem::make("/p/a.jpg", nullptr), b = GalleryItem::make("/p/b.jpg", nullptr),
         c = GalleryItem::make("/p/c.jpg", nullptr);
    a->requestThumbnailBig();
    settle();
    b->requestThumbnailBig();
    settle();
    a->requestThumbnailBig();  // a used again: b is now the oldest
    c->requestThumbnailBig();
    settle();
    EXPECT_TRUE(a->thumbnailBig);
    EXPECT_FALSE(b->thumbnailBig);
    EXPECT_TRUE(c->thumbnailBig);
}

// Decodes run one per allowed slot while they are cheap, but only as many as
// the decode budget holds when they are large, however wide the queue is.
TEST_F(GalleryItems, DecodesAtOnceAreBoundedByTheirEstimatedMemoryNotByTheCores) {
    struct Case {
        int decodes;
        const char* prefix;
        int expected;
    } cases[] = {
        {8, "small", 8},  // the whole width of the queue
        {8, "big", 2},    // 2 x 40 of a budget of 100
        {16, "big", 2},   // a wider machine holds no more
        {3, "big", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + " on " + std::to_string(c.decodes));
        GalleryItemServices services;
        services.mainQueue = main;
        // Each case gets a fresh renderer, so the call count and the highest overlap start from
        // zero.
        services.renderer = renderer = std::make_shared<FakeRenderer>();
        services.defaultBigThumbnailSide = 100;
        services.decodeBudgetBytes = 100;
        services.bigThumbnailDecodes = c.decodes;
        configureGalleryItems(services);
        // The queue width follows bigThumbnailDecodes; the memory bound applies within that width.
        EXPECT_EQ(galleryItemThumbnailQueue().maxConcurrent(), c.decodes);
        renderer->hold();
        std::vector<GalleryItemRef> items;
        int made = 0;
        for (int i = 0; i < 20; ++i) {
            items.push_back(GalleryItem::make("/p/" + std::string(c.prefix) + std::to_string(i) + ".png", nullptr));
            items.back()->requestThumbnailBig([&made](const ImageRef& image) { made += image != nullptr; });
        }
        // With renders held, wait until the bound is reached: 40 + 40 = 80 fits in 100, but a
        // third decode would make 120.
        renderer->waitForCalls(c.expected);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // none beyond the bound starts
        EXPECT_EQ(renderer->calls(), c.expected);
        renderer->release();
        settle();
        EXPECT_EQ(made, 20);
        EXPECT_EQ(renderer->mostRendering(), c.expected);
        // Each decode hands back its share of the budget once it is done.
        EXPECT_EQ(thumbnailDecodeBudget().held(), 0u);
    }
}

// A picture larger than the whole budget is still made, alone.
TEST_F(GalleryItems, ADecodeLargerThanTheBudgetRunsAlone) {
    GalleryItemServices services;
    services.mainQueue = main;
    services.renderer = renderer;
    services.defaultBigThumbnailSide = 100;
    services.decodeBudgetBytes = 30;
    // Each big file is estimated at 40 against a budget of 30, so the test expects the three to
    // run one at a time and all to finish.
    services.bigThumbnailDecodes = 8;
    configureGalleryItems(services);
    std::vector<GalleryItemRef> items;
    int made = 0;
    for (const char* name : {"big1.heic", "big2.heic", "big3.heic"}) {
        items.push_back(GalleryItem::make(std::string("/p/") + name, nullptr));
        items.back()->requestThumbnailBig([&made](const ImageRef& image) { made += image != nullptr; });
    }
    settle();
    EXPECT_EQ(made, 3);
    EXPECT_EQ(renderer->mostRendering(), 1);
}

TEST(GalleryItemIdentity, ExactPathIsTheIdentityAndOrderIsTheFileBrowsers) {
    auto img2 = GalleryItem::make("/p/IMG_2.jpg", nullptr), img10 = GalleryItem::make("/p/IMG_10.jpg", nullptr);
    auto upper = GalleryItem::make("/p/a.JPG", nullptr), lower = GalleryItem::make("/p/a.jpg", nullptr);
    auto lower2 = GalleryItem::make("/p/a.jpg", nullptr);
    // Numbers inside names compare by value, so IMG_2 precedes IMG_10.
    EXPECT_TRUE(*img2 < *img10);
    EXPECT_TRUE(*img10 > *img2);
    // Identity is the exact path, case included: a.JPG and a.jpg differ, while two items for a.jpg
    // are equal and hash alike.
    EXPECT_FALSE(*upper == *lower);
    EXPECT_TRUE(*lower == *lower2);
    EXPECT_EQ(lower->hash(), lower2->hash());
    EXPECT_NE(*upper <=> *lower, std::strong_ordering::equal);

    GalleryItemSet set{img10, lower, upper, img2, lower2};
    std::vector<std::string> order;
    for (auto& item : set) order.push_back(item->imageUrl.filename().string());
    // The set keeps one of the two a.jpg items, and both "a" entries sort before the IMG ones.
    ASSERT_EQ(order.size(), 4u);  // a.jpg once
    EXPECT_EQ(order[2], "IMG_2.jpg");
    EXPECT_EQ(order[3], "IMG_10.jpg");

    std::unordered_set<GalleryItemRef, GalleryItemHash, GalleryItemEqual> hashed{lower, lower2, upper};
    EXPECT_EQ(hashed.size(), 2u);
    // The comparison ignores case and reads digits as numbers, so 9 precedes 10.
    EXPECT_LT(localizedStandardCompare("img9", "IMG10"), 0);
}

TEST(GalleryItemIdentity, PreviewAndDescription) {
    auto item = GalleryItem::make("/p/a.jpg", nullptr);
    EXPECT_EQ(item->preview().previewItemURL, fs::path("/p/a.jpg"));
    // preview() returns the same object on each call.
    EXPECT_EQ(&item->preview(), &item->preview());
    // A new item reports that no thumbnail is loaded, and it has no metadata detectors.
    EXPECT_EQ(item->description(), "<GalleryItem: /p/a.jpg, not loaded>");
    EXPECT_FALSE(item->metadataDetectors);
    EXPECT_TRUE(item->metadataDetectorsDescriptions.empty());
}

}  // namespace
}  // namespace zt
