/*
 * Builds a per-square map of country borders from TopoJSON country shapes and answers which
 * country a point lies in. buildBorders decodes the arcs into one flat point list and keeps the
 * arcs each accepted country uses an odd number of times as its edges. It records which fine
 * squares each edge meets and finds each square centre's country by scanline parity. It then
 * writes a top entry per degree square, which is either whole or the index of a 64-entry block;
 * each block entry is either whole or the offset of a record in the lists. countryAt follows these
 * offsets without checks, and bordersValid confirms that each offset and country it would read
 * lies inside the sections.
 */
#include "platform/gazetteer/GazetteerBorders.h"

#include <unicode/uregion.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

namespace zt::gazetteer_index {

namespace {

// One segment of a country's border, named by the index of its first point. Ordering by country
// and then point groups a square's edges country by country for its record, and lets std::unique
// drop repeats.
struct Edge {
    std::uint16_t country;
    std::uint32_t first;  // its first point
    bool operator<(const Edge& o) const { return country != o.country ? country < o.country : first < o.first; }
    bool operator==(const Edge& o) const { return country == o.country && first == o.first; }
};

// Centre of a fine column, e.g. column 0 gives -180 + 0.5 / 8 = -179.9375.
double centreLongitude(std::uint32_t column) { return -180.0 + (column + 0.5) / kBorderFineSide; }
double centreLatitude(std::uint32_t row) { return -90.0 + (row + 0.5) / kBorderFineSide; }

// Floors to the square's index, then clamps into [0, count - 1]. Longitude 180 gives 360 * 8 =
// 2880, clamped to 2879, so the world's east and north edges fall into the last square rather than
// one past it.
std::uint32_t gridIndex(double value, double origin, std::uint32_t count) {
    const double at = std::floor((value - origin) * kBorderFineSide);
    return static_cast<std::uint32_t>(std::clamp(at, 0.0, static_cast<double>(count - 1)));
}
std::uint32_t columnOf(double longitude) { return gridIndex(longitude, -180.0, kBorderColumns); }
std::uint32_t rowOf(double latitude) { return gridIndex(latitude, -90.0, kBorderRows); }

// Twice the signed area of triangle a-b-c: positive when c lies left of the direction a to b.
double orient(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Whether the segment p-q crosses the edge a-b. A point lying on the other
// segment's line counts as on its negative side, for both edges that meet
// there, so that a line through a corner crosses the ring once or not at all.
bool crosses(double px, double py, double qx, double qy, const float* a, const float* b) {
    // Both tests use a strict > 0, so a zero result counts as the negative side, as the comment
    // above requires.
    const double ax = a[0], ay = a[1], bx = b[0], by = b[1];
    return (orient(ax, ay, bx, by, px, py) > 0) != (orient(ax, ay, bx, by, qx, qy) > 0) &&
           (orient(px, py, qx, qy, ax, ay) > 0) != (orient(px, py, qx, qy, bx, by) > 0);
}

// Whether the segment a-b meets the closed box (Liang-Barsky clipping).
bool meetsBox(double ax, double ay, double bx, double by, double west, double south, double east, double north) {
    // [t0, t1] is the part of the segment, as a parameter along a to b, still inside the box; each
    // side of the box narrows it, and an empty range means no meeting. A segment parallel to a
    // side (p == 0) meets the box only if it lies on the inner side of it (q >= 0).
    double t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    auto clip = [&](double p, double q) {
        if (p == 0) return q >= 0;
        const double t = q / p;
        if (p < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    return clip(-dx, ax - west) && clip(dx, east - ax) && clip(-dy, ay - south) && clip(dy, north - ay);
}

// Accepts a string of one to three digits or an integer, so ids like "-99" or objects give none.
// It asks ICU for the region with that numeric code and keeps it only if it is a territory with a
// two-letter code.
std::optional<std::string> alpha2(const nlohmann::json& id) {
    int numeric = -1;
    if (id.is_string()) {
        const std::string text = id.get<std::string>();
        if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        numeric = std::stoi(text);
    } else if (id.is_number_integer()) {
        numeric = id.get<int>();
    }
    // numeric stays -1 for an id that is neither a string nor an integer, so it is rejected here.
    if (numeric <= 0 || numeric > 999) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const URegion* region = uregion_getRegionFromNumericCode(numeric, &status);
    if (U_FAILURE(status) || !region || uregion_getType(region) != URGN_TERRITORY) return std::nullopt;
    const char* code = uregion_getRegionCode(region);
    if (!code || std::string_view(code).size() != 2) return std::nullopt;
    return std::string(code);
}

}  // namespace

std::optional<BorderSections> buildBorders(std::string_view topojson,
                                           const std::function<std::optional<std::uint16_t>(const std::string&)>& countryOf,
                                           std::string* error) {
    auto fail = [error](std::string message) -> std::optional<BorderSections> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    // Parsing without exceptions yields a discarded value for text that is not JSON.
    const nlohmann::json json = nlohmann::json::parse(topojson.begin(), topojson.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return fail("the country shapes are not JSON");
    const auto arcs = json.find("arcs");
    const auto objects = json.find("objects");
    if (arcs == json.end() || !arcs->is_array() || objects == json.end() || !objects->contains("countries")) {
        return fail("the country shapes have no arcs or no countries");
    }
    // Without a transform, positions are taken as absolute degrees.
    double scale[2] = {1, 1}, translate[2] = {0, 0};
    if (auto transform = json.find("transform"); transform != json.end()) {
        try {
            for (int i = 0; i < 2; ++i) {
                scale[i] = transform->at("scale").at(i).get<double>();
                translate[i] = transform->at("translate").at(i).get<double>();
            }
        } catch (const nlohmann::json::exception&) {
            return fail("the country shapes' transform cannot be read");
        }
    }

    BorderSections out;
    // After the loop this holds one entry per arc plus a final one, so arc i spans points
    // [arcStart[i], arcStart[i + 1]).
    std::vector<std::uint32_t> arcStart;  // first point of each arc; one more at the end
    for (const auto& arc : *arcs) {
        arcStart.push_back(static_cast<std::uint32_t>(out.points.size() / 2));
        if (!arc.is_array()) return fail("an arc of the country shapes is not a list");
        double x = 0, y = 0;
        for (const auto& position : arc) {
            if (!position.is_array() || position.size() < 2 || !position[0].is_number() || !position[1].is_number()) {
                return fail("a position of the country shapes cannot be read");
            }
            const double px = position[0].get<double>(), py = position[1].get<double>();
            double lon = 0, lat = 0;
            if (json.contains("transform")) {
                // Delta decoding: positions [100, 200] then [5, -3] give quantised 100, 200 then
                // 105, 197, each then scaled and translated.
                x += px, y += py;  // quantised: each position after the first is a step
                lon = x * scale[0] + translate[0];
                lat = y * scale[1] + translate[1];
            } else {
                lon = px, lat = py;
            }
            // Half a degree beyond the world is tolerated and clamped into it below; anything
            // farther, or not finite, fails.
            if (!std::isfinite(lon) || !std::isfinite(lat) || std::abs(lon) > 180.5 || std::abs(lat) > 90.5) {
                return fail("a position of the country shapes lies outside the world");
            }
            out.points.push_back(static_cast<float>(std::clamp(lon, -180.0, 180.0)));
            out.points.push_back(static_cast<float>(std::clamp(lat, -90.0, 90.0)));
        }
    }
    arcStart.push_back(static_cast<std::uint32_t>(out.points.size() / 2));

    // Each country's edges: the arcs of its rings, an arc used twice (between
    // two of its own parts) being no border of it.
    std::vector<Edge> edges;
    const auto& geometries = (*objects)["countries"].value("geometries", nlohmann::json::array());
    for (const auto& geometry : geometries) {
        // Geometries without id or arcs, with no alpha-2 code, or for a country countryOf leaves
        // out are skipped, not failed.
        if (!geometry.is_object() || !geometry.contains("id") || !geometry.contains("arcs")) continue;
        const auto code = alpha2(geometry["id"]);
        if (!code) continue;
        const auto country = countryOf(*code);
        if (!country) continue;
        std::map<std::uint32_t, int> uses;
        // Recurses through the nested arrays of polygons and multipolygons. A negative index names
        // arc ~index reversed (-1 is arc 0); direction does not matter here, since only uses are
        // counted.
        std::function<bool(const nlohmann::json&)> collect = [&](const nlohmann::json& node) {
            if (node.is_array()) {
                for (const auto& child : node) {
                    if (!collect(child)) return false;
                }
                return true;
            }
            if (!node.is_number_integer()) return false;
            const long long index = node.get<long long>();
            const long long arc = index < 0 ? ~index : index;
            // arcStart.size() - 1 is the number of arcs.
            if (arc < 0 || arc >= static_cast<long long>(arcStart.size() - 1)) return false;
            ++uses[static_cast<std::uint32_t>(arc)];
            return true;
        };
        if (!collect(geometry["arcs"])) return fail("a country's rings name arcs that are not there");
        for (const auto& [arc, count] : uses) {
            // An even count means the arc lies between the country's own parts; an odd count, one
            // or three, keeps it as a border.
            if (count % 2 == 0) continue;
            // Each consecutive point pair k, k + 1 within the arc is an edge, so an arc of n
            // points gives n - 1 edges and one of a single point gives none.
            for (std::uint32_t k = arcStart[arc]; k + 1 < arcStart[arc + 1]; ++k) edges.push_back({*country, k});
        }
    }

    // The fine squares each edge meets.
    const float* points = out.points.data();
    auto point = [points](std::uint32_t k) { return points + 2 * static_cast<std::size_t>(k); };
    std::unordered_map<std::uint32_t, std::vector<Edge>> crossed;
    for (const Edge& edge : edges) {
        const float* a = point(edge.first);
        const float* b = point(edge.first + 1);
        // The squares of the edge's bounding box are candidates; each is then tested with
        // meetsBox.
        const std::uint32_t c0 = columnOf(std::min(a[0], b[0])), c1 = columnOf(std::max(a[0], b[0]));
        const std::uint32_t r0 = rowOf(std::min(a[1], b[1])), r1 = rowOf(std::max(a[1], b[1]));
        for (std::uint32_t r = r0; r <= r1; ++r) {
            for (std::uint32_t c = c0; c <= c1; ++c) {
                const double west = -180.0 + static_cast<double>(c) / kBorderFineSide;
                const double south = -90.0 + static_cast<double>(r) / kBorderFineSide;
                const double side = 1.0 / kBorderFineSide;
                // An edge whose box is one square must meet that square, so clipping is skipped.
                if ((c0 == c1 && r0 == r1) || meetsBox(a[0], a[1], b[0], b[1], west, south, west + side, south + side)) {
                    crossed[r * kBorderColumns + c].push_back(edge);
                }
            }
        }
    }

    // The country of every square's centre, row by row: a line from the
    // west crosses a country's edges an odd number of times inside it.
    std::vector<std::vector<std::uint32_t>> rowEdges(kBorderRows);
    // For each row, the edges whose latitude range holds the row's centre (low <= y < high);
    // horizontal edges never qualify.
    for (std::uint32_t e = 0; e < edges.size(); ++e) {
        const float* a = point(edges[e].first);
        const float* b = point(edges[e].first + 1);
        const double low = std::min(a[1], b[1]), high = std::max(a[1], b[1]);
        // rowOf(low) can be a row whose centre lies below low, hence the check on the next line.
        for (std::uint32_t r = rowOf(low); r < kBorderRows && centreLatitude(r) < high; ++r) {
            if (centreLatitude(r) >= low) rowEdges[r].push_back(e);
        }
    }
    std::vector<std::uint16_t> centre(static_cast<std::size_t>(kBorderRows) * kBorderColumns, kNoCountry);
    for (std::uint32_t r = 0; r < kBorderRows; ++r) {
        const double y = centreLatitude(r);
        std::vector<std::pair<double, std::uint16_t>> crossings;
        for (std::uint32_t e : rowEdges[r]) {
            const float* a = point(edges[e].first);
            const float* b = point(edges[e].first + 1);
            // An edge counts only when exactly one end lies above y, so a vertex shared by two
            // edges on the line is counted once or not at all.
            if ((a[1] > y) == (b[1] > y)) continue;
            // Longitude where the edge meets latitude y, paired with its country.
            crossings.emplace_back(a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1]), edges[e].country);
        }
        std::sort(crossings.begin(), crossings.end());
        std::set<std::uint16_t> inside;
        std::size_t next = 0;
        for (std::uint32_t c = 0; c < kBorderColumns; ++c) {
            const double x = centreLongitude(c);
            // Each crossing west of the centre toggles its country; an odd number of crossings
            // leaves it inside. Where shapes overlap, the lowest country index in the set wins.
            for (; next < crossings.size() && crossings[next].first < x; ++next) {
                const std::uint16_t country = crossings[next].second;
                if (!inside.erase(country)) inside.insert(country);
            }
            if (!inside.empty()) centre[static_cast<std::size_t>(r) * kBorderColumns + c] = *inside.begin();
        }
    }

    out.top.assign(kBorderTopCount, 0);
    for (std::uint32_t topRow = 0; topRow < 180; ++topRow) {
        for (std::uint32_t topColumn = 0; topColumn < 360; ++topColumn) {
            const std::uint32_t firstRow = topRow * kBorderFineSide, firstColumn = topColumn * kBorderFineSide;
            auto fineKey = [&](std::uint32_t i, std::uint32_t j) { return (firstRow + i) * kBorderColumns + firstColumn + j; };
            // A degree square is whole when none of its 64 fine squares is crossed and all their
            // centres share one country; open sea becomes kBorderWhole | kNoCountry.
            bool whole = true;
            const std::uint16_t first = centre[fineKey(0, 0)];
            for (std::uint32_t i = 0; i < kBorderFineSide && whole; ++i) {
                for (std::uint32_t j = 0; j < kBorderFineSide && whole; ++j) {
                    whole = !crossed.count(fineKey(i, j)) && centre[fineKey(i, j)] == first;
                }
            }
            std::uint32_t& entry = out.top[topRow * 360 + topColumn];
            if (whole) {
                entry = kBorderWhole | first;
                continue;
            }
            // Blocks grow 64 entries at a time, so this is the new block's index.
            entry = static_cast<std::uint32_t>(out.blocks.size() / kBorderBlockSize);
            for (std::uint32_t i = 0; i < kBorderFineSide; ++i) {
                for (std::uint32_t j = 0; j < kBorderFineSide; ++j) {
                    const std::uint32_t key = fineKey(i, j);
                    auto found = crossed.find(key);
                    if (found == crossed.end()) {
                        // An uncrossed fine square in a mixed degree square is named by its
                        // centre's country.
                        out.blocks.push_back(kBorderWhole | centre[key]);
                        continue;
                    }
                    std::vector<Edge>& list = found->second;
                    // Sorting groups the edges by country, and unique removes an edge listed
                    // twice.
                    std::sort(list.begin(), list.end());
                    list.erase(std::unique(list.begin(), list.end()), list.end());
                    out.blocks.push_back(static_cast<std::uint32_t>(out.lists.size()));
                    const std::size_t header = out.lists.size();
                    // Placeholder header, filled in once the groups are counted.
                    out.lists.push_back(0);
                    std::uint32_t groups = 0;
                    for (std::size_t e = 0; e < list.size();) {
                        std::size_t end = e;
                        while (end < list.size() && list[end].country == list[e].country) ++end;
                        out.lists.push_back(list[e].country);
                        out.lists.push_back(static_cast<std::uint32_t>(end - e));
                        for (; e < end; ++e) out.lists.push_back(list[e].first);
                        ++groups;
                    }
                    // Group count in the low 16 bits, centre country in the high 16: two groups
                    // with centre country 5 give 0x00050002.
                    out.lists[header] = groups | static_cast<std::uint32_t>(centre[key]) << 16;
                }
            }
        }
    }
    // Record offsets share entries with whole entries, told apart by kBorderWhole, so every offset
    // must stay below that bit.
    if (out.lists.size() >= kBorderWhole) return fail("the country shapes are too large");
    return out;
}

// An empty view passes. Otherwise every point must be finite, and every top, block and record
// entry must lead inside its section and name a known country or kNoCountry.
bool bordersValid(const BorderView& view, std::uint32_t countryCount) {
    if (view.empty()) return true;
    auto countryOk = [countryCount](std::uint32_t country) { return country == kNoCountry || country < countryCount; };
    for (std::size_t i = 0; i < 2 * view.pointCount; ++i) {
        if (!std::isfinite(view.points[i])) return false;
    }
    auto recordOk = [&](std::uint32_t at) {
        if (at >= view.listEntries) return false;
        const std::uint32_t header = view.lists[at];
        if (!countryOk(header >> 16)) return false;
        std::size_t p = at + 1;
        for (std::uint32_t g = 0; g < (header & 0xFFFF); ++g) {
            // The checks are written as subtraction from listEntries, so they cannot overflow. A
            // group's country must be a real one; kNoCountry is refused here.
            if (view.listEntries - p < 2 || view.lists[p] >= countryCount) return false;
            const std::uint32_t count = view.lists[p + 1];
            p += 2;
            if (view.listEntries - p < count) return false;
            for (std::uint32_t e = 0; e < count; ++e) {
                // Edge k joins points k and k + 1, so k + 1 must be below pointCount.
                if (static_cast<std::size_t>(view.lists[p + e]) + 1 >= view.pointCount) return false;
            }
            p += count;
        }
        return true;
    };
    for (std::uint32_t t = 0; t < kBorderTopCount; ++t) {
        const std::uint32_t entry = view.top[t];
        if (entry & kBorderWhole) {
            // A whole entry may carry nothing besides the flag and a 16-bit country.
            if ((entry & ~kBorderWhole) > kNoCountry || !countryOk(entry & 0xFFFF)) return false;
            continue;
        }
        // Block entry must satisfy (entry + 1) * 64 <= blockEntries, so the whole block lies
        // inside blocks.
        if ((static_cast<std::size_t>(entry) + 1) * kBorderBlockSize > view.blockEntries) return false;
    }
    for (std::size_t b = 0; b < view.blockEntries; ++b) {
        const std::uint32_t entry = view.blocks[b];
        if (entry & kBorderWhole) {
            if ((entry & ~kBorderWhole) > kNoCountry || !countryOk(entry & 0xFFFF)) return false;
        } else if (!recordOk(entry)) {
            return false;
        }
    }
    return true;
}

std::uint32_t countryAt(const BorderView& view, double latitude, double longitude) {
    if (view.empty() || !std::isfinite(latitude) || !std::isfinite(longitude)) return kNoCountry;
    // Wraps into [-180, 180], e.g. 190 becomes remainder(190, 360) = -170. Latitudes beyond ±90
    // are clamped to the edge rows by rowOf.
    if (longitude < -180.0 || longitude > 180.0) longitude = std::remainder(longitude, 360.0);
    const std::uint32_t row = rowOf(latitude), column = columnOf(longitude);
    std::uint32_t entry = view.top[(row / kBorderFineSide) * 360 + column / kBorderFineSide];
    if (entry & kBorderWhole) return entry & 0xFFFF;
    entry = view.blocks[entry * kBorderBlockSize + (row % kBorderFineSide) * kBorderFineSide + column % kBorderFineSide];
    if (entry & kBorderWhole) return entry & 0xFFFF;
    const std::uint32_t* record = view.lists + entry;
    const std::uint32_t groups = record[0] & 0xFFFF, centreCountry = record[0] >> 16;
    const double cx = centreLongitude(column), cy = centreLatitude(row);
    bool centreHasEdges = false;
    const std::uint32_t* p = record + 1;
    for (std::uint32_t g = 0; g < groups; ++g) {
        const std::uint32_t country = p[0], count = p[1];
        // Parity starts true for the centre's own country; each of the group's edges that the
        // segment from the centre to the point crosses flips it.
        bool inside = country == centreCountry;
        centreHasEdges |= inside;
        for (std::uint32_t e = 0; e < count; ++e) {
            const float* a = view.points + 2 * static_cast<std::size_t>(p[2 + e]);
            inside ^= crosses(cx, cy, longitude, latitude, a, a + 2);
        }
        // Groups come in ascending country order, so the first country found to hold the point
        // wins.
        if (inside) return country;
        p += 2 + count;
    }
    // If the centre's country had edges in this square and the point is in none of the countries,
    // it is at sea. Otherwise no edge of the centre's country lies in the square and the point
    // shares its country: centre country 3 with only a group for 7 that the point is outside of
    // gives 3.
    return centreHasEdges ? kNoCountry : centreCountry;
}

}  // namespace zt::gazetteer_index
