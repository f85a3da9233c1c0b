/*
 * Tests for an inotify-backed event stream that watches given paths and delivers batches of events
 * for those paths on the main queue. Each test starts a stream through the fixture, changes the
 * filesystem, then runs the queue until an event for the expected path has arrived or a time limit
 * passes. The fixture's callback collects every batch and checks that it is non-empty and
 * delivered on the test's own thread, and `events()` and `seen()` read that collection. Other
 * cases cover paths whose folders do not exist yet, folders that vanish and return, recursive
 * folder watches, stopping, and relative paths.
 */
#include "platform/inotify/InotifyEventStream.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include "platform/fakes/TempFolder.h"

namespace fs = std::filesystem;
using zt::InotifyEvent;
using zt::InotifyEventStream;

namespace {

using TempFolder = zt::TempFolder;

// The stream is a temporary, so it is flushed and closed when the statement ends and the bytes are
// on disk before the caller goes on.
void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Writes through a temporary file and a rename, as settings are saved.
void replaceFile(const fs::path& path, const std::string& bytes) {
    // The temporary sits in the same folder as the target, so the rename replaces the target in
    // one step and the watch sees a move into place.
    fs::path temporary = path;
    temporary += ".tmp-1234";
    writeFile(temporary, bytes);
    fs::rename(temporary, path);
}

// Counts the process's open inotify instances by reading each descriptor's link target under
// /proc/self/fd.
int inotifyDescriptors() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // The error_code overload matters because a descriptor can close between listing and
        // reading, and the directory iterator's own descriptor is listed too. A failed read gives
        // an empty path, which is simply not counted.
        if (fs::read_symlink(entry.path(), ec).string() == "anon_inode:inotify") ++count;
    }
    return count;
}

class InotifyEventStreamTest : public ::testing::Test {
protected:
    // Starts a stream on the given paths. The callback records each batch after checking that it
    // is non-empty and runs on the thread that called start.
    void start(const std::vector<fs::path>& paths) {
        std::vector<std::string> texts;
        for (const auto& p : paths) texts.push_back(p.string());
        const auto mainThread = std::this_thread::get_id();
        stream = InotifyEventStream::start(texts, queue, [this, mainThread](const std::vector<InotifyEvent>& batch) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            EXPECT_FALSE(batch.empty());
            batches.push_back(batch);
        });
        ASSERT_TRUE(stream);
    }

    std::vector<InotifyEvent> events() const {
        std::vector<InotifyEvent> all;
        for (const auto& b : batches) all.insert(all.end(), b.begin(), b.end());
        return all;
    }

    bool seen(const fs::path& path) const {
        for (const auto& e : events())
            if (e.path == path.string()) return true;
        return false;
    }

    // Runs the main queue until some collected event names the path; returns false if the 5000
    // limit passes first.
    bool waitFor(const fs::path& path) { return queue.runUntil([&] { return seen(path); }, 5000); }

    TempFolder root;
    zt::EventLoopMainQueue queue;
    std::vector<std::vector<InotifyEvent>> batches;
    std::unique_ptr<InotifyEventStream> stream;
};

}  // namespace

