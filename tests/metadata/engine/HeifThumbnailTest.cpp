#include <gtest/gtest.h>
#include <vips/vips.h>

#include <cmath>
#include <map>
#include <string>

#include "platform/fakes/HeifGrid.h"
#include "platform/vips/HeifThumbnail.h"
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

using heif::imir;
using heif::irot;

// A picture as phones write it: a grid of HEVC tiles of tile x tile pixels,
// cropped to width x height, each tile coded on its own by heif-enc, with the
// given rotation and mirroring properties (raw 'irot'/'imir' boxes) on the grid.
bool writeGrid(const fs::path& dir, const fs::path& out, int width, int height, int tile,
               const std::vector<std::string>& transforms) {
    const int columns = (width + tile - 1) / tile, rows = (height + tile - 1) / tile;
    // Cases share their tiles: each set is coded once.
    static std::map<std::string, std::vector<heif::CodedTile>> made;
    std::vector<heif::CodedTile>& coded = made[std::to_string(width) + "x" + std::to_string(height) + "/" + std::to_string(tile)];
    std::vector<heif::CodedTile> fresh;
    for (int r = 0; r < rows && coded.empty(); ++r)
        for (int c = 0; c < columns; ++c) {
            // Tiles past the picture's edge are padded, as the grid crops them.
            const fs::path png = dir / "tile.png", heic = dir / "tile.heic";
            test::writeTiff(dir / "tile.tif", tile, tile, [&](int x, int y) {
                return scene(std::min(c * tile + x, width - 1), std::min(r * tile + y, height - 1));
            });
            if (test::run({"vips", "copy", (dir / "tile.tif").string(), png.string()}) != 0 ||
                test::run({"heif-enc", "-q", "90", "-o", heic.string(), png.string()}) != 0)
                return false;
            auto one = heif::codedTile(test::readAll(heic));
            if (!one) return false;
            fresh.push_back(std::move(*one));
        }
    if (coded.empty()) coded = std::move(fresh);
    const auto file = heif::gridFile(width, height, tile, coded, transforms);
    if (!file) return false;
    test::writeAll(out, *file);
    return true;
}

class HeifThumbnails : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(initializeVips()); }
    // A picture of the scene, encoded by `vips` (no colour box) or `heif-enc`.
    fs::path heic(const std::string& name, int width, int height, const std::vector<std::string>& encode) {
        const fs::path tiff = dir / (name + ".tif"), png = dir / (name + ".png"), out = dir / (name + ".heic");
        test::writeTiff(tiff, width, height, scene);
        if (encode.front() == "vips") {
            EXPECT_EQ(test::run({"vips", "copy", tiff.string(), out.string() + encode.at(1)}), 0);
        } else {
            EXPECT_EQ(test::run({"vips", "copy", tiff.string(), png.string()}), 0);
            std::vector<std::string> args = {"heif-enc", "-q", "90", "-o", out.string()};
            args.insert(args.end(), encode.begin() + 1, encode.end());
            args.push_back(png.string());
            EXPECT_EQ(test::run(args), 0);
        }
        return out;
    }
    TempDir dir;
};

