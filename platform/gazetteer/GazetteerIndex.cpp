#include "platform/gazetteer/GazetteerIndex.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/base/Numbers.h"
#include "platform/gazetteer/GazetteerBorders.h"
#include "platform/gazetteer/SearchFolding.h"

namespace zt::gazetteer_index {

namespace {

// Columns of the dump.
enum Column { kName = 1, kAsciiName = 2, kAlternateNames = 3, kLatitude = 4, kLongitude = 5, kFeatureCode = 7,
              kCountryCode = 8, kAdmin1 = 10, kPopulation = 14, kColumnCount = 19 };

struct SourcePlace {
    std::string name;
    std::string asciiName;
    std::vector<std::string> otherNames;
    double latitude = 0, longitude = 0;
    std::uint32_t population = 0;
    std::string country;  // alpha-2
    std::string admin1;
    bool reverse = true;  // a place a map pin may be named after
    Standing standing = kPlainPlace;
};

std::vector<std::string_view> splitOn(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        fields.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return fields;
        start = end + 1;
    }
}

bool isCountryCode(std::string_view code) {
    return code.size() == 2 && std::isupper(static_cast<unsigned char>(code[0])) &&
           std::isupper(static_cast<unsigned char>(code[1]));
}

// Airport and other codes among the alternate names ("KRK", "THE" for
// Teresina) are no names a person types: they would turn everyday words into
// places.
bool isShortCode(std::string_view name) {
    return name.size() <= 3 && std::all_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Sections of a place, and places that are gone, are never what a pin is in.
bool namesAPinsPlace(std::string_view featureCode) {
    return featureCode != "PPLX" && featureCode != "PPLH" && featureCode != "PPLQ" && featureCode != "PPLW" &&
           featureCode != "PPLCH";
}

Standing standingOf(std::string_view featureCode) {
    if (featureCode == "PPLC" || featureCode == "PPLG") return kCapital;
    if (featureCode == "PPLA") return kDivisionSeat;
    return kPlainPlace;
}

// The letters of a name with every run of one letter taken as one:
// "Hannover" and "Hanover" are one name spelt two ways.
std::string withSingleLetters(const std::string& folded) {
    std::string out;
    for (char c : folded) {
        if (out.empty() || out.back() != c) out.push_back(c);
    }
    return out;
}

std::optional<SourcePlace> readPlace(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto fields = splitOn(line, '\t');
    if (fields.size() < kColumnCount) return std::nullopt;
    SourcePlace place;
    place.name = std::string(fields[kName]);
    auto latitude = numbers::parseDouble(fields[kLatitude]);
    auto longitude = numbers::parseDouble(fields[kLongitude]);
    if (place.name.empty() || !latitude || !longitude || std::abs(*latitude) > 90 || std::abs(*longitude) > 180 ||
        !isCountryCode(fields[kCountryCode])) {
        return std::nullopt;
    }
    place.latitude = *latitude;
    place.longitude = *longitude;
    place.country = std::string(fields[kCountryCode]);
    place.admin1 = std::string(fields[kAdmin1]);
    if (auto population = numbers::parseInt(fields[kPopulation]); population && *population > 0) {
        place.population = static_cast<std::uint32_t>(std::min<std::int64_t>(*population, UINT32_MAX));
    }
    place.reverse = namesAPinsPlace(fields[kFeatureCode]);
    place.standing = standingOf(fields[kFeatureCode]);
    place.asciiName = std::string(fields[kAsciiName]);
    if (!fields[kAlternateNames].empty()) {
        for (std::string_view name : splitOn(fields[kAlternateNames], ',')) {
            if (!name.empty() && !isShortCode(name)) place.otherNames.emplace_back(name);
        }
    }
    return place;
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Every name ICU knows for a country, in every language it has names in, with
// its alpha-2 and alpha-3 codes and a few everyday short forms.
std::set<std::string> countryNames(const std::string& code) {
    static const std::vector<icu::Locale> languages = [] {
        std::vector<icu::Locale> out;
        int32_t count = 0;
        const icu::Locale* available = icu::Locale::getAvailableLocales(count);
        for (int32_t i = 0; i < count; ++i) {
            if (std::strlen(available[i].getCountry()) == 0 && std::strlen(available[i].getScript()) == 0) {
                out.push_back(available[i]);
            }
        }
        return out;
    }();
    static const std::multimap<std::string, std::string> everyday{
        {"US", "USA"}, {"US", "United States of America"}, {"US", "America"}, {"GB", "UK"},
        {"GB", "Great Britain"}, {"RU", "Russian Federation"}, {"CZ", "Czech Republic"}, {"NL", "Holland"}};
    std::set<std::string> names;
    auto add = [&names](const std::string& text) {
        std::string folded = foldForSearch(text);
        if (!folded.empty()) names.insert(std::move(folded));
    };
    add(code);
    const icu::Locale region("", code.c_str());
    if (const char* alpha3 = region.getISO3Country(); alpha3 && *alpha3) add(alpha3);
    icu::UnicodeString name;
    add(utf8(region.getDisplayCountry(icu::Locale::getEnglish(), name)));
    for (const icu::Locale& language : languages) add(utf8(region.getDisplayCountry(language, name)));
    auto [from, to] = everyday.equal_range(code);
    for (auto it = from; it != to; ++it) add(it->second);
    return names;
}

bool hasLetter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

struct Subdivision {
    std::string country, code, name;  // "CA", "ON", "Ontario"
};

// The first-level entries of the ISO 3166-2 list.
std::vector<Subdivision> readSubdivisions(std::string_view text) {
    std::vector<Subdivision> out;
    std::map<std::string, std::string> entry;
    for (std::string_view line : splitOn(text, '\n')) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) continue;
        line.remove_prefix(start);
        if (line.front() == '}') {
            const std::string& country = entry["parent"];
            const std::string& code = entry["code"];
            if (country.size() == 2 && code.size() > 3 && code.compare(0, 3, country + "-") == 0 && !entry["name"].empty()) {
                out.push_back({country, code.substr(3), entry["name"]});
            }
            entry.clear();
            continue;
        }
        const std::size_t colon = line.find(": ");
        if (colon == std::string_view::npos || colon + 2 >= line.size()) continue;
        std::string_view value = line.substr(colon + 2);
        if (!value.empty() && value.back() == ',') value.remove_suffix(1);
        if (value.size() < 2 || (value.front() != '\'' && value.front() != '"') || value.back() != value.front()) continue;
        entry[std::string(line.substr(0, colon))] = std::string(value.substr(1, value.size() - 2));
    }
    return out;
}

// The forms a division's name may take in either list: "Murcia, Región de",
// "Guangdong Sheng", "Moscow Oblast" are "murcia", "guangdong", "moscow".
std::set<std::string> divisionNameForms(const std::string& name) {
    std::set<std::string> forms;
    for (std::string text : {name, name.substr(0, name.find(',')), name.substr(0, name.find(" ("))}) {
        std::string folded = foldForSearch(text);
        if (folded.empty()) continue;
        forms.insert(folded);
        forms.insert(withoutDivisionWords(folded));
        for (std::string_view word : {" sheng", " shi", " zizhiqu", " sar"}) {
            if (folded.size() > word.size() && folded.compare(folded.size() - word.size(), word.size(), word) == 0) {
                forms.insert(folded.substr(0, folded.size() - word.size()));
            }
        }
    }
    return forms;
}

// The strings block: each distinct text once.
class Strings {
public:
    Strings() { block_.push_back('\0'); }  // offset 0: the empty text
    std::uint32_t add(const std::string& text) {
        if (text.empty()) return 0;
        auto [it, inserted] = offsets_.emplace(text, static_cast<std::uint32_t>(block_.size()));
        if (inserted) {
            block_.append(text);
            block_.push_back('\0');
        }
        return it->second;
    }
    const std::string& block() const { return block_; }

private:
    std::string block_;
    std::unordered_map<std::string, std::uint32_t> offsets_;
};

std::array<double, 3> unitVector(double latitude, double longitude) {
    const double lat = latitude * std::numbers::pi / 180.0;
    const double lon = longitude * std::numbers::pi / 180.0;
    return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

float axisValue(const Point& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// An implicit k-d tree: the middle of each range is its node, split on the
// axis of the range's largest extent.
void buildTree(std::vector<std::uint32_t>& order, std::vector<Point>& points, std::size_t lo, std::size_t hi) {
    if (hi - lo <= 1) return;
    std::array<float, 3> low{2, 2, 2}, high{-2, -2, -2};
    for (std::size_t i = lo; i < hi; ++i) {
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], axisValue(points[order[i]], a));
            high[a] = std::max(high[a], axisValue(points[order[i]], a));
        }
    }
    int axis = 0;
    for (int a = 1; a < 3; ++a) {
        if (high[a] - low[a] > high[axis] - low[axis]) axis = a;
    }
    const std::size_t mid = lo + (hi - lo) / 2;
    std::nth_element(order.begin() + static_cast<std::ptrdiff_t>(lo), order.begin() + static_cast<std::ptrdiff_t>(mid),
                     order.begin() + static_cast<std::ptrdiff_t>(hi), [&](std::uint32_t a, std::uint32_t b) {
                         const float va = axisValue(points[a], axis), vb = axisValue(points[b], axis);
                         return va != vb ? va < vb : a < b;
                     });
    Point& node = points[order[mid]];
    node.packed = packPoint(radiusUnits(node), subtreeRadiusUnits(node), static_cast<std::uint32_t>(axis));
    buildTree(order, points, lo, mid);
    buildTree(order, points, mid + 1, hi);
}

