#pragma once
// Camera-size HEIC pictures as phones write them (see platform/fakes/HeifGrid.h),
// made from a picture vips reads, with tiles coded at 8 or 10 bits.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/RunProgram.h"
#include "platform/fakes/HeifGrid.h"

namespace zt::bench {

// Writes `out` from `source` (width x height), in tiles of tile x tile made in
// `work`. False when a tool failed.
inline bool writeHeifGrid(const std::filesystem::path& source, int width, int height, int tile, int bitDepth,
                          const std::vector<std::string>& transforms, const std::filesystem::path& work,
                          const std::filesystem::path& out) {
    namespace fs = std::filesystem;
    fs::create_directories(work);
    const int columns = (width + tile - 1) / tile, rows = (height + tile - 1) / tile;
    const fs::path whole = work / "whole.v";
    // 16 bits a sample for heif-enc to code 10 of them, 8 for 8.
    if (!run({"vips", "colourspace", source.string(), whole.string(), bitDepth > 8 ? "rgb16" : "srgb"})) return false;
    std::vector<heif::CodedTile> coded;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // Tiles past the picture's edge repeat its edge, as the grid crops them.
            const fs::path png = work / "tile.png", heic = work / "tile.heic";
            if (!run({"vips", "embed", "--extend", "copy", "--", whole.string(), png.string(), std::to_string(-c * tile),
                      std::to_string(-r * tile), std::to_string(tile), std::to_string(tile)}) ||
                !run({"heif-enc", "-q", "85", "-b", std::to_string(bitDepth), "-o", heic.string(), png.string()}))
                return false;
            std::ifstream in(heic, std::ios::binary);
            auto one = heif::codedTile(std::string((std::istreambuf_iterator<char>(in)), {}));
            if (!one) return false;
            coded.push_back(std::move(*one));
        }
    fs::remove_all(work);
    const auto file = heif::gridFile(width, height, tile, coded, transforms);
    if (!file) return false;
    std::ofstream(out, std::ios::binary) << *file;
    return fs::file_size(out) == file->size();
}

}  // namespace zt::bench
