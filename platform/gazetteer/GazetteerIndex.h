#pragma once
// The gazetteer's index file: made once at build time from the GeoNames place
// dump, then mapped read-only by the program. Every section is an array of
// fixed-size records at an 8-byte aligned offset; texts are offsets into one
// block of NUL-terminated UTF-8 strings. Numbers are in the byte order of the
// machine that built the file (checked on load).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zt::gazetteer_index {

inline constexpr char kMagic[8] = {'Z', 'T', 'G', 'A', 'Z', 'I', 'D', 'X'};
inline constexpr std::uint32_t kVersion = 5;
inline constexpr std::uint32_t kByteOrderMark = 0x01020304;
inline constexpr std::uint16_t kNoDivision = 0xFFFF;
// A qualifier's target: a division index, or a country index with this bit.
// A posting with this bit: the key is the place's own name, not one of its
// other names; with the second, it is one of its other names that is the own
// name spelt with a letter single or doubled ("Hanover" for "Hannover").
inline constexpr std::uint32_t kOwnName = 0x80000000u;
inline constexpr std::uint32_t kOwnSpelling = 0x40000000u;
inline constexpr std::uint32_t kPostingPlace = 0x3FFFFFFFu;
inline constexpr std::uint32_t kCountryTarget = 0x80000000u;
// People per square kilometre assumed when a place's population is turned
// into the radius of the ground it covers.
inline constexpr double kPeoplePerSquareKm = 20000.0;
inline constexpr double kEarthRadiusKm = 6371.0088;

enum Section : std::uint32_t {
    kPoints,         // Point[placeCount], the reverse look-up's places first, in tree order
    kPlaces,         // Place[placeCount]
    kDivisions,      // Division[divisionCount]
    kCountries,      // Country[countryCount]
    kKeys,           // Key[keyCount + 1], sorted by text; the last one ends the postings
    kPostings,       // uint32[postingCount]: place indices, with kOwnName or kOwnSpelling (below)
    kQualifiers,     // Qualifier[qualifierCount], sorted by text then target
    kByPopulation,   // uint32[placeCount]: place indices, most people first
    kStrings,        // char[stringBytes]
    kCells,          // uint32[cellCount]: the reverse look-up's cells (see below)
    kCellPlaces,     // CellGroup[cellGroupCount]: the places that can answer in each cell
    kBorderTop,      // uint32[kBorderTopCount] or empty: the country shapes (GazetteerBorders.h)
    kBorderBlocks,   // uint32[]
    kBorderLists,    // uint32[]
    kBorderPoints,   // float[2 * points]
    kSectionCount
};

struct SectionRange {
    std::uint64_t offset;
    std::uint64_t size;
};

struct Header {
    char magic[8];
    std::uint32_t version;
    std::uint32_t byteOrder;
    std::uint32_t placeCount;
    std::uint32_t reverseCount;
    std::uint32_t divisionCount;
    std::uint32_t countryCount;
    std::uint32_t keyCount;
    std::uint32_t postingCount;
    std::uint32_t qualifierCount;
    std::uint32_t cellCount;
    std::uint32_t cellGroupCount;
    std::uint32_t reserved;
    SectionRange sections[kSectionCount];
};

// A place's centre on the unit sphere and the radius of the ground it covers;
// for the reverse look-up's places also their node of an implicit k-d tree
// (the middle of each range is its node): the split axis and the largest
// radius within the node's range. Kept to 16 bytes: the tree's walk is bound
// by memory, so four nodes share a cache line. Radii are in hundredths of a
// kilometre (14 bits each), the axis in the top two bits.
struct Point {
    float x, y, z;
    std::uint32_t packed;
};

inline constexpr std::uint32_t kRadiusUnitsPerKm = 100;
inline constexpr std::uint32_t kRadiusMask = 0x3FFF;

inline std::uint32_t radiusUnits(const Point& p) { return p.packed & kRadiusMask; }
inline std::uint32_t subtreeRadiusUnits(const Point& p) { return (p.packed >> 14) & kRadiusMask; }
inline std::uint32_t axisOf(const Point& p) { return p.packed >> 28; }
// A product, not a quotient: the reverse look-up reads radii at every step.
inline constexpr double kKmPerRadiusUnit = 1.0 / kRadiusUnitsPerKm;
inline double radiusKm(const Point& p) { return radiusUnits(p) * kKmPerRadiusUnit; }
inline double subtreeRadiusKm(const Point& p) { return subtreeRadiusUnits(p) * kKmPerRadiusUnit; }
inline std::uint32_t packPoint(std::uint32_t radius, std::uint32_t subtreeRadius, std::uint32_t axis) {
    return (radius & kRadiusMask) | ((subtreeRadius & kRadiusMask) << 14) | (axis << 28);
}

