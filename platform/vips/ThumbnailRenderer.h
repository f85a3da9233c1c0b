#pragma once
// Square thumbnails of image files. The pixels are 8-bit RGBA, row by row
// without padding, so a toolkit image can wrap them without a copy.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace zt {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
    int bytesPerLine() const { return width * 4; }
    std::size_t byteCount() const { return pixels.size(); }
};
using ImageRef = std::shared_ptr<const RgbaImage>;

class ThumbnailRenderer {
public:
    virtual ~ThumbnailRenderer() = default;
    // The centre square of the image, scaled to side x side and turned upright;
    // none when the file cannot be decoded. Callable from any thread.
    virtual ImageRef squareThumbnail(const std::filesystem::path& file, int side) = 0;
    // Memory that squareThumbnail is expected to take for the file, in bytes,
    // estimated from its header alone: lets the caller bound the decodes it
    // runs at once by memory. 0 when the renderer does not tell.
    virtual std::size_t decodeMemoryEstimate(const std::filesystem::path& file, int side) {
        (void)file;
        (void)side;
        return 0;
    }
};

}  // namespace zt
