#pragma once
// A small image held for a long time, kept compact: an opaque one as a JPEG of
// a quality that cannot be told from the pixels at the size it is drawn (a
// fifth of their bytes), one with transparency as its plain pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vips/ThumbnailRenderer.h"

namespace zt {

struct PackedImage {
    int width = 0;
    int height = 0;
    bool jpeg = false;  // else `bytes` are the RGBA pixels
    std::vector<std::uint8_t> bytes;

    explicit operator bool() const { return !bytes.empty(); }
    std::size_t byteCount() const { return bytes.size(); }
};

// Callable from any thread. An empty image packs to an empty one.
PackedImage packImage(const RgbaImage& image);
// The pixels again; none for an empty or damaged one.
ImageRef unpackImage(const PackedImage& packed);

}  // namespace zt
