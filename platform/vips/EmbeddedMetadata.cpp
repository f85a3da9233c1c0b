/*
 * Reads photo metadata through Exiv2. readJpegDateTimeOriginal does not open the whole image: it
 * checks the JPEG start bytes, walks the marker segments with pread up to the first EXIF APP1
 * segment before the scan, and decodes only that payload for DateTimeOriginal.
 * largestEmbeddedPreview opens the file through Exiv2, keeps the preview with the most pixels, and
 * returns its bytes and size along with the EXIF orientation when that lies in 1..8.
 * initializeEmbeddedMetadata sets up Exiv2's XMP parser a single time.
 */
#include "platform/vips/EmbeddedMetadata.h"

#include <fcntl.h>
#include <unistd.h>

#include <exiv2/exiv2.hpp>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace zt {

namespace fs = std::filesystem;

namespace {

// Owns a read-only descriptor and closes it when destroyed; copying is deleted so that only one
// object closes it.
class File {
public:
    explicit File(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool ok() const { return fd_ >= 0; }
    // Reads exactly `size` bytes at `offset`; false on a short read.
    bool readAt(std::uint64_t offset, void* out, std::size_t size) const {
        auto* p = static_cast<unsigned char*>(out);
        while (size > 0) {
            // pread reads at an explicit offset and leaves the descriptor's own position alone; an
            // interrupted call is retried, and end of file or an error fails.
            ssize_t n = ::pread(fd_, p, size, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            size -= static_cast<std::size_t>(n);
            offset += static_cast<std::uint64_t>(n);
        }
        return true;
    }

private:
    int fd_;
};

constexpr unsigned char kExifId[6] = {'E', 'x', 'i', 'f', 0, 0};

// Finds the first EXIF APP1 segment before the image data, the one a full read
// decodes, and returns its payload after the "Exif\0\0" header.
std::optional<std::vector<unsigned char>> firstExifSegment(const File& file) {
    // Starts after the two start-of-image bytes, which the caller has already checked.
    std::uint64_t pos = 2;
    // A JPEG holds at most a few hundred segments before its image data.
    for (int segments = 0; segments < 4096; ++segments) {
        unsigned char marker[2];
        if (!file.readAt(pos, marker, 2) || marker[0] != 0xFF) return std::nullopt;
        // pos now stands on the marker code. For FF FF E1 the fill loop moves pos once and reads
        // E1, and the step after the loop leaves pos on the length field.
        ++pos;
        // Fill bytes: any number of 0xFF before the marker code.
        unsigned char code = marker[1];
        while (code == 0xFF) {
            ++pos;
            if (!file.readAt(pos, &code, 1)) return std::nullopt;
        }
        ++pos;
        if (code == 0xD9 || code == 0xDA) return std::nullopt;  // end of image, start of scan
        // TEM and RST0 to RST7 are bare markers with no length field, so the next marker follows
        // at once.
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;  // no length field
        unsigned char lengthBytes[2];
        if (!file.readAt(pos, lengthBytes, 2)) return std::nullopt;
        // Big-endian, and it counts its own two bytes: 0x0010 means 14 bytes follow, and the next
        // marker sits at pos + 16.
        std::size_t length = (std::size_t{lengthBytes[0]} << 8) | lengthBytes[1];
        if (length < 2) return std::nullopt;
        // Only an APP1 segment long enough for the six-byte id is checked; other APP1 segments are
        // skipped.
        if (code == 0xE1 && length >= 2 + sizeof kExifId) {
            unsigned char id[sizeof kExifId];
            if (!file.readAt(pos + 2, id, sizeof id)) return std::nullopt;
            if (std::memcmp(id, kExifId, sizeof id) == 0) {
                // The payload is the length minus the two length bytes and the six id bytes; for
                // length 16 that leaves 8.
                std::vector<unsigned char> payload(length - 2 - sizeof kExifId);
                if (!file.readAt(pos + 2 + sizeof kExifId, payload.data(), payload.size())) return std::nullopt;
                return payload;
            }
        }
        pos += length;
    }
    // After 4096 segments the walk gives up and reports no EXIF segment.
    return std::nullopt;
}

}  // namespace

void initializeEmbeddedMetadata() {
    static std::once_flag once;
    // call_once runs the initialisation a single time, even when the function is called again or
    // from several threads.
    std::call_once(once, [] { Exiv2::XmpParser::initialize(); });
}

JpegDateText readJpegDateTimeOriginal(const fs::path& path) {
    JpegDateText result;
    File file(path);
    if (!file.ok()) return result;
    unsigned char soi[3];
    // A file must begin FF D8 FF; isJpeg is set even when no date is found afterwards.
    if (!file.readAt(0, soi, 3) || soi[0] != 0xFF || soi[1] != 0xD8 || soi[2] != 0xFF) return result;
    result.isJpeg = true;
    auto payload = firstExifSegment(file);
    if (!payload || payload->empty()) return result;
    try {
        Exiv2::ExifData exif;
        // The payload starts with the TIFF header; invalidByteOrder means no readable byte order,
        // and the result then has no date.
        auto order = Exiv2::ExifParser::decode(exif, payload->data(), static_cast<std::uint32_t>(payload->size()));
        if (order == Exiv2::invalidByteOrder) return result;
        auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
        // The tag's value is kept as stored text, with no parsing.
        if (it != exif.end()) result.dateTimeOriginal = it->toString();
    } catch (...) {
        // A damaged segment reads as no date, as a full read would.
    }
    return result;
}

std::optional<EmbeddedPreview> largestEmbeddedPreview(const fs::path& path) {
    try {
        auto image = Exiv2::ImageFactory::open(path.string());
        if (!image.get()) return std::nullopt;
        image->readMetadata();
        Exiv2::PreviewManager manager(*image);
        auto list = manager.getPreviewProperties();
        const Exiv2::PreviewProperties* best = nullptr;
        for (const auto& properties : list) {
            // Pixel counts are multiplied in 64 bits; on a tie the earlier preview in the list is
            // kept.
            if (!best || std::uint64_t{properties.width_} * properties.height_ >
                             std::uint64_t{best->width_} * best->height_)
                best = &properties;
        }
        if (!best) return std::nullopt;
        Exiv2::PreviewImage preview = manager.getPreviewImage(*best);
        if (preview.size() == 0) return std::nullopt;
        EmbeddedPreview result;
        result.bytes.assign(reinterpret_cast<const char*>(preview.pData()), preview.size());
        result.width = static_cast<int>(preview.width());
        result.height = static_cast<int>(preview.height());
        auto& exif = image->exifData();
        auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        // An orientation outside 1..8 leaves the result's orientation as EmbeddedPreview sets it.
        if (it != exif.end() && it->count() > 0) {
            long value = it->toLong();
            if (value >= 1 && value <= 8) result.orientation = static_cast<int>(value);
        }
        return result;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace zt
