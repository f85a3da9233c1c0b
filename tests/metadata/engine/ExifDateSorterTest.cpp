/*
 * Tests the service that orders image paths by capture date. Files are split into contiguous
 * chunks that are read on worker queues, and results come back through a main queue that the tests
 * drive by hand with ManualMainQueue. Dated files are sorted ascending ahead of undated ones,
 * which keep their input order. A date reader can be injected, so most tests use file names as
 * dates; one suite reads real JPEG, PNG and HEIC files and checks the JPEG fast reader against the
 * full property read. Also covered: a newer sort drops an older one, progress waits half a second,
 * and the shared instance completes even before it is configured.
 */
#include <gtest/gtest.h>

#include <thread>

#include "metadata/engine/ExifDateSorterService.h"
#include "platform/base/PrintLine.h"
#include "platform/exiv2/ImageProperties.h"
#include "platform/fakes/ManualMainQueue.h"
#include "platform/exiv2/EmbeddedMetadata.h"
#include "tests/metadata/engine/TestImages.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using Chunk = ExifDateSorterExtractionWorker::Chunk;

// Returns the length of each chunk and checks that the chunks tile the range with no gap or
// overlap: the first begins at 0 and each begins where the previous one ended.
std::vector<std::size_t> sizes(const std::vector<Chunk>& chunks) {
    std::vector<std::size_t> result;
    std::size_t expectedBegin = 0;
    for (const auto& c : chunks) {
        EXPECT_EQ(c.begin, expectedBegin);
        expectedBegin = c.end;
        result.push_back(c.end - c.begin);
    }
    return result;
}

TEST(ExifDateSorterChunks, ChunkArithmetic) {
    struct Case {
        std::size_t files;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {0, {0}},
        {1, {1}},
        {50, {50}},
        {51, {25, 26}},
        {100, {50, 50}},
        {101, {50, 51}},
        {250, {83, 83, 84}},
        {1000, {200, 200, 200, 200, 200}},
        {1003, {200, 200, 200, 200, 203}},
    };
    // In this table any remainder goes to the last chunk: 250 files in 3 chunks are 83, 83 and 84,
    // and 1003 in 5 are four of 200 and one of 203. Zero files still gives one empty chunk.
    for (const auto& c : cases) EXPECT_EQ(sizes(ExifDateSorterExtractionWorker::chunks(c.files)), c.sizes) << c.files;
    // rfind with position 0 can only match at the start, so this checks that the label for queue 3
    // begins with the prefix.
    EXPECT_EQ(ExifDateSorterService::queueLabel(3).rfind("queue3.exifextracting.", 0), 0u);
}

// Dates by file name: "d<seconds>" is dated, anything else is not.
std::optional<TimePoint> fakeDate(const fs::path& file) {
    std::string name = file.filename().string();
    if (name.empty() || name[0] != 'd') return std::nullopt;
    // The digits after 'd' become seconds from the clock's epoch, so "/p/d30" sorts before
    // "/p/d100".
    return TimePoint(std::chrono::seconds(std::stoll(name.substr(1))));
}

TEST(ExifDateSorter, SortsDatedFilesByDateThenUndatedInTheirOrder) {
    auto main = std::make_shared<ManualMainQueue>();
    ExifDateSorterService service(main, fakeDate);
    // 260 files: three chunks on three queues.
    std::vector<fs::path> files;
    // 7919 mod 1000 is 919, which shares no factor with 1000, so the 250 dates from 10 to 1009
    // seconds are all distinct and arrive out of order.
    for (int i = 0; i < 250; ++i) files.push_back("/p/d" + std::to_string((i * 7919) % 1000 + 10));
    for (int i = 0; i < 10; ++i) files.push_back("/p/x" + std::to_string(i));
    std::optional<std::vector<fs::path>> sorted;
    service.sort(files, nullptr, [&](std::vector<fs::path> result) { sorted = std::move(result); });
    // drainUntil runs posted main-queue work until the completion has fired; the assertion fails
    // if it never does.
    ASSERT_TRUE(main->drainUntil([&] { return sorted.has_value(); }));
    ASSERT_EQ(sorted->size(), files.size());
    // Comparing each file only with its neighbour is enough to prove that the first 250 are in
    // nondecreasing date order.
    for (std::size_t i = 1; i < 250; ++i) EXPECT_LE(*fakeDate((*sorted)[i - 1]), *fakeDate((*sorted)[i]));
    std::vector<fs::path> undated(sorted->begin() + 250, sorted->end());
    std::vector<fs::path> undatedInput(files.begin() + 250, files.end());
    EXPECT_EQ(undated, undatedInput);

    std::optional<std::vector<fs::path>> empty;
    // An empty input still completes through the main queue, with an empty list.
    service.sort({}, nullptr, [&](std::vector<fs::path> result) { empty = std::move(result); });
    ASSERT_TRUE(main->drainUntil([&] { return empty.has_value(); }));
    EXPECT_TRUE(empty->empty());
}

