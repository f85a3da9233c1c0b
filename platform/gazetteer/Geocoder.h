#pragma once
// The geocoding ports: forward (address text -> geocoder addresses) as the
// geocoder library offers it, and reverse (map position -> placemarks). Both are
// answered by the offline gazetteer; completions run on the geocoder's own
// worker thread, exactly once per request (a cancelled request completes with
// an error and no results).
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/Placemark.h"

namespace zt {

class Gazetteer;
struct GazetteerCity;

using GeocodeCompletion =
    std::function<void(std::vector<GeocoderAddress> results, std::optional<std::string> error)>;
using ReverseGeocodeCompletion =
    std::function<void(std::vector<Placemark> placemarks, std::optional<std::string> error)>;

// Error texts of the gazetteer geocoders.
inline constexpr const char* kGeocodeNoResultError = "No place found for the address";
inline constexpr const char* kGeocodeEmptyAddressError = "The address is empty";
inline constexpr const char* kGeocodeCancelledError = "Geocoding cancelled";

class GeocoderService {
public:
    virtual ~GeocoderService() = default;
    // `service` selects one of the library's services (1 or 2).
    virtual void geocodeAddressString(const std::string& address, int service, GeocodeCompletion completion) = 0;
    // Ends every request not yet answered (each completes with the cancel error).
    virtual void cancelGeocode() = 0;
    // The key of a web service, if one is ever configured. Never logged.
    virtual std::optional<std::string> googleAPIKey() const = 0;
    virtual void setGoogleAPIKey(std::optional<std::string> key) = 0;
};

// The library's shared geocoder: by default the gazetteer's; tests install fakes.
std::shared_ptr<GeocoderService> sharedGeocoder();
void setSharedGeocoder(std::shared_ptr<GeocoderService> geocoder);

class ReverseGeocoder {
public:
    virtual ~ReverseGeocoder() = default;
    // One placemark located at `coordinate` itself (so a pin keeps where it was
    // dropped), named after the place the pin is in; far from every place, the
    // placemark holds the position only.
    virtual void reverseGeocodeLocation(ZVCoordinate2D coordinate, ReverseGeocodeCompletion completion) = 0;
    virtual void cancelGeocode() = 0;
};

// A new reverse geocoder on the shared gazetteer (one per map view).
std::shared_ptr<ReverseGeocoder> makeReverseGeocoder();

// Both ports on a gazetteer, answered on one worker thread of its own. The
// gazetteer is obtained there on first use, so loading never blocks the caller.
class GazetteerGeocoder final : public GeocoderService, public ReverseGeocoder {
public:
    using Source = std::function<std::shared_ptr<const Gazetteer>()>;
    explicit GazetteerGeocoder(Source source = {});  // default: Gazetteer::shared
    ~GazetteerGeocoder() override;  // requests not yet answered complete as cancelled

    void geocodeAddressString(const std::string& address, int service, GeocodeCompletion completion) override;
    void reverseGeocodeLocation(ZVCoordinate2D coordinate, ReverseGeocodeCompletion completion) override;
    void cancelGeocode() override;
    std::optional<std::string> googleAPIKey() const override;
    void setGoogleAPIKey(std::optional<std::string> key) override;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// The answers themselves, computed at once on the calling thread.
// A place's parts as a geocoder address (locality, state, country, country
// code and the place's position).
GeocoderAddress gazetteerAddress(const GazetteerCity& city);
// Forward: one address per city found, best first (locality, state, country,
// country code and the city's position).
std::vector<GeocoderAddress> gazetteerAddresses(const Gazetteer& gazetteer, const std::string& address,
                                                std::size_t limit = 10);
// Reverse: the placemark for `coordinate` (position = `coordinate`, stamped
// `timestamp`), with the names of the place it lies in when one lies within reach.
Placemark gazetteerPlacemark(const Gazetteer& gazetteer, ZVCoordinate2D coordinate, std::optional<ZVDate> timestamp);

}  // namespace zt
