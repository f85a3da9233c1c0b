#include <gtest/gtest.h>
#include <vips/vips.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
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

using heif::box;
using heif::Bytes;
using heif::fullBox;
using heif::imir;
using heif::irot;

// One picture coded by heif-enc: its 'hvcC' box and its coded data.
bool codedTile(const fs::path& dir, int width, int height, std::string& config, std::string& data,
               const std::function<Rgb(int, int)>& pixel) {
    const fs::path png = dir / "tile.png", heic = dir / "tile.heic";
    test::writeTiff(dir / "tile.tif", width, height, pixel);
    if (test::run({"vips", "copy", (dir / "tile.tif").string(), png.string()}) != 0 ||
        test::run({"heif-enc", "-q", "90", "-o", heic.string(), png.string()}) != 0)
        return false;
    auto one = heif::codedTile(test::readAll(heic));
    if (!one) return false;
    config = std::move(one->config);
    data = std::move(one->data);
    return true;
}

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
            std::string tileConfig, tileData;
            if (!codedTile(dir, tile, tile, tileConfig, tileData, [&](int x, int y) {
                    return scene(std::min(c * tile + x, width - 1), std::min(r * tile + y, height - 1));
                }))
                return false;
            fresh.push_back(heif::CodedTile{std::move(tileConfig), std::move(tileData)});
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


// A HEIF file written item by item, for headers no encoder writes.
struct CraftedItem {
    unsigned id;
    std::string type;
    unsigned construction;  // 0: in the data after the header, 1: in idat
    std::vector<std::pair<std::uint32_t, std::uint32_t>> extents;  // offset, length
    std::vector<unsigned> properties;                               // 1-based, all essential
};
struct Crafted {
    std::vector<CraftedItem> items;  // the first is the primary
    std::string properties;          // the boxes in ipco
    std::vector<unsigned> tiles;     // the primary's dimg references
    std::string idat;
    std::string data;
    std::string iloc;  // written as given, in place of the one the items make
};

std::string craft(const Crafted& c) {
    auto meta = [&](std::uint32_t dataStart) {
        Bytes hdlr;
        hdlr.u32(0).text("pict").u32(0).u32(0).u32(0).u8(0);
        Bytes pitm;
        pitm.u16(c.items.front().id);
        Bytes iinf, iloc, ipma;
        iinf.u16(static_cast<unsigned>(c.items.size()));
        iloc.u16(0x4400).u16(static_cast<unsigned>(c.items.size()));
        ipma.u32(static_cast<std::uint32_t>(c.items.size()));
        for (const auto& item : c.items) {
            Bytes infe;
            infe.u16(item.id).u16(0).text(item.type).u8(0);
            iinf.text(fullBox("infe", 2, infe.out));
            iloc.u16(item.id).u16(item.construction).u16(0).u16(static_cast<unsigned>(item.extents.size()));
            for (const auto& [offset, length] : item.extents)
                iloc.u32(offset + (item.construction == 0 ? dataStart : 0)).u32(length);
            ipma.u16(item.id).u8(static_cast<unsigned>(item.properties.size()));
            for (unsigned index : item.properties) ipma.u8(0x80 | index);
        }
        std::string references;
        if (!c.tiles.empty()) {
            Bytes dimg;
            dimg.u16(c.items.front().id).u16(static_cast<unsigned>(c.tiles.size()));
            for (unsigned id : c.tiles) dimg.u16(id);
            references = fullBox("iref", 0, box("dimg", dimg.out));
        }
        return fullBox("meta", 0,
                       fullBox("hdlr", 0, hdlr.out) + fullBox("pitm", 0, pitm.out) + fullBox("iinf", 0, iinf.out) +
                           references + box("iprp", box("ipco", c.properties) + fullBox("ipma", 0, ipma.out)) +
                           fullBox("iloc", 1, c.iloc.empty() ? iloc.out : c.iloc) + box("idat", c.idat));
    };
    Bytes ftyp;
    ftyp.text("heic").u32(0).text("mif1").text("heic");
    const std::string head = box("ftyp", ftyp.out);
    const auto dataStart = static_cast<std::uint32_t>(head.size() + meta(0).size() + 8);
    return head + meta(dataStart) + box("mdat", c.data);
}

// A grid of 64 x 64 tiles declaring side x side (its property 3), described in idat.
Crafted grid64(unsigned side) {
    Crafted c;
    Bytes grid;
    grid.u8(0).u8(0).u8(63).u8(63).u16(side).u16(side);
    c.idat = grid.out;
    c.items.push_back({1, "grid", 1, {{0, static_cast<std::uint32_t>(c.idat.size())}}, {3}});
    return c;
}

std::string ispe(unsigned width, unsigned height) {
    Bytes b;
    b.u32(width).u32(height);
    return fullBox("ispe", 0, b.out);
}

// Parameter sets for 8-bit 4:2:0 with 4-byte unit lengths, and `filler`
// bytes of SEI units after them.
std::string hvcC(std::size_t filler = 0) {
    Bytes b;
    b.u8(1).u8(1).u32(0x60000000).u32(0).u16(0).u8(90);
    b.u16(0xF000).u8(0xFC).u8(0xFD).u8(0xF8).u8(0xF8).u16(0).u8(0x0F);
    b.u8(filler ? 1 : 0);
    if (filler) {
        const std::size_t unit = 65535, count = (filler + unit - 1) / unit;
        b.u8(39).u16(static_cast<unsigned>(count));
        for (std::size_t i = 0; i < count; ++i) b.u16(static_cast<unsigned>(unit)).text(std::string(unit, '\x4E'));
    }
    return box("hvcC", b.out);
}

