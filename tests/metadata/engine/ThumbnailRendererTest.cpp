#include <gtest/gtest.h>

#include <thread>

#include "platform/vips/VipsThumbnailRenderer.h"
#include "tests/metadata/engine/TestImages.h"

// libvips and GLib are not built for the race detector; their own locking is
// invisible to it.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libvips.so\nrace:libglib-2.0.so\nrace:libgobject-2.0.so\n";
}

namespace zt {
namespace {

namespace fs = std::filesystem;
using test::Rgb;
using test::TempDir;

Rgb pixelAt(const RgbaImage& image, int x, int y) {
    const auto* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return Rgb{p[0], p[1], p[2]};
}

bool near(Rgb a, Rgb b, int tolerance = 40) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

constexpr Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};

// 400 x 300: red and blue bands of 50 columns left and right of a green centre
// exactly as wide as the image is high.
fs::path makeBands(const TempDir& dir, const std::string& name) {
    fs::path tiff = dir / (name + ".tif");
    test::writeTiff(tiff, 400, 300, [](int x, int) { return x < 50 ? red : x >= 350 ? blue : green; });
    return tiff;
}

class VipsThumbnails : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(initializeVips()); }
    VipsThumbnailRenderer renderer;
    TempDir dir;
};

TEST_F(VipsThumbnails, CentreSquareOfTheRequestedSideInEveryFormat) {
    fs::path tiff = makeBands(dir, "bands");
    ASSERT_TRUE(test::convertImage(tiff, dir / "bands.png"));
    ASSERT_TRUE(test::convertImage(tiff, dir / "bands.jpg"));
    ASSERT_TRUE(test::makeHeic(dir / "bands.png", dir / "bands.heic"));
    // Smaller than every side asked: its centre square alone is grown, so the
    // bands beside it do not bleed in.
    test::writeTiff(dir / "small.tif", 12, 4, [](int x, int) { return x < 4 ? red : x >= 8 ? blue : green; });
    ASSERT_TRUE(test::convertImage(dir / "small.tif", dir / "small.png"));
    for (const char* name : {"bands.tif", "bands.png", "bands.jpg", "bands.heic", "small.tif", "small.png"}) {
        for (int side : {40, 150, 400}) {
            SCOPED_TRACE(std::string(name) + " side " + std::to_string(side));
            ImageRef image = renderer.squareThumbnail(dir / name, side);
            ASSERT_TRUE(image);
            ASSERT_EQ(image->width, side);
            ASSERT_EQ(image->height, side);
            ASSERT_EQ(image->pixels.size(), static_cast<std::size_t>(side) * side * 4);
            // The outermost columns may blend with the next band (sub-pixel
            // crop edges, JPEG chroma); a wrong crop would show whole bands.
            int border = 1 + side / 100, off = 0;
            for (int y = 0; y < side; ++y)
                for (int x = border; x < side - border; ++x)
                    if (!near(pixelAt(*image, x, y), green, 70)) ++off;
            EXPECT_EQ(off, 0);
            EXPECT_EQ(image->pixels[3], 255);  // opaque
        }
    }
}

TEST_F(VipsThumbnails, WideAndTallPicturesAreShrunkOnlyUntilTheyCoverTheSquare) {
    // A checkerboard of 2-pixel cells shrunk by exactly 2 keeps one-pixel cells
    // at full contrast; shrunk by the longer side and grown back it turns grey.
    auto checker = [](int x, int y) { return ((x / 2) + (y / 2)) % 2 ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; };
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {{"wide.tif", 600, 300}, {"tall.tif", 300, 600}, {"square.tif", 300, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeTiff(dir / c.name, c.width, c.height, checker);
        ImageRef image = renderer.squareThumbnail(dir / c.name, 150);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, 150);
        ASSERT_EQ(image->height, 150);
        int flat = 0;
        for (int y = 10; y < 140; ++y)
            for (int x = 10; x < 140; ++x)
                if (std::abs(pixelAt(*image, x, y).r - pixelAt(*image, x + 1, y).r) < 128) ++flat;
        EXPECT_EQ(flat, 0);
    }
}

