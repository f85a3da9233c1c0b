/*
 * Tests `FileLoggerZip::archiveFile`, which packs one file into a zip beside it and reports the
 * outcome through a completion run on a main queue. The `archive` helper drives a manual queue and
 * records how many times the completion ran, its error and its thread. `unzip` reads the result
 * back with libzip so the tests can check entry names, bytes and compression method. The cases
 * cover naming and content, replacing an old zip, failures to read the source or to create the
 * zip, keeping an earlier zip after a failure, and many jobs at once.
 */
#include "platform/libzip/FileLoggerZip.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "platform/fakes/ManualMainQueue.h"
#include "platform/fakes/TempFolder.h"

namespace fs = std::filesystem;
using zt::FileLoggerZip;
using zt::FileLoggerZipError;

namespace {

using TempFolder = zt::TempFolder;

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Sorted so that listings taken before and after a run can be compared whatever order the
// directory gives.
std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> all;
    for (const auto& entry : fs::directory_iterator(folder)) all.push_back(entry.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
}

struct Entry {
    std::string name;
    std::string bytes;
    zip_uint16_t method;
};

// Opens with a consistency check and reads each entry in full. If the archive cannot be opened the
// result is empty, so size assertions fail. A short or failed read stores a marker string instead
// of partial bytes.
std::vector<Entry> unzip(const fs::path& zipPath) {
    std::vector<Entry> entries;
    int error = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        // `st.size` is the uncompressed size, so the buffer fits the whole entry.
        std::string bytes(st.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_int64_t read = file ? zip_fread(file, bytes.data(), bytes.size()) : -1;
        if (file) zip_fclose(file);
        if (read != static_cast<zip_int64_t>(bytes.size())) bytes = "<unreadable>";
        entries.push_back({st.name, bytes, st.comp_method});
    }
    zip_close(archive);
    return entries;
}

// Bits 1-2 of the first entry's general purpose flags: 01 marks deflate at
// the highest level.
int deflateLevelBits(const fs::path& zipPath) {
    std::ifstream in(zipPath, std::ios::binary);
    unsigned char header[8] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    // Byte 6 of the local file header, after the 4-byte signature and the 2-byte version, is the
    // low byte of the general purpose flags. Shifting right by 1 and masking with 3 leaves bits
    // 1-2.
    return (header[6] >> 1) & 0x3;
}

// Archives through the main queue and counts the completions.
struct Outcome {
    int calls = 0;
    std::optional<FileLoggerZipError> error;
    bool onTestThread = false;
};

// The completion must not run during the `archiveFile` call itself, only when the queue is
// drained. After it has run once, the helper waits 50 and drains again, so that a second
// completion would be counted and `calls == 1` means exactly once.
Outcome archive(const fs::path& file) {
    zt::ManualMainQueue queue;
    Outcome outcome;
    const auto testThread = std::this_thread::get_id();
    FileLoggerZip::archiveFile(file, queue, [&](std::optional<FileLoggerZipError> error) {
        ++outcome.calls;
        outcome.error = std::move(error);
        outcome.onTestThread = std::this_thread::get_id() == testThread;
    });
    EXPECT_EQ(outcome.calls, 0) << "the completion must wait for the main queue";
    EXPECT_TRUE(queue.drainUntil([&] { return outcome.calls > 0; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    queue.drain();
    return outcome;
}

// The fixed seed makes the bytes the same on every run. Every third byte is random and the rest
// cycle through "log line\n": i=0 is random, i=1 is 'o', i=2 is 'g', i=3 is random. This gives
// data that is only partly compressible.
std::string mixedBytes(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i)
        bytes.push_back(i % 3 == 0 ? static_cast<char>(random() & 0xff) : "log line\n"[i % 9]);
    return bytes;
}

}  // namespace

TEST(FileLoggerZip, PacksTheFileUnderItsOwnNameBesideIt) {
    struct Case {
        std::string source;
        std::string zip;
        std::string bytes;
    };
    // The zip name replaces only the last extension, so a name with two dots keeps the first. A
    // name with no extension gets ".zip" appended. The entry always takes the source file's own
    // name. Empty content and content with an embedded NUL must come back byte for byte.
    const Case cases[] = {
        {"ZarvoTag_2019-03-05.1.txt", "ZarvoTag_2019-03-05.1.zip", "first line\nsecond line\n"},
        {"ZarvoTag_2019-03-05.txt", "ZarvoTag_2019-03-05.zip", mixedBytes(300000)},
        {"LOG", "LOG.zip", "no extension\n"},
        {"empty.txt", "empty.zip", ""},
        {"caf\xc3\xa9 log.txt", "caf\xc3\xa9 log.zip", std::string("nul\0byte", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        TempFolder folder;
        writeFile(folder.path() / c.source, c.bytes);

        Outcome outcome = archive(folder.path() / c.source);

        EXPECT_EQ(outcome.calls, 1);
        EXPECT_TRUE(outcome.onTestThread);
        EXPECT_FALSE(outcome.error.has_value()) << outcome.error->localizedDescription;
        auto entries = unzip(folder.path() / c.zip);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, c.source);
        EXPECT_EQ(entries[0].bytes, c.bytes);
        // Method and level are checked only when there are bytes to compress.
        if (!c.bytes.empty()) {
            EXPECT_EQ(entries[0].method, ZIP_CM_DEFLATE);
            EXPECT_EQ(deflateLevelBits(folder.path() / c.zip), 1);
        }
        // The source is only read.
        EXPECT_TRUE(fs::exists(folder.path() / c.source));
    }
}

TEST(FileLoggerZip, ReplacesAnExistingZip) {
    TempFolder folder;
    writeFile(folder.path() / "P2019-03-04.txt", "fresh\n");
    // The file already at the zip path is not a valid archive, so passing shows it is overwritten
    // rather than opened and added to.
    writeFile(folder.path() / "P2019-03-04.zip", "not a zip at all");

    Outcome outcome = archive(folder.path() / "P2019-03-04.txt");

    EXPECT_FALSE(outcome.error.has_value());
    auto entries = unzip(folder.path() / "P2019-03-04.zip");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].bytes, "fresh\n");
}

TEST(FileLoggerZip, ASourceThatCannotBeReadGivesTheAddErrorAndNoZip) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"missing", [](const fs::path&) {}},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path source = folder.path() / "P2019-03-04.1.txt";
        c.make(source);
        // Comparing the listing before and after shows that a failed run leaves neither a zip nor
        // a temporary file behind.
        const auto before = names(folder.path());

        Outcome outcome = archive(source);

        EXPECT_EQ(outcome.calls, 1);
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->domain, "FileLoggerZip");
        EXPECT_EQ(outcome.error->code, 0);
        EXPECT_EQ(outcome.error->localizedDescription,
                  "Failed to add file to the zip file at " + (folder.path() / "P2019-03-04.1.zip").string());
        // No zip and no temporary file left behind.
        EXPECT_EQ(names(folder.path()), before);
    }
}

