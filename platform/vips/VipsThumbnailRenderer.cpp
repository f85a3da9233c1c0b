#include "platform/vips/VipsThumbnailRenderer.h"

#include <vips/vips.h>
#include <vips/vector.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <string>

#include "platform/exiv2/EmbeddedMetadata.h"

namespace zt {

namespace fs = std::filesystem;

namespace {

// Owns one VipsImage reference.
class Ref {
public:
    Ref() = default;
    explicit Ref(VipsImage* image) : image_(image) {}
    ~Ref() { reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    VipsImage* get() const { return image_; }
    VipsImage** out() {
        reset();
        return &image_;
    }
    void reset() {
        if (image_) g_object_unref(image_);
        image_ = nullptr;
    }

private:
    VipsImage* image_ = nullptr;
};

// Frees the per-thread buffers of libvips when a worker thread ends.
struct VipsThreadGuard {
    ~VipsThreadGuard() { vips_thread_shutdown(); }
};

void enterVipsThread() { thread_local VipsThreadGuard guard; (void)guard; }

// Sides up to this may come from a JPEG's EXIF thumbnail (160 x 120 usually).
constexpr int kLargestEmbeddedThumbnailUse = 120;

bool isDng(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".dng";
}

// Any vips image to 8-bit RGBA of its own size in a buffer of our own.
ImageRef toRgba(VipsImage* in) {
    const int width = vips_image_get_width(in), height = vips_image_get_height(in);
    if (width <= 0 || height <= 0) return nullptr;
    Ref srgb;
    if (vips_colourspace(in, srgb.out(), VIPS_INTERPRETATION_sRGB, nullptr) != 0) return nullptr;
    Ref bands;
    int count = vips_image_get_bands(srgb.get());
    if (count == 3) {
        if (vips_bandjoin_const1(srgb.get(), bands.out(), 255.0, nullptr) != 0) return nullptr;
    } else if (count >= 4) {
        if (vips_extract_band(srgb.get(), bands.out(), 0, "n", 4, nullptr) != 0) return nullptr;
    } else {
        return nullptr;
    }
    Ref uchar;
    if (vips_image_get_format(bands.get()) != VIPS_FORMAT_UCHAR) {
        if (vips_cast_uchar(bands.get(), uchar.out(), nullptr) != 0) return nullptr;
    } else {
        g_object_ref(bands.get());
        *uchar.out() = bands.get();
    }
    auto image = std::make_shared<RgbaImage>();
    image->width = width;
    image->height = height;
    image->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    Ref memory(vips_image_new_from_memory(image->pixels.data(), image->pixels.size(), width, height, 4, VIPS_FORMAT_UCHAR));
    if (!memory.get()) return nullptr;
    if (vips_image_write(uchar.get(), memory.get()) != 0) return nullptr;
    return image;
}

// vips_thumbnail scales the whole image before it crops, so growing a small
// image would blow a 30000 x 1 file up to billions of pixels. Thumbnails are
// therefore only ever shrunk there ("size" down, which leaves a centre crop no
// larger than side x side); an image whose shorter side is below `side` gets
// its centre square cut out and grown here.
bool growCentreSquare(Ref& thumb, int side) {
    const int w = vips_image_get_width(thumb.get()), h = vips_image_get_height(thumb.get());
    if (w == side && h == side) return true;
    const int m = std::min(w, h);
    if (m <= 0) return false;
    Ref square;
    if (vips_extract_area(thumb.get(), square.out(), (w - m) / 2, (h - m) / 2, m, m, nullptr) != 0) return false;
    Ref grown;
    if (vips_thumbnail_image(square.get(), grown.out(), side, "height", side, "crop", VIPS_INTERESTING_CENTRE,
                             "no_rotate", TRUE, nullptr) != 0)
        return false;
    thumb.reset();
    *thumb.out() = grown.get();
    g_object_ref(grown.get());
    return true;
}

// An encoded image to a centre square, then turned by the orientation of the
// file it came from (a centre square turns into the centre square of the
// turned image, so cropping first is the same).
ImageRef fromEncoded(const std::string& bytes, int orientation, int side) {
    Ref thumb;
    if (vips_thumbnail_buffer(const_cast<char*>(bytes.data()), bytes.size(), thumb.out(), side, "height", side,
                              "crop", VIPS_INTERESTING_CENTRE, "no_rotate", TRUE, "size", VIPS_SIZE_DOWN,
                              nullptr) != 0 ||
        !growCentreSquare(thumb, side))
        return nullptr;
    Ref upright;
    if (orientation != 1) {
        Ref copy;
        if (vips_copy(thumb.get(), copy.out(), nullptr) != 0) return nullptr;
        vips_image_set_int(copy.get(), VIPS_META_ORIENTATION, orientation);
        if (vips_autorot(copy.get(), upright.out(), nullptr) != 0) return nullptr;
    } else {
        g_object_ref(thumb.get());
        *upright.out() = thumb.get();
    }
    return toRgba(upright.get());
}

ImageRef fromPreview(const fs::path& file, int side) {
    auto preview = largestEmbeddedPreview(file);
    if (!preview) return nullptr;
    return fromEncoded(preview->bytes, preview->orientation, side);
}

// Small sides from the camera's own EXIF thumbnail, when it is large enough and
// shows the whole picture (same proportions: some cameras pad it with bars).
ImageRef fromExifThumbnail(const fs::path& file, int side) {
    auto thumbnail = exifThumbnail(file);
    if (!thumbnail) return nullptr;
    Ref small(vips_image_new_from_buffer(thumbnail->bytes.data(), thumbnail->bytes.size(), "", nullptr));
    if (!small.get()) return nullptr;
    Ref whole(vips_image_new_from_file(file.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
    if (!whole.get()) return nullptr;
    const double tw = vips_image_get_width(small.get()), th = vips_image_get_height(small.get());
    const double iw = vips_image_get_width(whole.get()), ih = vips_image_get_height(whole.get());
    if (std::min(tw, th) < side || th <= 0 || ih <= 0) return nullptr;
    if (std::abs(tw / th - iw / ih) > 0.02 * (iw / ih)) return nullptr;
    return fromEncoded(thumbnail->bytes, thumbnail->orientation, side);
}

ImageRef fromFile(const fs::path& file, int side) {
    Ref thumb;
    if (vips_thumbnail(file.c_str(), thumb.out(), side, "height", side, "crop", VIPS_INTERESTING_CENTRE, "size",
                       VIPS_SIZE_DOWN, nullptr) != 0 ||
        !growCentreSquare(thumb, side))
        return nullptr;
    return toRgba(thumb.get());
}

// The whole picture, upright, shrunk (never grown) to fit max x max.
ImageRef wholeFromEncoded(const std::string& bytes, int orientation, int max) {
    Ref shrunk;
    if (vips_thumbnail_buffer(const_cast<char*>(bytes.data()), bytes.size(), shrunk.out(), max, "height", max,
                              "no_rotate", TRUE, "size", VIPS_SIZE_DOWN, nullptr) != 0)
        return nullptr;
    if (orientation == 1) return toRgba(shrunk.get());
    Ref copy;
    if (vips_copy(shrunk.get(), copy.out(), nullptr) != 0) return nullptr;
    vips_image_set_int(copy.get(), VIPS_META_ORIENTATION, orientation);
    Ref upright;
    if (vips_autorot(copy.get(), upright.out(), nullptr) != 0) return nullptr;
    return toRgba(upright.get());
}

}  // namespace

bool initializeVips() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        if (VIPS_INIT("zarvotag") != 0) {
            vips_error_clear();
            return;
        }
        vips_vector_set_enabled(FALSE);
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        vips_block_untrusted_set(TRUE);
        vips_operation_block_set("VipsForeignLoad", TRUE);
        for (const char* loader : {"VipsForeignLoadJpeg", "VipsForeignLoadPng", "VipsForeignLoadTiff",
                                   "VipsForeignLoadHeif"})
            vips_operation_block_set(loader, FALSE);
        initializeEmbeddedMetadata();
        started = true;
    });
    return started;
}

VipsThumbnailRenderer::VipsThumbnailRenderer() { initializeVips(); }

ImageRef VipsThumbnailRenderer::squareThumbnail(const fs::path& file, int side) {
    if (side <= 0 || side > 16384 || !initializeVips()) return nullptr;
    enterVipsThread();
    ImageRef result;
    auto square = [side](ImageRef image) { return image && image->width == side && image->height == side ? image : nullptr; };
    if (isDng(file))
        result = square(fromPreview(file, side));
    else if (side <= kLargestEmbeddedThumbnailUse)
        result = square(fromExifThumbnail(file, side));
    if (!result) result = square(fromFile(file, side));
    if (!result) vips_error_clear();
    return result;
}

ImageRef uprightImage(const fs::path& file, int maxSide) {
    if (maxSide <= 0 || maxSide > 16384 || !initializeVips()) return nullptr;
    enterVipsThread();
    ImageRef result;
    if (isDng(file))
        if (auto preview = largestEmbeddedPreview(file))
            result = wholeFromEncoded(preview->bytes, preview->orientation, maxSide);
    if (!result) {
        Ref shrunk;  // turned upright by the file's own orientation
        if (vips_thumbnail(file.c_str(), shrunk.out(), maxSide, "height", maxSide, "size", VIPS_SIZE_DOWN, nullptr) == 0)
            result = toRgba(shrunk.get());
    }
    if (!result) vips_error_clear();
    return result;
}

}  // namespace zt
