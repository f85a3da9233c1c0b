#include "platform/vips/VipsThumbnailRenderer.h"

#include <malloc.h>
#include <vips/vips.h>
#include <vips/vector.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/exiv2/EmbeddedMetadata.h"
#include "platform/vips/HeifThumbnail.h"
#include "platform/vips/JpegThumbnail.h"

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

// A part of an 8-bit sRGB image of 3 or 4 bands, computed on the calling
// thread strip by strip from the top (the order the decoders read in), into
// RGBA of our own.
// No worker thread: a thumbnail is too small to share out, and handing strips
// to and from libvips' pool costs more than making them when many thumbnails
// are made at once.
ImageRef copyRgba(VipsImage* in, VipsRect part) {
    const int width = part.width, height = part.height;
    const int bands = vips_image_get_bands(in);
    if (width <= 0 || height <= 0 || (bands != 3 && bands != 4)) return nullptr;
    auto image = std::make_shared<RgbaImage>();
    image->width = width;
    image->height = height;
    image->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    VipsRegion* region = vips_region_new(in);
    if (!region) return nullptr;
    constexpr int kStrip = 16;
    bool ok = true;
    for (int top = 0; ok && top < height; top += kStrip) {
        VipsRect area{part.left, part.top + top, width, std::min(kStrip, height - top)};
        ok = vips_region_prepare(region, &area) == 0;
        for (int y = top; ok && y < top + area.height; ++y) {
            const VipsPel* from = VIPS_REGION_ADDR(region, part.left, part.top + y);
            std::uint8_t* to = image->pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
            if (bands == 4) {
                std::memcpy(to, from, static_cast<std::size_t>(width) * 4);
                continue;
            }
            for (int x = 0; x < width; ++x, from += 3, to += 4) {
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
                to[3] = 255;
            }
        }
    }
    g_object_unref(region);
    return ok ? image : nullptr;
}

VipsRect whole(VipsImage* in) { return VipsRect{0, 0, vips_image_get_width(in), vips_image_get_height(in)}; }

// A part of any vips image to 8-bit RGBA in a buffer of our own.
ImageRef toRgba(VipsImage* in, VipsRect part) {
    const int bands = vips_image_get_bands(in);
    if (vips_image_get_coding(in) == VIPS_CODING_NONE && vips_image_get_format(in) == VIPS_FORMAT_UCHAR &&
        vips_image_guess_interpretation(in) == VIPS_INTERPRETATION_sRGB && (bands == 3 || bands == 4))
        return copyRgba(in, part);
    Ref srgb;
    if (vips_colourspace(in, srgb.out(), VIPS_INTERPRETATION_sRGB, nullptr) != 0) return nullptr;
    Ref four;
    if (vips_image_get_bands(srgb.get()) > 4) {
        if (vips_extract_band(srgb.get(), four.out(), 0, "n", 4, nullptr) != 0) return nullptr;
    } else {
        g_object_ref(srgb.get());
        *four.out() = srgb.get();
    }
    Ref uchar;
    if (vips_image_get_format(four.get()) != VIPS_FORMAT_UCHAR) {
        if (vips_cast_uchar(four.get(), uchar.out(), nullptr) != 0) return nullptr;
    } else {
        g_object_ref(four.get());
        *uchar.out() = four.get();
    }
    return copyRgba(uchar.get(), part);
}

ImageRef toRgba(VipsImage* in) { return toRgba(in, whole(in)); }

// vips_thumbnail scales the whole image before it crops, so growing a small
// image would blow a 30000 x 1 file up to billions of pixels. Thumbnails are
// therefore only ever shrunk there ("size" down, which leaves a centre crop no
// larger than side x side); an image whose shorter side is below `side` gets
// its centre square cut out and grown here.
bool growCentreSquare(Ref& thumb, int side, BackwardsAxes backwards) {
    const int w = vips_image_get_width(thumb.get()), h = vips_image_get_height(thumb.get());
    if (w == side && h == side) return true;
    const int m = std::min(w, h);
    if (m <= 0) return false;
    Ref square;
    if (vips_extract_area(thumb.get(), square.out(), centreCutStart(w - m, backwards.columns),
                          centreCutStart(h - m, backwards.rows), m, m, nullptr) != 0)
        return false;
    Ref grown;
    if (vips_thumbnail_image(square.get(), grown.out(), side, "height", side, "crop", VIPS_INTERESTING_CENTRE,
                             "no_rotate", TRUE, nullptr) != 0)
        return false;
    thumb.reset();
    *thumb.out() = grown.get();
    g_object_ref(grown.get());
    return true;
}

