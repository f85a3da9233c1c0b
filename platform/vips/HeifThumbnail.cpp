#include "platform/vips/HeifThumbnail.h"

#include <fcntl.h>
#include <libde265/de265.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <unordered_set>

#include "platform/vips/JpegThumbnail.h"

namespace zt {

namespace {

// Bounds on what a file may make us read or hold.
constexpr std::uint64_t kMostMetaBytes = 16u << 20;
constexpr int kMostTopLevelBoxes = 4096;
constexpr std::size_t kMostItems = 65536;
constexpr std::size_t kMostTiles = 4096;
// Past these a file is refused, not handed to any decoder. The largest
// phone sensors make about 200 megapixels.
constexpr std::uint64_t kMostPicturePixels = std::uint64_t{1} << 28;
// Pixels decoded for one thumbnail: the tiles that cover the centre square.
constexpr std::uint64_t kMostDecodedPixels = std::uint64_t{1} << 28;
// A grid's description is 8 or 12 bytes.
constexpr std::uint64_t kMostGridBytes = 64;
// Units of one coded picture besides its slices: parameter sets, SEI, delimiters.
constexpr std::uint64_t kMostOtherUnits = 64;

// What the direct path makes of a file.
enum class Verdict {
    taken,
    declined,  // not its kind of picture: the general decoder decides
    refused,   // past a bound: no decoder is to spend time or memory on it
};

constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}

// The bytes of a file or of a buffer, read at any offset.
class Source {
public:
    virtual ~Source() = default;
    virtual std::uint64_t size() const = 0;
    virtual bool read(std::uint64_t offset, std::size_t length, std::uint8_t* out) const = 0;
};

class MemorySource final : public Source {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::size_t length, std::uint8_t* out) const override {
        if (offset > size_ || length > size_ - offset) return false;
        if (length) std::memcpy(out, data_ + offset, length);
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

class FileSource final : public Source {
public:
    // Which file, as it is now.
    struct Stamp {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modified = 0, changed = 0;  // ns
        bool operator==(const Stamp&) const = default;
    };
    explicit FileSource(const std::filesystem::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat st {};
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
            size_ = static_cast<std::uint64_t>(st.st_size);
            stamp_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), size_,
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                      static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
        }
    }
    const Stamp& stamp() const { return stamp_; }
    ~FileSource() override {
        if (fd_ >= 0) ::close(fd_);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    bool open() const { return fd_ >= 0 && size_ > 0; }
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::size_t length, std::uint8_t* out) const override {
        if (offset > size_ || length > size_ - offset) return false;
        while (length > 0) {
            const ssize_t got = ::pread(fd_, out, length, static_cast<off_t>(offset));
            if (got <= 0) return false;
            out += got;
            offset += static_cast<std::uint64_t>(got);
            length -= static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    Stamp stamp_;
};

// Big-endian fields of a box's content; any read past the end fails the
// cursor and gives zeros.
class Cursor {
public:
    Cursor() = default;
    Cursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool ok() const { return ok_; }
    std::size_t left() const { return size_ - at_; }
    std::uint64_t u(int bytes) {
        if (bytes == 0) return 0;
        if (!ok_ || left() < static_cast<std::size_t>(bytes)) {
            ok_ = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | data_[at_++];
        return v;
    }
    std::uint32_t u8() { return static_cast<std::uint32_t>(u(1)); }
    std::uint32_t u16() { return static_cast<std::uint32_t>(u(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(u(4)); }
    void skip(std::size_t n) {
        if (!ok_ || left() < n) ok_ = false;
        else at_ += n;
    }
    // The next `n` bytes as a cursor of their own.
    Cursor take(std::size_t n) {
        if (!ok_ || left() < n) {
            ok_ = false;
            return {};
        }
        Cursor c(data_ + at_, n);
        at_ += n;
        return c;
    }
    const std::uint8_t* here() const { return data_ + at_; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t at_ = 0;
    bool ok_ = true;
};

struct Box {
    std::uint32_t type = 0;
    Cursor content;
};

struct BoxHeader {
    std::uint32_t type = 0;
    std::uint64_t headerSize = 8;
    std::uint64_t contentSize = 0;
};

// The header of a box that has `available` bytes from its start on (a size
// of 0 takes them all); none when malformed or longer than that.
std::optional<BoxHeader> readBoxHeader(Cursor& c, std::uint64_t available) {
    std::uint64_t size = c.u32();
    BoxHeader h;
    h.type = c.u32();
    if (size == 1) {
        size = c.u(8);
        h.headerSize = 16;
    } else if (size == 0) {
        size = available;
    }
    if (!c.ok() || size < h.headerSize || size > available) return std::nullopt;
    h.contentSize = size - h.headerSize;
    return h;
}

// The next box inside `c`, or none at its end or on a malformed header.
std::optional<Box> nextBox(Cursor& c) {
    const std::uint64_t available = c.left();
    if (available < 8) return std::nullopt;
    const auto header = readBoxHeader(c, available);
    if (!header) return std::nullopt;
    Box box;
    box.type = header->type;
    box.content = c.take(static_cast<std::size_t>(header->contentSize));
    return box;
}

struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct Item {
    std::uint32_t id = 0;
    std::uint32_t type = 0;
    int construction = -1;  // 0: in the file, 1: in the meta box's idat; -1: not located
    std::vector<Extent> extents;
    std::vector<std::pair<std::uint16_t, bool>> properties;  // 1-based index, essential
};

// Items by id, in the order first met, found without a search: a file may
// name tens of thousands.
class Items {
public:
    const Item* find(std::uint32_t id) const {
        const auto it = index_.find(id);
        return it == index_.end() ? nullptr : &list_[it->second];
    }
    Item* find(std::uint32_t id) {
        const auto it = index_.find(id);
        return it == index_.end() ? nullptr : &list_[it->second];
    }
    // The item of that id, made when first named; none past the bound.
    Item* add(std::uint32_t id) {
        if (Item* item = find(id)) return item;
        if (list_.size() >= kMostItems) return nullptr;
        index_.emplace(id, list_.size());
        list_.emplace_back().id = id;
        return &list_.back();
    }

private:
    std::vector<Item> list_;
    std::unordered_map<std::uint32_t, std::size_t> index_;
};

struct Reference {
    std::uint32_t type = 0;
    std::uint32_t from = 0;
    std::vector<std::uint32_t> to;
};

struct Colour {
    double kr = 0.299, kb = 0.114;
    bool fullRange = true;
};

struct Tile {
    int left = 0, top = 0;
    const Item* item = nullptr;
};

// hvcC: the decoder's parameter sets, and the size of the length before each
// unit of the coded data.
struct HevcConfig {
    int lengthSize = 4;
    int chromaFormat = 1;
    int bitDepth = 8;
    std::vector<std::pair<const std::uint8_t*, std::size_t>> units;
};

// The primary picture, as far as the direct path takes it.
struct Plan {
    std::vector<std::uint8_t> meta;  // owns what the items' properties point into
    Items items;
    std::vector<Box> properties;
    Cursor idat;
    bool hasIdat = false;
    int width = 0, height = 0;
    int tileWidth = 0, tileHeight = 0;
    std::vector<Tile> tiles;
    HevcConfig hevc;  // shared by every tile
    int bitDepth = 8;
    int chromaFormat = 1;  // 0 grey, 1 4:2:0, 2 4:2:2, 3 4:4:4
    Colour colour;
    std::vector<int> orientations;
    // What one tile's decode may be handed: units and bytes, parameter sets included.
    std::uint64_t mostTileUnits = 0;
    std::uint64_t mostTileBytes = 0;
};

const Box* property(const Plan& plan, const Item& item, std::uint32_t type) {
    for (const auto& [index, essential] : item.properties) {
        (void)essential;
        if (index >= 1 && index <= plan.properties.size() && plan.properties[index - 1].type == type)
            return &plan.properties[index - 1];
    }
    return nullptr;
}

// Refused when it names more extents than the box holds: fields of no size
// take no bytes, so a count alone could make millions of them.
Verdict parseIloc(Cursor c, Items& items) {
    const std::uint32_t version = c.u8();
    c.skip(3);
    if (version > 2) return Verdict::declined;
    const std::uint32_t sizes = c.u16();
    const int offsetSize = static_cast<int>(sizes >> 12), lengthSize = static_cast<int>(sizes >> 8 & 15);
    const int baseOffsetSize = static_cast<int>(sizes >> 4 & 15);
    const int indexSize = version >= 1 ? static_cast<int>(sizes & 15) : 0;
    for (int s : {offsetSize, lengthSize, baseOffsetSize, indexSize})
        if (s != 0 && s != 4 && s != 8) return Verdict::declined;
    const auto extentBytes = static_cast<std::size_t>(indexSize + offsetSize + lengthSize);
    const std::uint32_t count = version < 2 ? c.u16() : c.u32();
    if (!c.ok() || count > kMostItems) return Verdict::declined;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t id = version < 2 ? c.u16() : c.u32();
        int construction = 0;
        if (version >= 1) construction = static_cast<int>(c.u16() & 15);
        c.skip(2);  // data reference: this file
        const std::uint64_t base = c.u(baseOffsetSize);
        const std::uint32_t extents = c.u16();
        Item* item = items.add(id);
        if (!c.ok() || !item) return Verdict::declined;
        if (extentBytes == 0 ? extents > 1 : extents > c.left() / extentBytes) return Verdict::refused;
        item->construction = construction;
        item->extents.clear();
        for (std::uint32_t e = 0; e < extents; ++e) {
            c.u(indexSize);
            Extent extent;
            extent.offset = c.u(offsetSize);
            extent.length = c.u(lengthSize);
            if (!c.ok() || extent.offset > UINT64_MAX - base) return Verdict::declined;
            extent.offset += base;
            item->extents.push_back(extent);
        }
    }
    return c.ok() ? Verdict::taken : Verdict::declined;
}

bool parseIinf(Cursor c, Items& items) {
    const std::uint32_t version = c.u8();
    c.skip(3);
    const std::uint32_t count = version == 0 ? c.u16() : c.u32();
    if (!c.ok() || count > kMostItems) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        auto box = nextBox(c);
        if (!box) return false;
        if (box->type != fourcc("infe")) continue;
        Cursor& e = box->content;
        const std::uint32_t v = e.u8();
        e.skip(3);
        if (v < 2) continue;  // no item types before version 2
        const std::uint32_t id = v == 2 ? e.u16() : e.u32();
        e.skip(2);
        const std::uint32_t type = e.u32();
        Item* item = items.add(id);
        if (!e.ok() || !item) return false;
        item->type = type;
    }
    return true;
}

bool parseIprp(Cursor c, Plan& plan) {
    while (auto box = nextBox(c)) {
        if (box->type == fourcc("ipco")) {
            while (auto property = nextBox(box->content)) {
                if (plan.properties.size() >= 32767) return false;
                plan.properties.push_back(*property);
            }
        } else if (box->type == fourcc("ipma")) {
            Cursor& m = box->content;
            const std::uint32_t version = m.u8();
            const std::uint32_t flags = m.u(3) & 0xFFFFFF;
            const std::uint32_t count = m.u32();
            if (!m.ok() || count > kMostItems) return false;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint32_t id = version < 1 ? m.u16() : m.u32();
                const std::uint32_t associations = m.u8();
                Item* item = plan.items.find(id);
                for (std::uint32_t a = 0; a < associations; ++a) {
                    std::uint16_t index;
                    bool essential;
                    if (flags & 1) {
                        const std::uint32_t v = m.u16();
                        essential = v & 0x8000;
                        index = static_cast<std::uint16_t>(v & 0x7FFF);
                    } else {
                        const std::uint32_t v = m.u8();
                        essential = v & 0x80;
                        index = static_cast<std::uint16_t>(v & 0x7F);
                    }
                    if (item && index > 0) item->properties.emplace_back(index, essential);
                }
                if (!m.ok()) return false;
            }
        }
    }
    return true;
}

bool parseIref(Cursor c, std::vector<Reference>& references) {
    const std::uint32_t version = c.u8();
    c.skip(3);
    while (auto box = nextBox(c)) {
        Reference r;
        r.type = box->type;
        Cursor& b = box->content;
        r.from = version == 0 ? b.u16() : b.u32();
        const std::uint32_t count = b.u16();
        for (std::uint32_t i = 0; i < count && b.ok(); ++i) r.to.push_back(version == 0 ? b.u16() : b.u32());
        if (!b.ok()) return false;
        if (references.size() >= kMostItems) return false;
        references.push_back(std::move(r));
    }
    return c.ok();
}

// Where an item's extents lie, checked against the file or the idat box they
// are in, against each other and against `most` bytes in all, before anything
// is allocated; `total` is their length.
Verdict checkExtents(const Source& source, const Plan& plan, const Item& item, std::uint64_t most,
                     std::uint64_t& total) {
    total = 0;
    std::uint64_t within = 0;
    if (item.construction == 0) within = source.size();
    else if (item.construction == 1 && plan.hasIdat) within = plan.idat.left();
    else return Verdict::declined;
    if (item.extents.empty()) return Verdict::declined;
    for (const auto& e : item.extents) {
        if (e.length == 0) return Verdict::declined;  // "to the end": not written by cameras
        if (e.offset > within || e.length > within - e.offset || e.length > most - total) return Verdict::refused;
        total += e.length;
    }
    // Overlapping extents would make an item of more bytes than the file holds.
    std::vector<Extent> sorted = item.extents;
    std::sort(sorted.begin(), sorted.end(), [](const Extent& a, const Extent& b) { return a.offset < b.offset; });
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i].offset - sorted[i - 1].offset < sorted[i - 1].length) return Verdict::refused;
    return Verdict::taken;
}

// The bytes of an item, every extent in turn; at most `most` of them.
bool itemBytes(const Source& source, const Plan& plan, const Item& item, std::uint64_t most,
               std::vector<std::uint8_t>& out) {
    out.clear();
    std::uint64_t total = 0;
    if (checkExtents(source, plan, item, most, total) != Verdict::taken) return false;
    out.resize(static_cast<std::size_t>(total));
    std::size_t at = 0;
    for (const auto& e : item.extents) {
        const auto n = static_cast<std::size_t>(e.length);
        if (item.construction == 0) {
            if (!source.read(e.offset, n, out.data() + at)) return false;
        } else {
            std::memcpy(out.data() + at, plan.idat.here() + e.offset, n);
        }
        at += n;
    }
    return true;
}

// The size a picture declares; none when it declares no size.
bool readSize(const Box& ispe, std::uint32_t& width, std::uint32_t& height) {
    Cursor c = ispe.content;
    c.skip(4);
    width = c.u32();
    height = c.u32();
    return c.ok() && width > 0 && height > 0;
}

// Sizes past the bound are refused.
bool sizeFits(std::uint32_t width, std::uint32_t height) {
    return static_cast<std::uint64_t>(width) * height <= kMostPicturePixels;
}

// Property types the direct path knows what to do with; an unknown one marked
// essential leaves the picture to the general decoder.
bool known(std::uint32_t type) {
    for (std::uint32_t t : {fourcc("hvcC"), fourcc("ispe"), fourcc("colr"), fourcc("pixi"), fourcc("irot"),
                            fourcc("imir"), fourcc("pasp")})
        if (type == t) return true;
    return false;
}

bool plainProperties(const Plan& plan, const Item& item) {
    for (const auto& [index, essential] : item.properties) {
        if (index > plan.properties.size()) return false;
        const std::uint32_t type = plan.properties[index - 1].type;
        if (type == fourcc("clap")) return false;
        if (essential && !known(type)) return false;
    }
    return true;
}

// The colour matrix of an 'nclx' colour box; false for one that is not a
// plain luma/chroma matrix. An ICC profile changes nothing here: the general
// path neither converts by it, it is only kept with the picture.
bool readColour(const Box& colr, Colour& colour) {
    Cursor c = colr.content;
    const std::uint32_t type = c.u32();
    if (type == fourcc("prof") || type == fourcc("rICC")) return true;
    if (type != fourcc("nclx")) return false;
    c.u16();  // primaries
    c.u16();  // transfer
    const std::uint32_t matrix = c.u16();
    const std::uint32_t range = c.u8();
    if (!c.ok()) return false;
    colour.fullRange = range & 0x80;
    switch (matrix) {
        case 1: colour.kr = 0.2126; colour.kb = 0.0722; break;
        case 2: case 5: case 6: colour.kr = 0.299; colour.kb = 0.114; break;
        case 4: colour.kr = 0.30; colour.kb = 0.11; break;
        case 7: colour.kr = 0.212; colour.kb = 0.087; break;
        case 9: colour.kr = 0.2627; colour.kb = 0.0593; break;
        default: return false;
    }
    return true;
}

bool readHevcConfig(Cursor c, HevcConfig& config) {
    c.skip(16);
    config.chromaFormat = static_cast<int>(c.u8() & 3);
    config.bitDepth = static_cast<int>(c.u8() & 7) + 8;
    if (static_cast<int>(c.u8() & 7) + 8 != config.bitDepth) return false;
    c.skip(2);
    config.lengthSize = static_cast<int>(c.u8() & 3) + 1;
    const std::uint32_t arrays = c.u8();
    if (!c.ok() || config.lengthSize == 3 || config.bitDepth > 12) return false;
    for (std::uint32_t a = 0; a < arrays; ++a) {
        c.u8();
        const std::uint32_t count = c.u16();
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t length = c.u16();
            Cursor unit = c.take(length);
            if (!c.ok()) return false;
            config.units.emplace_back(unit.here(), length);
        }
    }
    return c.ok();
}

