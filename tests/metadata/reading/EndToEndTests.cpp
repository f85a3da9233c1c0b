// A record written through the real exiftool and read back through the image
// properties gives the same record, for every image type the gallery shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "metadata/exiftool/ExifWorker.h"
#include "metadata/reading/ReadImageTagsService.h"
#include "metadata/reading/ReadableMetadata.h"
#include "platform/base/ExifDate.h"
#include "tests/metadata/reading/TestSetup.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using testing_support::localDate;

// The fixture is parameterized by a fixture file name. Each test writes to a copy, so the fixtures
// themselves are never changed.
class RoundTrip : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // The folder name includes the pid, so separate test processes do not collide. Tests
        // within one process reuse the folder, and copyOf overwrites any earlier copy.
        folder_ = fs::temp_directory_path() / ("zt-reading-e2e-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps TearDown from throwing if removal fails.
        fs::remove_all(folder_, ec);
    }
    fs::path copyOf(const std::string& name) {
        const fs::path target = folder_ / name;
        fs::copy_file(fs::path(ZT_FIXTURES) / name, target, fs::copy_options::overwrite_existing);
        return target;
    }
    fs::path folder_;
};

TEST_P(RoundTrip, WrittenRecordReadsBackTheSame) {
    const fs::path image = copyOf(GetParam());
    const auto date = localDate(2019, 3, 4, 5, 6, 7);
    const auto gpsTime = localDate(2000, 1, 1, 17, 45, 30);
    // The negative longitude checks that the sign survives the write and the read.
    const auto place = ZVCorvane::corvaneUsingSublocation("Nyhavn", "København", "Hovedstaden", "Danmark", "DK",
                                                          ZVLocation::locationUsing(55.6797, -12.5907, gpsTime));
    const Metadata written(date, "Harbour at dawn", std::vector<std::string>{"Zoë", "Łukasz"}, place);

    // The call passes no failure string, so only the boolean result is checked.
    ASSERT_TRUE(ExifWorker::shared().writeTags(written.makeTags(), image));

    const Metadata read(ReadImageTagsService(image.string()).readTags());
    EXPECT_EQ(read.date, date);
    EXPECT_EQ(read.describe, "Harbour at dawn");
    EXPECT_EQ(read.people, (std::vector<std::string>{"Zoë", "Łukasz"}));
    ASSERT_TRUE(read.place);
    EXPECT_EQ(read.place->sublocation, "Nyhavn");
    EXPECT_EQ(read.place->city, "København");
    EXPECT_EQ(read.place->state, "Hovedstaden");
    EXPECT_EQ(read.place->country, "Danmark");
    ASSERT_TRUE(read.place->location);
    // Exact double equality: the value read back must match the written literal exactly.
    EXPECT_EQ(read.place->location->latitude, 55.6797);
    EXPECT_EQ(read.place->location->longitude, -12.5907);
    EXPECT_EQ(read.place->location->timestamp(), gpsTime);

    // Writing what was read changes nothing: the GPS time survives a save.
    ASSERT_TRUE(ExifWorker::shared().writeTags(read.makeTags(), image));
    const Metadata again(ReadImageTagsService(image.string()).readTags());
    ASSERT_TRUE(again.place && again.place->location);
    EXPECT_EQ(again.place->location->timestamp(), gpsTime);
    EXPECT_EQ(again.describe, "Harbour at dawn");
}

TEST_P(RoundTrip, ClearedFieldsReadBackAsNone) {
    const fs::path image = copyOf(GetParam());
    // The record has no date, no description, an empty people list and no place.
    const Metadata cleared(std::nullopt, std::nullopt, std::vector<std::string>{}, nullptr);
    ASSERT_TRUE(ExifWorker::shared().writeTags(cleared.makeTags(), image));
    const auto read = ReadableMetadata::read(image.string());
    EXPECT_FALSE(read->metadata()->date);
    EXPECT_FALSE(read->metadata()->describe);
    // An empty people list reads back as absent rather than as an empty list.
    EXPECT_FALSE(read->metadata()->people);
    // Without a place in the record the file keeps its place.
    ASSERT_TRUE(read->metadata()->place);
    // The fixtures carry Paris as their city, and writing a record without a place leaves it in
    // the file.
    EXPECT_EQ(read->metadata()->place->city, "Paris");
}

// A file with no place of its own: every place text must still be written.
class BareFile : public RoundTrip {};

// TEST_F runs this once, unparameterized, and still uses RoundTrip's per-pid folder setup and
// teardown.
TEST_F(BareFile, APlaceWrittenIntoAHeicWithoutMetadataReadsBack) {
    const fs::path image = copyOf("no-metadata.heic");
    // This location has no timestamp.
    const auto place = ZVCorvane::corvaneUsingSublocation("Nyhavn", "København", "Hovedstaden", "Danmark", "DK",
                                                          ZVLocation::locationUsing(55.6797, 12.5907, std::nullopt));
    const Metadata written(std::nullopt, "Harbour", std::vector<std::string>{"Zoë"}, place);
    ASSERT_TRUE(ExifWorker::shared().writeTags(written.makeTags(), image));

    const Metadata read(ReadImageTagsService(image.string()).readTags());
    EXPECT_EQ(read.describe, "Harbour");
    EXPECT_EQ(read.people, std::vector<std::string>{"Zoë"});
    ASSERT_TRUE(read.place);
    EXPECT_EQ(read.place->sublocation, "Nyhavn");
    EXPECT_EQ(read.place->city, "København");
    EXPECT_EQ(read.place->state, "Hovedstaden");
    EXPECT_EQ(read.place->country, "Danmark");
    ASSERT_TRUE(read.place->location);
    EXPECT_EQ(read.place->location->latitude, 55.6797);
}

// Each TEST_P of RoundTrip runs once for each of these four files.
INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip,
                         ::testing::Values("exif-iptc-gps.jpg", "exif-iptc-gps.png", "exif-iptc-gps.tif",
                                           "exif-iptc-gps.heic"));

}  // namespace
}  // namespace zt
