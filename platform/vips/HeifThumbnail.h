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

// A file past the bounds on what a picture may declare, how much coded data
// and how many units its decode is handed, and the pixels decoded for one
// thumbnail, is refused: no decoder is to spend the time or memory on it.
struct HeifSquare {
    ImageRef image;  // the square, when the direct path made it
    bool refused = false;
};

// The centre square at side x side, turned upright by the picture's own
// rotation and mirroring; none when the direct path does not take the file.
// Right after readHeifFrame of the same file on the same thread, the plan it
// made is used again.
HeifSquare heifSquare(const std::filesystem::path& file, int side);
HeifSquare heifSquare(const std::uint8_t* data, std::size_t size, int side);
ImageRef plainHeifSquare(const std::filesystem::path& file, int side);
ImageRef plainHeifSquare(const std::uint8_t* data, std::size_t size, int side);

// Whether the file is refused, as above (for the other decodes of it).
bool heifRefused(const std::filesystem::path& file);

// What the header tells about decoding the primary picture this way.
struct HeifFrame {
    int width = 0;
    int height = 0;
    int tileWidth = 0;  // the whole picture when it is no grid
    int tileHeight = 0;
    int bitDepth = 8;
    int chromaSamples = 2;   // chroma samples per 2 x 2 luma pixels: 0, 2 (4:2:0), 4 (4:2:2) or 8 (4:4:4)
    std::uint64_t largestTileBytes = 0;  // coded bytes of the largest tile
    bool refused = false;                // none of the above is known then
};
// None when the direct path would not take the file (and does not refuse it).
std::optional<HeifFrame> readHeifFrame(const std::filesystem::path& file);

}  // namespace zt
