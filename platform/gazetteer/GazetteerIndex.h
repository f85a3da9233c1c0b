#pragma once
// The gazetteer's index file: made once at build time from the GeoNames place
// dump, then mapped read-only by the program. Every section is an array of
// fixed-size records at an 8-byte aligned offset; texts are offsets into one
// block of NUL-terminated UTF-8 strings. Numbers are in the byte order of the
// machine that built the file (checked on load).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zt::gazetteer_index {

inline constexpr char kMagic[8] = {'Z', 'T', 'G', 'A', 'Z', 'I', 'D', 'X'};
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::uint32_t kByteOrderMark = 0x01020304;
inline constexpr std::uint16_t kNoDivision = 0xFFFF;
// A qualifier's target: a division index, or a country index with this bit.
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
    kPostings,       // uint32[postingCount]: place indices
    kQualifiers,     // Qualifier[qualifierCount], sorted by text then target
    kByPopulation,   // uint32[placeCount]: place indices, most people first
    kStrings,        // char[stringBytes]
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

struct Place {
    double latitude;
    double longitude;
    std::uint32_t population;
    std::uint32_t name;  // string offset
    std::uint16_t country;
    std::uint16_t division;  // kNoDivision when unknown
    std::uint32_t reserved;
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

// Makes the index from the text of the GeoNames "cities1000" dump (tab
// separated, one place a line) and of the first-level division names (a JSON
// array of {"code": "US.ME", "name": "Maine"}). None, with `error` set, when
// the input holds no usable place or the divisions are not valid JSON. Lines
// that cannot be read are skipped.
std::optional<std::string> build(std::string_view places, std::string_view divisions, std::string* error = nullptr);

// The generic words around a division's name taken off ("State of Maine",
// "Moscow Oblast" -> "maine", "moscow"); `folded` is a folded text. The text
// itself when nothing is left without them.
std::string withoutDivisionWords(const std::string& folded);

}  // namespace zt::gazetteer_index
