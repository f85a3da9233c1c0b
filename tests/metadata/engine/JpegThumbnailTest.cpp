/*
 * Tests the direct JPEG thumbnail path against the general decoder. jpeg() draws the shared test
 * scene into a TIFF, has vips save it as a JPEG with any save options added to the file name, and
 * then lets exiftool rewrite tags such as orientation. The tests compare squares from
 * plainJpegSquare and VipsThumbnailRenderer with the reference square by mean difference. They
 * check that the direct path refuses anything but a plain complete JPEG while the renderer still
 * draws what the general decoder can. They also check that readJpegFrame reads size, scan order
 * and sampling from the header alone.
 */
#include <gtest/gtest.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/vips/JpegThumbnail.h"
#include "platform/vips/VipsThumbnailRenderer.h"
#include "tests/metadata/engine/TestImages.h"
#include "tests/metadata/engine/ThumbnailComparison.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using test::Rgb;
using test::TempDir;

using test::meanDifference;
using test::reference;
using test::scene;

class JpegThumbnails : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(initializeVips()); }
    // exiftool runs after the save, so an orientation tag changes only metadata and the stored
    // pixels stay unturned. saveOptions uses vips' bracket syntax on the file name, for example
    // "[interlace]" or "[Q=90]".
    fs::path jpeg(const std::string& name, int width, int height, std::vector<std::string> exiftoolArgs = {},
                  const std::string& saveOptions = "") {
        fs::path tiff = dir / (name + ".tif"), out = dir / (name + ".jpg");
        test::writeTiff(tiff, width, height, scene);
        EXPECT_TRUE(test::run({"vips", "copy", tiff.string(), out.string() + saveOptions}) == 0);
        if (!exiftoolArgs.empty()) {
            EXPECT_TRUE(test::exiftool(exiftoolArgs, out));
        }
        return out;
    }
    TempDir dir;
};

TEST_F(JpegThumbnails, LookLikeTheGeneralDecodersCentreSquareUpright) {
    struct Case {
        const char* name;
        int width, height, side;
        std::vector<std::string> exiftool;
        std::string save;
    } cases[] = {
        {"wide", 640, 480, 275, {}, ""},
        {"tall", 480, 640, 275, {}, ""},
        {"square", 300, 300, 300, {}, ""},
        {"large", 2400, 1600, 275, {}, ""},  // decoded at a quarter of its size
        {"progressive", 900, 700, 200, {}, "[interlace]"},
        {"grey", 500, 400, 150, {}, "[Q=90]"},
        {"turned-6", 640, 480, 275, {"-Orientation#=6"}, ""},
        {"turned-8", 480, 640, 120, {"-Orientation#=8"}, ""},
        {"turned-3", 700, 500, 275, {"-Orientation#=3"}, ""},
        {"turned-5", 500, 700, 100, {"-Orientation#=5"}, ""},
        {"plasma", 640, 480, 275, {}, ""},  // photograph-like noise at every scale
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file = jpeg(c.name, c.width, c.height, c.exiftool, c.save);
        // The grey case swaps its colour JPEG for a one-band b-w copy. The plasma case overwrites
        // the file with a noise image of the same 640 x 480 size, so that case's width, height and
        // side still hold.
        if (std::string(c.name) == "grey") {
            ASSERT_EQ(test::run({"vips", "colourspace", file.string(), (dir / "b-w.jpg").string(), "b-w"}), 0);
            file = dir / "b-w.jpg";
        }
        if (std::string(c.name) == "plasma") {
            ASSERT_EQ(test::run({"convert", "-seed", "7", "-size", "640x480", "plasma:fractal", "-quality", "85",
                                 file.string()}),
                      0);
        }
        // The direct path must accept every one of these plain files, including progressive, grey
        // and turned ones, and give exactly side x side pixels.
        ImageRef fast = plainJpegSquare(file, c.side);
        ASSERT_TRUE(fast);
        ASSERT_EQ(fast->width, c.side);
        ASSERT_EQ(fast->height, c.side);
        ImageRef general = reference(file, c.side);
        ASSERT_TRUE(general);
        ASSERT_EQ(general->width, c.side);
        const double difference = meanDifference(*fast, *general);
        EXPECT_LT(difference, 3.0);
        std::printf("%s: mean difference %.2f\n", c.name, difference);
        // The renderer's pixels must equal the direct path's byte for byte, not just by mean
        // difference. So for these files the renderer must give the same pixels as
        // plainJpegSquare.
        ImageRef rendered = VipsThumbnailRenderer().squareThumbnail(file, c.side);
        ASSERT_TRUE(rendered);
        EXPECT_EQ(rendered->pixels, fast->pixels);
    }
}

