#include "platform/vips/JpegThumbnail.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/exiv2/EmbeddedMetadata.h"

namespace zt {

namespace {

// libjpeg reports errors through a jump back to the decoding function, never
// by ending the process; warnings (corrupt data, early end of file) are
// counted and then refuse the picture.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void errorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(errors->jump, 1);
}
void emitMessage(j_common_ptr info, int level) {
    if (level < 0) ++info->err->num_warnings;
}
void outputMessage(j_common_ptr) {}

// Fixed-point weights of an area average: output i is the mean of the source
// over [offset + i * step, offset + (i + 1) * step), each source pixel weighted
// by how much of it lies inside. Weights of one output add up to kOne.
constexpr int kShift = 14;
constexpr int kOne = 1 << kShift;

struct Taps {
    std::vector<int> first;   // per output: first source index
    std::vector<int> count;   // per output: number of source pixels
    std::vector<int> at;      // per output: where its weights start
    std::vector<int> weights;
};

Taps areaTaps(double offset, double length, int outputs, int limit) {
    Taps taps;
    const double step = length / outputs;
    for (int i = 0; i < outputs; ++i) {
        const double from = offset + i * step, to = offset + (i + 1) * step;
        int first = std::clamp(static_cast<int>(std::floor(from)), 0, limit - 1);
        int last = std::clamp(static_cast<int>(std::ceil(to)) - 1, first, limit - 1);
        taps.first.push_back(first);
        taps.count.push_back(last - first + 1);
        taps.at.push_back(static_cast<int>(taps.weights.size()));
        const std::size_t start = taps.weights.size();
        std::size_t biggest = start;
        int sum = 0;
        for (int j = first; j <= last; ++j) {
            const double cover = std::min<double>(j + 1, to) - std::max<double>(j, from);
            const int weight = static_cast<int>(std::lround(std::max(cover, 0.0) / step * kOne));
            taps.weights.push_back(weight);
            if (weight > taps.weights[biggest]) biggest = taps.weights.size() - 1;
            sum += weight;
        }
        // Rounding left over goes to the largest share.
        taps.weights[biggest] += kOne - sum;
    }
    return taps;
}

constexpr long kMemoryLimit = 256L << 20;

// Rows averaged across are kept in 8.7 fixed point, so that both passes can
// weigh two neighbours in one signed 16-bit multiply-add: values stay below
// 2^15 and the weights of one output add up to kOne = 2^14.
constexpr int kAcrossShift = kShift - 7;
constexpr int kDownShift = kShift + 7;

// Each output's taps taken two at a time: the byte offset of the first pixel
// of the pair and the two weights packed into one 32-bit lane pattern. Every
// output gets the same number of pairs, the shorter ones padded with weight 0
// (the row has room for the pixels they read): with a count that changes from
// one output to the next, the loop's branch is mispredicted at nearly every
// pixel, which costs more than the multiply-adds themselves.
struct PairedTaps {
    std::vector<int> offset;  // per output
    int pairs = 0;            // per output, the same for all
    std::vector<std::int32_t> weights;  // `pairs` per output
};

std::int32_t packedPair(int first, int second) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(first) | (static_cast<std::uint32_t>(second) << 16));
}

PairedTaps pairedAcross(const Taps& taps, int outputs) {
    PairedTaps paired;
    paired.pairs = (*std::max_element(taps.count.begin(), taps.count.end()) + 1) / 2;
    for (int x = 0; x < outputs; ++x) {
        const auto i = static_cast<std::size_t>(x);
        paired.offset.push_back(taps.first[i] * 4);
        const int* w = taps.weights.data() + taps.at[i];
        const int count = taps.count[i];
        for (int k = 0; k < 2 * paired.pairs; k += 2)
            paired.weights.push_back(packedPair(k < count ? w[k] : 0, k + 1 < count ? w[k + 1] : 0));
    }
    return paired;
}

