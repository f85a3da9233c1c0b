/*
 * Builds place records from positions, named parts or placemarks, and renders and compares them.
 * Every builder funnels into the seven-part corvaneUsingSublocation, which stores only parts with
 * text. It refuses a record that has neither a position nor a sublocation, city, state or country.
 * address() joins the stored parts and falls back to coordinates, and description() adds the
 * location's own text.
 */
#include "corvane/ZVCorvane.h"

#include "Text.h"

using corvane::detail::hasText;

std::shared_ptr<ZVCorvane> ZVCorvane::corvaneUsingLocation(const std::shared_ptr<ZVLocation>& location) {
    // A null location gives no record, which corvaneUsingSublocation uses to decide whether naming
    // parts are required.
    if (!location) return nullptr;
    auto corvane = std::make_shared<ZVCorvane>();
    corvane->location = location;
    return corvane;
}

std::shared_ptr<ZVCorvane> ZVCorvane::corvaneUsingSublocation(const ZVText& sublocation, const ZVText& city,
                                                              const ZVText& state, const ZVText& postalCode,
                                                              const ZVText& country, const ZVText& countryCode,
                                                              const std::shared_ptr<ZVLocation>& location) {
    auto corvane = corvaneUsingLocation(location);
    if (!corvane) {
        // A postal code or a country code alone never makes a place.
        if (!hasText(sublocation) && !hasText(city) && !hasText(state) && !hasText(country)) return nullptr;
        corvane = std::make_shared<ZVCorvane>();
    }
    // Parts without text are skipped, leaving the field as it was.
    if (hasText(sublocation)) corvane->sublocation = sublocation;
    if (hasText(city)) corvane->city = city;
    if (hasText(state)) corvane->state = state;
    if (hasText(postalCode)) corvane->postalCode = postalCode;
    if (hasText(country)) corvane->country = country;
    if (hasText(countryCode)) corvane->countryCode = countryCode;
    return corvane;
}

std::shared_ptr<ZVCorvane> ZVCorvane::corvaneUsingSublocation(const ZVText& sublocation, const ZVText& city,
                                                              const ZVText& state, const ZVText& country,
                                                              const ZVText& countryCode,
                                                              const std::shared_ptr<ZVLocation>& location) {
    // The same as the seven-part form, with no postal code.
    return corvaneUsingSublocation(sublocation, city, state, std::nullopt, country, countryCode, location);
}

std::shared_ptr<ZVCorvane> ZVCorvane::corvaneUsingPlacemark(const Placemark& placemark) {
    std::shared_ptr<ZVLocation> location;
    if (placemark.location) {
        // Unlike the placemark conversion in Conversions.cpp, the placemark's time stamp is
        // dropped here, so the location is stamped on first read. The state is stored without code
        // expansion.
        location = ZVLocation::locationUsing(placemark.location->coordinate.latitude,
                                             placemark.location->coordinate.longitude, std::nullopt);
    }
    std::string sublocation;
    // Parts that are present are joined with ", " in the order sub-thoroughfare, thoroughfare,
    // sub-locality, e.g. "12" and "Rue Lepic" give "12, Rue Lepic".
    for (const auto* part : {&placemark.subThoroughfare, &placemark.thoroughfare, &placemark.subLocality}) {
        if (!*part) continue;
        if (!sublocation.empty()) sublocation += ", ";
        sublocation += **part;
    }
    return corvaneUsingSublocation(sublocation, placemark.locality, placemark.administrativeArea,
                                   placemark.postalCode, placemark.country, placemark.ISOcountryCode, location);
}

ZVText ZVCorvane::addressUsingSublocation(const ZVText& sublocation, const ZVText& city, const ZVText& state,
                                          const ZVText& postalCode, const ZVText& country) {
    std::string address;
    for (const auto* part : {&sublocation, &city, &state, &postalCode, &country}) {
        // Parts without text are skipped, so (none, "Paris", none, none, "France") gives "Paris,
        // France". If nothing is left, the result is none.
        if (!hasText(*part)) continue;
        if (!address.empty()) address += ", ";
        address += **part;
    }
    if (address.empty()) return std::nullopt;
    return address;
}

ZVText ZVCorvane::address() const {
    if (auto text = addressUsingSublocation(sublocation, city, state, postalCode, country)) return text;
    // With no part named, the coordinates are used instead, e.g. "48.858400, 2.294500".
    if (location) {
        return corvane::detail::formatSixDecimals(location->latitude) + ", " +
               corvane::detail::formatSixDecimals(location->longitude);
    }
    return std::nullopt;
}

std::string ZVCorvane::description() const {
    auto text = address();
    // Reading the location's description may stamp its time stamp as a side effect.
    return "address: " + (text ? *text : std::string("(null)")) + " \r location: " +
           (location ? location->description() : std::string("(null)"));
}

bool ZVCorvane::isSpecificPlaceOfLocation(const ZVCorvane& other) const {
    // Every part the other record names must match; a record naming nothing is
    // matched by any place.
    const std::pair<const ZVText*, const ZVText*> parts[] = {
        {&country, &other.country}, {&state, &other.state}, {&city, &other.city}, {&sublocation, &other.sublocation}};
    for (const auto& [mine, theirs] : parts) {
        if (!hasText(*theirs)) continue;
        // For example, a record naming France and Paris matches one naming only France, but not
        // one naming France and Lyon. Postal code and country code are never compared.
        if (!mine->has_value() || **mine != **theirs) return false;
    }
    return true;
}
