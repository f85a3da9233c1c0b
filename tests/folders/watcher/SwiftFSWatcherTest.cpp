/*
 * Tests SwiftFSWatcher against real file changes in a TempFolder, with callbacks delivered through
 * an EventLoopMainQueue that each test runs for a bounded time. Calls records every batch the
 * callback gets and whether it ran off the thread that built it, and openDescriptors counts
 * entries in /proc/self/fd to show that a restart releases the old stream. The tests cover
 * settings saved into a folder made later, watch with no paths, a second watch call, replaced
 * paths, batches handed in directly, destruction with batches pending and a system that refuses an
 * inotify instance.
 */
#include "folders/watcher/SwiftFSWatcher.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/base/PrintLine.h"
#include "platform/inotify/InotifyEventStream.h"
#include "platform/fakes/TempFolder.h"

namespace fs = std::filesystem;

// Built with the address and undefined-behaviour sanitizers (scripts/test --sanitize).
#if defined(__SANITIZE_ADDRESS__)
#define ZT_UNDER_SANITIZERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// __has_feature is tested in its own #if, since a compiler without it could not parse the call in
// the same condition.
#define ZT_UNDER_SANITIZERS 1
#endif
#endif
#ifndef ZT_UNDER_SANITIZERS
#define ZT_UNDER_SANITIZERS 0
#endif
using zt::FileEvent;
using zt::SwiftFSWatcher;

namespace {

using TempFolder = zt::TempFolder;

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Writes a temporary sibling and renames it over the target, so the change arrives as a rename
// into the folder rather than writes to the file.
void replaceFile(const fs::path& path, const std::string& bytes) {
    fs::path temporary = path;
    temporary += ".sb-1a2b3c";
    writeFile(temporary, bytes);
    fs::rename(temporary, path);
}

// The iterator's own descriptor is counted in every call, so counts taken this way can be
// compared.
int openDescriptors() {
    int count = 0;
    for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it) ++count;
    return count;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Records the batches a callback gets.
struct Calls {
    std::vector<std::vector<FileEvent>> batches;
    bool offMainThread = false;
    // Taken when Calls is built, on the thread that later runs the queue.
    std::thread::id mainThread = std::this_thread::get_id();

    // The callback holds a pointer to this Calls object.
    SwiftFSWatcher::Callback callback() {
        return [this](const std::vector<FileEvent>& events) {
            if (std::this_thread::get_id() != mainThread) offMainThread = true;
            batches.push_back(events);
        };
    }
    // Matches by the end of the event path across every batch so far.
    bool sawPathEndingWith(const std::string& end) const {
        for (const auto& batch : batches)
            for (const auto& e : batch)
                if (e.eventPath && endsWith(*e.eventPath, end)) return true;
        return false;
    }
    bool saw(const fs::path& path) const { return sawPathEndingWith(path.string()); }
};

// The sibling application's settings: two files, then their two folders.
std::vector<std::string> settingsPaths(const fs::path& support) {
    return {(support / "first.app" / ".targetFolder").string(), (support / "first.appmac" / ".targetFolder").string(),
            (support / "first.app").string(), (support / "first.appmac").string()};
}

class SwiftFSWatcherTest : public ::testing::Test {
protected:
    TempFolder root;
    zt::EventLoopMainQueue queue;
};

}  // namespace

TEST_F(SwiftFSWatcherTest, SettingsSavedIntoAFolderMadeLaterAreSeen) {
    const fs::path support = root.path() / "support";
    SwiftFSWatcher watcher(queue);
    // None of these paths exists yet; the settings folder is made only after watching starts.
    watcher.setWatchingPaths(settingsPaths(support));
    Calls calls;
    watcher.watch(calls.callback());
    ASSERT_TRUE(watcher.isWatching());

    fs::create_directories(support / "first.appmac");
    replaceFile(support / "first.appmac" / ".targetFolder", "archive");

    // runUntil runs the queue until the condition holds or the limit passes.
    ASSERT_TRUE(queue.runUntil([&] { return calls.sawPathEndingWith(".targetFolder"); }, 5000));
    EXPECT_FALSE(calls.offMainThread);
    // Every batch is non-empty, every event has all three fields, and ids rise strictly across
    // batches as well as within them.
    std::uint64_t lastId = 0;
    for (const auto& batch : calls.batches) {
        EXPECT_FALSE(batch.empty());
        for (const auto& e : batch) {
            ASSERT_TRUE(e.eventPath && e.eventFlag && e.eventId);
            EXPECT_GT(*e.eventId, lastId);
            lastId = *e.eventId;
        }
    }
}

TEST_F(SwiftFSWatcherTest, WatchWithoutPathsDoesNothingAndLaterPathsDoNotStartIt) {
    SwiftFSWatcher watcher(queue);
    Calls calls;
    watcher.watch(calls.callback());
    // With no paths, watch starts nothing.
    EXPECT_FALSE(watcher.isWatching());

    watcher.setWatchingPaths(std::vector<std::string>{(root.path() / "a.txt").string()});
    // Setting paths later does not start watching either, and the first callback is not kept.
    EXPECT_FALSE(watcher.isWatching());
    writeFile(root.path() / "a.txt", "x");
    queue.runFor(200);
    EXPECT_TRUE(calls.batches.empty());

    // The first callback was not kept either: a later watch brings its own.
    Calls later;
    // A later watch brings its own callback and starts watching the paths already set.
    watcher.watch(later.callback());
    EXPECT_TRUE(watcher.isWatching());
    writeFile(root.path() / "a.txt", "y");
    EXPECT_TRUE(queue.runUntil([&] { return later.saw(root.path() / "a.txt"); }, 5000));
    EXPECT_TRUE(calls.batches.empty());
}

