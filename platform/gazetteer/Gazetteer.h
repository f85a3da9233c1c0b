#pragma once
// An offline gazetteer: the cities of the libgeonames data, searchable by name
// (forward) and by position (reverse). Nothing leaves the machine. A loaded
// gazetteer is immutable, so every query is safe from any thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

struct GazetteerCity {
    std::string name;
    std::string state;
    std::string country;
    std::string countryCode;
    double latitude = 0.0;
    double longitude = 0.0;
    std::uint32_t population = 0;
    // Another spelling the city is found by (the untranslated name when the
    // names are shown in the user's language); empty when there is none.
    std::string alternateName;
};

class Gazetteer {
public:
    // Reverse look-ups farther than this from every city find no city.
    static constexpr double kDefaultReverseRadiusKm = 150.0;
    static constexpr std::size_t kDefaultLimit = 10;

    explicit Gazetteer(std::vector<GazetteerCity> cities);
    ~Gazetteer();
    Gazetteer(const Gazetteer&) = delete;
    Gazetteer& operator=(const Gazetteer&) = delete;

    // The cities of the installed libgeonames package, loaded once (names in the
    // language of the process's message locale, found by the English name too).
    static std::shared_ptr<const Gazetteer> shared();

    std::size_t size() const;
    const GazetteerCity& city(std::size_t index) const;

    // Forward: split on commas; the first part that names a city (accent- and
    // case-insensitive, whole name or its leading words) gives the candidates,
    // ranked by how many later parts match their state, country or country
    // code, then whole-name matches first, then by population.
    std::vector<std::size_t> search(std::string_view text, std::size_t limit = kDefaultLimit) const;
    // The same ranking over a plain scan of every name (reference for benchmarks).
    std::vector<std::size_t> searchByScan(std::string_view text, std::size_t limit = kDefaultLimit) const;

    // Reverse: the nearest city within `radiusKm` through the spatial index.
    std::optional<std::size_t> nearest(double latitude, double longitude,
                                       double radiusKm = kDefaultReverseRadiusKm) const;
    // The same answer from a plain scan of every city (reference for benchmarks).
    std::optional<std::size_t> nearestByScan(double latitude, double longitude,
                                             double radiusKm = kDefaultReverseRadiusKm) const;

    // Great-circle distance in kilometres.
    static double distanceKm(double lat1, double lon1, double lat2, double lon2);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Folds a text for matching: accents and case removed through ICU ("Kraków",
// "KRAKOW" -> "krakow"), every run of characters that are not letters or digits
// made one blank, no blank at either end. Thread-safe.
std::string foldForSearch(std::string_view text);

}  // namespace zt