// Reads the bits of a NAL unit's payload, emulation prevention bytes taken out
// (its first kilobyte: only the fields at its start are wanted).
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size) {
        int zeros = 0;
        for (std::size_t i = 0; i < size && bytes_.size() < 1024; ++i) {
            if (zeros >= 2 && data[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = data[i] == 0 ? zeros + 1 : 0;
            bytes_.push_back(data[i]);
        }
    }
    bool ok() const { return ok_; }
    std::uint32_t bits(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (at_ >= bytes_.size() * 8) {
                ok_ = false;
                return 0;
            }
            v = v << 1 | ((bytes_[at_ / 8] >> (7 - at_ % 8)) & 1);
            ++at_;
        }
        return v;
    }
    // Unsigned exp-Golomb.
    std::uint32_t ue() {
        int zeros = 0;
        while (ok_ && bits(1) == 0)
            if (++zeros > 31) ok_ = false;
        if (!ok_) return 0;
        return static_cast<std::uint32_t>((std::uint64_t{1} << zeros) - 1 + bits(zeros));
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// The coded size a sequence parameter set gives its pictures: the decoder
// allocates by it, so it must be the tile's own size.
bool sequenceSizeFits(const std::uint8_t* unit, std::size_t length, int width, int height) {
    if (length < 3) return false;
    BitReader r(unit + 2, length - 2);
    r.bits(4);
    const int subLayers = static_cast<int>(r.bits(3));
    r.bits(1);
    r.bits(96);  // general profile, tier and level
    std::vector<std::pair<bool, bool>> present(static_cast<std::size_t>(subLayers));
    for (auto& [profile, level] : present) {
        profile = r.bits(1);
        level = r.bits(1);
    }
    if (subLayers > 0)
        for (int i = subLayers; i < 8; ++i) r.bits(2);
    for (const auto& [profile, level] : present) {
        if (profile) r.bits(88);
        if (level) r.bits(8);
    }
    r.ue();
    if (r.ue() == 3) r.bits(1);
    const std::uint32_t codedWidth = r.ue(), codedHeight = r.ue();
    // Coded sizes are whole coding blocks, cropped to the picture.
    constexpr std::uint32_t kMostPadding = 64;
    return r.ok() && codedWidth >= static_cast<std::uint32_t>(width) && codedHeight >= static_cast<std::uint32_t>(height) &&
           codedWidth <= static_cast<std::uint32_t>(width) + kMostPadding &&
           codedHeight <= static_cast<std::uint32_t>(height) + kMostPadding;
}

// What one picture of the tile's size can need: every sample stored raw,
// twice over, and a slice segment for each of its smallest coding blocks
// (HEVC codes none larger than raw by much, and none in smaller parts).
void setTileBounds(Plan& plan) {
    static constexpr std::uint64_t kChromaSamples[4] = {0, 2, 4, 8};  // per 4 luma pixels
    const std::uint64_t pixels = static_cast<std::uint64_t>(plan.tileWidth) * static_cast<std::uint64_t>(plan.tileHeight);
    const std::uint64_t samples = pixels + pixels * kChromaSamples[plan.chromaFormat & 3] / 4;
    plan.mostTileBytes = 2 * samples * (plan.bitDepth > 8 ? 2 : 1) + (64u << 10);
    const auto blocks = [](int length) { return (static_cast<std::uint64_t>(length) + 15) / 16; };
    plan.mostTileUnits = blocks(plan.tileWidth) * blocks(plan.tileHeight) + kMostOtherUnits;
}

struct Planned {
    Verdict verdict = Verdict::declined;
    std::unique_ptr<Plan> plan;  // when taken
};

// The primary picture's layout, when the direct path takes it.
Planned makePlan(const Source& source) {
    const auto declined = [] { return Planned{}; };
    const auto refused = [] { return Planned{Verdict::refused, nullptr}; };
    auto owned = std::make_unique<Plan>();
    Plan& plan = *owned;
    std::uint8_t header[16];
    std::uint64_t at = 0;
    bool sawType = false;
    for (int boxes = 0; boxes < kMostTopLevelBoxes && at + 8 <= source.size(); ++boxes) {
        const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(16, source.size() - at));
        if (!source.read(at, got, header)) return declined();
        Cursor c(header, got);
        const auto box = readBoxHeader(c, source.size() - at);
        if (!box) return declined();
        if (boxes == 0) {
            if (box->type != fourcc("ftyp")) return declined();
            sawType = true;
        } else if (box->type == fourcc("meta")) {
            if (box->contentSize > kMostMetaBytes) return refused();
            plan.meta.resize(static_cast<std::size_t>(box->contentSize));
            if (!source.read(at + box->headerSize, plan.meta.size(), plan.meta.data())) return declined();
            break;
        }
        at += box->headerSize + box->contentSize;
    }
    if (!sawType || plan.meta.empty()) return declined();

    Cursor meta(plan.meta.data(), plan.meta.size());
    meta.skip(4);
    std::uint32_t primary = 0;
    bool pictures = false;
    std::vector<Reference> references;
    std::optional<Cursor> iprp;
    while (auto box = nextBox(meta)) {
        Cursor& c = box->content;
        if (box->type == fourcc("hdlr")) {
            c.skip(8);
            pictures = c.u32() == fourcc("pict");
        } else if (box->type == fourcc("pitm")) {
            const std::uint32_t version = c.u8();
            c.skip(3);
            primary = version == 0 ? c.u16() : c.u32();
        } else if (box->type == fourcc("iinf")) {
            if (!parseIinf(c, plan.items)) return declined();
        } else if (box->type == fourcc("iloc")) {
            const Verdict located = parseIloc(c, plan.items);
            if (located != Verdict::taken) return Planned{located, nullptr};
        } else if (box->type == fourcc("iprp")) {
            iprp = c;
        } else if (box->type == fourcc("iref")) {
            if (!parseIref(c, references)) return declined();
        } else if (box->type == fourcc("idat")) {
            plan.idat = c;
            plan.hasIdat = true;
        }
    }
    // Once every item is known: the associations may come before them.
    if (!iprp || !parseIprp(*iprp, plan)) return declined();
    if (!pictures || primary == 0) return declined();
    const Item* main = plan.items.find(primary);
    if (!main) return declined();

    // Bounds any decoder would be held to, checked before the direct path
    // decides whether it takes the picture: what it declares, and where its
    // coded data and that of its tiles lie.
    const Box* ispe = property(plan, *main, fourcc("ispe"));
    std::uint32_t declaredWidth = 0, declaredHeight = 0;
    if (!ispe || !readSize(*ispe, declaredWidth, declaredHeight)) return declined();
    if (!sizeFits(declaredWidth, declaredHeight)) return refused();
    if (declaredWidth > 65535 || declaredHeight > 65535) return declined();  // a panorama: the general decoder's
    plan.width = static_cast<int>(declaredWidth);
    plan.height = static_cast<int>(declaredHeight);
    const Reference* parts = nullptr;
    for (const auto& r : references)
        if (r.type == fourcc("dimg") && r.from == primary) parts = &r;
    std::vector<const Item*> coded;  // items whose data is decoded, each once
    std::unordered_set<const Item*> seen;
    if (parts) {
        if (parts->to.size() > kMostTiles) return refused();
        std::uint64_t tilePixels = 0;
        for (std::uint32_t id : parts->to) {
            const Item* tile = plan.items.find(id);
            const Box* tileSize = tile ? property(plan, *tile, fourcc("ispe")) : nullptr;
            std::uint32_t w = 0, h = 0;
            if (!tileSize || !readSize(*tileSize, w, h)) return declined();
            if (!sizeFits(w, h)) return refused();
            tilePixels += static_cast<std::uint64_t>(w) * h;
            if (tilePixels > kMostDecodedPixels) return refused();
            if (seen.insert(tile).second) coded.push_back(tile);
        }
    } else {
        coded.push_back(main);
    }
    for (const Item* item : coded) {
        std::uint64_t total = 0;
        const Verdict placed = checkExtents(source, plan, *item, UINT64_MAX, total);
        if (placed != Verdict::taken) return Planned{placed, nullptr};
    }

    if (!plainProperties(plan, *main)) return declined();
    // An alpha picture, or one the primary is made of other than a grid's
    // tiles. Depth maps, mattes and gain maps are not shown with it.
    for (const auto& r : references) {
        if (r.type == fourcc("auxl") && std::find(r.to.begin(), r.to.end(), primary) != r.to.end()) {
            const Item* auxiliary = plan.items.find(r.from);
            const Box* kind = auxiliary ? property(plan, *auxiliary, fourcc("auxC")) : nullptr;
            if (!kind) return declined();
            Cursor c = kind->content;
            c.skip(4);
            std::string_view urn(reinterpret_cast<const char*>(c.here()), c.left());
            urn = urn.substr(0, urn.find('\0'));
            if (!c.ok() || urn == "urn:mpeg:hevc:2015:auxid:1" || urn.find("alpha") != std::string_view::npos)
                return declined();
        }
        if (r.from == primary && r.type != fourcc("dimg") && r.type != fourcc("thmb") && r.type != fourcc("cdsc"))
            return declined();
    }
    for (const auto& [index, essential] : main->properties) {
        (void)essential;
        const Box& colr = plan.properties[index - 1];
        if (colr.type == fourcc("colr") && !readColour(colr, plan.colour)) return declined();
    }

    if (main->type == fourcc("hvc1")) {
        plan.tileWidth = plan.width;
        plan.tileHeight = plan.height;
        plan.tiles.push_back({0, 0, main});
    } else if (main->type == fourcc("grid")) {
        std::uint64_t gridBytes = 0;
        const Verdict described = checkExtents(source, plan, *main, kMostGridBytes, gridBytes);
        if (described != Verdict::taken) return Planned{described, nullptr};
        std::vector<std::uint8_t> bytes;
        if (!parts || !itemBytes(source, plan, *main, kMostGridBytes, bytes)) return declined();
        Cursor g(bytes.data(), bytes.size());
        g.u8();
        const std::uint32_t flags = g.u8();
        const int rows = static_cast<int>(g.u8()) + 1, columns = static_cast<int>(g.u8()) + 1;
        const int fieldBytes = (flags & 1) ? 4 : 2;
        const auto gridWidth = g.u(fieldBytes), gridHeight = g.u(fieldBytes);
        if (!g.ok() || gridWidth != static_cast<std::uint64_t>(plan.width) ||
            gridHeight != static_cast<std::uint64_t>(plan.height))
            return declined();
        if (parts->to.size() != static_cast<std::size_t>(rows * columns)) return declined();
        for (std::size_t i = 0; i < parts->to.size(); ++i) {
            const Item* tile = plan.items.find(parts->to[i]);
            if (!tile || tile->type != fourcc("hvc1") || !plainProperties(plan, *tile)) return declined();
            std::uint32_t w = 0, h = 0;
            readSize(*property(plan, *tile, fourcc("ispe")), w, h);  // read above
            if (i == 0) {
                plan.tileWidth = static_cast<int>(w);
                plan.tileHeight = static_cast<int>(h);
            } else if (static_cast<int>(w) != plan.tileWidth || static_cast<int>(h) != plan.tileHeight) {
                return declined();
            }
            const int column = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
            plan.tiles.push_back({column * plan.tileWidth, row * plan.tileHeight, tile});
        }
        if (static_cast<long>(columns) * plan.tileWidth < plan.width || static_cast<long>(rows) * plan.tileHeight < plan.height)
            return declined();
    } else {
        return declined();
    }
    // Every tile decodes with the same parameter sets: a property shared by
    // tiles is compared once, not once per tile.
    const Box* config = nullptr;
    std::vector<const Box*> same;
    for (const auto& tile : plan.tiles) {
        const Box* own = property(plan, *tile.item, fourcc("hvcC"));
        if (!own) return declined();
        if (!config) config = own;
        if (own == config || std::find(same.begin(), same.end(), own) != same.end()) continue;
        if (own->content.left() != config->content.left() ||
            std::memcmp(own->content.here(), config->content.here(), config->content.left()) != 0)
            return declined();
        same.push_back(own);
    }
    // Tiles no larger than HEVC's largest level allows.
    constexpr double kMostTilePixels = 35651584;
    if (static_cast<double>(plan.tileWidth) * plan.tileHeight > kMostTilePixels) return declined();
    if (!readHevcConfig(config->content, plan.hevc)) return declined();
    plan.bitDepth = plan.hevc.bitDepth;
    plan.chromaFormat = plan.hevc.chromaFormat;
    // What a tile's decode is handed, parameter sets and coded data, within
    // what a picture of its size can need.
    setTileBounds(plan);
    std::uint64_t setBytes = 0;
    for (const auto& set : plan.hevc.units) setBytes += set.second;
    if (plan.hevc.units.size() > plan.mostTileUnits || setBytes > plan.mostTileBytes) return refused();
    for (const Item* item : coded) {
        std::uint64_t total = 0;
        const Verdict placed = checkExtents(source, plan, *item, plan.mostTileBytes - setBytes, total);
        if (placed != Verdict::taken) return Planned{placed, nullptr};
    }
    // Turned upright in the order the properties are listed.
    for (const auto& [index, essential] : main->properties) {
        (void)essential;
        const Box& box = plan.properties[index - 1];
        Cursor c = box.content;
        const std::uint32_t value = c.u8();
        if (!c.ok()) continue;
        if (box.type == fourcc("irot")) {
            // Counter-clockwise turns: as EXIF orientations 8, 3 and 6 turn.
            static constexpr int kTurn[4] = {1, 8, 3, 6};
            if (value & 3) plan.orientations.push_back(kTurn[value & 3]);
        } else if (box.type == fourcc("imir")) {
            // Axis 0 turns top to bottom, 1 left to right: as libheif reads it,
            // so the thumbnail and the picture shown large agree.
            plan.orientations.push_back((value & 1) ? 2 : 4);
        }
    }
    return Planned{Verdict::taken, std::move(owned)};
}

struct DecoderFree {
    void operator()(de265_decoder_context* d) const { de265_free_decoder(d); }
};

// Where one sample lands in the square: weights into up to three output
// pixels from `first` on (a sample's share of each, by the length it covers).
struct Tap {
    int first = -1;
    float weight[3] = {0, 0, 0};
};

// Taps of `count` samples, each `unit` picture pixels long, for `side` output
// pixels of `step` picture pixels each from `start` on.
std::vector<Tap> taps(int count, int unit, double start, double step, int side) {
    std::vector<Tap> result(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double u0 = std::max(0.0, (static_cast<double>(i) * unit - start) / step);
        const double u1 = std::min(static_cast<double>(side), (static_cast<double>(i + 1) * unit - start) / step);
        if (u1 <= u0) continue;
        Tap& t = result[static_cast<std::size_t>(i)];
        t.first = static_cast<int>(u0);
        for (int k = 0; k < 3 && t.first + k < side; ++k) {
            const double from = std::max(u0, static_cast<double>(t.first + k)), to = std::min(u1, static_cast<double>(t.first + k + 1));
            if (to > from) t.weight[k] = static_cast<float>(to - from);
        }
    }
    return result;
}

// Area-weighted sums of the centre square, output pixel by output pixel.
struct Square {
    int side = 0;
    std::vector<Tap> lumaX, lumaY, chromaX, chromaY;
    std::vector<double> y, cb, cr;
    std::vector<double> row;  // one source row across the square
};

// Adds `count` samples of one plane row, taken across by `across`, into the
// output row(s) `down` names.
template <class Sample>
void addRow(const std::uint8_t* row, int first, int count, const Tap* across, const Tap& down, Square& sq,
            std::vector<double>& target) {
    if (down.first < 0) return;
    std::fill(sq.row.begin(), sq.row.end(), 0.0);
    double* acc = sq.row.data();
    for (int i = 0; i < count; ++i) {
        const Tap& t = across[i];
        if (t.first < 0) continue;
        Sample v;
        std::memcpy(&v, row + static_cast<std::size_t>(first + i) * sizeof(Sample), sizeof(Sample));
        const double value = v;
        acc[t.first] += t.weight[0] * value;
        acc[t.first + 1] += t.weight[1] * value;
        acc[t.first + 2] += t.weight[2] * value;
    }
    for (int k = 0; k < 3 && down.first + k < sq.side; ++k) {
        if (down.weight[k] == 0) continue;
        double* out = target.data() + static_cast<std::size_t>(down.first + k) * static_cast<std::size_t>(sq.side);
        for (int x = 0; x < sq.side; ++x) out[x] += down.weight[k] * acc[x];
    }
}

// Decodes one tile and adds the part of it inside the square: declined when
// it does not decode, refused when it holds more units than a picture of its
// size can.
Verdict addTile(const Source& source, const Plan& plan, const Tile& tile, Square& sq) {
    const HevcConfig& config = plan.hevc;
    std::unique_ptr<de265_decoder_context, DecoderFree> decoder(de265_new_decoder());
    if (!decoder) return Verdict::declined;
    de265_decoder_context* d = decoder.get();
    std::uint64_t units = 0;
    // Parameter sets, here or within the data, describe pictures of the tile's size.
    auto push = [&](const std::uint8_t* unit, std::size_t length) {
        if (length < 2 || length > INT32_MAX) return false;
        if (((unit[0] >> 1) & 0x3F) == 33 && !sequenceSizeFits(unit, length, plan.tileWidth, plan.tileHeight))
            return false;
        ++units;
        return de265_push_NAL(d, unit, static_cast<int>(length), 0, nullptr) == DE265_OK;
    };
    for (const auto& [unit, length] : config.units)
        if (!push(unit, length)) return Verdict::declined;
    {
        // The decoder keeps its own copy of what it is given.
        std::vector<std::uint8_t> data;
        if (!itemBytes(source, plan, *tile.item, plan.mostTileBytes, data)) return Verdict::declined;
        Cursor c(data.data(), data.size());
        while (c.left() > 0) {
            const auto length = c.u(config.lengthSize);
            if (!c.ok() || length > c.left()) return Verdict::declined;
            if (units >= plan.mostTileUnits) return Verdict::refused;
            if (!push(c.here(), static_cast<std::size_t>(length))) return Verdict::declined;
            c.skip(static_cast<std::size_t>(length));
        }
    }
    if (de265_flush_data(d) != DE265_OK) return Verdict::declined;
    const de265_image* picture = nullptr;
    for (int rounds = 0; rounds < 1000000 && !picture; ++rounds) {
        int more = 0;
        if (de265_decode(d, &more) != DE265_OK) return Verdict::declined;
        picture = de265_peek_next_picture(d);
        if (!more) break;
    }
    if (!picture || de265_get_warning(d) != DE265_OK) return Verdict::declined;

    const int format = static_cast<int>(de265_get_chroma_format(picture));
    if (format != plan.chromaFormat || de265_get_image_width(picture, 0) < plan.tileWidth ||
        de265_get_image_height(picture, 0) < plan.tileHeight)
        return Verdict::declined;
    const bool wide = plan.bitDepth > 8;
    const int planes = format == 0 ? 1 : 3;
    for (int channel = 0; channel < planes; ++channel) {
        if (de265_get_bits_per_pixel(picture, channel) != plan.bitDepth) return Verdict::declined;
        const int shiftX = channel > 0 && (format == 1 || format == 2) ? 1 : 0;
        const int shiftY = channel > 0 && format == 1 ? 1 : 0;
        // This tile's samples inside the picture.
        const int x0 = tile.left >> shiftX, y0 = tile.top >> shiftY;
        const int across = std::min((plan.tileWidth + (1 << shiftX) - 1) >> shiftX,
                                    ((plan.width + (1 << shiftX) - 1) >> shiftX) - x0);
        const int down = std::min((plan.tileHeight + (1 << shiftY) - 1) >> shiftY,
                                  ((plan.height + (1 << shiftY) - 1) >> shiftY) - y0);
        int stride = 0;
        const std::uint8_t* plane = de265_get_image_plane(picture, channel, &stride);
        if (!plane || across <= 0 || down <= 0 || de265_get_image_width(picture, channel) < across ||
            de265_get_image_height(picture, channel) < down || stride < across * (wide ? 2 : 1))
            return Verdict::declined;
        const std::vector<Tap>& tx = channel == 0 ? sq.lumaX : sq.chromaX;
        const std::vector<Tap>& ty = channel == 0 ? sq.lumaY : sq.chromaY;
        std::vector<double>& target = channel == 0 ? sq.y : channel == 1 ? sq.cb : sq.cr;
        // Only the columns that reach the square.
        int first = 0, last = across;
        while (first < last && tx[static_cast<std::size_t>(x0 + first)].first < 0) ++first;
        while (last > first && tx[static_cast<std::size_t>(x0 + last - 1)].first < 0) --last;
        for (int r = 0; r < down && first < last; ++r) {
            const Tap& t = ty[static_cast<std::size_t>(y0 + r)];
            if (t.first < 0) continue;
            const std::uint8_t* row = plane + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride);
            if (wide) addRow<std::uint16_t>(row, first, last - first, tx.data() + x0 + first, t, sq, target);
            else addRow<std::uint8_t>(row, first, last - first, tx.data() + x0 + first, t, sq, target);
        }
    }
    return Verdict::taken;
}

