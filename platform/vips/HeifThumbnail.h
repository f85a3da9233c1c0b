#pragma once
// A direct path for HEIF pictures coded with HEVC, a single picture or a grid
// of tiles (as phones write them). The tiles that cover the centre square are
// decoded one at a time with libde265 and area-averaged straight into the
// square, so a decode holds the coded data and one tile's planes; a full
// decode to RGB holds the whole picture two or three times over.
// Anything it does not take gives none and the caller decodes the file the
// general way: pictures with alpha, cropped ones, other codecs, unknown
// required properties, damaged data (any decoder warning), and pictures whose
// shorter side is below the side asked for.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/vips/ThumbnailRenderer.h"

namespace zt {

// Sides up to this are made this way.
inline constexpr int kLargestDirectHeifSide = 1024;

// The centre square at side x side, turned upright by the picture's own
// rotation and mirroring; none when the direct path does not take the file.
ImageRef plainHeifSquare(const std::filesystem::path& file, int side);
ImageRef plainHeifSquare(const std::uint8_t* data, std::size_t size, int side);

// What the header tells about decoding the primary picture this way.
struct HeifFrame {
    int width = 0;
    int height = 0;
    int tileWidth = 0;  // the whole picture when it is no grid
    int tileHeight = 0;
    int bitDepth = 8;
    int chromaSamples = 2;   // chroma samples per 2 x 2 luma pixels: 0, 2 (4:2:0), 4 (4:2:2) or 8 (4:4:4)
    std::uint64_t largestTileBytes = 0;  // coded bytes of the largest tile
};
// None when the direct path would not take the file.
std::optional<HeifFrame> readHeifFrame(const std::filesystem::path& file);

}  // namespace zt