// Every EXIF orientation, with the margin beside the centre square odd and
// even, wide and tall: the square is where it lies in the upright picture,
// through the direct path (JPEG) and the general one (TIFF). An odd margin
// has one more column on one side, so cutting in stored order and turning
// after lands one pixel off for the turns that run an axis backwards.
TEST_F(JpegThumbnails, EveryOrientationCutsTheUprightPicturesCentreSquare) {
    struct Shape {
        const char* name;
        // Worked margins: wide-odd gives round(640 * 400 / 480) = round(533.3) = 533, so 133
        // columns lie beside the square. wide-even gives 640 * 240 / 480 = 320, so 80. The tall
        // shapes mirror these along rows.
        int width, height, side;  // margin: round(longer * side / shorter) - side
    } shapes[] = {
        {"wide-odd", 640, 480, 400},   // 133
        {"wide-even", 640, 480, 240},  // 80
        {"tall-odd", 480, 640, 400},
        {"tall-even", 480, 640, 240},
    };
    for (const auto& shape : shapes) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const std::string name = std::string(shape.name) + "-" + std::to_string(orientation);
            SCOPED_TRACE(name);
            const fs::path jpegFile = jpeg(name, shape.width, shape.height, {"-Orientation#=" + std::to_string(orientation)});
            const fs::path tiffFile = dir / (name + "-general.tif");
            // The TIFF gets the same orientation and is held to the same upright square by the
            // same comparison, so both the JPEG and the TIFF path are checked.
            test::writeTiff(tiffFile, shape.width, shape.height, scene, orientation);
            for (const fs::path& file : {jpegFile, tiffFile}) {
                ImageRef ours = VipsThumbnailRenderer().squareThumbnail(file, shape.side);
                ImageRef theirs = reference(file, shape.side);
                ASSERT_TRUE(ours && theirs);
                ASSERT_EQ(ours->width, shape.side);
                ASSERT_EQ(ours->height, shape.side);
                ASSERT_EQ(theirs->width, shape.side);
                ASSERT_EQ(theirs->height, shape.side);
                const double difference = meanDifference(*ours, *theirs);
                std::printf("%s %s: mean difference %.2f\n", name.c_str(), file.extension().c_str(), difference);
                // The bound here is tighter than the 3.0 of the first test, because a square cut
                // one pixel off would show up as a difference above 1.5.
                EXPECT_LT(difference, 1.5) << file.filename();
            }
        }
    }
}