// Pixels past the last one of the cut that a row must hold for the padded
// pairs to read.
int acrossSlack(const PairedTaps& taps) { return 2 * taps.pairs; }

#if defined(__SSE2__)
// The weighted sum of one output's pairs, in 8.7 fixed point; `Pairs` known
// when the loop is compiled, 0 when it is not.
template <int Pairs>
__m128i acrossSum(const std::uint8_t* from, const std::int32_t* w, int pairs) {
    constexpr int half = 1 << (kAcrossShift - 1);
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = _mm_set1_epi32(half);
    const int count = Pairs > 0 ? Pairs : pairs;
    for (int k = 0; k < count; ++k, from += 8) {
        // Two pixels a b, interleaved channel by channel: a0 b0 a1 b1 ...
        const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
        const __m128i mixed = _mm_unpacklo_epi8(_mm_unpacklo_epi8(two, _mm_srli_epi64(two, 32)), zero);
        sum = _mm_add_epi32(sum, _mm_madd_epi16(mixed, _mm_set1_epi32(w[k])));
    }
    return _mm_srai_epi32(sum, kAcrossShift);
}

template <int Pairs>
void averageAcrossWith(const std::uint8_t* __restrict row, const PairedTaps& taps, int side,
                       std::int16_t* __restrict to) {
    const int* offset = taps.offset.data();
    const std::int32_t* weights = taps.weights.data();
    const int pairs = taps.pairs;
    auto sumOf = [&](int x) {
        return acrossSum<Pairs>(row + offset[x], weights + static_cast<std::ptrdiff_t>(x) * pairs, pairs);
    };
    int x = 0;
    for (; x + 2 <= side; x += 2)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x * 4), _mm_packs_epi32(sumOf(x), sumOf(x + 1)));
    if (x < side)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + x * 4), _mm_packs_epi32(sumOf(x), _mm_setzero_si128()));
}
#endif

// One decoded RGBA row averaged across into `side` pixels of 8.7 fixed-point
// RGBA (the alpha lane is not used).
void averageAcross(const std::uint8_t* __restrict row, const PairedTaps& taps, int side, std::int16_t* __restrict to) {
#if defined(__SSE2__)
    switch (taps.pairs) {
        case 1: return averageAcrossWith<1>(row, taps, side, to);
        case 2: return averageAcrossWith<2>(row, taps, side, to);
        case 3: return averageAcrossWith<3>(row, taps, side, to);
        case 4: return averageAcrossWith<4>(row, taps, side, to);
        default: return averageAcrossWith<0>(row, taps, side, to);
    }
#else
    constexpr int half = 1 << (kAcrossShift - 1);
    for (int x = 0; x < side; ++x, to += 4) {
        const std::uint8_t* from = row + taps.offset[static_cast<std::size_t>(x)];
        const std::int32_t* w = taps.weights.data() + static_cast<std::ptrdiff_t>(x) * taps.pairs;
        std::int32_t sum[4] = {0, 0, 0, 0};
        for (int k = 0; k < taps.pairs; ++k, from += 8) {
            const std::int32_t a = w[k] & 0xFFFF, b = (w[k] >> 16) & 0xFFFF;
            for (int c = 0; c < 4; ++c) sum[c] += a * from[c] + b * from[4 + c];
        }
        for (int c = 0; c < 4; ++c) to[c] = static_cast<std::int16_t>((sum[c] + half) >> kAcrossShift);
    }
#endif
}

