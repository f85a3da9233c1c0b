#include "metadata/exiftool/IptcCharset.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

namespace zt {

namespace {

constexpr std::size_t kMaxHeaderBytes = 4 * 1024 * 1024;
constexpr std::string_view kPhotoshop("Photoshop 3.0\0", 14);
constexpr std::string_view kExif("Exif\0\0", 6);
constexpr std::string_view kUtf8Marker("\x1b%G", 3);
constexpr std::uint16_t kIptcResource = 0x0404;
constexpr std::uint16_t kIptcNaaTag = 0x83BB;

std::uint16_t be16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t be32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// IFD0 of an Exif block holding an IPTC-NAA entry: exiftool would see IPTC there too.
bool exifHoldsIptc(std::string_view tiff, bool& understood) {
    understood = false;
    if (tiff.size() < 8) return false;
    const bool little = tiff.substr(0, 2) == "II";
    if (!little && tiff.substr(0, 2) != "MM") return false;
    auto u16 = [&](std::size_t at) {
        const auto* p = reinterpret_cast<const unsigned char*>(tiff.data() + at);
        return static_cast<std::uint16_t>(little ? (p[1] << 8 | p[0]) : (p[0] << 8 | p[1]));
    };
    auto u32 = [&](std::size_t at) {
        const auto* p = reinterpret_cast<const unsigned char*>(tiff.data() + at);
        return little ? (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0])
                      : be32(p);
    };
    // Every check subtracts from the size: an offset near 4 GiB must not wrap around.
    const std::size_t ifd = u32(4);
    if (ifd < 8 || ifd > tiff.size() || tiff.size() - ifd < 2) return false;
    const std::uint16_t count = u16(ifd);
    if (std::size_t{count} * 12 > tiff.size() - ifd - 2) return false;
    understood = true;
    for (std::uint16_t i = 0; i < count; ++i) {
        if (u16(ifd + 2 + std::size_t{i} * 12) == kIptcNaaTag) return true;
    }
    return false;
}

IptcCharset iptcCharset(std::string_view iptc) {
    bool any = false, marked = false;
    std::size_t pos = 0;
    while (pos < iptc.size()) {
        if (static_cast<unsigned char>(iptc[pos]) != 0x1C) {
            // Padding at the end is allowed; anything else is not understood.
            return iptc.find_first_not_of('\0', pos) == std::string_view::npos ? (any ? (marked ? IptcCharset::Utf8
                                                                                                 : IptcCharset::Other)
                                                                                       : IptcCharset::None)
                                                                                : IptcCharset::Unknown;
        }
        if (iptc.size() - pos < 5) return IptcCharset::Unknown;
        const auto* p = reinterpret_cast<const unsigned char*>(iptc.data() + pos);
        const std::uint16_t length = be16(p + 3);
        if (length & 0x8000) return IptcCharset::Unknown;  // extended length
        if (length > iptc.size() - pos - 5) return IptcCharset::Unknown;
        any = true;
        if (p[1] == 1 && p[2] == 90 && iptc.substr(pos + 5, length) == kUtf8Marker) marked = true;
        pos += 5 + length;
    }
    if (!any) return IptcCharset::None;
    return marked ? IptcCharset::Utf8 : IptcCharset::Other;
}

IptcCharset photoshopIptc(std::string_view data) {
    std::size_t pos = 0;
    std::optional<IptcCharset> found;
    while (pos <= data.size() && data.size() - pos >= 12) {
        if (data.substr(pos, 4) != "8BIM") return IptcCharset::Unknown;
        const auto* p = reinterpret_cast<const unsigned char*>(data.data() + pos);
        const std::uint16_t id = be16(p + 4);
        std::size_t name = 1 + p[6];
        if (name % 2) ++name;
        const std::size_t sizeAt = pos + 6 + name;
        if (sizeAt > data.size() || data.size() - sizeAt < 4) return IptcCharset::Unknown;
        const std::uint32_t size = be32(reinterpret_cast<const unsigned char*>(data.data() + sizeAt));
        const std::size_t start = sizeAt + 4;
        if (size > data.size() - start) return IptcCharset::Unknown;
        if (id == kIptcResource) {
            if (found) return IptcCharset::Unknown;
            found = iptcCharset(data.substr(start, size));
        }
        pos = start + size + (size % 2);
    }
    if (pos < data.size() && data.find_first_not_of('\0', pos) != std::string_view::npos) return IptcCharset::Unknown;
    return found.value_or(IptcCharset::None);
}

}  // namespace

IptcCharset probeJpegIptcCharset(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return IptcCharset::Unknown;
    return probeJpegIptcCharset(in);
}

IptcCharset probeJpegIptcCharset(std::istream& in) {
    unsigned char head[2];
    if (!in.read(reinterpret_cast<char*>(head), 2) || head[0] != 0xFF || head[1] != 0xD8) return IptcCharset::Unknown;

    std::string photoshop;
    std::size_t readBytes = 2;
    std::vector<char> payload;
    for (;;) {
        int c = in.get();
        if (c != 0xFF) return IptcCharset::Unknown;
        while (c == 0xFF) c = in.get();
        if (c == EOF) return IptcCharset::Unknown;
        const int marker = c;
        if (marker == 0xDA || marker == 0xD9) break;  // image data: no more metadata segments
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
        unsigned char len[2];
        if (!in.read(reinterpret_cast<char*>(len), 2)) return IptcCharset::Unknown;
        const std::size_t length = be16(len);
        if (length < 2) return IptcCharset::Unknown;
        readBytes += length + 2;
        if (readBytes > kMaxHeaderBytes) return IptcCharset::Unknown;
        payload.resize(length - 2);
        if (!in.read(payload.data(), static_cast<std::streamsize>(payload.size()))) return IptcCharset::Unknown;
        const std::string_view data(payload.data(), payload.size());
        if (marker == 0xED) {
            if (data.substr(0, kPhotoshop.size()) != kPhotoshop) return IptcCharset::Unknown;
            photoshop.append(data.substr(kPhotoshop.size()));
        } else if (marker == 0xE1 && data.substr(0, kExif.size()) == kExif) {
            bool understood = false;
            if (exifHoldsIptc(data.substr(kExif.size()), understood) || !understood) return IptcCharset::Unknown;
        }
    }
    return photoshop.empty() ? IptcCharset::None : photoshopIptc(photoshop);
}

}  // namespace zt
