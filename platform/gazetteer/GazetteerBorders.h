#pragma once
// Which country a point lies in, from the Natural Earth country shapes, kept
// in the gazetteer's index. The world is a grid of squares of an eighth of a
// degree, grouped eight by eight into squares of a degree. A square no border
// crosses names its country (or none: the sea); a square a border crosses
// keeps the edges that cross it, country by country, and the country of its
// centre: a point is in a country when the line from the centre to it
// crosses that country's edges an odd number of times and the centre is
// outside it, or an even number and the centre is inside.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt::gazetteer_index {

inline constexpr std::uint32_t kBorderFineSide = 8;  // fine squares along a degree
inline constexpr std::uint32_t kBorderColumns = 360 * kBorderFineSide;
inline constexpr std::uint32_t kBorderRows = 180 * kBorderFineSide;
inline constexpr std::uint32_t kBorderTopCount = 360 * 180;
inline constexpr std::uint32_t kBorderBlockSize = kBorderFineSide * kBorderFineSide;
// An entry with this bit names one country for its whole square (low 16 bits).
inline constexpr std::uint32_t kBorderWhole = 0x80000000u;
inline constexpr std::uint32_t kNoCountry = 0xFFFF;

// The sections as they lie in the index. `top`: kBorderTopCount entries (row
// of a degree, then column), each whole, or the first of a block of
// kBorderBlockSize entries in `blocks` (row, then column). A fine entry is
// whole, or where its record starts in `lists`: the number of countries and
// the centre's country << 16; then per country its index, its number of
// edges and each edge's first point (an edge joins points k and k + 1).
// `points`: longitude and latitude of each point, in degrees.
struct BorderView {
    const std::uint32_t* top = nullptr;
    const std::uint32_t* blocks = nullptr;
    std::size_t blockEntries = 0;
    const std::uint32_t* lists = nullptr;
    std::size_t listEntries = 0;
    const float* points = nullptr;  // 2 floats a point
    std::size_t pointCount = 0;

    bool empty() const { return top == nullptr; }
};

struct BorderSections {
    std::vector<std::uint32_t> top, blocks, lists;
    std::vector<float> points;
};

// From the TopoJSON text of the country shapes (world-atlas "countries"
// object; ids are ISO 3166-1 numeric codes). `countryOf` gives the index's
// country for an alpha-2 code, none for a country the index leaves out.
// None, with `error` set, when the text is no such shapes.
std::optional<BorderSections> buildBorders(std::string_view topojson,
                                           const std::function<std::optional<std::uint16_t>(const std::string&)>& countryOf,
                                           std::string* error = nullptr);

// Every entry leads inside the sections, to countries below `countryCount`.
bool bordersValid(const BorderView& view, std::uint32_t countryCount);

// The country at a point, kNoCountry at sea or without shapes.
std::uint32_t countryAt(const BorderView& view, double latitude, double longitude);

}  // namespace zt::gazetteer_index