// One output row: the rows averaged across that it covers, weighed two at a
// time (`rows` holds an even count; an odd one ends with weight 0), written
// as RGBA bytes. `lanes` is a multiple of 16 (rows are padded to it).
void averageDown(const std::int16_t* const* rows, const std::int32_t* weights, int pairs, int lanes, int side,
                 std::uint8_t* __restrict out) {
    constexpr std::int32_t half = 1 << (kDownShift - 1);
#if defined(__SSE2__)
    const __m128i rounding = _mm_set1_epi32(half);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const int whole = side / 4 * 16;
    for (int i = 0; i < lanes; i += 16) {
        __m128i s0 = rounding, s1 = rounding, s2 = rounding, s3 = rounding;
        for (int p = 0; p < pairs; ++p) {
            const __m128i w = _mm_set1_epi32(weights[p]);
            const std::int16_t* a = rows[2 * p] + i;
            const std::int16_t* b = rows[2 * p + 1] + i;
            const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
            const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8));
            s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi16(a0, b0), w));
            s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi16(a0, b0), w));
            s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi16(a1, b1), w));
            s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi16(a1, b1), w));
        }
        const __m128i low = _mm_packs_epi32(_mm_srai_epi32(s0, kDownShift), _mm_srai_epi32(s1, kDownShift));
        const __m128i high = _mm_packs_epi32(_mm_srai_epi32(s2, kDownShift), _mm_srai_epi32(s3, kDownShift));
        const __m128i bytes = _mm_or_si128(_mm_packus_epi16(low, high), opaque);
        if (i < whole) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
        } else {
            alignas(16) std::uint8_t last[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(last), bytes);
            std::memcpy(out + i, last, static_cast<std::size_t>(side * 4 - i));
        }
    }
#else
    (void)lanes;
    for (int i = 0; i < side * 4; ++i) {
        std::int32_t sum = half;
        for (int p = 0; p < pairs; ++p)
            sum += (weights[p] & 0xFFFF) * rows[2 * p][i] + ((weights[p] >> 16) & 0xFFFF) * rows[2 * p + 1][i];
        out[i] = (i & 3) == 3 ? 255 : static_cast<std::uint8_t>(std::clamp(sum >> kDownShift, 0, 255));
    }
#endif
}

// Everything a decode owns lives here, outside the function that may be
// jumped back into, so an error frees it the ordinary way.
struct Decode {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    bool created = false;
    int side = 0;
    int orientation = 1;
    // One decoded RGBA row of the cut, with room for the padded pairs' reads
    // and for placing it (see `decode`).
    std::vector<std::uint8_t> row;
    // The last rows averaged across, as many as one output row covers at most,
    // each `lanes` long; an output row is made as soon as its last row is in,
    // so only a few rows are ever held and they stay in the cache.
    std::vector<std::int16_t> ring;
    int ringRows = 0;
    int lanes = 0;
    int nextOutput = 0;  // the first output row not finished
    std::shared_ptr<RgbaImage> image;
    PairedTaps across;
    Taps down;
    ~Decode() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

bool hasIccProfile(const jpeg_decompress_struct& info) {
    static const char kIcc[] = "ICC_PROFILE";
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 2 && m->data_length >= sizeof kIcc && std::memcmp(m->data, kIcc, sizeof kIcc) == 0)
            return true;
    return false;
}

int orientationOf(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
            return exifSegmentOrientation(m->data, m->data_length);
    return 1;
}

void startOutput(Decode& d) {
    int most = 1;
    for (int o = 0; o < d.side; ++o) most = std::max(most, d.down.count[static_cast<std::size_t>(o)]);
    d.ringRows = most;
    d.lanes = (d.side + 3) / 4 * 16;
    d.ring.assign(static_cast<std::size_t>(most) * static_cast<std::size_t>(d.lanes), 0);
    d.nextOutput = 0;
    d.image = std::make_shared<RgbaImage>();
    d.image->width = d.image->height = d.side;
    d.image->pixels.resize(static_cast<std::size_t>(d.side) * static_cast<std::size_t>(d.side) * 4);
}

std::int16_t* ringRow(Decode& d, int r) {
    return d.ring.data() + static_cast<std::size_t>(r % d.ringRows) * static_cast<std::size_t>(d.lanes);
}

// Source rows one output row may cover: more only when a picture is so much
// larger than the thumbnail that even the strongest reduction leaves over 64
// rows to each output; the general decoder takes those.
constexpr int kMostRowsDown = 64;

