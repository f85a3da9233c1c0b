/*
 * Finds an image's IPTC datasets and how their text is encoded, then plans how an exiftool write
 * leaves that text in UTF-8. For a JPEG, jpegIptcCharset walks the segments up to the image data
 * and gathers the Photoshop resource bytes. photoshopIptc then finds the IPTC resource in those
 * bytes, and iptcCharset splits it into datasets. Any structure the code does not follow gives
 * Unknown with an empty list. Other files take their datasets from readStoredIptcDatasets.
 * planIptcConversion either assigns non-ASCII texts directly or builds options that copy the old
 * block onto itself, leaving out the datasets the write sets.
 */
#include "metadata/exiftool/IptcCharset.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>

#include "platform/base/IptcText.h"
#include "platform/exiv2/IptcDatasets.h"

namespace zt {

namespace {

// Caps the segment bytes read before the image data, so a file with huge or many segments ends as
// Unknown rather than being read whole.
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
    // Needs 8 bytes: the byte order at offset 0 and the IFD0 offset at 4.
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
    // Example: with a 100-byte block, an IFD0 offset of 98 leaves room for the 2-byte entry count,
    // but an offset of 99 does not.
    if (ifd < 8 || ifd > tiff.size() || tiff.size() - ifd < 2) return false;
    const std::uint16_t count = u16(ifd);
    // Each entry is 12 bytes: with 100 bytes and IFD0 at 8, a count of 8 needs 96 bytes where only
    // 90 remain, so the block is not understood.
    if (std::size_t{count} * 12 > tiff.size() - ifd - 2) return false;
    understood = true;
    for (std::uint16_t i = 0; i < count; ++i) {
        // Only the tag field of each entry is compared; values and the next-IFD link are never
        // followed.
        if (u16(ifd + 2 + std::size_t{i} * 12) == kIptcNaaTag) return true;
    }
    return false;
}

// Each dataset is 0x1C, a record byte, a number byte, a big-endian length and the data. The result
// is Utf8 when a record-1 number-90 dataset holds exactly kUtf8Marker, Other for datasets without
// it, and None for no datasets. Datasets pushed before an Unknown stay in the vector until
// readJpegIptc clears them.
IptcCharset iptcCharset(std::string_view iptc, std::vector<IptcDataset>& datasets) {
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
        // Five header bytes must remain; since pos < size, the subtraction cannot wrap.
        if (iptc.size() - pos < 5) return IptcCharset::Unknown;
        const auto* p = reinterpret_cast<const unsigned char*>(iptc.data() + pos);
        const std::uint16_t length = be16(p + 3);
        if (length & 0x8000) return IptcCharset::Unknown;  // extended length
        // Example: a 20-byte block with a dataset at 0 allows at most 15 data bytes, so a length
        // of 16 gives Unknown.
        if (length > iptc.size() - pos - 5) return IptcCharset::Unknown;
        any = true;
        if (p[1] == 1 && p[2] == 90 && iptc.substr(pos + 5, length) == kUtf8Marker) marked = true;
        datasets.push_back({p[1], p[2], std::string(iptc.substr(pos + 5, length))});
        pos += 5 + length;
    }
    if (!any) return IptcCharset::None;
    return marked ? IptcCharset::Utf8 : IptcCharset::Other;
}

// Walks resource blocks: "8BIM", a two-byte id, a padded name, a four-byte size, and data padded
// to an even length. A second IPTC resource gives Unknown.
IptcCharset photoshopIptc(std::string_view data, std::vector<IptcDataset>& datasets) {
    std::size_t pos = 0;
    std::optional<IptcCharset> found;
    // Twelve bytes is the smallest block header (empty name); a shorter tail is checked as padding
    // below.
    while (pos <= data.size() && data.size() - pos >= 12) {
        if (data.substr(pos, 4) != "8BIM") return IptcCharset::Unknown;
        const auto* p = reinterpret_cast<const unsigned char*>(data.data() + pos);
        const std::uint16_t id = be16(p + 4);
        // The name is a length byte plus that many characters, padded to an even total: an empty
        // name takes 2 bytes, a 3-character name 4.
        std::size_t name = 1 + p[6];
        if (name % 2) ++name;
        const std::size_t sizeAt = pos + 6 + name;
        if (sizeAt > data.size() || data.size() - sizeAt < 4) return IptcCharset::Unknown;
        const std::uint32_t size = be32(reinterpret_cast<const unsigned char*>(data.data() + sizeAt));
        const std::size_t start = sizeAt + 4;
        if (size > data.size() - start) return IptcCharset::Unknown;
        if (id == kIptcResource) {
            if (found) return IptcCharset::Unknown;
            found = iptcCharset(data.substr(start, size), datasets);
        }
        // When the final pad byte is missing, pos lands one past the end; the loop's pos <= size
        // test then stops the walk.
        pos = start + size + (size % 2);
    }
    // A tail too short for a block may hold only zero bytes.
    if (pos < data.size() && data.find_first_not_of('\0', pos) != std::string_view::npos) return IptcCharset::Unknown;
    return found.value_or(IptcCharset::None);
}

}  // namespace