// Shrunk (never grown) to cover side x side, not turned, pixels not made yet.
// libvips' own crop first copies the whole shrunk picture to memory through
// its worker pool; cut here instead, the pixels are made once, when copied out.
// `shrink(out, width, height)` fits the picture into width x height.
template <class Shrink>
bool shrinkToCover(const Shrink& shrink, int side, Ref& out) {
    // Fitting into a box of unbounded width covers for a wide or square
    // picture; a tall one is asked for again, which decodes nothing twice.
    if (!shrink(out, VIPS_MAX_COORD, side)) return false;
    if (vips_image_get_width(out.get()) >= vips_image_get_height(out.get())) return true;
    return shrink(out, side, VIPS_MAX_COORD);
}

// The centre square of a shrunk picture at side x side, turned upright by the
// orientation of the file it came from. It is cut before the turn, where the
// turned picture's centre square lies: with an odd margin that is not the
// stored picture's own centre when the turn runs an axis backwards.
ImageRef squareFromShrunk(VipsImage* shrunk, int side, int orientation) {
    const int w = vips_image_get_width(shrunk), h = vips_image_get_height(shrunk);
    const int cropWidth = std::min(w, side), cropHeight = std::min(h, side);
    const BackwardsAxes backwards = backwardsAxes({orientation});
    const VipsRect centre{centreCutStart(w - cropWidth, backwards.columns), centreCutStart(h - cropHeight, backwards.rows),
                          cropWidth, cropHeight};
    // Large enough: the centre is copied straight out of the shrunk picture.
    if (cropWidth == side && cropHeight == side) return orientedRgba(toRgba(shrunk, centre), orientation);
    Ref thumb;
    if (vips_extract_area(shrunk, thumb.out(), centre.left, centre.top, centre.width, centre.height, nullptr) != 0 ||
        !growCentreSquare(thumb, side, backwards))
        return nullptr;
    return orientedRgba(toRgba(thumb.get()), orientation);
}

// An encoded image (kept alive by the caller while the pixels are made).
ImageRef fromEncoded(const std::string& bytes, int orientation, int side) {
    Ref shrunk;
    auto shrink = [&bytes](Ref& out, int width, int height) {
        return vips_thumbnail_buffer(const_cast<char*>(bytes.data()), bytes.size(), out.out(), width, "height",
                                     height, "no_rotate", TRUE, "size", VIPS_SIZE_DOWN, nullptr) == 0;
    };
    if (!shrinkToCover(shrink, side, shrunk)) return nullptr;
    return squareFromShrunk(shrunk.get(), side, orientation);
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
    Ref shrunk;
    auto shrink = [&file](Ref& out, int width, int height) {
        return vips_thumbnail(file.c_str(), out.out(), width, "height", height, "no_rotate", TRUE, "size",
                              VIPS_SIZE_DOWN, nullptr) == 0;
    };
    if (!shrinkToCover(shrink, side, shrunk)) return nullptr;
    return squareFromShrunk(shrunk.get(), side, vips_image_get_orientation(shrunk.get()));
}

// The whole picture, upright, shrunk (never grown) to fit max x max.
ImageRef wholeFromEncoded(const std::string& bytes, int orientation, int max) {
    Ref shrunk;
    if (vips_thumbnail_buffer(const_cast<char*>(bytes.data()), bytes.size(), shrunk.out(), max, "height", max,
                              "no_rotate", TRUE, "size", VIPS_SIZE_DOWN, nullptr) != 0)
        return nullptr;
    return orientedRgba(toRgba(shrunk.get()), orientation);
}

}  // namespace