// `count` coded units of two bytes each (a slice's unit header and nothing else).
std::string unitFlood(std::size_t count) {
    Bytes b;
    b.out.reserve(count * 6);
    for (std::size_t i = 0; i < count; ++i) b.u32(2).u8(0x26).u8(0x01);
    return b.out;
}

// Sanitizers multiply a process's memory and time: there the bounds below are
// not measured, only the answers.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// One thumbnail of side 256 and one preview, made in a process of their own
// as the gallery makes them: the sides made (0: none), the time taken and the
// peak resident memory. A process past 1 GiB or 30 s is stopped, so a fault
// cannot take the machine down with it.
struct Probe {
    int square = -1, preview = -1;
    long long milliseconds = -1;
    long peakKiB = -1;
    bool stopped = false;
};
Probe probe(const fs::path& file) {
    Probe result;
    int out[2];
    if (pipe(out) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = ZT_HEIF_PROBE, path = file.string(), side = "256";
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()), const_cast<char*>(side.c_str()),
                    nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return result;
    }
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        const std::string now = test::readAll("/proc/" + std::to_string(pid) + "/status");
        const auto at = now.find("VmRSS:");
        const long rssKiB = at == std::string::npos ? 0 : std::atol(now.c_str() + at + 6);
        if (rssKiB > (1L << 20) || std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.stopped = true;
            break;
        }
        usleep(2000);
    }
    std::string printed;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    if (!result.stopped)
        std::sscanf(printed.c_str(), "%d %d %lld %ld", &result.square, &result.preview, &result.milliseconds,
                    &result.peakKiB);
    return result;
}

// Headers that would have a decoder gather or decode far more than any
// picture of their size needs: each is refused from its header, quickly and
// in little memory, and no other decoder is then run on it.
TEST_F(HeifThumbnails, CraftedHeadersAreRefusedWithinBounds) {
    std::string tileConfig, tileData;
    ASSERT_TRUE(codedTile(dir.path(), 938, 938, tileConfig, tileData, scene));
    struct Case {
        const char* name;
        Crafted file;
    };
    std::vector<Case> cases;
    {
        // Eight overlapping extents over the same flood of two-byte units.
        Crafted c;
        c.idat = unitFlood(1400000);
        const auto length = static_cast<std::uint32_t>(c.idat.size());
        c.items.push_back({1, "hvc1", 1, {}, {1, 2}});
        for (std::uint32_t k = 0; k < 8; ++k) c.items[0].extents.push_back({k * 6, length - k * 6});
        c.properties = hvcC() + ispe(1700, 1700);
        cases.push_back({"overlapping idat extents, unit flood", std::move(c)});
    }
    {
        // The same flood in one extent: bytes a 1700 x 1700 picture may hold,
        // a hundred times the units it can.
        Crafted c;
        c.idat = unitFlood(1400000);
        c.items.push_back({1, "hvc1", 1, {{0, static_cast<std::uint32_t>(c.idat.size())}}, {1, 2}});
        c.properties = hvcC() + ispe(1700, 1700);
        cases.push_back({"unit flood in one extent", std::move(c)});
    }
    {
        // 60000 x 60000 of one real 938 x 938 tile named 4096 times.
        Crafted c = grid64(60000);
        c.data = tileData;
        c.items.push_back({2, "hvc1", 0, {{0, static_cast<std::uint32_t>(tileData.size())}}, {1, 2}});
        c.properties = tileConfig + ispe(938, 938) + ispe(60000, 60000);
        c.tiles.assign(4096, 2);
        cases.push_back({"one tile named 4096 times", std::move(c)});
    }
    {
        // A 256 MiB extent in an idat of 57 bytes.
        Crafted c;
        c.idat = std::string(57, '\0');
        c.items.push_back({1, "hvc1", 1, {{0, 256u << 20}}, {1, 2}});
        c.properties = hvcC() + ispe(640, 480);
        cases.push_back({"256 MiB claimed in idat", std::move(c)});
    }
    {
        // 4096 tiles sharing one 15 MB 'hvcC'.
        Crafted c = grid64(16384);
        c.data = std::string(4096 * 16, '\0');
        for (unsigned i = 0; i < 4096; ++i) {
            c.items.push_back({i + 2, "hvc1", 0, {{i * 16, 16}}, {1, 2}});
            c.tiles.push_back(i + 2);
        }
        c.properties = hvcC(15u << 20) + ispe(256, 256) + ispe(16384, 16384);
        cases.push_back({"4096 tiles sharing a 15 MB hvcC", std::move(c)});
    }
    {
        // Extents of fields of no size take no bytes: 65535 items of 65535 each.
        Crafted c;
        c.items.push_back({1, "hvc1", 0, {}, {1, 2}});
        c.properties = hvcC() + ispe(640, 480);
        Bytes iloc;
        iloc.u16(0).u16(65535);
        for (unsigned id = 1; id <= 65535; ++id) iloc.u16(id).u16(0).u16(0).u16(65535);
        c.iloc = iloc.out;
        cases.push_back({"extents of no size", std::move(c)});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "crafted.heic";
        test::writeAll(file, craft(c.file));
        EXPECT_TRUE(heifSquare(file, 256).refused);
        const Probe made = probe(file);
        ASSERT_FALSE(made.stopped) << "past 1 GiB or 30 s";
        EXPECT_EQ(made.square, 0);
        EXPECT_EQ(made.preview, 0);
        EXPECT_GE(made.milliseconds, 0);
        EXPECT_GT(made.peakKiB, 0);
        if (kSanitized) continue;
        EXPECT_LE(made.milliseconds, 2000);
        EXPECT_LE(made.peakKiB, 256 * 1024);
    }
}

}  // namespace
}  // namespace zt
