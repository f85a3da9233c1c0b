#include "platform/gazetteer/Gazetteer.h"

#include <geonames.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <unordered_map>

#include "corvane/Conversions.h"

namespace zt {

namespace {

constexpr double kEarthRadiusKm = 6371.0088;

void appendFolded(std::string& out, UChar32 c, bool& pendingBlank) {
    if (!u_isalnum(c)) {
        pendingBlank = true;
        return;
    }
    if (pendingBlank && !out.empty()) out.push_back(' ');
    pendingBlank = false;
    // Letters that carry their mark in the letter itself, not as a combining mark.
    switch (c) {
        case 0x0142: out.push_back('l'); return;           // ł
        case 0x00F8: out.push_back('o'); return;           // ø
        case 0x0111: out.push_back('d'); return;           // đ
        case 0x0127: out.push_back('h'); return;           // ħ
        case 0x0131: out.push_back('i'); return;           // dotless i
        case 0x00E6: out.append("ae"); return;             // æ
        case 0x0153: out.append("oe"); return;             // œ
        case 0x00FE: out.append("th"); return;             // þ
        case 0x00F0: out.push_back('d'); return;           // ð
        default: break;
    }
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        return;
    }
    char buffer[4];
    int length = 0;
    UBool error = false;
    U8_APPEND(buffer, length, 4, c, error);
    if (!error) out.append(buffer, static_cast<std::size_t>(length));
}

}  // namespace

std::string foldForSearch(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingBlank = false;
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        for (char ch : text) {
            char c = ch;
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
                if (pendingBlank && !out.empty()) out.push_back(' ');
                pendingBlank = false;
                out.push_back(c);
            } else {
                pendingBlank = true;
            }
        }
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return out;
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.foldCase();
    icu::UnicodeString decomposed = nfd->normalize(unicode, status);
    if (U_FAILURE(status)) return out;
    for (int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        if (u_charType(c) == U_NON_SPACING_MARK) continue;
        appendFolded(out, c, pendingBlank);
    }
    return out;
}