TEST(ExifDateSorter, TheSharedSorterCompletesWhateverTheOrderOfStartUp) {
    // Used before it is configured: it completes at once with the files as
    // given and a line, instead of never.
    const std::vector<fs::path> files = {"/p/d30", "/p/d10", "/p/x"};
    PrintLineCapture capture;
    std::optional<std::vector<fs::path>> early;
    // No drain runs before the check below, so the unconfigured completion must run inside sort
    // itself.
    ExifDateSorterService::shared().sort(files, nullptr, [&](std::vector<fs::path> result) { early = std::move(result); });
    ASSERT_TRUE(early);
    EXPECT_EQ(*early, files);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"Sorting by capture date is not set up: the files keep their order"});

    // Configured afterwards, the same instance sorts through its queue.
    auto main = std::make_shared<ManualMainQueue>();
    ExifDateSorterService::configureShared(main, fakeDate);
    std::optional<std::vector<fs::path>> sorted;
    ExifDateSorterService::shared().sort(files, nullptr, [&](std::vector<fs::path> result) { sorted = std::move(result); });
    ASSERT_TRUE(main->drainUntil([&] { return sorted.has_value(); }));
    // With fakeDate, d10 precedes d30 and the undated x stays last.
    EXPECT_EQ(*sorted, (std::vector<fs::path>{"/p/d10", "/p/d30", "/p/x"}));
}