JpegIptc readJpegIptc(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return readJpegIptc(in);
}

// A file starting with the same two bytes that jpegIptcCharset checks for goes to the segment
// parser; all others are read through the image library. The inner scope closes this stream before
// that library opens the file.
JpegIptc readFileIptc(const std::string& path) {
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return {};
        char start[2] = {};
        in.read(start, 2);
        if (in && static_cast<unsigned char>(start[0]) == 0xFF && static_cast<unsigned char>(start[1]) == 0xD8) {
            in.seekg(0);
            return readJpegIptc(in);
        }
    }
    // Other files keep IPTC in their own places: the image library finds it.
    // No IPTC found there may still be IPTC exiftool knows where to find: it
    // converts that itself.
    const auto stored = readStoredIptcDatasets(path);
    if (!stored || stored->empty()) return {};
    JpegIptc result;
    // Stored datasets without the marker dataset count as Other, so the planner converts them.
    result.charset = IptcCharset::Other;
    for (const StoredIptcDataset& dataset : *stored) {
        if (dataset.record == 1 && dataset.number == 90 && dataset.bytes == "\x1b%G") result.charset = IptcCharset::Utf8;
        result.datasets.push_back({dataset.record, dataset.number, dataset.bytes});
    }
    return result;
}

IptcCharset probeJpegIptcCharset(const std::string& path) { return readJpegIptc(path).charset; }
IptcCharset probeJpegIptcCharset(std::istream& in) { return readJpegIptc(in).charset; }

namespace {

IptcCharset jpegIptcCharset(std::istream& in, std::vector<IptcDataset>& datasets) {
    unsigned char head[2];
    if (!in.read(reinterpret_cast<char*>(head), 2) || head[0] != 0xFF || head[1] != 0xD8) return IptcCharset::Unknown;

    std::string photoshop;
    std::size_t readBytes = 2;
    std::vector<char> payload;
    for (;;) {
        int c = in.get();
        // Each segment must follow the previous one directly; repeated 0xFF fill bytes before a
        // marker are skipped.
        if (c != 0xFF) return IptcCharset::Unknown;
        while (c == 0xFF) c = in.get();
        if (c == EOF) return IptcCharset::Unknown;
        const int marker = c;
        if (marker == 0xDA || marker == 0xD9) break;  // image data: no more metadata segments
        // These markers have no length field, so nothing more is read for them.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
        unsigned char len[2];
        if (!in.read(reinterpret_cast<char*>(len), 2)) return IptcCharset::Unknown;
        const std::size_t length = be16(len);
        // The length includes its own two bytes, so the payload is length - 2 and anything below 2
        // is malformed.
        if (length < 2) return IptcCharset::Unknown;
        // Counts the marker and length bytes too: a segment of length 100 adds 102.
        readBytes += length + 2;
        if (readBytes > kMaxHeaderBytes) return IptcCharset::Unknown;
        payload.resize(length - 2);
        if (!in.read(payload.data(), static_cast<std::streamsize>(payload.size()))) return IptcCharset::Unknown;
        const std::string_view data(payload.data(), payload.size());
        if (marker == 0xED) {
            if (data.substr(0, kPhotoshop.size()) != kPhotoshop) return IptcCharset::Unknown;
            // Photoshop segments are joined without their prefixes, so a resource that spans
            // segments is read whole.
            photoshop.append(data.substr(kPhotoshop.size()));
        } else if (marker == 0xE1 && data.substr(0, kExif.size()) == kExif) {
            bool understood = false;
            // An Exif block with an IPTC-NAA entry in IFD0, or one that cannot be parsed, makes
            // the whole result Unknown.
            if (exifHoldsIptc(data.substr(kExif.size()), understood) || !understood) return IptcCharset::Unknown;
        }
    }
    return photoshop.empty() ? IptcCharset::None : photoshopIptc(photoshop, datasets);
}

}  // namespace

