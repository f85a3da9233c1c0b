// Reading the fixtures from many threads at once gives what one thread gives.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "metadata/reading/ReadImageTagsService.h"

namespace zt {
namespace {

using Snapshot = std::map<std::string, std::string>;

// Flattens tags to name → string, writing "(none)" where a tag has no string value, so two reads
// compare by content.
Snapshot snapshot(const TagDictionary& tags) {
    Snapshot out;
    for (const auto& [name, tag] : tags) out[name] = tag.stringValue().value_or("(none)");
    return out;
}

TEST(ConcurrentReading, EightThreadsReadTheSameAsOne) {
    initializeImageProperties();
    const std::vector<std::string> files = {
        "exif-iptc-gps.jpg",    "exif-iptc-gps.png",        "exif-iptc-gps.tif",    "exif-iptc-gps.heic",
        "iptc-latin1-cafe.jpg", "iptc-utf8-lodz.jpg",       "iptc-only-caption.jpg", "xmp-only-keywords.jpg",
        "gps-zero-denominator.jpg", "not-an-image.txt",     "broken-truncated.jpg", "no-such-file.jpg"};
    // The reference results are read on one thread first, one per file. The list includes a
    // non-image, a truncated file and a missing file, so error results are compared as well.
    std::vector<Snapshot> expected;
    for (const auto& file : files) {
        expected.push_back(snapshot(ReadImageTagsService(std::string(ZT_FIXTURES) + "/" + file).readTags()));
    }
    // Without at least one non-empty result, empty snapshots would match trivially and the test
    // would prove nothing.
    ASSERT_FALSE(expected.front().empty());

    // The counter is atomic because all eight threads increment it.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 25; ++round) {
                for (std::size_t i = 0; i < files.size(); ++i) {
                    // Each thread starts at a different file. For example, thread 3 begins with
                    // file 3 and wraps to file 0 after file 11, so different files are read at the
                    // same moment.
                    const std::size_t k = (i + static_cast<std::size_t>(t)) % files.size();
                    const auto tags = ReadImageTagsService(std::string(ZT_FIXTURES) + "/" + files[k]).readTags();
                    if (snapshot(tags) != expected[k]) ++mismatches;
                }
            }
        });
    }
    // All threads are joined before the count is read.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace zt