// Makes every output row whose last source row is `r` (counted from the cut's
// top), now that it is averaged across in the ring.
void finishOutputs(Decode& d, int r) {
    while (d.nextOutput < d.side) {
        const auto o = static_cast<std::size_t>(d.nextOutput);
        const int first = d.down.first[o], count = d.down.count[o];
        if (first + count - 1 > r) return;
        const std::int16_t* rows[kMostRowsDown + 1];
        std::int32_t weights[(kMostRowsDown + 1) / 2];
        const int* w = d.down.weights.data() + d.down.at[o];
        int pairs = 0;
        std::uint8_t* out = d.image->pixels.data() + o * static_cast<std::size_t>(d.side) * 4;
        for (int k = 0; k < count; k += 2, ++pairs) {
            const bool both = k + 1 < count;
            rows[2 * pairs] = ringRow(d, first + k);
            rows[2 * pairs + 1] = ringRow(d, first + (both ? k + 1 : k));
            weights[pairs] = packedPair(w[k], both ? w[k + 1] : 0);
        }
        averageDown(rows, weights, pairs, d.lanes, d.side, out);
        ++d.nextOutput;
    }
}

// The averaged centre square, or false. Only plain data and calls into
// libjpeg here: a libjpeg error jumps back to the setjmp below.
template <class SetSource>
bool decode(Decode& d, const SetSource& setSource) {
    d.info.err = jpeg_std_error(&d.errors.pub);
    d.errors.pub.error_exit = errorExit;
    d.errors.pub.emit_message = emitMessage;
    d.errors.pub.output_message = outputMessage;
    if (setjmp(d.errors.jump)) return false;
    jpeg_create_decompress(&d.info);
    d.created = true;
    // A progressive picture holds all its coefficients at once: a huge one
    // fails here and is left to the general decoder.
    d.info.mem->max_memory_to_use = kMemoryLimit;
    setSource(&d.info);
    jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return false;
    jpeg_decompress_struct& info = d.info;
    const bool plain = info.data_precision == 8 && !info.saw_Adobe_marker &&
                       ((info.num_components == 3 && info.jpeg_color_space == JCS_YCbCr) ||
                        (info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE));
    if (!plain || hasIccProfile(info) || info.err->num_warnings != 0) return false;
    const int width = static_cast<int>(info.image_width), height = static_cast<int>(info.image_height);
    const int shorter = std::min(width, height);
    if (shorter < d.side) return false;
    d.orientation = orientationOf(info);
    info.out_color_space = JCS_EXT_RGBA;
    // The strongest reduction (1/8, 1/4, 1/2: the ones with fast transforms)
    // that still leaves the shorter side at least side long.
    for (unsigned denominator : {8u, 4u, 2u, 1u}) {
        info.scale_num = 1;
        info.scale_denom = denominator;
        jpeg_calc_output_dimensions(&info);
        if (static_cast<int>(std::min(info.output_width, info.output_height)) >= d.side) break;
    }
    if (!jpeg_start_decompress(&info) || info.err->num_warnings != 0) return false;
    const int outWidth = static_cast<int>(info.output_width), outHeight = static_cast<int>(info.output_height);
    // The centre square of the whole picture, in decoded pixels. It starts on
    // a whole pixel of the picture scaled to cover the square, as the general
    // path cuts it, so both give the same thumbnail; and it is the upright
    // picture's centre, wherever the turn puts that in stored order.
    auto start = [&](int length, bool backwards) {
        const long scaled = std::lround(static_cast<double>(length) * d.side / shorter);
        return static_cast<double>(centreCutStart(static_cast<int>(scaled - d.side), backwards)) * shorter / d.side;
    };
    const BackwardsAxes backwards = backwardsAxes({d.orientation});
    const double sx = static_cast<double>(outWidth) / width, sy = static_cast<double>(outHeight) / height;
    const double left = start(width, backwards.columns) * sx, top = start(height, backwards.rows) * sy;
    const double cutWidth = shorter * sx, cutHeight = shorter * sy;
    JDIMENSION cutLeft = static_cast<JDIMENSION>(std::floor(left));
    JDIMENSION cutColumns =
        std::min<JDIMENSION>(static_cast<JDIMENSION>(std::ceil(left + cutWidth)), info.output_width) - cutLeft;
    jpeg_crop_scanline(&info, &cutLeft, &cutColumns);
    const int firstRow = static_cast<int>(std::floor(top));
    const int endRow = std::min(outHeight, static_cast<int>(std::ceil(top + cutHeight)));
    d.across = pairedAcross(areaTaps(left - cutLeft, cutWidth, d.side, static_cast<int>(cutColumns)), d.side);
    d.down = areaTaps(top - firstRow, cutHeight, d.side, endRow - firstRow);
    if (*std::max_element(d.down.count.begin(), d.down.count.end()) > kMostRowsDown) return false;
    // A pair's pixels may lie past the cut, at weight 0. libjpeg writes a
    // row that starts on a 32-byte boundary with stores that bypass the
    // cache, and reading it back then waits on memory for every line: the
    // row here starts 4 bytes past a 64-byte boundary.
    constexpr std::size_t kLine = 64, kPastLine = 4;
    const std::size_t rowBytes =
        (static_cast<std::size_t>(cutColumns) + static_cast<std::size_t>(acrossSlack(d.across))) * 4;
    d.row.assign(rowBytes + kLine + kPastLine, 0);
    startOutput(d);
    if (firstRow > 0 && jpeg_skip_scanlines(&info, static_cast<JDIMENSION>(firstRow)) != static_cast<JDIMENSION>(firstRow))
        return false;
    JSAMPROW out = d.row.data() + (kLine - reinterpret_cast<std::uintptr_t>(d.row.data()) % kLine) % kLine + kPastLine;
    for (int y = firstRow; y < endRow; ++y) {
        // Damaged data stops at once instead of decoding the rest as grey.
        if (jpeg_read_scanlines(&info, &out, 1) != 1 || info.err->num_warnings != 0) return false;
        averageAcross(out, d.across, d.side, ringRow(d, y - firstRow));
        finishOutputs(d, y - firstRow);
    }
    if (d.nextOutput != d.side) return false;
    const JDIMENSION rest = info.output_height - info.output_scanline;
    if (rest > 0 && jpeg_skip_scanlines(&info, rest) != rest) return false;
    // The end of the data too: a damaged or cut-off file is left to the
    // general decoder, which decides about it as for every other format.
    if (!jpeg_finish_decompress(&info)) return false;
    return info.err->num_warnings == 0;
}

