/*
 * Forwards typed addresses to the shared geocoder through one lasting instance, choosing service 1
 * or 2 from the caller's value. Each time the geocoder is fetched, it is given the information
 * dictionary's key, unless it already has one or the dictionary check is switched on. When the
 * geocoder answers, its results are converted into place records. Results that do not convert are
 * logged and dropped, and the completion receives the rest in order, with the geocoder's error
 * unchanged.
 */
#include "tessaly/Tessaly.h"

#include "corvane/Conversions.h"
#include "platform/base/Bundle.h"
#include "platform/base/Numbers.h"
#include "platform/base/PrintLine.h"

namespace {

// A result as the log shows it: the position and the parts it has.
std::string describe(const GeocoderAddress& address) {
    // Only the parts that are present are appended after the coordinate, which has six decimals;
    // an empty result prints just its zero coordinate.
    std::string text = "<GeocoderAddress coordinate: " + zt::numbers::formatFixed(address.coordinate.latitude, 6) + ", " +
                       zt::numbers::formatFixed(address.coordinate.longitude, 6);
    auto add = [&text](const char* label, const std::optional<std::string>& value) {
        if (value) text += std::string(", ") + label + ": " + *value;
    };
    add("streetNumber", address.streetNumber);
    add("route", address.route);
    add("neighborhood", address.neighborhood);
    add("locality", address.locality);
    add("postalTown", address.postalTown);
    add("administrativeArea", address.administrativeArea);
    add("postalCode", address.postalCode);
    add("country", address.country);
    add("ISOcountryCode", address.ISOcountryCode);
    if (address.rawSource) text += ", rawSource: placemark";
    return text + ">";
}

}  // namespace

Tessaly& Tessaly::shared() {
    // Initialising a function-local static is thread-safe, so concurrent first calls still create
    // one instance.
    static Tessaly* instance = new Tessaly();  // lives for the whole run
    return *instance;
}

std::shared_ptr<zt::GeocoderService> Tessaly::geocoder() {
    std::shared_ptr<zt::GeocoderService> geocoder = zt::sharedGeocoder();
    // While the geocoder has no key, the dictionary is read on every call, so a key added later is
    // still picked up. Once a key is set, or the check flag is on, no read happens.
    if (geocoder && !infoDictionaryChecked_.load() && !geocoder->googleAPIKey()) {
        geocoder->setGoogleAPIKey(zt::mainBundle().string("Google", "GeocoderApiKey"));
    }
    return geocoder;
}

void Tessaly::acceptGoogleGeocoderApiKey(const std::optional<std::string>& key) {
    // Unlike cancel and geocode, this skips geocoder(), so it never reads the dictionary; with no
    // shared geocoder, the key is dropped.
    if (auto shared = zt::sharedGeocoder()) shared->setGoogleAPIKey(key);
}

void Tessaly::cancelGeocoding() {
    // Because this goes through geocoder(), a cancel may also fill in the dictionary key.
    if (auto shared = geocoder()) shared->cancelGeocode();
}

void Tessaly::geocodeAddress(const std::string& address, TessalyCompletion completion) {
    // The stored service is read once here, so a later setService does not affect this request.
    geocodeAddress(address, service(), std::move(completion));
}

void Tessaly::geocodeAddress(const std::string& address, unsigned long usingService, TessalyCompletion completion) {
    if (!completion) return;
    // Only 1 maps to service 1; 0, 2 and even ULONG_MAX map to 2, which also keeps the value
    // within int range.
    processAddress(address, usingService == 1 ? 1 : 2, std::move(completion));
}

void Tessaly::processAddress(const std::string& address, int service, TessalyCompletion completion) {
    if (!completion) return;
    std::shared_ptr<zt::GeocoderService> shared = geocoder();
    // With no geocoder, the request is dropped and the completion is never called.
    if (!shared) return;
    shared->geocodeAddressString(
        address, service,
        [address, completion = std::move(completion)](std::vector<GeocoderAddress> results,
                                                      std::optional<std::string> error) {
            // Results that come with an error are still converted. An absent error gives empty
            // text, so the log line then ends with the separator.
            if (error || results.empty()) {
                zt::systemLogLine("Geocoder could not find location with address : " + address +
                                  "                    \r\n " + error.value_or(""));
            }
            std::vector<std::shared_ptr<ZVCorvane>> places;
            places.reserve(results.size());
            for (const GeocoderAddress& result : results) {
                // A result that cannot become a record is logged and skipped; the others keep the
                // geocoder's order.
                std::shared_ptr<ZVCorvane> place = ZVCorvaneBrellConvertion::corvaneUsingAddress(result);
                if (!place) {
                    zt::systemLogLine("Geocoder could not create location info for place " + describe(result));
                    continue;
                }
                places.push_back(std::move(place));
            }
            // Called once per answer, even when the list is empty.
            completion(std::move(places), std::move(error));
        });
}

// Both settings are atomics, so any thread can read and write them without a lock.
unsigned long Tessaly::service() const { return service_.load(); }

void Tessaly::setService(unsigned long service) { service_.store(service); }

bool Tessaly::infoDictionaryChecked() const { return infoDictionaryChecked_.load(); }

void Tessaly::setInfoDictionaryChecked(bool checked) { infoDictionaryChecked_.store(checked); }