JpegIptc readJpegIptc(std::istream& in) {
    JpegIptc result;
    result.charset = jpegIptcCharset(in, result.datasets);
    // Datasets gathered before a parse failure are dropped, so an Unknown result here comes with
    // no datasets.
    if (result.charset == IptcCharset::Unknown) result.datasets.clear();
    return result;
}


namespace {

// The text datasets of the application record under exiftool's names; dates,
// times, numbers and binary data are left out.
struct TextDataset {
    std::uint8_t number;
    const char* name;
    bool list;
};
// Maps application-record dataset numbers to exiftool tag names; list marks datasets whose written
// values would be split at commas.
constexpr TextDataset kTextDatasets[] = {
    {3, "ObjectTypeReference", false},
    {4, "ObjectAttributeReference", true},
    {5, "ObjectName", false},
    {7, "EditStatus", false},
    {12, "SubjectReference", true},
    {15, "Category", false},
    {20, "SupplementalCategories", true},
    {22, "FixtureIdentifier", false},
    {25, "Keywords", true},
    {26, "ContentLocationCode", true},
    {27, "ContentLocationName", true},
    {40, "SpecialInstructions", false},
    {45, "ReferenceService", true},
    {65, "OriginatingProgram", false},
    {70, "ProgramVersion", false},
    {75, "ObjectCycle", false},
    {80, "By-line", true},
    {85, "By-lineTitle", true},
    {90, "City", false},
    {92, "Sub-location", false},
    {95, "Province-State", false},
    {100, "Country-PrimaryLocationCode", false},
    {101, "Country-PrimaryLocationName", false},
    {103, "OriginalTransmissionReference", false},
    {105, "Headline", false},
    {110, "Credit", false},
    {115, "Source", false},
    {116, "CopyrightNotice", false},
    {118, "Contact", true},
    {120, "Caption-Abstract", false},
    {121, "LocalCaption", false},
    {122, "Writer-Editor", true},
    {130, "ImageType", false},
    {131, "ImageOrientation", false},
    {135, "LanguageIdentifier", false},
    {150, "AudioType", false},
    {154, "AudioOutcue", false},
    {184, "JobID", false},
    {185, "MasterDocumentID", false},
    {186, "ShortDocumentID", false},
    {187, "UniqueDocumentID", false},
    {188, "OwnerID", false},
    {221, "Prefs", false},
    {225, "ClassifyState", false},
    {228, "SimilarityIndex", false},
    {230, "DocumentNotes", false},
    {231, "DocumentHistory", false},
    {232, "ExifCameraInfo", false},
    {255, "CatalogSets", true},
};
constexpr std::uint8_t kApplicationRecord = 2;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

const TextDataset* iptcDatasetNamed(std::string_view name) {
    // Accepts "IPTC:Keywords" or "Keywords" in any case. "IPTC:" alone is not stripped and then
    // fails the colon test.
    if (name.size() > 5 && equalsIgnoringCase(name.substr(0, 5), "IPTC:")) name.remove_prefix(5);
    // A name from another group, such as an XMP one, excludes no dataset.
    if (name.find(':') != std::string_view::npos) return nullptr;  // another group
    for (const TextDataset& d : kTextDatasets) {
        if (equalsIgnoringCase(name, d.name)) return &d;
    }
    return nullptr;
}

// Text stops at the first NUL byte, so trailing zero padding neither counts as content nor makes a
// text non-ASCII.
std::string_view untilNul(const std::string& bytes) { return std::string_view(bytes.data(), ::strnlen(bytes.data(), bytes.size())); }

const TextDataset* textDatasetNumbered(std::uint8_t number) {
    for (const TextDataset& d : kTextDatasets) {
        if (d.number == number) return &d;
    }
    return nullptr;
}

// ASCII reads the same in UTF-8: only the texts with other bytes are written
// again, from our own decoding, and exiftool need not read the block a second
// time. False (nothing planned) when a text cannot be written so: not a known
// text dataset, or a list value holding a comma, which the write would split.
template <class Excluded>
bool rewriteDirectly(const JpegIptc& iptc, const Excluded& isExcluded, IptcConversion& plan) {
    std::vector<const TextDataset*> rewritten;
    for (const IptcDataset& dataset : iptc.datasets) {
        if (isAsciiText(untilNul(dataset.bytes))) continue;
        const TextDataset* d = dataset.record == kApplicationRecord ? textDatasetNumbered(dataset.number) : nullptr;
        // A non-ASCII text outside the known text datasets ends the direct path; the caller falls
        // back to copying the block.
        if (!d) return false;
        // Each dataset is rewritten once even when it repeats; datasets the write sets itself are
        // skipped.
        if (isExcluded(*d) || std::find(rewritten.begin(), rewritten.end(), d) != rewritten.end()) continue;
        rewritten.push_back(d);
    }
    std::vector<std::pair<std::string, std::string>> assignments;
    // Every value of a chosen dataset, ASCII ones included, is assigned in stored order.
    for (const TextDataset* d : rewritten) {
        for (const IptcDataset& dataset : iptc.datasets) {
            if (dataset.record != kApplicationRecord || dataset.number != d->number) continue;
            const std::string_view text = untilNul(dataset.bytes);
            if (d->list && text.find(',') != std::string_view::npos) return false;
            if (!text.empty()) assignments.emplace_back(std::string("IPTC:") + d->name, decodeUnmarkedIptcText(text));
        }
    }
    // The plan is touched only on success, so a false return leaves no partial assignments for the
    // fallback.
    plan.assignments = std::move(assignments);
    return true;
}

}  // namespace

