#pragma once
// An offline gazetteer of the world's places of 1,000 people or more (GeoNames),
// searchable by name (forward), by position (reverse) and by map area. It reads
// one index file made at build time, mapped read-only. Nothing leaves the
// machine. A loaded gazetteer is immutable, so every query is safe from any
// thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gazetteer/SearchFolding.h"

namespace zt {

struct GazetteerCity {
    std::string name;         // the place's own name as the data gives it ("Kraków", "Munich")
    std::string state;        // its first-level division ("Lesser Poland"), empty when unknown
    std::string country;      // the country's name in the gazetteer's language
    std::string countryCode;  // ISO 3166 alpha-2 ("PL")
    double latitude = 0.0;
    double longitude = 0.0;
    std::uint32_t population = 0;
};

// An area of the map in degrees. A box whose west edge lies east of its east
// edge crosses the antimeridian.
struct GazetteerBox {
    double south = -90.0, west = -180.0, north = 90.0, east = 180.0;
};

class Gazetteer {
public:
    // Reverse look-ups farther than this from every place find none.
    static constexpr double kDefaultReverseRadiusKm = 150.0;
    static constexpr std::size_t kDefaultLimit = 10;

    // A gazetteer on the bytes of an index file. `locale` is the ICU locale of
    // the country names (empty: the user's, from the environment). None when
    // the bytes are not a valid index; a line is printed then.
    static std::shared_ptr<const Gazetteer> fromIndex(std::string_view bytes, const std::string& locale = {});
    // The same from a file, mapped into memory.
    static std::shared_ptr<const Gazetteer> open(const std::filesystem::path& path, const std::string& locale = {});
    // The program's index: "gazetteer.idx" in the resources folder.
    static std::filesystem::path defaultIndexPath();
    // The program's gazetteer, loaded once; empty when the index is missing.
    static std::shared_ptr<const Gazetteer> shared();

    ~Gazetteer();
    Gazetteer(const Gazetteer&) = delete;
    Gazetteer& operator=(const Gazetteer&) = delete;

    std::size_t size() const;
    GazetteerCity city(std::size_t index) const;

    // Forward: the text is split on commas; the first part that names a place
    // (its name or any alternate name, folded; whole name, else its leading
    // words) gives the candidates. Later parts qualify them: a part naming a
    // candidate's first-level division or country (name in any language, code,
    // "State of Maine") keeps only the candidates it names when it names any;
    // else a part naming a place by its own name ("Camden, London") puts the
    // candidates within a city's reach of that place first, or, with none
    // there, answers with that place; else it changes nothing. Whole-name
    // matches come first, then the most people, a match on a place's own name
    // counting for far more than one on another of its names, and a capital
    // or a division seat found by its own name coming before every place
    // found by another name. Best first, at most `limit`.
    std::vector<std::size_t> search(std::string_view text, std::size_t limit = kDefaultLimit) const;
    // The same answer from a plain scan of every name (reference for benchmarks).
    std::vector<std::size_t> searchByScan(std::string_view text, std::size_t limit = kDefaultLimit) const;
    // Whether `text` is one of the place's names, folded; a text of one or
    // two letters only when it is the place's own name.
    bool isNamed(std::size_t index, std::string_view text) const;

    // Reverse: the place a point most plausibly lies in: a point within 1 km
    // of a place's centre is in the nearest such place; otherwise each place
    // covers a disc that grows with its population, and the point is in the
    // place whose edge it lies deepest within (or nearest outside). Only
    // places whose centre lies within `radiusKm`; sections of a place and
    // places that are gone are never chosen. A point inside a country's
    // borders is given a place of that country unless the best place across
    // the border is more than 10 km nearer by that measure; at sea every
    // place may answer.
    std::optional<std::size_t> nearest(double latitude, double longitude,
                                       double radiusKm = kDefaultReverseRadiusKm) const;
    // The same answer from a plain scan of every place (reference for tests).
    std::optional<std::size_t> nearestByScan(double latitude, double longitude,
                                             double radiusKm = kDefaultReverseRadiusKm) const;

    // For a benchmark's own scan: the places a reverse look-up chooses among
    // are 0 ..< reverseCount(); their unit vectors; a point as the look-up
    // weighs it (with the country it lies in); and the measure the look-up
    // minimises (ties go to the lower index), none beyond `radiusKm`.
    struct UnitVector {
        double x = 0, y = 0, z = 0;
    };
    struct ReversePoint : UnitVector {
        std::uint32_t country = 0xFFFF;  // the index's country; 0xFFFF at sea or without borders
    };
    static UnitVector unitVector(double latitude, double longitude);
    ReversePoint reversePoint(double latitude, double longitude) const;
    std::size_t reverseCount() const;
    UnitVector placeVector(std::size_t index) const;
    std::optional<double> reverseCost(std::size_t index, const ReversePoint& point,
                                      double radiusKm = kDefaultReverseRadiusKm) const;
    // The ISO 3166 alpha-2 code of the country a point lies in; empty at sea
    // or when the index has no borders.
    std::string countryCodeAt(double latitude, double longitude) const;

    // For the map: the places inside `box` with at least `minPopulation`
    // people, most people first, at most `limit`.
    std::vector<std::size_t> placesIn(const GazetteerBox& box, std::size_t limit,
                                      std::uint32_t minPopulation = 0) const;

    // Great-circle distance in kilometres.
    static double distanceKm(double lat1, double lon1, double lat2, double lon2);

    struct Impl;

private:
    explicit Gazetteer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace zt