namespace {

struct Point3 {
    double x, y, z;
};

Point3 toPoint(double latitude, double longitude) {
    const double lat = latitude * std::numbers::pi / 180.0;
    const double lon = longitude * std::numbers::pi / 180.0;
    return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

double squaredChord(const Point3& a, const Point3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

double axisValue(const Point3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// Squared straight-line distance through the sphere for a surface distance.
double squaredChordForKm(double km) {
    const double angle = std::min(km / kEarthRadiusKm, std::numbers::pi);
    const double chord = 2.0 * std::sin(angle / 2.0);
    return chord * chord;
}

bool startsWithWords(std::string_view key, std::string_view query) {
    return key.size() > query.size() && key.compare(0, query.size(), query) == 0 && key[query.size()] == ' ';
}

std::vector<std::string> foldedParts(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        std::string part = foldForSearch(text.substr(start, comma - start));
        if (!part.empty()) parts.push_back(std::move(part));
        start = comma + 1;
    }
    return parts;
}

}  // namespace

struct Gazetteer::Impl {
    std::vector<GazetteerCity> cities;
    // Folded forms per city, made once.
    std::vector<std::string> foldedName, foldedAlternate, foldedState, foldedCountry, foldedCode;
    // Forward index: folded names (and alternate names) sorted, with their city.
    struct Key {
        std::string text;
        std::uint32_t city;
    };
    std::vector<Key> keys;
    // Reverse index: a k-d tree over the cities' points on the unit sphere,
    // stored implicitly (the middle of each range is the node).
    std::vector<Point3> points;
    std::vector<std::uint32_t> tree;
    std::vector<std::uint8_t> axes;

    void buildTree(std::size_t lo, std::size_t hi) {
        if (hi - lo <= 1) return;
        Point3 minP{2, 2, 2}, maxP{-2, -2, -2};
        for (std::size_t i = lo; i < hi; ++i) {
            const Point3& p = points[tree[i]];
            minP = {std::min(minP.x, p.x), std::min(minP.y, p.y), std::min(minP.z, p.z)};
            maxP = {std::max(maxP.x, p.x), std::max(maxP.y, p.y), std::max(maxP.z, p.z)};
        }
        const std::array<double, 3> extent{maxP.x - minP.x, maxP.y - minP.y, maxP.z - minP.z};
        const int axis = static_cast<int>(std::max_element(extent.begin(), extent.end()) - extent.begin());
        const std::size_t mid = lo + (hi - lo) / 2;
        std::nth_element(tree.begin() + static_cast<std::ptrdiff_t>(lo), tree.begin() + static_cast<std::ptrdiff_t>(mid),
                         tree.begin() + static_cast<std::ptrdiff_t>(hi), [&](std::uint32_t a, std::uint32_t b) {
                             return axisValue(points[a], axis) < axisValue(points[b], axis);
                         });
        axes[mid] = static_cast<std::uint8_t>(axis);
        buildTree(lo, mid);
        buildTree(mid + 1, hi);
    }

    void nearestIn(std::size_t lo, std::size_t hi, const Point3& target, double& best, std::optional<std::size_t>& found) const {
        if (lo >= hi) return;
        const std::size_t mid = lo + (hi - lo) / 2;
        const std::uint32_t city = tree[mid];
        const double d = squaredChord(points[city], target);
        if (d < best || (d == best && found && city < *found)) {
            best = d;
            found = city;
        }
        if (hi - lo == 1) return;
        const int axis = axes[mid];
        const double delta = axisValue(target, axis) - axisValue(points[city], axis);
        if (delta < 0) {
            nearestIn(lo, mid, target, best, found);
            if (delta * delta <= best) nearestIn(mid + 1, hi, target, best, found);
        } else {
            nearestIn(mid + 1, hi, target, best, found);
            if (delta * delta <= best) nearestIn(lo, mid, target, best, found);
        }
    }

    // How many of the qualifying parts name the city's state, country or code.
    int qualifierScore(std::size_t city, const std::vector<std::string>& parts, std::size_t from) const {
        int score = 0;
        for (std::size_t i = from; i < parts.size(); ++i) {
            const std::string& part = parts[i];
            const std::string& state = foldedState[city];
            const std::string& country = foldedCountry[city];
            const std::string& code = foldedCode[city];
            bool matches = part == state || part == country || part == code ||
                           (!country.empty() && startsWithWords(country, part));
            if (!matches && code == "us" && part.size() == 2 && std::islower(static_cast<unsigned char>(part[0])) &&
                std::islower(static_cast<unsigned char>(part[1]))) {
                std::string upper = part;
                for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
                auto name = ZVCorvaneAppleConvertion::stateUsingStateString(upper);
                matches = name && foldForSearch(*name) == state;
            }
            // Everyday short forms of two country names.
            if (!matches) matches = (part == "usa" && code == "us") || (part == "uk" && code == "gb");
            if (matches) ++score;
        }
        return score;
    }

    template <typename Candidates>
    std::vector<std::size_t> rank(const std::vector<std::string>& parts, std::size_t limit, Candidates candidatesFor) const {
        for (std::size_t first = 0; first < parts.size(); ++first) {
            std::vector<std::pair<std::uint32_t, bool>> candidates = candidatesFor(parts[first]);  // city, whole name
            if (candidates.empty()) continue;
            std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
                return a.first != b.first ? a.first < b.first : a.second > b.second;
            });
            candidates.erase(std::unique(candidates.begin(), candidates.end(),
                                         [](const auto& a, const auto& b) { return a.first == b.first; }),
                             candidates.end());
            struct Ranked {
                std::uint32_t city;
                int score;
                bool whole;
            };
            std::vector<Ranked> ranked;
            ranked.reserve(candidates.size());
            for (const auto& [city, whole] : candidates) ranked.push_back({city, qualifierScore(city, parts, first + 1), whole});
            std::sort(ranked.begin(), ranked.end(), [this](const Ranked& a, const Ranked& b) {
                if (a.score != b.score) return a.score > b.score;
                if (a.whole != b.whole) return a.whole;
                if (cities[a.city].population != cities[b.city].population)
                    return cities[a.city].population > cities[b.city].population;
                return a.city < b.city;
            });
            std::vector<std::size_t> result;
            for (std::size_t i = 0; i < ranked.size() && result.size() < limit; ++i) result.push_back(ranked[i].city);
            return result;
        }
        return {};
    }
};

Gazetteer::Gazetteer(std::vector<GazetteerCity> cities) : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.cities = std::move(cities);
    const std::size_t n = d.cities.size();
    std::unordered_map<std::string, std::string> foldCache;  // states and countries repeat
    auto cachedFold = [&](const std::string& text) -> const std::string& {
        auto it = foldCache.find(text);
        if (it == foldCache.end()) it = foldCache.emplace(text, foldForSearch(text)).first;
        return it->second;
    };
    d.foldedName.reserve(n);
    d.foldedAlternate.reserve(n);
    d.foldedState.reserve(n);
    d.foldedCountry.reserve(n);
    d.foldedCode.reserve(n);
    d.points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const GazetteerCity& c = d.cities[i];
        d.foldedName.push_back(foldForSearch(c.name));
        std::string alternate = foldForSearch(c.alternateName);
        if (alternate == d.foldedName.back()) alternate.clear();
        d.foldedAlternate.push_back(std::move(alternate));
        d.foldedState.push_back(cachedFold(c.state));
        d.foldedCountry.push_back(cachedFold(c.country));
        d.foldedCode.push_back(cachedFold(c.countryCode));
        d.points.push_back(toPoint(c.latitude, c.longitude));
        const auto index = static_cast<std::uint32_t>(i);
        if (!d.foldedName.back().empty()) d.keys.push_back({d.foldedName.back(), index});
        if (!d.foldedAlternate.back().empty()) d.keys.push_back({d.foldedAlternate.back(), index});
    }
    std::sort(d.keys.begin(), d.keys.end(), [](const Impl::Key& a, const Impl::Key& b) {
        return a.text != b.text ? a.text < b.text : a.city < b.city;
    });
    d.tree.resize(n);
    for (std::size_t i = 0; i < n; ++i) d.tree[i] = static_cast<std::uint32_t>(i);
    d.axes.assign(n, 0);
    d.buildTree(0, n);
}