template <class SetSource>
ImageRef square(int side, const SetSource& setSource) {
    if (side <= 0 || side > 16384) return nullptr;
    Decode d;
    d.side = side;
    if (!decode(d, setSource)) return nullptr;
    return orientedRgba(std::move(d.image), d.orientation);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

ImageRef plainJpegSquare(const std::filesystem::path& file, int side) {
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "rbe"));
    if (!in) return nullptr;
    std::FILE* f = in.get();
    return square(side, [f](j_decompress_ptr info) { jpeg_stdio_src(info, f); });
}

ImageRef plainJpegSquare(const std::uint8_t* data, std::size_t size, int side) {
    if (!data || size == 0) return nullptr;
    return square(side, [data, size](j_decompress_ptr info) { jpeg_mem_src(info, data, static_cast<unsigned long>(size)); });
}

std::optional<JpegFrame> readJpegFrame(const std::filesystem::path& file) {
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "rbe"));
    if (!in) return std::nullopt;
    std::FILE* f = in.get();
    auto byte = [f]() { return std::fgetc(f); };
    if (byte() != 0xFF || byte() != 0xD8) return std::nullopt;
    // Segments before the frame header are metadata: a few dozen at most, and
    // never more than a few megabytes in all.
    constexpr long kSearched = 16L << 20;
    for (int segments = 0; segments < 256 && std::ftell(f) < kSearched; ++segments) {
        int c = byte();
        if (c != 0xFF) return std::nullopt;
        while (c == 0xFF) c = byte();  // fill bytes
        if (c == EOF) return std::nullopt;
        const int marker = c;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return std::nullopt;
        const int high = byte(), low = byte();
        if (high == EOF || low == EOF) return std::nullopt;
        const int length = (high << 8) | low;
        if (length < 2) return std::nullopt;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frame) {
            if (std::fseek(f, length - 2, SEEK_CUR) != 0) return std::nullopt;
            continue;
        }
        std::uint8_t header[6 + 3 * 255];
        const std::size_t size = static_cast<std::size_t>(length - 2);
        if (size < 6 || size > sizeof header || std::fread(header, 1, size, f) != size) return std::nullopt;
        const int components = header[5];
        if (components < 1 || size < 6 + 3 * static_cast<std::size_t>(components)) return std::nullopt;
        int hMax = 1, vMax = 1, sampled = 0;
        for (int i = 0; i < components; ++i) {
            const int factors = header[6 + 3 * i + 1];
            hMax = std::max(hMax, factors >> 4);
            vMax = std::max(vMax, factors & 15);
            sampled += (factors >> 4) * (factors & 15);
        }
        JpegFrame result;
        result.height = (header[1] << 8) | header[2];
        result.width = (header[3] << 8) | header[4];
        // SOF2, SOF6, SOF10, SOF14: progressive.
        result.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        result.samplesPerPixel = static_cast<double>(sampled) / (hMax * vMax);
        return result;
    }
    return std::nullopt;
}

