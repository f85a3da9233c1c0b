#pragma once
// What the direct thumbnail decoders are held to: libvips' own thumbnail of
// the same file, compared on a scene where no two turns or crops look alike.
#include <vips/vips.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/vips/ThumbnailRenderer.h"
#include "tests/metadata/engine/TestImages.h"

namespace zt::test {

// Smooth waves over a left-to-right ramp in blue. (Detail of a few thumbnail
// pixels, as at a shrink of 8 to a 64 pixel square, comes out softer through
// an area average than through libvips' sharper filter.)
inline Rgb scene(int x, int y) {
    auto wave = [](double v) { return static_cast<std::uint8_t>(128 + 100 * std::sin(v)); };
    return Rgb{wave(x / 13.0 + y / 29.0), wave(x / 31.0 - y / 11.0 + 1), static_cast<std::uint8_t>(30 + 220 * x / (x + 400))};
}

// libvips' own centre-cropped thumbnail of the file, turned upright, as 8-bit
// RGBA: the look a direct decoder must keep.
inline ImageRef reference(const std::filesystem::path& file, int side) {
    VipsImage* thumb = nullptr;
    if (vips_thumbnail(file.c_str(), &thumb, side, "height", side, "crop", VIPS_INTERESTING_CENTRE, nullptr) != 0)
        return nullptr;
    VipsImage* srgb = nullptr;
    const int failed = vips_colourspace(thumb, &srgb, VIPS_INTERPRETATION_sRGB, nullptr);
    g_object_unref(thumb);
    if (failed) return nullptr;
    VipsImage* eight = nullptr;
    const int castFailed = vips_cast_uchar(srgb, &eight, nullptr);
    g_object_unref(srgb);
    if (castFailed) return nullptr;
    auto image = std::make_shared<RgbaImage>();
    image->width = vips_image_get_width(eight);
    image->height = vips_image_get_height(eight);
    std::size_t size = 0;
    auto* bytes = static_cast<std::uint8_t*>(vips_image_write_to_memory(eight, &size));
    const int bands = vips_image_get_bands(eight);
    g_object_unref(eight);
    if (!bytes) return nullptr;
    for (std::size_t i = 0; i < static_cast<std::size_t>(image->width) * image->height; ++i) {
        image->pixels.insert(image->pixels.end(), bytes + i * bands, bytes + i * bands + 3);
        image->pixels.push_back(255);
    }
    g_free(bytes);
    return image;
}

inline double meanDifference(const RgbaImage& a, const RgbaImage& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(a.pixels[i] - b.pixels[i]);
    return sum / static_cast<double>(a.pixels.size());
}

}  // namespace zt::test