std::uint32_t subtreeRadius(std::vector<Point>& points, std::size_t lo, std::size_t hi) {
    if (lo >= hi) return 0;
    const std::size_t mid = lo + (hi - lo) / 2;
    Point& node = points[mid];
    const std::uint32_t largest = std::max({radiusUnits(node), subtreeRadius(points, lo, mid), subtreeRadius(points, mid + 1, hi)});
    node.packed = packPoint(radiusUnits(node), largest, axisOf(node));
    return largest;
}

// The cells of the reverse look-up. A cell keeps every place that answers
// some point of it, and may keep a few more. With c a point of the cell and h
// the distance from c to its farthest corner, every point q of the cell lies
// within h of c. A place p is left out when a place s within reach of all of
// the cell costs less than p everywhere in it:
//   |q - p| >= |c - p| + (q - c).n_p                          (convex)
//   |q - s| <= |c - s| + (q - c).n_s + h^2 / 2(|c - s| - h)   (its curvature)
// with n_x the direction from x to c, so |q - p| - |q - s| is at least
// |c - p| - |c - s| - h |n_p - n_s| - h^2 / 2(|c - s| - h); or, plainly, at
// least |c - p| - |c - s| - 2h. A cell's places are picked from those of the
// cell it lies in, whose answers include all of the smaller cell's.
class CellMaker {
public:
    // Distances are straight lines through the sphere, in kilometres, as the
    // look-up measures them; the slack covers its single precision.
    static constexpr double kSlackKm = 0.01;
    // Cells are cut until at most this many places are left in each, which
    // holds them close to the places that do answer in them...
    static constexpr std::size_t kFewPlaces = 4;
    // ...then the sixteen quarters of a cell are joined again while they have
    // no more places than this between them: fewer cells to walk through.
    static constexpr std::size_t kMostPlaces = 48;
    // The places within reach of all of a cell that others are held against.
    static constexpr std::size_t kRivals = 4;