bool initializeVips() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        // Decoded pictures are large and short-lived. With a fixed threshold
        // their buffers are mapped and handed back when freed; glibc's moving
        // threshold would put them on each worker thread's own heap after the
        // first one, and what a process holds would grow with its threads.
        // The heaps keep a few megabytes of what they free, so a thumbnail's
        // own buffers are not given back and faulted in again each time
        // (large decodes trim them when they end).
        ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
        ::mallopt(M_TRIM_THRESHOLD, 8 << 20);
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
    // Plain JPEGs without libvips: its objects and caches share process-wide
    // locks that keep many threads from making thumbnails at once.
    if (!result && !isDng(file)) result = plainJpegSquare(file, side);
    if (result) return result;
    // HEIF pictures the direct path takes; every other one, and any it turns
    // down, the general way; none that it refuses.
    const HeifSquare heif = heifSquare(file, side);
    result = heif.image;
    if (!result && !heif.refused) result = square(fromFile(file, side));
    if (!result) vips_error_clear();
    // A whole-picture decode leaves its buffers with this thread (libvips) and
    // its heap (malloc): handed back, what the process holds follows the
    // decodes in flight, not every thread that ever made a large one.
    vips_thread_shutdown();
    ::malloc_trim(0);
    return result;
}

// Memory a decode takes, measured on 12-megapixel files and scaled: a JPEG
// read at a reduced scale row by row needs next to nothing; a progressive one
// holds its coefficients (2 bytes a sample); PNG and TIFF stream through a
// window of rows; an interlaced PNG is read whole first; a HEIF picture the
// direct path does not take is decoded whole, its planes and the RGB picture
// side by side (about 10 bytes a pixel in all).
std::size_t VipsThumbnailRenderer::decodeMemoryEstimate(const fs::path& file, int side) {
    constexpr double kBase = 4u << 20;
    constexpr double kStreamedRows = 1536;
    if (side <= 0) return 0;
    std::error_code ec;
    if (isDng(file)) {
        // The largest preview is read into memory and decoded at a reduced scale.
        const auto size = fs::file_size(file, ec);
        return static_cast<std::size_t>(kBase) + (ec ? 0 : static_cast<std::size_t>(size));
    }
    if (auto jpeg = readJpegFrame(file)) {
        const double pixels = static_cast<double>(jpeg->width) * jpeg->height;
        return static_cast<std::size_t>(kBase + (jpeg->progressive ? pixels * jpeg->samplesPerPixel * 2 : 0));
    }
    // A HEIF picture the direct path takes: the decoder's copies of one
    // tile's coded data, and its picture with the filtered copy it makes of it.
    // A file it refuses is not decoded at all.
    const auto heif = readHeifFrame(file);
    if (heif && heif->refused) return static_cast<std::size_t>(kBase);
    if (heif && std::min(heif->width, heif->height) >= side && side <= kLargestDirectHeifSide) {
        const double tilePixels = static_cast<double>(heif->tileWidth) * heif->tileHeight;
        const double samples = 1.0 + heif->chromaSamples / 4.0;
        const double sampleBytes = heif->bitDepth > 8 ? 2 : 1;
        return static_cast<std::size_t>(kBase + 2.0 * static_cast<double>(heif->largestTileBytes) +
                                        2.0 * tilePixels * samples * sampleBytes);
    }
    if (!initializeVips()) return static_cast<std::size_t>(kBase);
    enterVipsThread();
    Ref header(vips_image_new_from_file(file.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
    if (!header.get()) {
        vips_error_clear();
        return static_cast<std::size_t>(kBase);  // not decodable: it fails at once
    }
    VipsImage* image = header.get();
    const double width = vips_image_get_width(image), height = vips_image_get_height(image);
    const double pixelBytes = static_cast<double>(vips_image_get_bands(image)) *
                              static_cast<double>(vips_format_sizeof(vips_image_get_format(image)));
    const char* loader = nullptr;
    if (vips_image_get_typeof(image, "vips-loader") == 0 || vips_image_get_string(image, "vips-loader", &loader) != 0)
        loader = "";
    const std::string_view name(loader);
    if (name.rfind("heifload", 0) == 0) return static_cast<std::size_t>(kBase + width * height * (2 * pixelBytes + 4));
    double bytes = kBase + std::min(height, kStreamedRows) * width * pixelBytes;
    int interlaced = 0;
    if (vips_image_get_typeof(image, "interlaced") != 0 && vips_image_get_int(image, "interlaced", &interlaced) == 0 &&
        interlaced)
        bytes += width * height * pixelBytes;
    return static_cast<std::size_t>(bytes);
}

ImageRef uprightImage(const fs::path& file, int maxSide) {
    if (maxSide <= 0 || maxSide > 16384 || !initializeVips()) return nullptr;
    enterVipsThread();
    if (heifRefused(file)) return nullptr;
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