TEST_F(JpegThumbnails, AnythingButAPlainCompleteJpegIsLeftToTheGeneralDecoders) {
    fs::path whole = jpeg("whole", 640, 480);
    const std::string bytes = test::readAll(whole);
    // The first two thirds of the file give a cut picture. The damaged copy has 64 bytes from its
    // middle overwritten with 0xFF, which keeps the header whole but spoils the coded data.
    test::writeAll(dir / "cut.jpg", bytes.substr(0, bytes.size() * 2 / 3));
    std::string damaged = bytes;
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) damaged[i] = static_cast<char>(0xFF);
    test::writeAll(dir / "damaged.jpg", damaged);
    jpeg("profile", 640, 480, {}, "[profile=srgb]");
    jpeg("tiny", 200, 100);
    fs::path tiff = dir / "whole.tif";
    ASSERT_TRUE(test::convertImage(tiff, dir / "picture.png"));
    // The CMYK picture goes through a file in vips' own format and is then saved as a JPEG, so
    // that its colour space reaches the JPEG saver.
    ASSERT_EQ(test::run({"vips", "colourspace", tiff.string(), (dir / "cmyk.v").string(), "cmyk"}), 0);
    ASSERT_EQ(test::run({"vips", "copy", (dir / "cmyk.v").string(), (dir / "cmyk.jpg").string()}), 0);
    struct Case {
        fs::path file;
        // This is false only where no path at all gives a thumbnail, as with the fixture that is
        // cut short and with the file that does not exist.
        bool generalMakesOne;  // what the gallery shows in the end
    } cases[] = {
        {dir / "cut.jpg", true},       // the general decoder shows what there is
        {dir / "damaged.jpg", true},
        {dir / "profile.jpg", true},   // colours go through the profile
        {dir / "tiny.jpg", true},      // shorter side below the thumbnail's: grown there
        {dir / "picture.png", true},
        {dir / "cmyk.jpg", true},
        {fs::path(ZT_FIXTURES) / "broken-truncated.jpg", false},
        {dir / "missing.jpg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        // The direct path must refuse every case, both by path and from bytes in memory. Whether a
        // thumbnail exists at all is left to the renderer's general path.
        EXPECT_FALSE(plainJpegSquare(c.file, 150));
        EXPECT_EQ(static_cast<bool>(VipsThumbnailRenderer().squareThumbnail(c.file, 150)), c.generalMakesOne);
        // A missing file reaches the byte overload as an empty buffer, which must be refused as
        // well.
        const std::string content = fs::is_regular_file(c.file) ? test::readAll(c.file) : std::string();
        EXPECT_FALSE(plainJpegSquare(reinterpret_cast<const std::uint8_t*>(content.data()), content.size(), 150));
    }
}

TEST_F(JpegThumbnails, FrameHeaderTellsSizeScanOrderAndSamplesWithoutDecoding) {
    // The EXIF block carries its own 160 x 120 JPEG thumbnail. The reader must therefore report
    // the main frame's 640 x 480, not the first frame it meets.
    const fs::path whole = jpeg("frame", 640, 480, {"-Make=Camera", "-ThumbnailImage<=" + jpeg("small", 160, 120).string()});
    jpeg("progressive", 640, 480, {}, "[interlace]");
    jpeg("full", 300, 200, {}, "[Q=95,subsample-mode=off]");
    ASSERT_EQ(test::run({"vips", "colourspace", (dir / "frame.tif").string(), (dir / "grey.v").string(), "b-w"}), 0);
    ASSERT_EQ(test::run({"vips", "copy", (dir / "grey.v").string(), (dir / "grey.jpg").string()}), 0);
    const std::string bytes = test::readAll(whole);
    test::writeAll(dir / "headless.jpg", bytes.substr(0, 200));  // cut inside the EXIF block
    struct Case {
        const char* name;
        // samplesPerPixel counts luma plus chroma samples per pixel. For 4:2:0 that is 1 + 0.25 +
        // 0.25 = 1.5, for unsubsampled 4:4:4 it is 3, and for one-band grey it is 1.
        std::optional<JpegFrame> expected;
    } cases[] = {
        {"frame.jpg", JpegFrame{640, 480, false, 1.5}},  // 4:2:0, behind an EXIF block with a thumbnail
        {"progressive.jpg", JpegFrame{640, 480, true, 1.5}},
        {"full.jpg", JpegFrame{300, 200, false, 3}},
        {"grey.jpg", JpegFrame{640, 480, false, 1}},
        {"headless.jpg", std::nullopt},
        {"frame.tif", std::nullopt},
        {"missing.jpg", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = readJpegFrame(dir / c.name);
        // Presence must match first; the fields are compared only when a frame was found, since a
        // TIFF, a missing file or a cut header must give no frame.
        ASSERT_EQ(frame.has_value(), c.expected.has_value());
        if (!frame) continue;
        EXPECT_EQ(frame->width, c.expected->width);
        EXPECT_EQ(frame->height, c.expected->height);
        EXPECT_EQ(frame->progressive, c.expected->progressive);
        EXPECT_DOUBLE_EQ(frame->samplesPerPixel, c.expected->samplesPerPixel);
    }
}

}  // namespace
}  // namespace zt
