/*
 * Tests MetadataUpdater by giving it a reader function (or, in the last test, none, so real files
 * are read) and a main queue that the test runs by hand. Panel records every call in the order the
 * main queue delivers it. Each test checks that a batch reports each of its items and then exactly
 * one "finish", and that the results are written into the items. The cases are: repeated batches
 * with random read times, a batch cancelled while one read is still running, results coalesced
 * while the main thread is busy, an unreadable file with an updater that is already gone, and a
 * real JPEG tagged by exiftool.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "metadata/engine/MetadataUpdater.h"
#include "platform/base/MainQueue.h"
#include "platform/fakes/ManualMainQueue.h"
#include "tests/metadata/engine/TestImages.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

// Records the calls in the order the main queue delivers them.
class Panel : public MetadataUpdaterPanel {
public:
    // Each report is stored as "item " plus the file name, so the order of items and the finish
    // can be checked from events alone.
    void galleryItemMetadataDidUpdate(const GalleryItemRef& item) override {
        events.push_back("item " + item->imageUrl.filename().string());
        ++items;
    }
    void metadataUpdatesDidFinish() override {
        events.push_back("finish");
        ++finishes;
    }
    // events keeps the call order; items and finishes are counters the tests can wait on without
    // scanning events.
    std::vector<std::string> events;
    int items = 0;
    int finishes = 0;
};

TEST(MetadataUpdater, EveryBatchFinishesExactlyOnceAfterAllItsItems) {
    auto main = std::make_shared<EventLoopMainQueue>();
    auto panel = std::make_shared<Panel>();
    // One shared counter seeds each worker thread's generator differently. Each read then sleeps 0
    // to 399 microseconds, so reads finish in a different order from round to round.
    std::atomic<unsigned> seed{1};
    auto updater = MetadataUpdater::make(panel, main, [&](const fs::path&) {
        // A thread_local is set up once per thread, so the seed advances once per worker thread,
        // not once per read.
        thread_local std::mt19937 random(seed.fetch_add(1));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
        return std::optional<MetadataDetectorDescriptions>(
            MetadataDetectorDescriptions{{MetadataDetector::date, "2019:07:04 10:00:00"}});
    });
    std::vector<GalleryItemRef> items;
    for (int i = 0; i < 50; ++i) items.push_back(GalleryItem::make("/p/" + std::to_string(i) + ".jpg", nullptr));
    for (int round = 0; round < 100; ++round) {
        // Clearing the flags first makes the check at the end of the round prove that this round
        // wrote them, not an earlier one.
        for (auto& item : items) item->metadataDetectors.reset();
        panel->events.clear();
        panel->items = panel->finishes = 0;
        updater->updateItems(items);
        // The round fails if no finish arrives within the limit given to runUntil.
        ASSERT_TRUE(main->runUntil([&] { return panel->finishes > 0; }, 10000)) << "round " << round;
        main->runFor(2);  // a second finish would show up here
        ASSERT_EQ(panel->finishes, 1) << "round " << round;
        ASSERT_EQ(panel->items, 50);
        // The finish must come last: no item of the batch may report after its batch has finished.
        ASSERT_EQ(panel->events.back(), "finish");
        for (auto& item : items) ASSERT_EQ(item->metadataDetectors, MetadataDetector::date);
    }
    // The queue's name and its limit of 4 concurrent reads are checked after 100 rounds of use.
    EXPECT_EQ(updater->metadataUpdateQueue().name(), "Metadata Update Queue");
    EXPECT_EQ(updater->metadataUpdateQueue().maxConcurrent(), 4);
}

TEST(MetadataUpdater, ACancelledBatchNeverFinishesButItsRunningItemsStillReport) {
    auto main = std::make_shared<ManualMainQueue>();
    auto panel = std::make_shared<Panel>();
    std::atomic<bool> hold{true};
    std::atomic<int> started{0};
    // Only slow.jpg blocks, spinning until hold is cleared; every other read returns an empty
    // description map at once.
    auto updater = MetadataUpdater::make(panel, main, [&](const fs::path& path) {
        if (path.filename() == "slow.jpg") {
            started.fetch_add(1);
            while (hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::optional<MetadataDetectorDescriptions>(MetadataDetectorDescriptions{});
    });
    auto slow = GalleryItem::make("/p/slow.jpg", nullptr);
    std::vector<GalleryItemRef> first{slow};
    for (int i = 0; i < 20; ++i) first.push_back(GalleryItem::make("/p/q" + std::to_string(i) + ".jpg", nullptr));
    updater->updateItems(first);
    while (started.load() == 0) std::this_thread::yield();
    updater->cancelAllOperations();
    auto fresh = GalleryItem::make("/p/fresh.jpg", nullptr);
    // The new batch is queued after the cancel; it is the only batch that may report a finish.
    updater->updateItems({fresh});
    hold.store(false);
    // Both conditions are needed: the fresh batch's finish, and the result of the slow read that
    // was running when the cancel came.
    ASSERT_TRUE(main->drainUntil([&] { return panel->finishes == 1 && slow->metadataDetectors.has_value(); }));
    // Waiting for every operation and then draining again gives a late finish from the cancelled
    // batch the chance to arrive, so the count of 1 below proves that none came.
    updater->metadataUpdateQueue().waitUntilAllOperationsAreFinished();
    main->drain();
    EXPECT_EQ(panel->finishes, 1);
    EXPECT_TRUE(fresh->metadataDetectors.has_value());
    EXPECT_EQ(slow->metadataDetectors, MetadataDetector());  // empty set: raw value 0
}

// A large folder's reads must not stand in the main queue one by one, ahead of
// every other result (the first screen's thumbnails among them): what is read
// while the main thread is busy is handed over in one turn.
TEST(MetadataUpdater, ReadsFinishedWhileTheMainThreadIsBusyAreHandedOverInOneTurn) {
    auto main = std::make_shared<ManualMainQueue>();
    auto panel = std::make_shared<Panel>();
    // Every read returns the same keyword description, so all 2000 items should end with the
    // keyword flag.
    auto updater = MetadataUpdater::make(panel, main, [](const fs::path&) {
        return std::optional<MetadataDetectorDescriptions>(
            MetadataDetectorDescriptions{{MetadataDetector::keyword, "Ann"}});
    });
    std::vector<GalleryItemRef> items;
    for (int i = 0; i < 2000; ++i) items.push_back(GalleryItem::make("/p/" + std::to_string(i) + ".jpg", nullptr));
    updater->updateItems(items);
    // No main-queue turn runs while the reads finish, so all results are still waiting to be
    // delivered.
    updater->metadataUpdateQueue().waitUntilAllOperationsAreFinished();
    // Exactly one pending main-queue task must carry all 2000 item results and the finish.
    EXPECT_EQ(main->pendingCount(), 1u);
    main->drain();
    EXPECT_EQ(panel->items, 2000);
    EXPECT_EQ(panel->finishes, 1);
    EXPECT_EQ(panel->events.back(), "finish");
    for (const auto& item : items) ASSERT_EQ(item->metadataDetectors, MetadataDetector::keyword);
}

TEST(MetadataUpdater, UnreadableFileGetsAnEmptyFlagSetAndAGoneUpdaterReportsNothing) {
    auto main = std::make_shared<ManualMainQueue>();
    auto panel = std::make_shared<Panel>();
    auto updater = MetadataUpdater::make(panel, main, [](const fs::path&) {
        // An empty optional is what this reader returns for a file it could not read.
        return std::optional<MetadataDetectorDescriptions>();
    });
    auto item = GalleryItem::make("/p/a.jpg", nullptr);
    // A flag and a description are set in advance, so the test can show that both are cleared and
    // not kept.
    item->metadataDetectors = MetadataDetector::date;
    item->metadataDetectorsDescriptions[MetadataDetector::date] = "x";
    updater->updateItems({item});
    updater->metadataUpdateQueue().waitUntilAllOperationsAreFinished();
    // The updater is destroyed after the reads but before the main queue runs. The item must still
    // be updated, but the panel must hear nothing.
    updater.reset();
    main->drain();
    EXPECT_EQ(item->metadataDetectors, MetadataDetector());  // looked at: not read again on the next state
    EXPECT_TRUE(item->metadataDetectorsDescriptions.empty());
    EXPECT_TRUE(panel->events.empty());
}

TEST(MetadataUpdater, RealFileWithDateAndKeywordsGetsFlagsNine) {
    test::TempDir dir;
    fs::path jpeg = dir / "dated.jpg";
    ASSERT_TRUE(test::makeJpeg(jpeg));
    // The dated file gets DateTimeOriginal and two Keywords values; plain.jpg stays without tags.
    ASSERT_TRUE(test::exiftool({"-DateTimeOriginal=2019:07:04 10:11:12", "-Keywords=Ann", "-Keywords=Bob"}, jpeg));
    fs::path plain = dir / "plain.jpg";
    ASSERT_TRUE(test::makeJpeg(plain));

    auto main = std::make_shared<ManualMainQueue>();
    auto panel = std::make_shared<Panel>();
    // No reader is passed here, so the updater's own reader reads the real files.
    auto updater = MetadataUpdater::make(panel, main);
    auto dated = GalleryItem::make(jpeg, nullptr), bare = GalleryItem::make(plain, nullptr);
    updater->updateItems({dated, bare});
    ASSERT_TRUE(main->drainUntil([&] { return panel->finishes == 1; }));
    ASSERT_TRUE(dated->metadataDetectors);
    // A date plus keywords is expected to give the raw flag value 9 that the test is named for.
    EXPECT_EQ(dated->metadataDetectors->rawValue(), 9);
    EXPECT_EQ(dated->metadataDetectorsDescriptions.size(), 2u);
    // The two keywords come back as one description, joined with ", ".
    EXPECT_EQ(dated->metadataDetectorsDescriptions[MetadataDetector::keyword], "Ann, Bob");
    ASSERT_TRUE(bare->metadataDetectors);
    EXPECT_EQ(bare->metadataDetectors->rawValue(), 0);
    EXPECT_TRUE(bare->metadataDetectorsDescriptions.empty());
    EXPECT_EQ(panel->events.back(), "finish");
}

}  // namespace
}  // namespace zt
