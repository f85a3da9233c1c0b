#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/base/MainQueue.h"
#include "platform/base/OperationQueue.h"
#include "platform/base/PrintLine.h"
#include "platform/fakes/ManualMainQueue.h"

using namespace std::chrono_literals;

TEST(OperationQueue, RespectsTheLimitAndFinishesEverything) {
    for (int limit : {1, 3}) {
        zt::OperationQueue queue("test", limit);
        std::atomic<int> running{0}, peak{0}, done{0};
        for (int i = 0; i < 24; ++i) {
            queue.addOperation([&](const zt::Operation&) {
                int now = ++running;
                int seen = peak.load();
                while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(2ms);
                --running;
                ++done;
            });
        }
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(done.load(), 24);
        EXPECT_LE(peak.load(), limit);
        EXPECT_EQ(queue.operationCount(), 0u);
    }
}

TEST(OperationQueue, CancelDropsQueuedAndFlagsRunning) {
    zt::OperationQueue queue("cancel", 1);
    std::atomic<bool> started{false}, sawCancel{false};
    std::atomic<int> laterRan{0};
    auto first = queue.addOperation([&](const zt::Operation& op) {
        started = true;
        while (!op.isCancelled()) std::this_thread::sleep_for(1ms);
        sawCancel = true;
    });
    std::vector<std::shared_ptr<zt::Operation>> later;
    for (int i = 0; i < 5; ++i) later.push_back(queue.addOperation([&](const zt::Operation&) { ++laterRan; }));
    while (!started) std::this_thread::sleep_for(1ms);
    queue.cancelAllOperations();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(sawCancel.load());
    EXPECT_EQ(laterRan.load(), 0);
    EXPECT_TRUE(first->isFinished());
    for (auto& op : later) EXPECT_TRUE(op->isFinished() && op->isCancelled());
    // The queue keeps working after a cancel.
    queue.addOperation([&](const zt::Operation&) { ++laterRan; });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(laterRan.load(), 1);
}

TEST(ManualMainQueue, RunsInOrderAndByVirtualTime) {
    zt::ManualMainQueue queue;
    std::vector<int> order;
    queue.postAfter(100, [&] { order.push_back(3); });
    queue.post([&] {
        order.push_back(1);
        queue.post([&] { order.push_back(2); });
    });
    EXPECT_EQ(queue.drain(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    queue.advance(99);
    EXPECT_EQ(order.size(), 2u);
    queue.advance(1);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    int ticks = 0;
    {
        zt::RepeatingTimer timer(queue, 5000, [&] { ++ticks; });
        queue.advance(15000);
        EXPECT_EQ(ticks, 3);
        timer.stop();
        queue.advance(10000);
        EXPECT_EQ(ticks, 3);
    }
}

TEST(EventLoopMainQueue, DeliversPostsFromOtherThreads) {
    zt::EventLoopMainQueue loop;
    std::atomic<int> count{0};
    auto mainThread = std::this_thread::get_id();
    std::atomic<bool> allOnMain{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                loop.post([&] {
                    if (std::this_thread::get_id() != mainThread) allOnMain = false;
                    ++count;
                });
        });
    for (auto& t : threads) t.join();
    bool late = false;
    loop.postAfter(20, [&] { late = true; });
    EXPECT_TRUE(loop.runUntil([&] { return count == 200 && late; }, 5000));
    EXPECT_TRUE(allOnMain.load());
}

TEST(PrintLine, CapturesWholeLinesFromManyThreads) {
    zt::PrintLineCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i) zt::printLine("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (auto& t : threads) t.join();
    zt::systemLogLine("Exiftool: test");
    EXPECT_EQ(capture.lines().size(), 100u);
    EXPECT_TRUE(capture.contains("thread 3 line 24"));
    EXPECT_EQ(capture.systemLines(), std::vector<std::string>{"Exiftool: test"});
}