std::uint8_t toByte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// Sum of each output pixel's weights along one direction.
std::vector<double> weightTotals(const std::vector<Tap>& taps, int side) {
    std::vector<double> total(static_cast<std::size_t>(side) + 2, 0.0);
    for (const auto& t : taps)
        if (t.first >= 0)
            for (int k = 0; k < 3; ++k) total[static_cast<std::size_t>(t.first + k)] += t.weight[k];
    return total;
}

// `refused` tells a tile that held more than a picture of its size can.
ImageRef centreSquare(const Source& source, const Plan* plan, int side, bool& refused) {
    const int shorter = std::min(plan->width, plan->height);
    if (shorter < side) return nullptr;
    // The centre square as the general path cuts it: from a whole pixel of the
    // picture scaled to cover side x side, and the centre of the picture as
    // shown, turned and mirrored.
    const BackwardsAxes backwards = backwardsAxes(plan->orientations);
    auto start = [&](int length, bool reversed) {
        const long scaled = std::lround(static_cast<double>(length) * side / shorter);
        return static_cast<double>(centreCutStart(static_cast<int>(scaled - side), reversed)) * shorter / side;
    };
    const double step = static_cast<double>(shorter) / side;
    const double left = start(plan->width, backwards.columns), top = start(plan->height, backwards.rows);
    const int format = plan->chromaFormat;
    const int cx = format == 1 || format == 2 ? 2 : 1, cy = format == 1 ? 2 : 1;
    Square sq;
    sq.side = side;
    sq.lumaX = taps(plan->width, 1, left, step, side);
    sq.lumaY = taps(plan->height, 1, top, step, side);
    sq.chromaX = taps((plan->width + cx - 1) / cx, cx, left, step, side);
    sq.chromaY = taps((plan->height + cy - 1) / cy, cy, top, step, side);
    const std::size_t cells = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    sq.y.assign(cells + 2 * static_cast<std::size_t>(side), 0.0);
    if (format != 0) {
        sq.cb.assign(sq.y.size(), 0.0);
        sq.cr.assign(sq.y.size(), 0.0);
    }
    sq.row.assign(static_cast<std::size_t>(side) + 3, 0.0);
    const double right = left + shorter, bottom = top + shorter;
    for (const auto& tile : plan->tiles) {
        // Tiles outside the square are not decoded at all.
        if (tile.left >= right || tile.left + plan->tileWidth <= left || tile.top >= bottom ||
            tile.top + plan->tileHeight <= top)
            continue;
        const Verdict decoded = addTile(source, *plan, tile, sq);
        if (decoded != Verdict::taken) {
            refused = decoded == Verdict::refused;
            return nullptr;
        }
    }
    const auto lumaWidth = weightTotals(sq.lumaX, side), lumaHeight = weightTotals(sq.lumaY, side);
    const auto chromaWidth = weightTotals(sq.chromaX, side), chromaHeight = weightTotals(sq.chromaY, side);
    // Averages to 8-bit RGB through the picture's colour matrix.
    const double most = static_cast<double>((1 << plan->bitDepth) - 1);
    const double unit = static_cast<double>(1 << (plan->bitDepth - 8));
    const double half = static_cast<double>(1 << (plan->bitDepth - 1));
    const Colour& m = plan->colour;
    const double kg = 1.0 - m.kr - m.kb;
    auto image = std::make_shared<RgbaImage>();
    image->width = image->height = side;
    image->pixels.resize(cells * 4);
    for (int oy = 0; oy < side; ++oy)
        for (int ox = 0; ox < side; ++ox) {
            const std::size_t i = static_cast<std::size_t>(oy) * static_cast<std::size_t>(side) + static_cast<std::size_t>(ox);
            const double lumaWeight = lumaWidth[static_cast<std::size_t>(ox)] * lumaHeight[static_cast<std::size_t>(oy)];
            if (lumaWeight <= 0) return nullptr;
            const double average = sq.y[i] / lumaWeight;
            const double y = m.fullRange ? average / most : (average - 16 * unit) / (219 * unit);
            double cb = 0, cr = 0;
            if (format != 0) {
                const double chromaWeight =
                    chromaWidth[static_cast<std::size_t>(ox)] * chromaHeight[static_cast<std::size_t>(oy)];
                if (chromaWeight <= 0) return nullptr;
                const double scale = m.fullRange ? most : 224 * unit;
                cb = (sq.cb[i] / chromaWeight - half) / scale;
                cr = (sq.cr[i] / chromaWeight - half) / scale;
            }
            const double r = y + 2 * (1 - m.kr) * cr;
            const double b = y + 2 * (1 - m.kb) * cb;
            const double g = (y - m.kr * r - m.kb * b) / kg;
            std::uint8_t* p = image->pixels.data() + i * 4;
            p[0] = toByte(r);
            p[1] = toByte(g);
            p[2] = toByte(b);
            p[3] = 255;
        }
    ImageRef upright = std::move(image);
    for (int orientation : plan->orientations) upright = orientedRgba(std::move(upright), orientation);
    return upright;
}