// Runs the same scenario twice, with a fresh base folder and cleared batches each time.
// `stream.reset()` at the end of each pass stops the first stream before the second starts.
TEST_F(InotifyEventStreamTest, APathInFoldersThatDoNotExistYetIsSeenOnceTheyAppear) {
    // Folders made in a burst race the watch moving down; made slowly they don't.
    for (bool burst : {true, false}) {
        SCOPED_TRACE(burst ? "burst" : "step by step");
        batches.clear();
        const fs::path base = root.path() / (burst ? "burst" : "steps");
        const fs::path target = base / "a" / "b" / ".targetFolder";
        start({target});

        if (burst) {
            fs::create_directories(target.parent_path());
        } else {
            for (const fs::path& folder : {base, base / "a", base / "a" / "b"}) {
                fs::create_directory(folder);
                queue.runFor(50);
            }
        }
        // A sibling file in the target's folder must not produce events, because only the target
        // path is asked for.
        writeFile(target.parent_path() / "unrelated.txt", "x");
        replaceFile(target, "settings");

        ASSERT_TRUE(waitFor(target));
        // Keeps running briefly after the target shows up, so that late events are also checked
        // against the path filter and the strictly increasing ids.
        queue.runFor(100);
        std::uint64_t lastId = 0;
        for (const auto& e : events()) {
            EXPECT_EQ(e.path, target.string());  // nothing about other files
            EXPECT_GT(e.id, lastId);
            lastId = e.id;
        }
        // Only when the folders were made one at a time is the watch on the parent by the time of
        // the rename, so the IN_MOVED_TO flag is expected only then.
        if (!burst) {
            // Seen by the watch itself: the rename into place.
            const auto all = events();
            EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                                    [](const InotifyEvent& e) { return (e.flags & IN_MOVED_TO) != 0; }));
        }
        stream.reset();
    }
}

TEST_F(InotifyEventStreamTest, TheWatchMovesBackUpWhenAFolderGoesAndDownAgain) {
    const fs::path folder = root.path() / "app";
    const fs::path target = folder / ".targetFolder";
    fs::create_directory(folder);
    start({target});

    writeFile(target, "1");
    ASSERT_TRUE(waitFor(target));
    fs::remove_all(folder);
    // Lets the removal events be delivered, then clears them so the next wait only counts events
    // after the folder comes back.
    queue.runFor(100);
    batches.clear();

    fs::create_directory(folder);
    // Gives the watch time to move down into the recreated folder before the file is replaced.
    queue.runFor(100);
    replaceFile(target, "2");
    EXPECT_TRUE(waitFor(target));
}

TEST_F(InotifyEventStreamTest, AFolderIsWatchedWithEverythingBelowIt) {
    const fs::path folder = root.path() / "tree";
    fs::create_directories(folder / "old");
    start({folder});

    writeFile(folder / "old" / "one.txt", "1");
    EXPECT_TRUE(waitFor(folder / "old" / "one.txt"));

    // A subfolder made after start, and a folder inside it, must be picked up without restarting
    // the stream.
    fs::create_directories(folder / "new" / "deeper");
    writeFile(folder / "new" / "deeper" / "two.txt", "2");
    EXPECT_TRUE(waitFor(folder / "new" / "deeper" / "two.txt"));

    fs::remove_all(folder / "old");
    // Removing a watched subfolder reports the subfolder's own path.
    EXPECT_TRUE(waitFor(folder / "old"));
}

TEST_F(InotifyEventStreamTest, StoppingReleasesTheDescriptorAndDropsWhatIsQueued) {
    const int before = inotifyDescriptors();
    const fs::path target = root.path() / "file.txt";
    start({target});
    EXPECT_EQ(inotifyDescriptors(), before + 1);

    writeFile(target, "x");
    // Give the reader time to queue the batch, then stop before it is run.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stream->stop();
    EXPECT_EQ(inotifyDescriptors(), before);
    queue.runFor(100);
    EXPECT_TRUE(batches.empty());

    stream.reset();
    // Destroying a stream that was already stopped must not change the descriptor count.
    EXPECT_EQ(inotifyDescriptors(), before);
}

TEST_F(InotifyEventStreamTest, RelativePathsAreTakenFromTheCurrentFolder) {
    const fs::path previous = fs::current_path();
    fs::current_path(root.path());
    // The relative path is resolved against the working folder when `start` is called, and the
    // ".." is collapsed even though "sub" does not exist. Events must still match the absolute
    // path after the working folder is restored.
    start({"sub/../note.txt"});
    fs::current_path(previous);

    writeFile(root.path() / "note.txt", "x");
    EXPECT_TRUE(waitFor(root.path() / "note.txt"));
}