namespace {

template <class Orientations>
BackwardsAxes backwardsOf(const Orientations& orientations) {
    BackwardsAxes result;
    bool swapped = false;  // stored x lies along the turned picture's y
    for (int o : orientations) {
        if (o < 2 || o > 8) continue;
        // As orientedRgba reads: x backwards for 2, 3, 7, 8; y for 3, 4, 6, 7.
        const bool xBackwards = o == 2 || o == 3 || o == 7 || o == 8;
        const bool yBackwards = o == 3 || o == 4 || o == 6 || o == 7;
        result.columns ^= swapped ? yBackwards : xBackwards;
        result.rows ^= swapped ? xBackwards : yBackwards;
        if (o >= 5) swapped = !swapped;
    }
    return result;
}

}  // namespace

BackwardsAxes backwardsAxes(std::initializer_list<int> orientations) { return backwardsOf(orientations); }
BackwardsAxes backwardsAxes(const std::vector<int>& orientations) { return backwardsOf(orientations); }

ImageRef orientedRgba(ImageRef image, int orientation) {
    if (!image || orientation < 2 || orientation > 8) return image;
    const int w = image->width, h = image->height;
    const bool swaps = orientation >= 5;
    auto out = std::make_shared<RgbaImage>();
    out->width = swaps ? h : w;
    out->height = swaps ? w : h;
    out->pixels.resize(image->pixels.size());
    const std::uint8_t* from = image->pixels.data();
    std::uint8_t* to = out->pixels.data();
    const int ow = out->width, oh = out->height;
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            // Where the upright pixel (x, y) is stored.
            int sx = x, sy = y;
            switch (orientation) {
                case 2: sx = w - 1 - x; break;
                case 3: sx = w - 1 - x; sy = h - 1 - y; break;
                case 4: sy = h - 1 - y; break;
                case 5: sx = y; sy = x; break;
                case 6: sx = y; sy = h - 1 - x; break;
                case 7: sx = w - 1 - y; sy = h - 1 - x; break;
                case 8: sx = w - 1 - y; sy = x; break;
            }
            std::memcpy(to + (static_cast<std::size_t>(y) * static_cast<std::size_t>(ow) + static_cast<std::size_t>(x)) * 4,
                        from + (static_cast<std::size_t>(sy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(sx)) * 4, 4);
        }
    return out;
}

}  // namespace zt