TEST_F(VipsThumbnails, ExifOrientationIsAppliedSoTheResultIsUpright) {
    // Stored sideways: red left, blue right. Orientation 6 says "turn 90 degrees
    // clockwise to view", so upright the red half is on top.
    fs::path tiff = dir / "sideways.tif";
    test::writeTiff(tiff, 200, 100, [](int x, int) { return x < 100 ? red : blue; });
    ASSERT_TRUE(test::convertImage(tiff, dir / "sideways.jpg"));
    ASSERT_TRUE(test::exiftool({"-Orientation#=6"}, dir / "sideways.jpg"));
    ImageRef image = renderer.squareThumbnail(dir / "sideways.jpg", 64);
    ASSERT_TRUE(image);
    EXPECT_TRUE(near(pixelAt(*image, 32, 4), red));
    EXPECT_TRUE(near(pixelAt(*image, 32, 59), blue));
    EXPECT_TRUE(near(pixelAt(*image, 4, 20), red));
    EXPECT_TRUE(near(pixelAt(*image, 59, 20), red));

    // Stored tall (red above blue), orientation 8 "turn 90 degrees
    // anticlockwise to view": upright the red half is on the left.
    test::writeTiff(dir / "tall.tif", 100, 200, [](int, int y) { return y < 100 ? red : blue; }, 8);
    ImageRef tall = renderer.squareThumbnail(dir / "tall.tif", 64);
    ASSERT_TRUE(tall);
    EXPECT_TRUE(near(pixelAt(*tall, 4, 32), red));
    EXPECT_TRUE(near(pixelAt(*tall, 59, 32), blue));

    // The same from the camera's EXIF thumbnail, stored sideways like the image
    // (green where the image is red, to tell them apart).
    test::writeTiff(dir / "small.tif", 160, 80, [](int x, int) { return x < 80 ? green : blue; });
    ASSERT_TRUE(test::convertImage(dir / "small.tif", dir / "small.jpg"));
    ASSERT_TRUE(test::exiftool({"-ThumbnailImage<=" + (dir / "small.jpg").string()}, dir / "sideways.jpg"));
    ImageRef mini = renderer.squareThumbnail(dir / "sideways.jpg", 40);
    ASSERT_TRUE(mini);
    EXPECT_TRUE(near(pixelAt(*mini, 20, 3), green));
    EXPECT_TRUE(near(pixelAt(*mini, 20, 36), blue));
}

TEST_F(VipsThumbnails, SmallSidesUseTheCamerasExifThumbnailOnlyWhenItShowsTheWholePicture) {
    fs::path tiff = dir / "green.tif";
    test::writeTiff(tiff, 400, 300, [](int, int) { return green; });
    ASSERT_TRUE(test::convertImage(tiff, dir / "green.jpg"));
    struct Case {
        const char* name;
        int width, height, side;
        Rgb expected;
    } cases[] = {
        {"fits.jpg", 160, 120, 40, blue},        // same proportions, large enough: used
        {"fits-big.jpg", 160, 120, 150, green},  // larger sides always decode the image
        {"padded.jpg", 160, 160, 40, green},     // other proportions (bars): not used
        {"tiny.jpg", 32, 24, 40, green},         // smaller than asked: not used
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path thumbTiff = dir / (std::string(c.name) + ".tif"), thumb = dir / (std::string("t-") + c.name);
        test::writeTiff(thumbTiff, c.width, c.height, [](int, int) { return blue; });
        ASSERT_TRUE(test::convertImage(thumbTiff, thumb));
        fs::copy_file(dir / "green.jpg", dir / c.name);
        ASSERT_TRUE(test::exiftool({"-ThumbnailImage<=" + thumb.string()}, dir / c.name));
        ImageRef image = renderer.squareThumbnail(dir / c.name, c.side);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.side);
        EXPECT_TRUE(near(pixelAt(*image, c.side / 2, c.side / 2), c.expected));
    }
}

TEST_F(VipsThumbnails, RawFilesUseTheirLargestEmbeddedPreview) {
    // A raw file whose embedded preview (blue) differs from its main image
    // (green); a raw file without any preview falls back to decoding the file.
    test::writeTiff(dir / "main.tif", 400, 300, [](int, int) { return green; });
    test::writeTiff(dir / "preview.tif", 160, 120, [](int, int) { return blue; });
    // The raw container is stood in for by a JPEG body: what counts is where
    // the preview is found.
    ASSERT_TRUE(test::convertImage(dir / "main.tif", dir / "main.jpg"));
    ASSERT_TRUE(test::convertImage(dir / "preview.tif", dir / "preview.jpg"));
    fs::copy_file(dir / "main.jpg", dir / "plain.dng");
    ASSERT_TRUE(test::exiftool({"-ThumbnailImage<=" + (dir / "preview.jpg").string()}, dir / "main.jpg"));
    fs::copy_file(dir / "main.jpg", dir / "raw.dng");
    ImageRef withPreview = renderer.squareThumbnail(dir / "raw.dng", 100);
    ASSERT_TRUE(withPreview);
    EXPECT_TRUE(near(pixelAt(*withPreview, 50, 50), blue));
    ImageRef withoutPreview = renderer.squareThumbnail(dir / "plain.dng", 100);
    ASSERT_TRUE(withoutPreview);
    EXPECT_TRUE(near(pixelAt(*withoutPreview, 50, 50), green));
}

