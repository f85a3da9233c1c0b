#pragma once
#include "platform/vips/ThumbnailRenderer.h"

namespace zt {

// Starts libvips once for the process: vector code off (it races when several
// threads make thumbnails at once), one vips thread per caller, no operation
// cache, and only the loaders of the program's image types (JPEG, PNG, TIFF
// and DNG, HEIC/HEIF). False when libvips cannot start. Starting sets an
// environment variable, so a program calls it on its main thread before any
// other thread runs.
bool initializeVips();

// Thumbnails decoded with shrink-on-load, centre-cropped, rotated upright by
// their EXIF orientation. DNG files use their largest embedded preview. Every
// decode failure gives none.
class VipsThumbnailRenderer final : public ThumbnailRenderer {
public:
    VipsThumbnailRenderer();
    ImageRef squareThumbnail(const std::filesystem::path& file, int side) override;
    std::size_t decodeMemoryEstimate(const std::filesystem::path& file, int side) override;
};

// The whole picture for a preview: upright, shrunk to fit maxSide x maxSide
// (never grown), through the same decoders as the thumbnails; none when the
// file cannot be decoded. Callable from any thread.
ImageRef uprightImage(const std::filesystem::path& file, int maxSide);

}  // namespace zt