    explicit CellMaker(const std::vector<Point>& points, std::size_t count)
        : points_(points), reach_(kEarthRadiusKm * 2.0 * std::sin(kCellReachKm / kEarthRadiusKm / 2.0)) {
        for (std::size_t i = 0; i < count; ++i) {
            places_.push_back({{points[i].x * kEarthRadiusKm, points[i].y * kEarthRadiusKm, points[i].z * kEarthRadiusKm},
                               radiusKm(points[i])});
        }
    }

    void make() {
        std::vector<std::uint32_t> all(places_.size());
        for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
        cells_.assign(kTopCellCount, 0);
        for (std::uint32_t face = 0; face < kFaceCount; ++face) writeFace(face, fill(face, 0, 0, 0, all));
    }

    const std::vector<std::uint32_t>& cells() const { return cells_; }
    const std::vector<CellGroup>& cellGroups() const { return cellGroups_; }
    // Whether every list can be told where it is.
    bool fits() const { return cellGroups_.size() <= kLeafFirstMask; }

private:
    using Vector = std::array<double, 3>;
    struct Cell {
        std::vector<std::uint32_t> places;  // ascending
        std::vector<Cell> quarters;         // none for a cell that is not cut
    };
    struct Source {
        Vector at;
        double radius;
    };
    // A place as seen from a cell's point c.
    struct Seen {
        std::uint32_t place;
        double distance;
        Vector direction;  // from the place to c
    };

