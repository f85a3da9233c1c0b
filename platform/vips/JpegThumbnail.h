#pragma once
// A fast path for the commonest thumbnails: plain 8-bit JPEGs (YCbCr or grey,
// no colour profile) decoded straight with libjpeg at a reduced DCT scale,
// centre square averaged down to side x side and turned upright. It holds no
// shared state, so many threads make thumbnails at once without meeting on a
// lock. Anything else gives none, and the caller decodes the file the general
// way: other colour spaces and profiles, damaged or truncated data (any
// decoder warning), and pictures whose shorter side is below `side`.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <vector>

#include "platform/vips/ThumbnailRenderer.h"

namespace zt {

ImageRef plainJpegSquare(const std::filesystem::path& file, int side);
ImageRef plainJpegSquare(const std::uint8_t* data, std::size_t size, int side);

// What a JPEG's frame header tells about decoding it: its size, whether it is
// progressive (every coefficient is held at once then) and the samples its
// components take per pixel (3 for 4:4:4 colour, 1.5 for 4:2:0, 1 for grey).
// None when the file is no JPEG or its frame header is not found early on.
struct JpegFrame {
    int width = 0;
    int height = 0;
    bool progressive = false;
    double samplesPerPixel = 0;
};
std::optional<JpegFrame> readJpegFrame(const std::filesystem::path& file);

// Pixels turned from their stored order to upright by an EXIF orientation
// (1-8; other values leave them as they are).
ImageRef orientedRgba(ImageRef image, int orientation);

// Which axes of the stored picture run backwards once it is turned upright by
// these EXIF orientations, applied in order.
struct BackwardsAxes {
    bool columns = false;  // stored x
    bool rows = false;     // stored y
};
BackwardsAxes backwardsAxes(std::initializer_list<int> orientations);
BackwardsAxes backwardsAxes(const std::vector<int>& orientations);

// The first stored pixel of a centre cut with `margin` pixels left beside it.
// The upright picture keeps the odd pixel of an odd margin after the cut; on
// an axis that runs backwards that is before it in stored order.
inline int centreCutStart(int margin, bool backwards) { return backwards ? margin - margin / 2 : margin / 2; }

}  // namespace zt