TEST(ExifDateSorter, ASecondSortReplacesTheFirst) {
    auto main = std::make_shared<ManualMainQueue>();
    std::atomic<bool> slow{true};
    ExifDateSorterService service(main, [&](const fs::path& file) {
        // Each read sleeps 1 ms while slow is set, so the 200-file first sort is still running
        // when the second call replaces it.
        if (slow.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return fakeDate(file);
    });
    std::vector<fs::path> first;
    for (int i = 0; i < 200; ++i) first.push_back("/p/d" + std::to_string(i));
    int firstCalls = 0;
    std::optional<std::vector<fs::path>> second;
    service.sort(first, nullptr, [&](std::vector<fs::path>) { ++firstCalls; });
    service.sort({"/p/d5", "/p/d3"}, nullptr, [&](std::vector<fs::path> result) { second = std::move(result); });
    // Clearing slow lets the second sort, and any leftover work of the first, finish quickly.
    slow.store(false);
    ASSERT_TRUE(main->drainUntil([&] { return second.has_value(); }));
    // The pause and the extra drain give a late completion of the first sort time to be posted and
    // run, so firstCalls staying 0 shows it was dropped, not just delayed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    main->drain();
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(*second, (std::vector<fs::path>{"/p/d3", "/p/d5"}));
}

TEST(ExifDateSorter, ProgressOnlyAfterHalfASecondAndNeverAfterCancelOrCompletion) {
    auto main = std::make_shared<ManualMainQueue>();
    std::atomic<bool> release{false};
    // The reader spins until release is set, holding each sort in progress for as long as the test
    // needs.
    ExifDateSorterService service(main, [&](const fs::path& file) {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return fakeDate(file);
    });
    int progress = 0, completions = 0;
    // Cancelled before 0.5 s: neither progress nor completion.
    service.sort({"/p/d1"}, [&] { ++progress; }, [&](std::vector<fs::path>) { ++completions; });
    // advance moves the manual queue's clock by that many milliseconds and runs what falls due;
    // 499 stays just short of the half-second progress point.
    main->advance(499);
    service.cancel();
    main->advance(1000);
    release.store(true);
    // Once released, the worker finishes within the pause; the advance that follows would run
    // anything it posted, and after cancel nothing may fire.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    main->advance(1000);
    EXPECT_EQ(progress, 0);
    EXPECT_EQ(completions, 0);

    // Still running at 0.5 s: progress once, then the completion.
    release.store(false);
    // Release was set back to false just before, so this sort is still blocked when the clock
    // reaches 500 ms.
    service.sort({"/p/d1"}, [&] { ++progress; }, [&](std::vector<fs::path>) { ++completions; });
    main->advance(499);
    EXPECT_EQ(progress, 0);
    main->advance(1);
    // 499 + 1 reaches exactly 500 ms, and progress fires once.
    EXPECT_EQ(progress, 1);
    release.store(true);
    ASSERT_TRUE(main->drainUntil([&] { return completions == 1; }));
    // Two more seconds after completion bring no further progress call.
    main->advance(2000);
    EXPECT_EQ(progress, 1);

    // Completed within 0.5 s: no progress at all.
    service.sort({"/p/d1"}, [&] { ++progress; }, [&](std::vector<fs::path>) { ++completions; });
    // The reader is already released here, so the sort finishes during the drain without the clock
    // moving, and progress never fires.
    ASSERT_TRUE(main->drainUntil([&] { return completions == 2; }));
    main->advance(2000);
    EXPECT_EQ(progress, 1);
}

class ExifDateSorterRealFiles : public ::testing::Test {
protected:
    // Runs once for the suite: it sets the process time zone to UTC, so any conversion of EXIF
    // date text through local time gives the same result on every machine, and sets up both
    // metadata back ends before any file is read.
    static void SetUpTestSuite() {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        initializeImageProperties();
        initializeEmbeddedMetadata();
    }
    test::TempDir dir;
};

TEST_F(ExifDateSorterRealFiles, DatedJpegPngAndHeicInDateOrderThenUndated) {
    // The PNG and HEIC bases are converted from this JPEG, so every format holds the same picture
    // and the copies differ only in the date written.
    ASSERT_TRUE(test::makeJpeg(dir / "base.jpg"));
    ASSERT_TRUE(test::convertImage(dir / "base.jpg", dir / "base.png"));
    // Copies a base file under a new name and, when a date is given, writes it as DateTimeOriginal
    // with exiftool; an empty date leaves the copy undated.
    auto make = [&](const std::string& name, const fs::path& from, const std::string& date) {
        fs::copy_file(from, dir / name);
        if (!date.empty()) {
            EXPECT_TRUE(test::exiftool({"-DateTimeOriginal=" + date}, dir / name)) << name;
        }
        return dir / name;
    };
    ASSERT_TRUE(test::makeHeic(dir / "base.png", dir / "base.heic"));
    fs::path jpeg2019 = make("jpeg2019.jpg", dir / "base.jpg", "2019:07:04 10:00:00");
    fs::path png2015 = make("png2015.png", dir / "base.png", "2015:01:02 03:04:05");
    fs::path heic2021 = make("heic2021.heic", dir / "base.heic", "2021:12:31 23:59:59");
    fs::path jpeg2001 = make("jpeg2001.jpg", dir / "base.jpg", "2001:01:01 00:00:00");
    fs::path badDate = make("bad.jpg", dir / "base.jpg", "");
    // February 31 is not a real day, so this file carries a DateTimeOriginal that cannot be read
    // as a date and must sort as undated.
    ASSERT_TRUE(test::exiftool({"-DateTimeOriginal=2020:02:31 10:00:00"}, badDate));
    fs::path undated = make("undated.jpg", dir / "base.jpg", "");
    fs::path text = dir / "text.jpg";
    // A .jpg name over text content checks that files that are not images fall among the undated.
    test::writeAll(text, "not an image");

    auto main = std::make_shared<ManualMainQueue>();
    ExifDateSorterService service(main);
    std::optional<std::vector<fs::path>> sorted;
    service.sort({text, jpeg2019, badDate, heic2021, png2015, undated, jpeg2001}, nullptr,
                 [&](std::vector<fs::path> result) { sorted = std::move(result); });
    ASSERT_TRUE(main->drainUntil([&] { return sorted.has_value(); }));
    // The four dated files come first by date across all three formats; text, badDate and undated
    // follow in the order they were passed in.
    EXPECT_EQ(*sorted, (std::vector<fs::path>{jpeg2001, png2015, jpeg2019, heic2021, text, badDate, undated}));

    // The JPEG fast path reads what the full read of the properties reads, in
    // both byte orders and on a damaged EXIF block.
    fs::path little = make("little.jpg", dir / "base.jpg", "");
    ASSERT_TRUE(test::exiftool({"-ExifByteOrder=Little-endian", "-DateTimeOriginal=2018:05:06 07:08:09"}, little));
    std::string jpeg = test::readAll(dir / "base.jpg");
    // The block is 10 + 4 + 40 = 54 bytes: a header, four further bytes and 40 filler bytes.
    std::string segment = std::string("Exif\0\0II*\0", 10) + std::string("\xF0\xFF\0\0", 4) + std::string(40, 'z');
    // A new segment with marker bytes FF E1 goes right after the file's first two bytes; its
    // big-endian length counts its own two bytes, so 54 + 2 = 56 is written as 0x00 then 0x38.
    std::string damagedBytes = jpeg.substr(0, 2) + "\xFF\xE1" + std::string(1, static_cast<char>((segment.size() + 2) >> 8)) +
                               std::string(1, static_cast<char>((segment.size() + 2) & 0xFF)) + segment + jpeg.substr(2);
    fs::path damaged = dir / "damaged.jpg";
    test::writeAll(damaged, damagedBytes);
    EXPECT_EQ(readJpegDateTimeOriginal(little).dateTimeOriginal, "2018:05:06 07:08:09");
    // For every JPEG, including undated and damaged ones, the fast reader must agree with the full
    // read, and both give nullopt when no date is found.
    for (const auto& file : {jpeg2019, jpeg2001, badDate, undated, little, damaged}) {
        JpegDateText fast = readJpegDateTimeOriginal(file);
        ASSERT_TRUE(fast.isJpeg);
        std::optional<std::string> full;
        // The full read goes from the first image's properties into the {Exif} dictionary and
        // takes DateTimeOriginal only when it is text.
        if (auto properties = imageProperties().copyPropertiesAtIndex0(file.string())) {
            if (auto exif = findProperty(*properties, "{Exif}"); exif && exif->dictionary()) {
                if (auto value = findProperty(*exif->dictionary(), "DateTimeOriginal"); value && value->text())
                    full = *value->text();
            }
        }
        EXPECT_EQ(fast.dateTimeOriginal, full) << file;
    }
    // A PNG and a missing file are both reported as not JPEG, rather than as a JPEG without a
    // date.
    EXPECT_FALSE(readJpegDateTimeOriginal(png2015).isJpeg);
    EXPECT_FALSE(readJpegDateTimeOriginal(dir / "missing.jpg").isJpeg);
}

TEST(ExifDateSorterJpegFastPath, AnEmptyExifBlockHoldsNoDate) {
    // "Exif\0\0" and nothing after it: an empty payload, nothing to copy.
    TempFolder temp;
    const fs::path file = temp.path() / "empty-exif.jpg";
    // The explicit length of 14 keeps the embedded zero bytes, which the constructor without a
    // length would stop at.
    test::writeAll(file, std::string("\xFF\xD8\xFF\xE1\x00\x08" "Exif\0\0" "\xFF\xD9", 14));
    const JpegDateText fast = readJpegDateTimeOriginal(file);
    EXPECT_TRUE(fast.isJpeg);
    // The file still counts as a JPEG, but it yields no date.
    EXPECT_FALSE(fast.dateTimeOriginal);
}

}  // namespace
}  // namespace zt