TEST_F(VipsThumbnails, PreviewImagesAreWholeUprightAndOnlyShrunk) {
    // Stored sideways (red left, blue right) with orientation 6: upright, red on top.
    test::writeTiff(dir / "sideways.tif", 200, 100, [](int x, int) { return x < 100 ? red : blue; });
    ASSERT_TRUE(test::convertImage(dir / "sideways.tif", dir / "sideways.jpg"));
    ASSERT_TRUE(test::exiftool({"-Orientation#=6"}, dir / "sideways.jpg"));
    ImageRef whole = uprightImage(dir / "sideways.jpg", 1000);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->width, 100);  // never grown
    EXPECT_EQ(whole->height, 200);
    EXPECT_TRUE(near(pixelAt(*whole, 50, 10), red));
    EXPECT_TRUE(near(pixelAt(*whole, 50, 190), blue));
    ImageRef fitted = uprightImage(dir / "sideways.jpg", 50);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->width, 25);
    EXPECT_EQ(fitted->height, 50);

    // A raw file shows its embedded preview, whole.
    test::writeTiff(dir / "main.tif", 400, 300, [](int, int) { return green; });
    test::writeTiff(dir / "preview.tif", 160, 120, [](int, int) { return blue; });
    ASSERT_TRUE(test::convertImage(dir / "main.tif", dir / "main.jpg"));
    ASSERT_TRUE(test::convertImage(dir / "preview.tif", dir / "preview.jpg"));
    ASSERT_TRUE(test::exiftool({"-ThumbnailImage<=" + (dir / "preview.jpg").string()}, dir / "main.jpg"));
    fs::copy_file(dir / "main.jpg", dir / "raw.dng");
    ImageRef raw = uprightImage(dir / "raw.dng", 1000);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->width, 160);
    EXPECT_EQ(raw->height, 120);
    EXPECT_TRUE(near(pixelAt(*raw, 80, 60), blue));

    test::writeAll(dir / "text.jpg", "this is not an image\n");
    EXPECT_FALSE(uprightImage(dir / "text.jpg", 100));
}

TEST_F(VipsThumbnails, UndecodableFilesGiveNoThumbnail) {
    test::writeAll(dir / "text.jpg", "this is not an image\n");
    test::writeAll(dir / "empty.png", "");
    fs::path tiff = makeBands(dir, "whole");
    ASSERT_TRUE(test::convertImage(tiff, dir / "whole.jpg"));
    std::string jpeg = test::readAll(dir / "whole.jpg");
    test::writeAll(dir / "truncated.jpg", jpeg.substr(0, 20));
    // An image in a format the gallery does not show is not decoded either.
    ASSERT_TRUE(test::convertImage(tiff, dir / "other.gif") || true);
    fs::create_directory(dir / "folder.jpg");
    for (const char* name : {"text.jpg", "empty.png", "truncated.jpg", "missing.jpg", "folder.jpg", "other.gif"})
        EXPECT_FALSE(renderer.squareThumbnail(dir / name, 64)) << name;
    EXPECT_FALSE(renderer.squareThumbnail(dir / "whole.jpg", 0));
}

TEST_F(VipsThumbnails, ManyThreadsAtOnce) {
    fs::path tiff = makeBands(dir, "bands");
    ASSERT_TRUE(test::convertImage(tiff, dir / "bands.jpg"));
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            VipsThumbnailRenderer local;
            for (int i = 0; i < 20; ++i)
                if (local.squareThumbnail(dir / "bands.jpg", 32 + i)) made.fetch_add(1);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(made.load(), 160);
}

// The estimates the gallery bounds its decodes by: what each decoder holds,
// from the header alone. Streamed formats need a window of rows, whole-picture
// decoders a multiple of the picture.
TEST_F(VipsThumbnails, DecodeMemoryIsEstimatedFromTheHeaderByHowEachFormatDecodes) {
    constexpr int width = 1200, height = 900;
    constexpr double pixels = double(width) * height;
    const fs::path tiff = dir / "scene.tif";
    test::writeTiff(tiff, width, height, [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x ^ y)};
    });
    for (const char* target : {"plain.jpg", "progressive.jpg[interlace]", "plain.png", "interlaced.png[interlace]"})
        ASSERT_EQ(test::run({"vips", "copy", tiff.string(), (dir / target).string()}), 0) << target;
    ASSERT_TRUE(test::makeHeic(dir / "plain.png", dir / "picture.heic"));
    ASSERT_EQ(test::run({"vips", "bandjoin_const", (dir / "plain.png").string(), (dir / "alpha.png").string(), "255"}), 0);
    ASSERT_TRUE(test::makeHeic(dir / "alpha.png", dir / "alpha.heic"));
    test::writeAll(dir / "text.png", "this is not an image\n");
    auto estimate = [&](const char* name) { return static_cast<double>(renderer.decodeMemoryEstimate(dir / name, 400)); };
    constexpr double small = 8u << 20;
    // Read row by row at a reduced scale.
    EXPECT_LE(estimate("plain.jpg"), small);
    // Every coefficient held: 2 bytes for each of 1.5 samples a pixel.
    EXPECT_GE(estimate("progressive.jpg"), pixels * 3);
    EXPECT_LE(estimate("plain.png"), small + pixels * 3);
    EXPECT_GE(estimate("interlaced.png"), estimate("plain.png") + pixels * 3);
    // Decoded tile by tile: the decoder's picture and its filtered copy.
    EXPECT_GE(estimate("picture.heic"), pixels * 3);
    EXPECT_LE(estimate("picture.heic"), small + pixels * 4);
    // Decoded whole to RGB by libheif (here for its alpha picture).
    EXPECT_GE(estimate("alpha.heic"), pixels * 8);
    EXPECT_LE(estimate("text.png"), small);
    EXPECT_LE(estimate("missing.heic"), small);
}

}  // namespace
}  // namespace zt