HeifSquare squareOf(const Source& source, Planned planned, int side) {
    // Refused whatever the side: the general decoder would spend the same.
    if (planned.verdict == Verdict::refused) return {nullptr, true};
    if (!planned.plan || side <= 0 || side > kLargestDirectHeifSide) return {};
    HeifSquare result;
    result.image = centreSquare(source, planned.plan.get(), side, result.refused);
    return result;
}

// The plan readHeifFrame made last on this thread, kept for the thumbnail of
// the same file that follows it: a file names up to thousands of items.
struct LastPlan {
    std::filesystem::path file;
    FileSource::Stamp stamp;
    Planned planned;
};
thread_local std::optional<LastPlan> lastPlan;

Planned planOf(const std::filesystem::path& file, const FileSource& source) {
    std::optional<LastPlan> last = std::exchange(lastPlan, std::nullopt);
    if (last && last->file == file && last->stamp == source.stamp()) return std::move(last->planned);
    return makePlan(source);
}

}  // namespace

HeifSquare heifSquare(const std::filesystem::path& file, int side) {
    FileSource source(file);
    if (!source.open()) return {};
    return squareOf(source, planOf(file, source), side);
}

HeifSquare heifSquare(const std::uint8_t* data, std::size_t size, int side) {
    if (!data || size == 0) return {};
    MemorySource source(data, size);
    return squareOf(source, makePlan(source), side);
}

