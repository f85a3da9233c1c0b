/*
 * Reads a JPEG's capture date, orientation and small thumbnail straight from its first EXIF APP1
 * segment, and the largest preview of any file Exiv2 can open. Head caches the file's first 64 KiB
 * and fetches later bytes with pread; firstExifSegment walks the JPEG markers through it to the
 * EXIF payload. TiffWalker then tries a bounded parse of that payload. When the walker answers
 * with an outer none, the same bytes go to Exiv2's ExifParser instead. Library exceptions become
 * no value, or orientation 1, and are never thrown on.
 */
#include "platform/exiv2/EmbeddedMetadata.h"
#include "platform/exiv2/ImageProperties.h"
#include "platform/exiv2/ReadLog.h"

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

// Owns one read-only descriptor and closes it on destruction; fd_ is negative when the open
// failed, which ok() reports.
class File {
public:
    explicit File(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Reads exactly `size` bytes at `offset`; false on a short read.
    bool readAt(std::uint64_t offset, void* out, std::size_t size) const {
        auto* p = static_cast<unsigned char*>(out);
        while (size > 0) {
            // pread leaves the file position alone, so Head and later reads can share the
            // descriptor in any order.
            ssize_t n = ::pread(fd_, p, size, static_cast<off_t>(offset));
            // An interrupted call is retried; end of file (0) or any other error ends the read
            // with false.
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
// Bytes inside this prefix are copied from memory; anything further costs one pread per request.
constexpr std::size_t kHeadSize = 64 * 1024;

// The file's first bytes, read once; later bytes on demand.
class Head {
public:
    // A short file leaves bytes_ as long as the file. An error keeps only what was read so far, so
    // the cache can be empty, and every read then goes to pread.
    explicit Head(const File& file) : file_(file), bytes_(kHeadSize) {
        std::size_t got = 0;
        while (got < bytes_.size()) {
            ssize_t n = ::pread(fileDescriptor(), bytes_.data() + got, bytes_.size() - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes_.resize(got);
    }
    bool read(std::uint64_t offset, void* out, std::size_t size) const {
        if (size == 0) return true;  // an empty block has no buffer to copy into
        // The bound is written as size <= length - offset so that it cannot overflow. With a
        // 65536-byte cache, read(65534, 4) fails the test and fetches all 4 bytes with pread.
        if (offset <= bytes_.size() && size <= bytes_.size() - offset) {
            std::memcpy(out, bytes_.data() + offset, size);
            return true;
        }
        return file_.readAt(offset, out, size);
    }

private:
    int fileDescriptor() const { return file_.fd(); }
    // A reference, so a Head must not outlive the File it reads from.
    const File& file_;
    std::vector<unsigned char> bytes_;
};

// Finds the first EXIF APP1 segment before the image data, the one a full read
// decodes, and returns its payload after the "Exif\0\0" header.
std::optional<std::vector<unsigned char>> firstExifSegment(const Head& file) {
    // Just past the SOI marker FF D8.
    std::uint64_t pos = 2;
    // A JPEG holds at most a few hundred segments before its image data.
    for (int segments = 0; segments < 4096; ++segments) {
        unsigned char marker[2];
        if (!file.read(pos, marker, 2) || marker[0] != 0xFF) return std::nullopt;
        // pos now sits on the marker code byte.
        ++pos;
        // Fill bytes: any number of 0xFF before the marker code.
        unsigned char code = marker[1];
        while (code == 0xFF) {
            ++pos;
            if (!file.read(pos, &code, 1)) return std::nullopt;
        }
        // Past the code and onto the two-byte length. For example, FF FF E1 at offset 2 leaves pos
        // at 5.
        ++pos;
        if (code == 0xD9 || code == 0xDA) return std::nullopt;  // end of image, start of scan
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;  // no length field
        unsigned char lengthBytes[2];
        if (!file.read(pos, lengthBytes, 2)) return std::nullopt;
        // A big-endian length that counts its own two bytes, so 0x0010 means 14 bytes of data.
        std::size_t length = (std::size_t{lengthBytes[0]} << 8) | lengthBytes[1];
        if (length < 2) return std::nullopt;
        // Only APP1 segments long enough for the 6-byte header are checked. XMP and other APP1
        // segments fail the memcmp and are passed over.
        if (code == 0xE1 && length >= 2 + sizeof kExifId) {
            unsigned char id[sizeof kExifId];
            if (!file.read(pos + 2, id, sizeof id)) return std::nullopt;
            if (std::memcmp(id, kExifId, sizeof id) == 0) {
                // The length minus its own field and the header: a length of 0x0010 gives an
                // 8-byte payload.
                std::vector<unsigned char> payload(length - 2 - sizeof kExifId);
                if (!file.read(pos + 2 + sizeof kExifId, payload.data(), payload.size())) return std::nullopt;
                return payload;
            }
        }
        // pos is at the length field, so adding the length lands on the next marker.
        pos += length;
    }
    // More than 4096 segments before the image data counts as no EXIF.
    return std::nullopt;
}

// A bounded walk of a well-formed EXIF block to the one value the sorter needs:
// IFD0 -> Exif IFD -> DateTimeOriginal (ASCII, up to its first NUL). The outer
// none means the structure was not plain enough to trust; the caller then lets
// the full decoder read it.
class TiffWalker {
public:
    TiffWalker(const unsigned char* data, std::size_t size) : p_(data), size_(size) {}

    // Three answers: an outer none when the structure is not plain; an inner none when IFD0 has no
    // Exif pointer or the Exif IFD has no date; otherwise the text.
    std::optional<std::optional<std::string>> dateTimeOriginal() const {
        if (!readHeader()) return std::nullopt;
        // Tag 0x8769 in IFD0 points to the Exif IFD. IFD0's own offset is the header's 32-bit word
        // at byte 4.
        auto exifIfd = findEntry(u32(4), 0x8769);
        if (!exifIfd) return std::nullopt;
        if (!exifIfd->found) return std::optional<std::string>();
        // The pointer must be a single LONG (4) or IFD (13) value; anything else goes to the full
        // decoder.
        if ((exifIfd->type != 4 && exifIfd->type != 13) || exifIfd->count != 1) return std::nullopt;
        auto date = findEntry(exifIfd->value, 0x9003);
        if (!date) return std::nullopt;
        if (!date->found) return std::optional<std::string>();
        if (date->type != 2) return std::nullopt;
        // ASCII text of four bytes or less sits in the entry's own value field. Longer text lives
        // at the offset that field holds: count 20 with value 0x100 reads bytes 0x100 to 0x113.
        std::size_t offset = date->count <= 4 ? date->entryValueAt : date->value;
        // The bounds test uses subtraction, so a huge count or offset cannot wrap.
        if (offset > size_ || date->count > size_ - offset) return std::nullopt;
        const char* text = reinterpret_cast<const char*>(p_ + offset);
        // Stops at the first NUL, so the terminator that the count includes is dropped.
        std::size_t length = 0;
        while (length < date->count && text[length] != '\0') ++length;
        return std::optional<std::string>(std::string(text, length));
    }

    // IFD0's orientation: the outer none as above, the inner none when absent.
    std::optional<std::optional<int>> orientation() const {
        if (!readHeader()) return std::nullopt;
        auto entry = findEntry(u32(4), 0x0112);
        if (!entry) return std::nullopt;
        if (!entry->found) return std::optional<int>();
        // Orientation must be one SHORT (type 3). Its value fills the first two bytes of the value
        // field in either byte order, and u16 reads those bytes.
        if (entry->type != 3 || entry->count != 1) return std::nullopt;
        return std::optional<int>(static_cast<int>(u16(entry->entryValueAt)));
    }

private:
    struct Entry {
        bool found = false;
        unsigned type = 0;
        std::uint32_t count = 0;
        std::uint32_t value = 0;
        std::size_t entryValueAt = 0;
    };
    // Accepts the byte-order mark II or MM followed by 42. It also sets little_, which u16 and u32
    // use, so each query calls it first.
    bool readHeader() const {
        if (size_ < 8) return false;
        if (p_[0] == 'I' && p_[1] == 'I')
            little_ = true;
        else if (p_[0] == 'M' && p_[1] == 'M')
            little_ = false;
        else
            return false;
        return u16(2) == 42;
    }
    // No bounds check of its own: callers pass offsets that readHeader or findEntry have already
    // checked.
    unsigned u16(std::size_t at) const {
        return little_ ? (p_[at] | (p_[at + 1] << 8)) : ((p_[at] << 8) | p_[at + 1]);
    }
    std::uint32_t u32(std::size_t at) const {
        return little_ ? (std::uint32_t{u16(at)} | (std::uint32_t{u16(at + 2)} << 16))
                       : ((std::uint32_t{u16(at)} << 16) | std::uint32_t{u16(at + 2)});
    }
    // None when the directory lies outside the block or repeats the tag.
    std::optional<Entry> findEntry(std::uint32_t ifd, unsigned tag) const {
        // An offset below 8 would point into the header. size_ is at least 8 here, so size_ - 2
        // cannot wrap.
        if (ifd < 8 || ifd > size_ - 2) return std::nullopt;
        std::size_t count = u16(ifd);
        // Each entry takes 12 bytes after the 2-byte count; with size_ 100 and ifd 8, at most (100
        // - 8 - 2) / 12 = 7 entries fit. An empty directory is refused as well.
        if (count == 0 || count > (size_ - ifd - 2) / 12) return std::nullopt;
        Entry result;
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t at = ifd + 2 + i * 12;
            if (u16(at) != tag) continue;
            // A tag seen twice is ambiguous, so the full decoder gets the block.
            if (result.found) return std::nullopt;
            result.found = true;
            result.type = u16(at + 2);
            result.count = u32(at + 4);
            result.value = u32(at + 8);
            result.entryValueAt = at + 8;
        }
        return result;
    }

    const unsigned char* p_;
    std::size_t size_;
    // Mutable so that the const queries can record the byte order that readHeader finds.
    mutable bool little_ = true;
};

}  // namespace

// Forwards to the shared Exiv2 set-up, which the library fallbacks below rely on.
void initializeEmbeddedMetadata() { initializeImageProperties(); }

JpegDateText readJpegDateTimeOriginal(const fs::path& path) {
    JpegDateText result;
    File file(path);
    if (!file.ok()) return result;
    unsigned char soi[3];
    // The bytes must be FF D8 FF: the start-of-image marker and the first byte of the next marker.
    // Anything else is left to other readers, with isJpeg false.
    if (!file.readAt(0, soi, 3) || soi[0] != 0xFF || soi[1] != 0xD8 || soi[2] != 0xFF) return result;
    // From here the caller relies on this result, so a missing EXIF segment means no date rather
    // than a second read of the file.
    result.isJpeg = true;
    Head head(file);
    auto payload = firstExifSegment(head);
    if (!payload || payload->empty()) return result;
    // An inner none from the walker means the JPEG plainly has no date; that answer is returned
    // without calling the library.
    if (auto quick = TiffWalker(payload->data(), payload->size()).dateTimeOriginal()) {
        result.dateTimeOriginal = *quick;
        return result;
    }
    try {
        Exiv2::ExifData exif;
        auto order = Exiv2::ExifParser::decode(exif, payload->data(), static_cast<std::uint32_t>(payload->size()));
        // An invalid byte order means the payload has no usable TIFF header, so the date stays
        // none.
        if (order == Exiv2::invalidByteOrder) return result;
        auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
        if (it != exif.end()) result.dateTimeOriginal = it->toString();
    } catch (...) {
        // A damaged segment reads as no date, as a full read would.
    }
    return result;
}

// The EXIF orientation (1-8); none when absent or out of range.
static std::optional<int> exifOrientation(const Exiv2::ExifData& exif) {
    auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    // A value with no components has nothing to convert.
    if (it == exif.end() || it->count() == 0) return std::nullopt;
    long value = it->toLong();
    if (value < 1 || value > 8) return std::nullopt;
    return static_cast<int>(value);
}

int exifSegmentOrientation(const unsigned char* segment, std::size_t size) {
    // The segment must start with the 6-byte header and hold at least one more byte; otherwise the
    // result is orientation 1.
    if (size <= sizeof kExifId || std::memcmp(segment, kExifId, sizeof kExifId) != 0) return 1;
    const unsigned char* payload = segment + sizeof kExifId;
    const std::size_t payloadSize = size - sizeof kExifId;
    if (auto quick = TiffWalker(payload, payloadSize).orientation()) {
        // An orientation that is absent or outside 1-8 reads as the default 1.
        if (!*quick || **quick < 1 || **quick > 8) return 1;
        return **quick;
    }
    try {
        Exiv2::ExifData exif;
        if (Exiv2::ExifParser::decode(exif, payload, static_cast<std::uint32_t>(payloadSize)) ==
            Exiv2::invalidByteOrder)
            return 1;
        return exifOrientation(exif).value_or(1);
    } catch (...) {
        return 1;
    }
}

// Finds the same first EXIF segment as the date read, then always decodes it with Exiv2 to reach
// the thumbnail.
std::optional<EmbeddedPreview> exifThumbnail(const fs::path& path) {
    File file(path);
    if (!file.ok()) return std::nullopt;
    unsigned char soi[3];
    if (!file.readAt(0, soi, 3) || soi[0] != 0xFF || soi[1] != 0xD8 || soi[2] != 0xFF) return std::nullopt;
    Head head(file);
    auto payload = firstExifSegment(head);
    if (!payload || payload->empty()) return std::nullopt;
    try {
        Exiv2::ExifData exif;
        if (Exiv2::ExifParser::decode(exif, payload->data(), static_cast<std::uint32_t>(payload->size())) ==
            Exiv2::invalidByteOrder)
            return std::nullopt;
        Exiv2::ExifThumbC thumbnail(exif);
        // Only JPEG thumbnails are returned; any other kind gives none.
        if (std::string(thumbnail.mimeType()) != "image/jpeg") return std::nullopt;
        Exiv2::DataBuf data = thumbnail.copy();
        if (data.size_ <= 0) return std::nullopt;
        EmbeddedPreview result;
        result.bytes.assign(reinterpret_cast<const char*>(data.pData_), static_cast<std::size_t>(data.size_));
        if (auto orientation = exifOrientation(exif)) result.orientation = *orientation;
        return result;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<EmbeddedPreview> largestEmbeddedPreview(const fs::path& path) {
    // Collects the library's messages while this read runs and prints the new ones when it ends.
    const Exiv2ReadLog log(path.string());
    try {
        auto image = Exiv2::ImageFactory::open(path.string());
        if (!image.get()) return std::nullopt;
        // The preview list comes from the metadata, so the metadata is read before the manager is
        // built.
        image->readMetadata();
        Exiv2::PreviewManager manager(*image);
        auto list = manager.getPreviewProperties();
        const Exiv2::PreviewProperties* best = nullptr;
        for (const auto& properties : list) {
            // The area is compared in 64 bits, so width times height cannot overflow; on a tie the
            // earlier preview stays. For example, 1620x1080 (1,749,600) beats 160x120 (19,200).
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
        // The orientation comes from the whole file's EXIF, not from the preview.
        if (auto orientation = exifOrientation(exif)) result.orientation = *orientation;
        return result;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace zt