    static Vector onFace(std::uint32_t face, double u, double v) {
        const double a = u / kCellSpan * 2.0 - 1.0, b = v / kCellSpan * 2.0 - 1.0;
        const double major = face % 2 ? -1.0 : 1.0;
        Vector p{};
        switch (face / 2) {
            case 0: p = {major, a, b}; break;
            case 1: p = {a, major, b}; break;
            default: p = {a, b, major}; break;
        }
        const double scale = kEarthRadiusKm / std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        return {p[0] * scale, p[1] * scale, p[2] * scale};
    }

    static double length(const Vector& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
    static Vector minus(const Vector& a, const Vector& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

    std::uint32_t leaf(const std::vector<std::uint32_t>& places) {
        if (places.size() >= kLongList) return kCellLeaf | kLongList << kLeafCountShift;
        // A list starts on a pair of lines, which memory hands over together.
        if (cellGroups_.size() % 2 != 0 && leaves_.find(places) == leaves_.end()) cellGroups_.push_back(CellGroup{});
        auto [it, added] = leaves_.emplace(places, static_cast<std::uint32_t>(cellGroups_.size()));
        if (added) {
            for (std::size_t i = 0; i < places.size(); ++i) {
                if (i % kGroupLanes == 0) cellGroups_.push_back(CellGroup{});
                CellGroup& group = cellGroups_.back();
                const Point& p = points_[places[i]];
                const std::size_t lane = i % kGroupLanes;
                group.x[lane] = p.x;
                group.y[lane] = p.y;
                group.z[lane] = p.z;
                group.packed[lane] = radiusUnits(p) | places[i] << kCellPlaceIndexShift;
            }
        }
        return kCellLeaf | static_cast<std::uint32_t>(places.size()) << kLeafCountShift | it->second;
    }

    // Whether `rival` costs less than `p` everywhere within h of c, or the
    // same everywhere, being the same place over again with a lower index. A
    // place whose centre may lie within kOwnPlaceKm of the cell is never
    // beaten: a point that near it is in it.
    bool beats(const Seen& rival, const Seen& p, double h) const {
        if (places_[rival.place].at == places_[p.place].at && places_[rival.place].radius == places_[p.place].radius) {
            return rival.place < p.place;
        }
        if (p.distance - h <= kOwnPlaceKm + kSlackKm) return false;
        double margin = p.distance - rival.distance - 2 * h;
        if (rival.distance > h && p.distance > 0) {
            const double turn = length(minus(p.direction, rival.direction));
            margin = std::max(margin, p.distance - rival.distance - h * turn - h * h / (2 * (rival.distance - h)));
        }
        return margin - places_[p.place].radius + places_[rival.place].radius > 2 * kSlackKm;
    }

    Cell fill(std::uint32_t face, std::uint32_t u, std::uint32_t v, int depth, const std::vector<std::uint32_t>& from) {
        const double size = static_cast<double>(kCellSpan >> depth);
        const Vector centre = onFace(face, u + size / 2, v + size / 2);
        double h = 0;
        for (double du : {0.0, size}) {
            for (double dv : {0.0, size}) h = std::max(h, length(minus(centre, onFace(face, u + du, v + dv))));
        }
        h += kSlackKm;
        std::vector<Seen> seen;
        std::vector<Seen> rivals;
        for (std::uint32_t place : from) {
            const Vector offset = minus(centre, places_[place].at);
            const double distance = length(offset);
            if (distance - h > reach_ + kSlackKm) continue;  // out of reach of all of the cell
            Seen s{place, distance, {}};
            if (distance > 0) s.direction = {offset[0] / distance, offset[1] / distance, offset[2] / distance};
            seen.push_back(s);
            if (distance + h <= reach_ - kSlackKm) rivals.push_back(s);
        }
        auto cheaper = [this](const Seen& a, const Seen& b) {
            return a.distance - places_[a.place].radius < b.distance - places_[b.place].radius;
        };
        if (rivals.size() > kRivals) {
            std::partial_sort(rivals.begin(), rivals.begin() + kRivals, rivals.end(), cheaper);
            rivals.resize(kRivals);
        }
        std::vector<std::uint32_t> kept;
        for (const Seen& p : seen) {
            const bool beaten = std::any_of(rivals.begin(), rivals.end(), [&](const Seen& rival) {
                return rival.place != p.place && beats(rival, p, h);
            });
            if (!beaten) kept.push_back(p.place);
        }
        if (kept.size() <= kFewPlaces || depth + 2 > kCellBits) return Cell{std::move(kept), {}};
        Cell cell;
        const std::uint32_t quarter = (kCellSpan >> depth) / 4;
        for (std::uint32_t i = 0; i < 4; ++i) {
            for (std::uint32_t j = 0; j < 4; ++j) cell.quarters.push_back(fill(face, u + i * quarter, v + j * quarter, depth + 2, kept));
        }
        std::set<std::uint32_t> joined;
        for (const Cell& q : cell.quarters) {
            if (!q.quarters.empty()) return cell;
            joined.insert(q.places.begin(), q.places.end());
            if (joined.size() > kMostPlaces) return cell;
        }
        return Cell{{joined.begin(), joined.end()}, {}};
    }

    static int height(const Cell& cell) {
        int most = 0;
        for (const Cell& quarter : cell.quarters) most = std::max(most, 1 + height(quarter));
        return most;
    }

    // Lays the cell, at `depth`, over the squares of a grid at `gridDepth`:
    // a cell not cut down to them fills all it covers.
    template <typename EntryAt, typename Put>
    void spread(const Cell& cell, std::uint32_t u, std::uint32_t v, int depth, int gridDepth, EntryAt entryAt, Put put) {
        const std::uint32_t size = kCellSpan >> depth;
        if (depth == gridDepth || cell.quarters.empty()) {
            const std::uint32_t step = kCellSpan >> gridDepth;
            for (std::uint32_t i = u; i < u + size; i += step) {
                for (std::uint32_t j = v; j < v + size; j += step) put(entryAt(i, j), cell);
            }
            return;
        }
        for (std::uint32_t i = 0; i < 4; ++i) {
            for (std::uint32_t j = 0; j < 4; ++j) {
                spread(cell.quarters[i * 4 + j], u + i * size / 4, v + j * size / 4, depth + 2, gridDepth, entryAt, put);
            }
        }
    }

    void writeFace(std::uint32_t face, const Cell& cell) {
        spread(cell, 0, 0, 0, kTopCellBits, [face](std::uint32_t u, std::uint32_t v) { return topCell(face, u, v); },
               [this](std::size_t entry, const Cell& top) { writeBlock(entry, top); });
    }

    // A top square: a leaf, or a grid of its cells `levels` levels down.
    void writeBlock(std::size_t entry, const Cell& cell) {
        if (cell.quarters.empty()) {
            cells_[entry] = leaf(cell.places);
            return;
        }
        const int levels = std::min(kMostBlockLevels, height(cell));
        const auto first = static_cast<std::uint32_t>(cells_.size());
        cells_[entry] = static_cast<std::uint32_t>(levels) << kBlockLevelShift | first;
        cells_.resize(cells_.size() + (std::size_t{1} << (4 * levels)));
        // Any of the block's positions: its offset within the block is all that counts.
        const int drop = kCellBits - kTopCellBits - 2 * levels;
        const std::uint32_t mask = (1u << (2 * levels)) - 1;
        spread(cell, 0, 0, kTopCellBits, kTopCellBits + 2 * levels,
               [=](std::uint32_t u, std::uint32_t v) { return first + ((((u >> drop) & mask) << (2 * levels)) | ((v >> drop) & mask)); },
               [this](std::size_t at, const Cell& below) { write(at, below); });
    }

    void write(std::size_t entry, const Cell& cell) {
        if (cell.quarters.empty()) {
            cells_[entry] = leaf(cell.places);
            return;
        }
        const auto first = static_cast<std::uint32_t>(cells_.size());
        cells_[entry] = first;
        cells_.resize(cells_.size() + cell.quarters.size());
        for (std::size_t i = 0; i < cell.quarters.size(); ++i) write(first + i, cell.quarters[i]);
    }

    const std::vector<Point>& points_;
    double reach_;
    std::vector<Source> places_;
    std::vector<std::uint32_t> cells_;
    std::vector<CellGroup> cellGroups_;
    std::map<std::vector<std::uint32_t>, std::uint32_t> leaves_;
};

template <typename T>
void appendSection(std::string& file, Header& header, Section section, const std::vector<T>& items, std::size_t alignment = 8) {
    while (file.size() % alignment != 0) file.push_back('\0');
    header.sections[section] = {file.size(), items.size() * sizeof(T)};
    if (!items.empty()) file.append(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(T));
}

}  // namespace

std::string withoutDivisionWords(const std::string& folded) {
    static const std::array<std::string_view, 9> leading{"state of ", "province of ", "region of ", "canton of ",
                                                         "county of ", "department of ", "prefecture of ", "republic of ",
                                                         "the "};
    static const std::array<std::string_view, 16> trailing{
        " state", " province", " region", " oblast", " prefecture", " county", " canton", " voivodeship",
        " department", " governorate", " district", " krai", " kray", " autonomous community", " land", " municipality"};
    std::string text = folded;
    for (std::string_view word : leading) {
        if (text.size() > word.size() && text.compare(0, word.size(), word) == 0) {
            text.erase(0, word.size());
            break;
        }
    }
    for (std::string_view word : trailing) {
        if (text.size() > word.size() && text.compare(text.size() - word.size(), word.size(), word) == 0) {
            text.erase(text.size() - word.size());
            break;
        }
    }
    return text;
}

std::optional<std::string> build(const SourceTexts& texts, std::string* error) {
    const std::string_view placesText = texts.places, divisionsText = texts.divisions;
    auto fail = [error](std::string message) -> std::optional<std::string> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    std::map<std::string, std::string> divisionNames;  // "US.ME" -> "Maine"
    {
        nlohmann::json json = nlohmann::json::parse(divisionsText.begin(), divisionsText.end(), nullptr, false);
        if (json.is_discarded() || !json.is_array()) return fail("the division names are not a JSON array");
        for (const auto& entry : json) {
            if (!entry.is_object()) continue;
            auto code = entry.find("code");
            auto name = entry.find("name");
            if (code == entry.end() || name == entry.end() || !code->is_string() || !name->is_string()) continue;
            divisionNames[code->get<std::string>()] = name->get<std::string>();
        }
    }

    std::vector<SourcePlace> source;
    for (std::string_view line : splitOn(placesText, '\n')) {
        if (auto place = readPlace(line)) source.push_back(std::move(*place));
    }
    if (source.empty()) return fail("no place could be read");
    if (source.size() > kPostingPlace) return fail("too many places");

    // Countries and divisions that places are in.
    std::map<std::string, std::uint16_t> countryIndex;
    for (const SourcePlace& p : source) countryIndex.emplace(p.country, 0);
    std::uint16_t next = 0;
    for (auto& [code, index] : countryIndex) index = next++;
    std::map<std::pair<std::string, std::string>, std::uint16_t> divisionIndex;
    for (const SourcePlace& p : source) {
        if (!p.admin1.empty() && divisionNames.count(p.country + "." + p.admin1)) divisionIndex.emplace(std::pair(p.country, p.admin1), 0);
    }
    if (divisionIndex.size() >= kNoDivision) return fail("too many divisions");
    next = 0;
    for (auto& [key, index] : divisionIndex) index = next++;

    Strings strings;
    std::vector<Country> countries(countryIndex.size());
    for (const auto& [code, index] : countryIndex) countries[index] = Country{{code[0], code[1]}, {0, 0, 0}};
    std::vector<Division> divisions(divisionIndex.size());
    std::vector<std::pair<std::string, std::uint32_t>> qualifiers;
    for (const auto& [key, index] : divisionIndex) {
        const std::string& name = divisionNames[key.first + "." + key.second];
        divisions[index] = Division{strings.add(name), strings.add(key.second), countryIndex[key.first], {0, 0, 0}};
        const std::string folded = foldForSearch(name);
        if (!folded.empty()) {
            qualifiers.emplace_back(folded, index);
            qualifiers.emplace_back(withoutDivisionWords(folded), index);
        }
        if (hasLetter(key.second)) qualifiers.emplace_back(foldForSearch(key.second), index);
    }
    for (const auto& [code, index] : countryIndex) {
        for (const std::string& name : countryNames(code)) qualifiers.emplace_back(name, kCountryTarget | index);
    }
    // ISO 3166-2 codes name the divisions of the same name ("CA-ON" Ontario),
    // where the place data gives them other codes ("CA.08"); a name two
    // divisions of a country share names neither.
    if (!texts.subdivisions.empty()) {
        std::map<std::pair<std::string, std::string>, std::optional<std::uint32_t>> byName;  // country, name form
        for (const auto& [key, index] : divisionIndex) {
            for (const std::string& form : divisionNameForms(divisionNames[key.first + "." + key.second])) {
                auto [it, inserted] = byName.emplace(std::pair(key.first, form), index);
                if (!inserted && it->second != index) it->second.reset();
            }
        }
        for (const Subdivision& s : readSubdivisions(texts.subdivisions)) {
            if (!hasLetter(s.code)) continue;
            for (const std::string& form : divisionNameForms(s.name)) {
                auto found = byName.find(std::pair(s.country, form));
                if (found == byName.end() || !found->second) continue;
                qualifiers.emplace_back(foldForSearch(s.code), *found->second);
                break;
            }
        }
    }

    // The reverse look-up's places first, in tree order; the others after.
    std::vector<Point> sourcePoints(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        const auto v = unitVector(source[i].latitude, source[i].longitude);
        const double radius = std::sqrt(source[i].population / (std::numbers::pi * kPeoplePerSquareKm));
        const auto units = static_cast<std::uint32_t>(std::min<double>(std::lround(radius * kRadiusUnitsPerKm), kCellPlaceRadiusMask));
        sourcePoints[i] = Point{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]), packPoint(units, 0, 0)};
    }
    std::vector<std::uint32_t> order;
    for (std::uint32_t i = 0; i < source.size(); ++i) {
        if (source[i].reverse) order.push_back(i);
    }
    const std::size_t reverseCount = order.size();
    for (std::uint32_t i = 0; i < source.size(); ++i) {
        if (!source[i].reverse) order.push_back(i);
    }
    buildTree(order, sourcePoints, 0, reverseCount);

    std::vector<Point> points(source.size());
    std::vector<Place> places(source.size());
    std::vector<std::pair<std::string, std::uint32_t>> names;  // folded name, place
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        const SourcePlace& p = source[order[i]];
        points[i] = sourcePoints[order[i]];
        auto division = divisionIndex.find(std::pair(p.country, p.admin1));
        places[i] = Place{p.latitude, p.longitude, p.population, strings.add(p.name), countryIndex[p.country],
                          division == divisionIndex.end() ? kNoDivision : division->second, p.standing, {0, 0, 0}};
        // The ASCII spelling counts as the own name: it folds to it but for
        // letters folding keeps ("Łódź" and "Lodz").
        std::set<std::string> own{foldForSearch(p.name)};
        own.insert(foldForSearch(p.asciiName));
        // A name with a comma ("Washington, D.C.") is asked for by its part
        // before the comma: a query's comma cuts it there.
        if (const std::size_t comma = p.name.find(','); comma != std::string::npos) {
            own.insert(foldForSearch(p.name.substr(0, comma)));
        }
        // A capital's or a division seat's other name that is its name with
        // a letter single or doubled ("Hanover") is that name spelt another way.
        std::set<std::string> spellings, spelt;
        if (p.standing != kPlainPlace) {
            for (const std::string& name : own) spellings.insert(withSingleLetters(name));
        }
        std::set<std::string> folded = own;
        for (const std::string& other : p.otherNames) {
            std::string key = foldForSearch(other);
            if (spellings.count(withSingleLetters(key))) spelt.insert(key);
            folded.insert(std::move(key));
        }
        for (const std::string& key : folded) {
            if (!key.empty()) names.emplace_back(key, own.count(key) ? i | kOwnName : spelt.count(key) ? i | kOwnSpelling : i);
        }
    }
    subtreeRadius(points, 0, reverseCount);
    if (reverseCount >> (32 - kCellPlaceIndexShift) != 0) return fail("too many places");
    CellMaker cells(points, reverseCount);
    cells.make();
    if (!cells.fits()) return fail("too many places");

    std::sort(names.begin(), names.end());
    std::vector<Key> keys;
    std::vector<std::uint32_t> postings;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i == 0 || names[i].first != names[i - 1].first) keys.push_back(Key{strings.add(names[i].first), static_cast<std::uint32_t>(postings.size())});
        postings.push_back(names[i].second);
    }
    keys.push_back(Key{0, static_cast<std::uint32_t>(postings.size())});

    std::sort(qualifiers.begin(), qualifiers.end());
    qualifiers.erase(std::unique(qualifiers.begin(), qualifiers.end()), qualifiers.end());
    std::vector<Qualifier> qualifierRecords;
    for (const auto& [text, target] : qualifiers) {
        if (!text.empty()) qualifierRecords.push_back(Qualifier{strings.add(text), target});
    }

    BorderSections borders;
    if (!texts.borders.empty()) {
        std::string why;
        auto made = buildBorders(texts.borders, [&countryIndex](const std::string& code) -> std::optional<std::uint16_t> {
            auto found = countryIndex.find(code);
            if (found == countryIndex.end()) return std::nullopt;
            return found->second;
        }, &why);
        if (!made) return fail(why);
        borders = std::move(*made);
    }

    std::vector<std::uint32_t> byPopulation(places.size());
    for (std::uint32_t i = 0; i < byPopulation.size(); ++i) byPopulation[i] = i;
    std::stable_sort(byPopulation.begin(), byPopulation.end(),
                     [&places](std::uint32_t a, std::uint32_t b) { return places[a].population > places[b].population; });

    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    header.byteOrder = kByteOrderMark;
    header.placeCount = static_cast<std::uint32_t>(places.size());
    header.reverseCount = static_cast<std::uint32_t>(reverseCount);
    header.divisionCount = static_cast<std::uint32_t>(divisions.size());
    header.countryCount = static_cast<std::uint32_t>(countries.size());
    header.keyCount = static_cast<std::uint32_t>(keys.size() - 1);
    header.postingCount = static_cast<std::uint32_t>(postings.size());
    header.qualifierCount = static_cast<std::uint32_t>(qualifierRecords.size());
    header.cellCount = static_cast<std::uint32_t>(cells.cells().size());
    header.cellGroupCount = static_cast<std::uint32_t>(cells.cellGroups().size());
    std::string file(sizeof(Header), '\0');
    appendSection(file, header, kPoints, points);
    appendSection(file, header, kPlaces, places);
    appendSection(file, header, kDivisions, divisions);
    appendSection(file, header, kCountries, countries);
    appendSection(file, header, kKeys, keys);
    appendSection(file, header, kPostings, postings);
    appendSection(file, header, kQualifiers, qualifierRecords);
    appendSection(file, header, kByPopulation, byPopulation);
    appendSection(file, header, kStrings, std::vector<char>(strings.block().begin(), strings.block().end()));
    appendSection(file, header, kCells, cells.cells());
    appendSection(file, header, kCellPlaces, cells.cellGroups(), 128);
    appendSection(file, header, kBorderTop, borders.top);
    appendSection(file, header, kBorderBlocks, borders.blocks);
    appendSection(file, header, kBorderLists, borders.lists);
    appendSection(file, header, kBorderPoints, borders.points);
    std::memcpy(file.data(), &header, sizeof header);
    return file;
}

}  // namespace zt::gazetteer_index