TEST_F(HeifThumbnails, LookLikeTheGeneralDecodersCentreSquare) {
    struct Case {
        const char* name;
        int width, height, side;
        std::vector<std::string> encode;
    };
    const std::vector<Case> cases = {
        {"eight-bit", 640, 480, 200, {"vips", "[Q=90,bitdepth=8]"}},
        {"eight-bit-small", 640, 480, 64, {"vips", "[Q=90,bitdepth=8]"}},
        {"twelve-bit", 640, 480, 200, {"vips", "[Q=90,bitdepth=12]"}},
        {"tall", 480, 720, 150, {"vips", "[Q=90,bitdepth=8]"}},
        {"odd-size", 641, 479, 100, {"vips", "[Q=90,bitdepth=8]"}},
        {"shorter-side-exact", 500, 300, 300, {"vips", "[Q=90,bitdepth=8]"}},
        {"bt601-full", 640, 480, 200, {"heif-enc"}},
        {"bt709-limited", 640, 480, 200, {"heif-enc", "--matrix_coefficients", "1", "--full_range_flag", "0"}},
        {"chroma-444", 640, 480, 200, {"heif-enc", "-p", "chroma=444"}},
        {"chroma-422", 640, 480, 200, {"heif-enc", "-p", "chroma=422"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = heic(c.name, c.width, c.height, c.encode);
        ASSERT_TRUE(plainHeifSquare(file, c.side)) << "the direct path turned it down";
        VipsThumbnailRenderer renderer;
        ImageRef ours = renderer.squareThumbnail(file, c.side);
        ImageRef theirs = reference(file, c.side);
        ASSERT_TRUE(ours && theirs);
        ASSERT_EQ(ours->width, c.side);
        ASSERT_EQ(ours->height, c.side);
        ASSERT_EQ(theirs->width, c.side);
        EXPECT_LE(meanDifference(*ours, *theirs), 3.0);
    }
}

// Grids as phones write them, cropped at their right and bottom edges, and
// turned or mirrored by their own properties: as libheif shows them.
TEST_F(HeifThumbnails, GridsAreTurnedAndMirroredAsTheGeneralDecoderShowsThem) {
    struct Case {
        const char* name;
        int width, height, tile, side;
        std::vector<std::string> transforms;
    };
    std::vector<Case> cases = {
        {"plain", 700, 500, 256, 200, {}},
        {"one-tile", 256, 256, 256, 100, {}},
        {"quarter-turn", 700, 500, 256, 160, {irot(1)}},
        {"half-turn", 700, 500, 256, 160, {irot(2)}},
        {"three-quarters", 500, 700, 256, 160, {irot(3)}},
        {"mirror-axis-0", 700, 500, 256, 160, {imir(0)}},
        {"mirror-axis-1", 700, 500, 256, 160, {imir(1)}},
        {"turn-then-mirror", 700, 500, 256, 160, {irot(1), imir(0)}},
    };
    // All eight ways to turn and mirror, wide and tall, with an odd and an
    // even margin beside the centre square (round(longer * side / shorter) -
    // side: 65 and 64): an odd one leaves one more column on one side, and the
    // square is the one of the picture as shown.
    const std::vector<std::pair<std::string, std::vector<std::string>>> ways = {
        {"none", {}},          {"mirror-0", {imir(0)}}, {"mirror-1", {imir(1)}},
        {"turn-1", {irot(1)}}, {"turn-2", {irot(2)}},   {"turn-3", {irot(3)}},
        {"turn-1-mirror-0", {irot(1), imir(0)}},        {"turn-1-mirror-1", {irot(1), imir(1)}},
    };
    std::vector<std::string> names;  // the cases hold pointers into it
    names.reserve(4 * ways.size());
    for (const auto& [width, height] : {std::pair(700, 500), std::pair(500, 700)})
        for (const int side : {163, 160})
            for (const auto& [name, transforms] : ways) {
                names.push_back((width > height ? "wide-" : "tall-") + std::to_string(side) + "-" + name);
                cases.push_back({names.back().c_str(), width, height, 256, side, transforms});
            }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / (std::string(c.name) + ".heic");
        ASSERT_TRUE(writeGrid(dir.path(), file, c.width, c.height, c.tile, c.transforms));
        ImageRef ours = plainHeifSquare(file, c.side);
        ImageRef theirs = reference(file, c.side);
        ASSERT_TRUE(ours) << "the direct path turned it down";
        ASSERT_TRUE(theirs);
        ASSERT_EQ(ours->width, c.side);
        ASSERT_EQ(theirs->width, c.side);
        ASSERT_EQ(theirs->height, c.side);
        const double difference = meanDifference(*ours, *theirs);
        std::printf("%s: mean difference %.2f\n", c.name, difference);
        EXPECT_LT(difference, 1.5);
    }
}

// What the direct path leaves alone (alpha, growing) still gets its thumbnail
// the general way;
// a damaged picture gets none from it (libheif decides about it, as for any
// other format), and neither any way a crafted header can point.
TEST_F(HeifThumbnails, WhatTheDirectPathTurnsDownIsLeftToTheGeneralDecoder) {
    const fs::path tiff = dir / "scene.tif", png = dir / "scene.png";
    test::writeTiff(tiff, 640, 480, scene);
    ASSERT_EQ(test::run({"vips", "copy", tiff.string(), png.string()}), 0);
    ASSERT_EQ(test::run({"vips", "copy", tiff.string(), (dir / "profiled.png").string() + "[profile=srgb]"}), 0);
    ASSERT_EQ(test::run({"vips", "bandjoin_const", tiff.string(), (dir / "alpha.png").string(), "200"}), 0);
    for (const char* name : {"profiled", "alpha"})
        ASSERT_EQ(test::run({"heif-enc", "-q", "90", "-o", (dir / (std::string(name) + ".heic")).string(),
                             (dir / (std::string(name) + ".png")).string()}),
                  0);
    VipsThumbnailRenderer renderer;
    EXPECT_FALSE(plainHeifSquare(dir / "alpha.heic", 100));
    ImageRef image = renderer.squareThumbnail(dir / "alpha.heic", 100);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 100);
    // A colour profile is only kept with the picture, by either path.
    ImageRef profiled = plainHeifSquare(dir / "profiled.heic", 100);
    ImageRef general = reference(dir / "profiled.heic", 100);
    ASSERT_TRUE(profiled && general);
    EXPECT_LE(meanDifference(*profiled, *general), 3.0);
    // Larger than the picture: grown by the general path.
    const fs::path plain = heic("plain", 320, 240, {"vips", "[Q=90,bitdepth=8]"});
    EXPECT_FALSE(plainHeifSquare(plain, 300));
    ASSERT_TRUE(renderer.squareThumbnail(plain, 300));

    // Cut short in the coded picture, and pointing past the file's end.
    const std::string bytes = test::readAll(plain);
    ASSERT_TRUE(plainHeifSquare(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 100));
    const std::string cut = bytes.substr(0, bytes.size() - bytes.size() / 4);
    EXPECT_FALSE(plainHeifSquare(reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size(), 100));
    const std::string longer = bytes + std::string(64, '\0');
    EXPECT_TRUE(plainHeifSquare(reinterpret_cast<const std::uint8_t*>(longer.data()), longer.size(), 100));
    // Every byte of the header overwritten in turn: none may read out of bounds
    // (the sanitizer run checks), each gives a square or none.
    const std::size_t header = std::min<std::size_t>(bytes.find("mdat"), 1024);
    for (std::size_t at = 0; at < header; ++at)
        for (unsigned char value : {0x00, 0x7F, 0xFF}) {
            std::string changed = bytes;
            changed[at] = static_cast<char>(value);
            ImageRef image = plainHeifSquare(reinterpret_cast<const std::uint8_t*>(changed.data()), changed.size(), 64);
            if (image) {
                EXPECT_EQ(image->pixels.size(), 64u * 64u * 4u);
            }
        }
}

}  // namespace
}  // namespace zt