// The reverse look-up within its usual reach answers from cells. Each face of
// a cube around the sphere is a square of cells: a point belongs to the face
// its largest coordinate points at, and within it goes by its other two
// coordinates over the largest, on a grid of 2^kCellBits by 2^kCellBits.
// Cells are grouped four by four, level by level, as far as it takes for few
// places to be able to answer a point anywhere in a group; a list of those
// places is a leaf: kCellLeaf | count << kLeafCountShift | the first of their
// groups in `kCellPlaces` (places ascending by index). A count of kLongList
// stands for a list too long to keep: the look-up walks the tree there.
// `kCells` starts with an entry for each of the 2^kTopCellBits by
// 2^kTopCellBits top squares of each face (face, then u, then v): a leaf, or
// a block, `levels` << kBlockLevelShift | the first of its entries: a grid of
// 4^levels by 4^levels cells of the square (u, then v). Each entry of a block
// is a leaf, or the first of the sixteen entries of its cell's quarters'
// quarters (u, then v), and so on down. An entry leads only to entries after
// itself. The look-up waits on memory, so each step is one read: a block's
// cell is found by its position, and a leaf's places are copies of their
// points, read in one stream.
inline constexpr int kCellBits = 16;
inline constexpr int kTopCellBits = 6;
inline constexpr int kMostBlockLevels = 3;
inline constexpr int kBlockLevelShift = 28;
inline constexpr std::uint32_t kCellSpan = 1u << kCellBits;
inline constexpr std::uint32_t kCellLeaf = 0x80000000u;
inline constexpr int kLeafCountShift = 25;
inline constexpr std::uint32_t kLeafFirstMask = (1u << kLeafCountShift) - 1;
inline constexpr std::uint32_t kLongList = 63;
inline constexpr std::uint32_t kFaceCount = 6;
inline constexpr std::uint32_t kTopCellCount = kFaceCount << (2 * kTopCellBits);
static_assert(kTopCellBits % 2 == 0 && kTopCellCount % 64 == 0);

// Four places of a cell's list, coordinate by coordinate, so that the
// look-up weighs them together: their points' positions and radii, and their
// indices. A list takes whole groups; a lane without a place is all zeros.
inline constexpr std::uint32_t kGroupLanes = 4;
struct CellGroup {
    float x[kGroupLanes], y[kGroupLanes], z[kGroupLanes];
    std::uint32_t packed[kGroupLanes];  // radius units | index << kCellPlaceIndexShift
};
inline constexpr int kCellPlaceIndexShift = 13;
inline constexpr std::uint32_t kCellPlaceRadiusMask = (1u << kCellPlaceIndexShift) - 1;
inline std::uint32_t leafCount(std::uint32_t entry) { return (entry & ~kCellLeaf) >> kLeafCountShift; }

inline std::uint32_t topCell(std::uint32_t face, std::uint32_t u, std::uint32_t v) {
    constexpr int drop = kCellBits - kTopCellBits;
    return (face << (2 * kTopCellBits)) | ((u >> drop) << kTopCellBits) | (v >> drop);
}

// The reach the cells are made for: a look-up asked within another reach
// walks the tree instead.
inline constexpr double kCellReachKm = 150.0;
// A point this near a place's centre is in that place, whatever larger place
// or border lies around it: the nearest such place is the answer.
inline constexpr double kOwnPlaceKm = 1.0;

struct CellPosition {
    std::uint32_t face, u, v;
};

// The face and cell coordinates of a unit vector.
inline CellPosition cellPosition(double x, double y, double z) {
    const double ax = std::abs(x), ay = std::abs(y), az = std::abs(z);
    double major, a, b;
    std::uint32_t axis;
    if (ax >= ay && ax >= az) {
        axis = 0, major = x, a = y, b = z;
    } else if (ay >= az) {
        axis = 1, major = y, a = x, b = z;
    } else {
        axis = 2, major = z, a = x, b = y;
    }
    const double scale = 0.5 / std::abs(major);
    auto grid = [scale](double t) {
        const double g = (t * scale + 0.5) * kCellSpan;
        return static_cast<std::uint32_t>(std::clamp(g, 0.0, static_cast<double>(kCellSpan - 1)));
    };
    return {axis * 2 + (major < 0 ? 1 : 0), grid(a), grid(b)};
}

// What the data tells of a place's standing (its feature code).
enum Standing : std::uint8_t {
    kPlainPlace,     // a populated place, or the seat of a lower division
    kDivisionSeat,   // the seat of a first-order division ("PPLA")
    kCapital,        // a country's capital or seat of government ("PPLC", "PPLG")
};

struct Place {
    double latitude;
    double longitude;
    std::uint32_t population;
    std::uint32_t name;  // string offset
    std::uint16_t country;
    std::uint16_t division;  // kNoDivision when unknown
    std::uint8_t standing;   // Standing
    std::uint8_t reserved[3];
};

struct Division {
    std::uint32_t name;  // string offset
    std::uint32_t code;  // string offset: the code within its country ("ME")
    std::uint16_t country;
    std::uint16_t reserved[3];
};

struct Country {
    char code[2];  // ISO 3166 alpha-2, upper case
    std::uint16_t reserved[3];
};

struct Key {
    std::uint32_t text;  // string offset of a folded name
    std::uint32_t firstPosting;
};

struct Qualifier {
    std::uint32_t text;  // string offset of a folded division or country name
    std::uint32_t target;
};

// The texts the index is made from: the GeoNames "cities1000" dump (tab
// separated, one place a line), the first-level division names (a JSON array
// of {"code": "US.ME", "name": "Maine"}), and optionally the country shapes
// (TopoJSON, GazetteerBorders.h) and the ISO 3166-2 subdivisions (the list of
// the iso-3166 package: one "code: 'CA-ON'", "name: 'Ontario'" or "parent:
// 'CA'" a line, each entry closed by a line starting with "}"), whose codes
// then name the divisions their names match.
struct SourceTexts {
    std::string_view places{}, divisions{}, borders{}, subdivisions{};
};

// None, with `error` set, when the input holds no usable place or the
// divisions or shapes are not valid JSON. Lines that cannot be read are
// skipped.
std::optional<std::string> build(const SourceTexts& texts, std::string* error = nullptr);
inline std::optional<std::string> build(std::string_view places, std::string_view divisions, std::string* error = nullptr) {
    return build(SourceTexts{.places = places, .divisions = divisions}, error);
}

// The generic words around a division's name taken off ("State of Maine",
// "Moscow Oblast" -> "maine", "moscow"); `folded` is a folded text. The text
// itself when nothing is left without them.
std::string withoutDivisionWords(const std::string& folded);

}  // namespace zt::gazetteer_index
