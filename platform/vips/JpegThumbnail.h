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

#include "platform/vips/ThumbnailRenderer.h"

namespace zt {

ImageRef plainJpegSquare(const std::filesystem::path& file, int side);
ImageRef plainJpegSquare(const std::uint8_t* data, std::size_t size, int side);

// Pixels turned from their stored order to upright by an EXIF orientation
// (1-8; other values leave them as they are).
ImageRef orientedRgba(ImageRef image, int orientation);

}  // namespace zt
