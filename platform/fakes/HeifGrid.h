#pragma once
// HEIC files as phones write them, for tests and benchmarks: a grid of HEVC
// tiles, each coded on its own (by heif-enc, run by the caller), cropped to
// the picture's size by the grid and turned or mirrored by the grid's own
// 'irot' and 'imir' properties.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zt::heif {

// Big-endian fields and boxes.
struct Bytes {
    std::string out;
    Bytes& u8(unsigned v) { out.push_back(static_cast<char>(v & 0xFF)); return *this; }
    Bytes& u16(unsigned v) { return u8(v >> 8).u8(v); }
    Bytes& u32(std::uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
    Bytes& text(const std::string& s) { out += s; return *this; }
};

inline std::string box(const std::string& type, const std::string& content) {
    Bytes b;
    b.u32(static_cast<std::uint32_t>(content.size() + 8)).text(type).text(content);
    return b.out;
}

inline std::string fullBox(const std::string& type, unsigned version, const std::string& content) {
    Bytes b;
    b.u8(version).u8(0).u16(0).text(content);
    return box(type, b.out);
}

// Counter-clockwise quarter turns, and a mirror about axis 0 or 1.
inline std::string irot(unsigned turns) { return box("irot", std::string(1, static_cast<char>(turns))); }
inline std::string imir(unsigned axis) { return box("imir", std::string(1, static_cast<char>(axis))); }

// One tile as heif-enc coded it: its decoder settings (the whole hvcC box)
// and its coded data. None when the file holds no such thing.
struct CodedTile {
    std::string config;
    std::string data;
};

inline std::optional<CodedTile> codedTile(const std::string& file) {
    const auto h = file.find("hvcC"), m = file.rfind("mdat");
    if (h == std::string::npos || m == std::string::npos || h < 4) return std::nullopt;
    const auto size = static_cast<std::size_t>(static_cast<unsigned char>(file[h - 4]) << 24 |
                                               static_cast<unsigned char>(file[h - 3]) << 16 |
                                               static_cast<unsigned char>(file[h - 2]) << 8 |
                                               static_cast<unsigned char>(file[h - 1]));
    return CodedTile{file.substr(h - 4, size), file.substr(m + 4)};
}

// The file of a width x height grid of tile x tile tiles, given row by row
// (all with the same decoder settings, or none is made), with `transforms`
// on the grid in their order.
inline std::optional<std::string> gridFile(int width, int height, int tile, const std::vector<CodedTile>& coded,
                                           const std::vector<std::string>& transforms) {
    const int columns = (width + tile - 1) / tile, rows = (height + tile - 1) / tile;
    if (coded.size() != static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)) return std::nullopt;
    for (const auto& c : coded)
        if (c.config != coded.front().config) return std::nullopt;
    const unsigned tiles = static_cast<unsigned>(coded.size());
    auto meta = [&](std::uint32_t dataStart) {
        Bytes hdlr;
        hdlr.u32(0).text("pict").u32(0).u32(0).u32(0).u8(0);
        Bytes pitm;
        pitm.u16(1);
        Bytes iinf;
        iinf.u16(tiles + 1);
        Bytes grid;
        grid.u16(1).u16(0).text("grid").u8(0);
        iinf.text(fullBox("infe", 2, grid.out));
        for (unsigned i = 0; i < tiles; ++i) {
            Bytes infe;
            infe.u16(i + 2).u16(0).text("hvc1").u8(0);
            iinf.text(fullBox("infe", 2, infe.out));
        }
        Bytes dimg;
        dimg.u16(1).u16(tiles);
        for (unsigned i = 0; i < tiles; ++i) dimg.u16(i + 2);
        Bytes tileSize, gridSize;
        tileSize.u32(static_cast<std::uint32_t>(tile)).u32(static_cast<std::uint32_t>(tile));
        gridSize.u32(static_cast<std::uint32_t>(width)).u32(static_cast<std::uint32_t>(height));
        // Properties: 1 the tiles' decoder settings, 2 a tile's size, 3 the
        // grid's size, then the grid's turns and mirrors.
        std::string ipco = coded.front().config + fullBox("ispe", 0, tileSize.out) + fullBox("ispe", 0, gridSize.out);
        for (const auto& t : transforms) ipco += t;
        Bytes ipma;
        ipma.u32(tiles + 1).u16(1).u8(1 + static_cast<unsigned>(transforms.size())).u8(3);
        for (unsigned i = 0; i < transforms.size(); ++i) ipma.u8(0x80 | (4 + i));
        for (unsigned i = 0; i < tiles; ++i) ipma.u16(i + 2).u8(2).u8(0x81).u8(2);
        Bytes iloc;
        iloc.u16(0x4400).u16(tiles + 1);
        iloc.u16(1).u16(1).u16(0).u16(1).u32(0).u32(8);  // the grid's description, in idat
        std::uint32_t at = dataStart;
        for (unsigned i = 0; i < tiles; ++i) {
            iloc.u16(i + 2).u16(0).u16(0).u16(1).u32(at).u32(static_cast<std::uint32_t>(coded[i].data.size()));
            at += static_cast<std::uint32_t>(coded[i].data.size());
        }
        Bytes idat;
        idat.u8(0).u8(0).u8(static_cast<unsigned>(rows - 1)).u8(static_cast<unsigned>(columns - 1));
        idat.u16(static_cast<unsigned>(width)).u16(static_cast<unsigned>(height));
        return fullBox("meta", 0,
                       fullBox("hdlr", 0, hdlr.out) + fullBox("pitm", 0, pitm.out) + fullBox("iinf", 0, iinf.out) +
                           fullBox("iref", 0, box("dimg", dimg.out)) +
                           box("iprp", box("ipco", ipco) + fullBox("ipma", 0, ipma.out)) +
                           fullBox("iloc", 1, iloc.out) + box("idat", idat.out));
    };
    Bytes ftyp;
    ftyp.text("heic").u32(0).text("mif1").text("heic");
    const std::string head = box("ftyp", ftyp.out);
    const std::size_t metaSize = meta(0).size();
    std::string data;
    for (const auto& c : coded) data += c.data;
    return head + meta(static_cast<std::uint32_t>(head.size() + metaSize + 8)) + box("mdat", data);
}

}  // namespace zt::heif