Gazetteer::~Gazetteer() = default;

std::size_t Gazetteer::size() const { return impl_->cities.size(); }

const GazetteerCity& Gazetteer::city(std::size_t index) const { return impl_->cities.at(index); }

std::vector<std::size_t> Gazetteer::search(std::string_view text, std::size_t limit) const {
    const Impl& d = *impl_;
    return d.rank(foldedParts(text), limit, [&d](const std::string& query) {
        std::vector<std::pair<std::uint32_t, bool>> found;
        auto begin = std::lower_bound(d.keys.begin(), d.keys.end(), query,
                                      [](const Impl::Key& key, const std::string& q) { return key.text < q; });
        // Whole names first in the order, then the names that start with the
        // query's words ("paris" < "paris ..." < "parisian").
        for (auto it = begin; it != d.keys.end(); ++it) {
            if (it->text == query) {
                found.emplace_back(it->city, true);
            } else if (startsWithWords(it->text, query)) {
                found.emplace_back(it->city, false);
            } else {
                break;
            }
        }
        return found;
    });
}

std::vector<std::size_t> Gazetteer::searchByScan(std::string_view text, std::size_t limit) const {
    const Impl& d = *impl_;
    return d.rank(foldedParts(text), limit, [&d](const std::string& query) {
        std::vector<std::pair<std::uint32_t, bool>> found;
        for (std::size_t i = 0; i < d.cities.size(); ++i) {
            for (const std::string* name : {&d.foldedName[i], &d.foldedAlternate[i]}) {
                if (name->empty()) continue;
                if (*name == query) {
                    found.emplace_back(static_cast<std::uint32_t>(i), true);
                } else if (startsWithWords(*name, query)) {
                    found.emplace_back(static_cast<std::uint32_t>(i), false);
                }
            }
        }
        return found;
    });
}

std::optional<std::size_t> Gazetteer::nearest(double latitude, double longitude, double radiusKm) const {
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || radiusKm < 0) return std::nullopt;
    double best = squaredChordForKm(radiusKm);
    std::optional<std::size_t> found;
    impl_->nearestIn(0, impl_->tree.size(), toPoint(latitude, longitude), best, found);
    return found;
}

std::optional<std::size_t> Gazetteer::nearestByScan(double latitude, double longitude, double radiusKm) const {
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || radiusKm < 0) return std::nullopt;
    double best = std::numeric_limits<double>::infinity();
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < impl_->cities.size(); ++i) {
        const GazetteerCity& c = impl_->cities[i];
        const double d = distanceKm(latitude, longitude, c.latitude, c.longitude);
        if (d < best) {
            best = d;
            found = i;
        }
    }
    if (found && best > radiusKm) return std::nullopt;
    return found;
}

double Gazetteer::distanceKm(double lat1, double lon1, double lat2, double lon2) {
    const double toRad = std::numbers::pi / 180.0;
    const double dLat = (lat2 - lat1) * toRad;
    const double dLon = (lon2 - lon1) * toRad;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * toRad) * std::cos(lat2 * toRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2.0 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(a)));
}

namespace {

std::string text(const gchar* value) { return value ? std::string(value) : std::string(); }

std::vector<GazetteerCity> loadGeonamesCities() {
    std::vector<GazetteerCity> cities;
    const gint count = geonames_get_n_cities();
    if (count <= 0) return cities;
    cities.reserve(static_cast<std::size_t>(count));
    for (gint i = 0; i < count; ++i) {
        GeonamesCity* raw = geonames_get_city(i);
        if (!raw) continue;
        GazetteerCity city;
        city.name = text(geonames_city_get_name(raw));
        city.state = text(geonames_city_get_state(raw));
        city.country = text(geonames_city_get_country(raw));
        city.countryCode = text(geonames_city_get_country_code(raw));
        city.latitude = geonames_city_get_latitude(raw);
        city.longitude = geonames_city_get_longitude(raw);
        city.population = geonames_city_get_population(raw);
        // The getters translate names into the message locale's language; the
        // record itself keeps the English name, which stays searchable.
        if (g_variant_is_of_type(raw, G_VARIANT_TYPE("(sssssssudd)"))) {
            const gchar* english = nullptr;
            g_variant_get_child(raw, 1, "&s", &english);
            if (english && city.name != english) city.alternateName = english;
        }
        geonames_city_free(raw);
        if (city.name.empty()) continue;
        cities.push_back(std::move(city));
    }
    return cities;
}

}  // namespace

std::shared_ptr<const Gazetteer> Gazetteer::shared() {
    static std::shared_ptr<const Gazetteer> instance = std::make_shared<const Gazetteer>(loadGeonamesCities());
    return instance;
}

}  // namespace zt