TEST_F(SwiftFSWatcherTest, ASecondWatchKeepsTheFirstCallback) {
    SwiftFSWatcher watcher(queue);
    watcher.setWatchingPaths(std::vector<std::string>{(root.path() / "a.txt").string()});
    Calls first, second;
    watcher.watch(first.callback());
    // A second watch while watching is ignored and keeps the first callback.
    watcher.watch(second.callback());

    writeFile(root.path() / "a.txt", "x");
    ASSERT_TRUE(queue.runUntil([&] { return first.saw(root.path() / "a.txt"); }, 5000));
    queue.runFor(100);
    EXPECT_TRUE(second.batches.empty());
}

TEST_F(SwiftFSWatcherTest, NewPathsRestartTheStreamAndReleaseTheOldOne) {
    SwiftFSWatcher watcher(queue);
    // Baseline before any inotify instance is open.
    const int before = openDescriptors();
    watcher.setWatchingPaths(std::vector<std::string>{(root.path() / "old.txt").string()});
    Calls calls;
    watcher.watch(calls.callback());
    const int watching = openDescriptors();
    EXPECT_GT(watching, before);

    // Twenty restarts leave the descriptor count where one watch left it, so each restart frees
    // the previous stream.
    for (int i = 0; i < 20; ++i)
        watcher.setWatchingPaths(std::vector<std::string>{(root.path() / ("new" + std::to_string(i) + ".txt")).string()});
    EXPECT_TRUE(watcher.isWatching());
    EXPECT_EQ(openDescriptors(), watching);

    writeFile(root.path() / "old.txt", "x");
    writeFile(root.path() / "new19.txt", "x");
    ASSERT_TRUE(queue.runUntil([&] { return calls.saw(root.path() / "new19.txt"); }, 5000));
    queue.runFor(100);
    // The file from the first path list is not reported.
    EXPECT_FALSE(calls.saw(root.path() / "old.txt"));
}

TEST_F(SwiftFSWatcherTest, ABatchReachesTheCallbackWholeAndInOrder) {
    SwiftFSWatcher watcher(queue);
    watcher.setWatchingPaths(std::vector<std::string>{root.path().string()});
    Calls calls;
    watcher.watch(calls.callback());

    // Each event is a path, an inotify mask and an id.
    watcher.handleEvents({{"/a", IN_CREATE, 7}, {"/b", IN_MODIFY, 8}, {"/a", IN_DELETE, 9}});

    // No queue run happens before these checks, so the batch reaches the callback inside
    // handleEvents.
    ASSERT_EQ(calls.batches.size(), 1u);
    const auto& batch = calls.batches[0];
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(*batch[0].eventPath, "/a");
    EXPECT_EQ(*batch[1].eventFlag, std::uint32_t{IN_MODIFY});
    EXPECT_EQ(*batch[2].eventId, 9u);
}

TEST_F(SwiftFSWatcherTest, DestroyingTheWatcherDropsBatchesStillQueued) {
    Calls calls;
    {
        SwiftFSWatcher watcher(queue);
        watcher.setWatchingPaths(std::vector<std::string>{(root.path() / "a.txt").string()});
        watcher.watch(calls.callback());
        writeFile(root.path() / "a.txt", "x");
        // Gives inotify time to notice the write before the watcher is destroyed at the end of the
        // scope.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    queue.runFor(100);
    EXPECT_TRUE(calls.batches.empty());
}

TEST_F(SwiftFSWatcherTest, AWatcherTheSystemRefusesStaysIdleAndTriesAgainOnNewPaths) {
    // Runs in a child: it lowers its own descriptor limit so that no inotify
    // instance can be made.
#if ZT_UNDER_SANITIZERS
    // The sanitizers' runtime opens descriptors of its own to check memory;
    // with none left it reports errors that are not there.
    GTEST_SKIP() << "no file descriptors to spare under the sanitizers";
#endif
    const fs::path target = root.path() / "a.txt";
    // Flushing first keeps buffered output from being printed again by the child.
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid == 0) {
        zt::EventLoopMainQueue childQueue;
        rlimit original{};
        ::getrlimit(RLIMIT_NOFILE, &original);
        // dup returns the lowest free descriptor; a soft limit equal to it allows only lower
        // numbers, all in use. For example, with 0 to 6 open, dup gives 7 and a limit of 7 leaves
        // nothing free.
        int lowest = ::dup(0);
        ::close(lowest);
        rlimit tight = original;
        tight.rlim_cur = static_cast<rlim_t>(lowest);
        ::setrlimit(RLIMIT_NOFILE, &tight);

        zt::PrintLineCapture capture;
        SwiftFSWatcher watcher(childQueue);
        watcher.setWatchingPaths(std::vector<std::string>{target.string()});
        Calls calls;
        watcher.watch(calls.callback());
        // Each exit code names the failed check, since the parent sees only the child's status;
        // _exit skips the child's exit handlers and gtest teardown.
        if (watcher.isWatching()) ::_exit(10);
        // The refusal is reported as exactly one system line.
        if (capture.systemLines().size() != 1) ::_exit(11);

        ::setrlimit(RLIMIT_NOFILE, &original);
        // Setting paths again after restoring the limit retries and starts watching.
        watcher.setWatchingPaths(std::vector<std::string>{target.string()});
        if (!watcher.isWatching()) ::_exit(12);
        writeFile(target, "x");
        if (!childQueue.runUntil([&] { return calls.saw(target); }, 5000)) ::_exit(13);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
