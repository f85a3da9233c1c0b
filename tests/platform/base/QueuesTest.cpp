/*
 * Tests the concurrency helpers. OperationQueue must respect its limit, follow limit changes and
 * cancel work. InFlightBudget must grant byte claims in order. ManualMainQueue must run posts and
 * timers by virtual time, and EventLoopMainQueue must run cross-thread posts on the calling
 * thread. PrintLineCapture must gather whole lines from many threads. The tests sync with mutexes,
 * condition variables and atomics, and use short sleeps where a thread only needs time to reach a
 * wait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>
#include <thread>

#include "platform/base/InFlightBudget.h"
#include "platform/base/MainQueue.h"
#include "platform/base/OperationQueue.h"
#include "platform/base/PrintLine.h"
#include "platform/fakes/ManualMainQueue.h"

using namespace std::chrono_literals;

TEST(OperationQueue, RespectsTheLimitAndFinishesEverything) {
    // Each limit gets a fresh queue of 24 operations. The peak number running at once must never
    // pass the limit.
    for (int limit : {1, 3}) {
        zt::OperationQueue queue("test", limit);
        std::atomic<int> running{0}, peak{0}, done{0};
        for (int i = 0; i < 24; ++i) {
            queue.addOperation([&](const zt::Operation&) {
                int now = ++running;
                int seen = peak.load();
                // Compare-and-swap loop: raises peak to `now` unless another thread already stored
                // a larger value. On failure, `seen` reloads and the loop tests again.
                while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                }
                // The sleep keeps operations running long enough to overlap, so a limit that is
                // not enforced would show in `peak`.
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

// Operations that wait until let go, counting how many run at once.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int running = 0, most = 0, started = 0;
    // Counts the start, records the highest number running at once, wakes startedOnce, then blocks
    // until letGo.
    void pass() {
        std::unique_lock lock(mutex);
        ++started;
        most = std::max(most, ++running);
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        --running;
    }
    // How many started, once `n` have (a slow machine starts them late) and
    // a while longer has passed for any beyond.
    int startedOnce(int n) {
        std::unique_lock lock(mutex);
        // Waits up to 30 seconds for `n` starts.
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return started >= n; });
        // A predicate that is never true makes this a plain 50 ms wait with the lock released. Any
        // start beyond `n` that the queue wrongly allowed would show up in `started`.
        changed.wait_for(lock, 50ms, [] { return false; });
        return started;
    }
    void letGo() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// The same queue is reused with limits 5, 1 and 3. Each round's eight operations must start
// exactly `limit` at a time.
TEST(OperationQueue, ALimitChangedLaterHoldsForWhatStartsThen) {
    zt::OperationQueue queue("resize", 2);
    for (int limit : {5, 1, 3}) {
        SCOPED_TRACE(limit);
        queue.setMaxConcurrent(limit);
        EXPECT_EQ(queue.maxConcurrent(), limit);
        Gate gate;
        for (int i = 0; i < 8; ++i) queue.addOperation([&](const zt::Operation&) { gate.pass(); });
        EXPECT_EQ(gate.startedOnce(limit), limit);
        gate.letGo();
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(gate.started, 8);
        EXPECT_EQ(gate.most, limit);
    }
}

TEST(InFlightBudget, ClaimsWaitForRoomInTheOrderTheyWereMade) {
    zt::InFlightBudget budget(100);
    auto a = budget.claim(60);
    // 60 + 40 fills the budget of 100 exactly.
    auto b = budget.claim(40);  // exactly full
    EXPECT_EQ(budget.held(), 100u);
    std::mutex mutex;
    std::vector<int> granted;
    // Each claimer thread holds its claim only until the thread body ends, just after recording
    // its name.
    auto claimer = [&](int name, std::size_t bytes) {
        return std::thread([&, name, bytes] {
            auto claim = budget.claim(bytes);
            std::lock_guard lock(mutex);
            granted.push_back(name);
        });
    };
    auto grantedNow = [&] {
        std::lock_guard lock(mutex);
        return granted;
    };
    // Until `n` claims wait for their turn (a slow machine starts threads late).
    auto waitFor = [&](std::size_t n) {
        while (budget.waiting() < n) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(20ms);  // none of them is granted meanwhile
    };
    std::thread large = claimer(1, 50);
    waitFor(1);
    EXPECT_EQ(grantedNow(), std::vector<int>{});
    // Once b is released, 10 bytes would fit, but claims are granted in the order they were made,
    // so this one must wait behind the 50-byte claim.
    std::thread small = claimer(2, 10);  // would fit after b, but waits its turn
    waitFor(2);
    // Now 60 is held. The first waiter needs 60 + 50 = 110 > 100, so it stays blocked and the
    // small claim behind it stays blocked too.
    b.release();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(grantedNow(), std::vector<int>{});
    // Nothing is held now, so both waiters fit: 50 + 10 = 60.
    a.release();
    large.join();
    small.join();
    std::sort(granted.begin(), granted.end());  // both in now, in either order
    EXPECT_EQ(granted, (std::vector<int>{1, 2}));
    EXPECT_EQ(budget.held(), 0u);
    EXPECT_EQ(budget.mostHeld(), 100u);

    // Larger than the whole budget: granted when nothing is held, and alone.
    auto huge = budget.claim(500);
    std::thread after = claimer(3, 1);
    waitFor(1);
    EXPECT_EQ(grantedNow(), (std::vector<int>{1, 2}));
    // Assigning an empty claim releases the 500 bytes held by `huge`.
    huge = {};
    after.join();
    EXPECT_EQ(granted.back(), 3);
    // A raised limit lets a waiting claim in.
    auto most = budget.claim(100);
    std::thread raised = claimer(4, 20);
    waitFor(1);
    EXPECT_EQ(grantedNow().back(), 3);
    // With 100 held, the waiting 20-byte claim needs 120, which the new limit now allows.
    budget.setLimit(120);
    raised.join();
    EXPECT_EQ(granted.back(), 4);
}

TEST(OperationQueue, CancelDropsQueuedAndFlagsRunning) {
    // With a limit of 1 the five later operations stay queued behind the first, which polls its
    // own cancel flag.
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
    // Queued operations that were dropped count as both finished and cancelled, even though their
    // bodies never ran.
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
    // drain also runs the post added during the first one, giving a count of 2. The delayed post
    // is not due yet.
    EXPECT_EQ(queue.drain(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    queue.advance(99);
    EXPECT_EQ(order.size(), 2u);
    // Virtual time reaches exactly 100, so the delayed post runs.
    queue.advance(1);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    int ticks = 0;
    {
        zt::RepeatingTimer timer(queue, 5000, [&] { ++ticks; });
        // A 5000 period over 15000 of virtual time ticks three times: at 5000, 10000 and 15000.
        queue.advance(15000);
        EXPECT_EQ(ticks, 3);
        // After stop, further advancing adds no ticks.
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
    // Four threads post 50 callbacks each, 200 in all. Every callback must run on the thread that
    // later calls runUntil.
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
    // runUntil runs the loop on this thread until both the 200 posts and the delayed callback have
    // run, or until the timeout of 5000 passes.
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
    // Exactly 100 lines, 4 threads × 25, so no line was lost or split. The system log line is kept
    // apart and not counted.
    EXPECT_EQ(capture.lines().size(), 100u);
    EXPECT_TRUE(capture.contains("thread 3 line 24"));
    EXPECT_EQ(capture.systemLines(), std::vector<std::string>{"Exiftool: test"});
}