ImageRef plainHeifSquare(const std::filesystem::path& file, int side) { return heifSquare(file, side).image; }

ImageRef plainHeifSquare(const std::uint8_t* data, std::size_t size, int side) {
    return heifSquare(data, size, side).image;
}

bool heifRefused(const std::filesystem::path& file) {
    FileSource source(file);
    return source.open() && makePlan(source).verdict == Verdict::refused;
}

std::optional<HeifFrame> readHeifFrame(const std::filesystem::path& file) {
    FileSource source(file);
    if (!source.open()) return std::nullopt;
    Planned planned = makePlan(source);
    std::optional<HeifFrame> frame;
    if (planned.verdict == Verdict::refused) {
        frame.emplace().refused = true;
    } else if (const Plan* plan = planned.plan.get()) {
        frame.emplace();
        frame->width = plan->width;
        frame->height = plan->height;
        frame->tileWidth = plan->tileWidth;
        frame->tileHeight = plan->tileHeight;
        frame->bitDepth = plan->bitDepth;
        static constexpr int kChroma[4] = {0, 2, 4, 8};
        frame->chromaSamples = kChroma[plan->chromaFormat & 3];
        for (const auto& tile : plan->tiles) {
            std::uint64_t bytes = 0;
            for (const auto& e : tile.item->extents) bytes += e.length;
            frame->largestTileBytes = std::max(frame->largestTileBytes, bytes);
        }
    }
    lastPlan = LastPlan{file, source.stamp(), std::move(planned)};
    return frame;
}

}  // namespace zt