// None and Utf8 need no plan. Other first tries direct assignments; failing that, it copies the
// block, reading it as UTF-8 when most texts are, and assigns the datasets that reading would get
// wrong. Unknown arrives without datasets and gets only the plain copy.
IptcConversion planIptcConversion(const JpegIptc& iptc, const std::vector<std::string>& written) {
    IptcConversion plan;
    if (iptc.charset == IptcCharset::None || iptc.charset == IptcCharset::Utf8) return plan;

    // What the write sets itself is not copied: a copied list would be added to.
    std::vector<const TextDataset*> excluded;
    for (const std::string& name : written) {
        const TextDataset* d = iptcDatasetNamed(name);
        if (d && std::find(excluded.begin(), excluded.end(), d) == excluded.end()) excluded.push_back(d);
    }
    const auto isExcluded = [&excluded](const TextDataset& d) {
        return std::find(excluded.begin(), excluded.end(), &d) != excluded.end();
    };

    // When direct assignments succeed, no copy options are added and exiftool does not read the
    // old block again.
    if (iptc.charset == IptcCharset::Other && rewriteDirectly(iptc, isExcluded, plan)) return plan;

    bool utf8Block = false;
    if (iptc.charset == IptcCharset::Other) {
        // exiftool reads the whole block one way: the way most of its texts are.
        int utf8 = 0, other = 0;
        for (const IptcDataset& dataset : iptc.datasets) {
            if (dataset.record != kApplicationRecord) continue;
            const std::string_view text = untilNul(dataset.bytes);
            if (isAsciiText(text)) continue;
            ++(unmarkedIptcIsUtf8(text) ? utf8 : other);
        }
        // Example: two UTF-8 texts against one other give a UTF-8 block; a tie also does; no UTF-8
        // texts never do.
        utf8Block = utf8 > 0 && utf8 >= other;
        // Datasets that reading gets wrong are written from our own decoding.
        for (const TextDataset& d : kTextDatasets) {
            if (isExcluded(d)) continue;
            std::vector<std::string_view> values;
            bool wrong = false, comma = false;
            for (const IptcDataset& dataset : iptc.datasets) {
                if (dataset.record != kApplicationRecord || dataset.number != d.number) continue;
                const std::string_view text = untilNul(dataset.bytes);
                // A non-ASCII text whose guessed encoding differs from the block's would be
                // misread by exiftool.
                if (!isAsciiText(text) && unmarkedIptcIsUtf8(text) != utf8Block) wrong = true;
                if (text.find(',') != std::string_view::npos) comma = true;
                if (!text.empty()) values.push_back(text);
            }
            // A list value holding a comma would be split by the write.
            if (!wrong || (d.list && comma)) continue;
            // Excluded so that the copy leaves it out and only these assignments write it.
            excluded.push_back(&d);
            for (const std::string_view value : values)
                plan.assignments.emplace_back(std::string("IPTC:") + d.name, decodeUnmarkedIptcText(value));
        }
    }

    if (utf8Block) plan.options += "-charset\niptc=UTF8\n";
    // Dates and times are digits only and stay as stored: copied, a time
    // without its zone would gain the zone of this machine.
    plan.options += "-tagsFromFile\n@\n-IPTC:all\n--IPTC:Time:all\n";
    for (const TextDataset* d : excluded) {
        plan.options += "--IPTC:";
        plan.options += d->name;
        plan.options += '\n';
    }
    return plan;
}

}  // namespace zt