TEST(FileLoggerZip, AFailedRunKeepsTheEarlierZip) {
    TempFolder folder;
    writeFile(folder.path() / "P2019-03-04.txt", "first\n");
    // The first run must succeed. The second then fails because the source is gone, and the zip
    // from the first run must still hold the first content.
    ASSERT_FALSE(archive(folder.path() / "P2019-03-04.txt").error);
    fs::remove(folder.path() / "P2019-03-04.txt");

    Outcome outcome = archive(folder.path() / "P2019-03-04.txt");

    ASSERT_TRUE(outcome.error.has_value());
    auto entries = unzip(folder.path() / "P2019-03-04.zip");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].bytes, "first\n");
}

TEST(FileLoggerZip, AZipThatCannotBeCreatedGivesTheCreateError) {
    // Readable, but nobody (root included) can create a file beside it.
    const fs::path source = "/proc/self/status";
    Outcome outcome = archive(source);

    EXPECT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->domain, "FileLoggerZip");
    EXPECT_EQ(outcome.error->localizedDescription, "Failed to create file at provided path /proc/self/status.zip");
    EXPECT_FALSE(fs::exists("/proc/self/status.zip"));
}

// All twelve jobs share one queue. Files with i%4==3 (i=3, 7, 11) are never written, so failures
// run alongside successes. Appending i keeps the names unique even where i%9 repeats; for example
// i=1 and i=10 both have digit 1.
TEST(FileLoggerZip, ManyJobsEachCompleteOnce) {
    TempFolder folder;
    zt::ManualMainQueue queue;
    constexpr int kJobs = 12;
    std::vector<int> calls(kJobs, 0);
    for (int i = 0; i < kJobs; ++i) {
        const fs::path file = folder.path() / ("P2019-03-0" + std::to_string(i % 9) + "." + std::to_string(i) + ".txt");
        if (i % 4 != 3) writeFile(file, mixedBytes(20000));
        FileLoggerZip::archiveFile(file, queue, [&calls, i](std::optional<FileLoggerZipError>) { ++calls[i]; });
    }
    auto allDone = [&] { return std::all_of(calls.begin(), calls.end(), [](int n) { return n > 0; }); };
    // After every job has reported, one more wait and drain catches any job that would complete a
    // second time.
    ASSERT_TRUE(queue.drainUntil(allDone, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    queue.drain();
    EXPECT_EQ(calls, std::vector<int>(kJobs, 1));
}
