/*
 * Converts between the library's place records and three outside forms: placemarks, geocoder
 * addresses, and one comma-separated line of text. The placemark path picks one sublocation out of
 * several candidate fields and expands two-letter state codes through a fixed table. The address
 * path hands everything to the placemark path whenever the address carries its own placemark. Each
 * path ends in ZVCorvane::corvaneUsingSublocation, which keeps only parts with text and returns
 * nothing when neither a position nor a naming part is left. The text form is written and read
 * with matching escapes, so a record written and read back keeps its fields, as the tests check.
 */
#include "corvane/Conversions.h"

#include <cmath>
#include <vector>

#include "Text.h"

using corvane::detail::hasText;

// ---------------------------------------------------------------- placemarks

std::map<std::string, std::string> ZVCorvaneAppleConvertion::statesByShortcut() {
    // Built afresh on each call. Keys are upper-case two-letter codes and lookups are exact, so
    // "ca" or " CA" find nothing.
    return {
        {"AL", "Alabama"},
        {"AK", "Alaska"},
        {"AS", "American Samoa"},
        {"AZ", "Arizona"},
        {"AR", "Arkansas"},
        {"CA", "California"},
        {"CO", "Colorado"},
        {"CT", "Connecticut"},
        {"DE", "Delaware"},
        {"DC", "District Of Columbia"},
        {"FM", "Federated States Of Micronesia"},
        {"FL", "Florida"},
        {"GA", "Georgia"},
        {"GU", "Guam"},
        {"HI", "Hawaii"},
        {"ID", "Idaho"},
        {"IL", "Illinois"},
        {"IN", "Indiana"},
        {"IA", "Iowa"},
        {"KS", "Kansas"},
        {"KY", "Kentucky"},
        {"LA", "Louisiana"},
        {"ME", "Maine"},
        {"MH", "Marshall Islands"},
        {"MD", "Maryland"},
        {"MA", "Massachusetts"},
        {"MI", "Michigan"},
        {"MN", "Minnesota"},
        {"MS", "Mississippi"},
        {"MO", "Missouri"},
        {"MT", "Montana"},
        {"NE", "Nebraska"},
        {"NV", "Nevada"},
        {"NH", "New Hampshire"},
        {"NJ", "New Jersey"},
        {"NM", "New Mexico"},
        {"NY", "New York"},
        {"NC", "North Carolina"},
        {"ND", "North Dakota"},
        {"MP", "Northern Mariana Islands"},
        {"OH", "Ohio"},
        {"OK", "Oklahoma"},
        {"OR", "Oregon"},
        {"PW", "Palau"},
        {"PA", "Pennsylvania"},
        {"PR", "Puerto Rico"},
        {"RI", "Rhode Island"},
        {"SC", "South Carolina"},
        {"SD", "South Dakota"},
        {"TN", "Tennessee"},
        {"TX", "Texas"},
        {"UT", "Utah"},
        {"VT", "Vermont"},
        {"VI", "Virgin Islands"},
        {"VA", "Virginia"},
        {"WA", "Washington"},
        {"WV", "West Virginia"},
        {"WI", "Wisconsin"},
        {"WY", "Wyoming"},
    };
}

// Only an exact, case-sensitive key match is expanded, e.g. "CA" becomes "California". Anything
// else comes back unchanged, including "" or a name such as "Bavaria", and none stays none.
ZVText ZVCorvaneAppleConvertion::stateUsingStateString(const ZVText& state) {
    if (!state) return std::nullopt;
    auto states = statesByShortcut();
    if (auto found = states.find(*state); found != states.end()) return found->second;
    return state;
}

// Keeps only the coordinates: the location's time stamp is not carried into the position, which
// gets none.
std::optional<ZVPosition> ZVCorvaneAppleConvertion::clLocationUsing(const std::shared_ptr<ZVLocation>& location) {
    if (!location) return std::nullopt;
    return ZVPosition{{location->latitude, location->longitude}, std::nullopt};
}

// The name comes first but is dropped when it equals the country, contains the locality, or equals
// the state after code expansion. Otherwise the first of sub-locality, thoroughfare, inland water,
// ocean and first area of interest that has text is used.
ZVText ZVCorvaneAppleConvertion::sublocationUsingPlacemark(const Placemark& placemark) {
    ZVText candidate = placemark.name;
    if (candidate && hasText(placemark.country) && *candidate == *placemark.country) candidate.reset();
    // The hasText check on the locality matters: find with an empty needle returns 0, so an empty
    // locality would otherwise drop every name. The match is case-sensitive, so "paris 1er"
    // survives "Paris".
    if (candidate && hasText(placemark.locality) && candidate->find(*placemark.locality) != std::string::npos) {
        candidate.reset();
    }
    if (candidate) {
        // Compared against the expanded name. A name "California" with state "CA" is dropped,
        // while a name "CA" is kept.
        auto state = stateUsingStateString(placemark.administrativeArea);
        if (hasText(state) && *candidate == *state) candidate.reset();
    }
    // An empty name passes the drop checks untouched but fails here, so it falls through to the
    // fallbacks.
    if (hasText(candidate)) return candidate;

    // Wrapped in an optional so the first area of interest can sit in the same pointer list as the
    // other fallbacks.
    const ZVText firstArea = placemark.areasOfInterest.empty() ? ZVText() : ZVText(placemark.areasOfInterest.front());
    for (const ZVText* fallback :
         {&placemark.subLocality, &placemark.thoroughfare, &placemark.inlandWater, &placemark.ocean, &firstArea}) {
        if (hasText(*fallback)) return *fallback;
    }
    return std::nullopt;
}

std::shared_ptr<ZVCorvane> ZVCorvaneAppleConvertion::corvaneUsingPlacemark(const Placemark& placemark) {
    // Without a position there is no record at all, even if the placemark names places.
    if (!placemark.location) return nullptr;
    const auto& position = *placemark.location;
    // The placemark's own time stamp is passed through, so ownTimestamp() reports it. At exactly
    // (0, 0) no location is made, and the record then rests on its naming parts alone.
    auto location =
        ZVLocation::locationUsing(position.coordinate.latitude, position.coordinate.longitude, position.timestamp);
    return ZVCorvane::corvaneUsingSublocation(sublocationUsingPlacemark(placemark), placemark.locality,
                                              stateUsingStateString(placemark.administrativeArea),
                                              placemark.postalCode, placemark.country, placemark.ISOcountryCode,
                                              location);
}

// ---------------------------------------------------------- geocoder address

std::shared_ptr<ZVCorvane> ZVCorvaneBrellConvertion::corvaneUsingAddress(const GeocoderAddress& address) {
    // With a source placemark, none of the address's own fields are used, not even its coordinate
    // or country code.
    if (address.rawSource) return ZVCorvaneAppleConvertion::corvaneUsingPlacemark(*address.rawSource);

    // The time of the search, not of any photo: never written as GPS time.
    auto location = ZVLocation::locationUsing(address.coordinate.latitude, address.coordinate.longitude, std::nullopt);
    // At (0, 0) there is no location, so nothing is stamped.
    if (location) location->setClockTimestamp(std::chrono::system_clock::now());
    // Street number and route are joined with one space, so "10" and "Downing Street" give "10
    // Downing Street". The neighbourhood is used only when neither has text. An empty result
    // becomes an optional holding "", which corvaneUsingSublocation ignores.
    std::string sublocation;
    if (hasText(address.streetNumber)) sublocation += *address.streetNumber;
    if (hasText(address.route)) {
        if (!sublocation.empty()) sublocation += ' ';
        sublocation += *address.route;
    }
    if (sublocation.empty() && hasText(address.neighborhood)) sublocation = *address.neighborhood;

    // An empty postal town must not hide the locality.
    const ZVText& city = hasText(address.postalTown) ? address.postalTown : address.locality;
    // The administrative area is passed as given, so "CA" stays "CA" here, unlike on the placemark
    // path.
    return ZVCorvane::corvaneUsingSublocation(sublocation, city, address.administrativeArea, address.postalCode,
                                              address.country, address.ISOcountryCode, location);
}

// ------------------------------------------------------ comma-separated text

namespace {

// Splits on commas that are not escaped. "\\" and "\," stand for a backslash
// and a comma; any other backslash is kept as it stands.
std::vector<std::string> splitFields(const std::string& text) {
    // Starts with one empty field, so "" gives one field and n unescaped commas give n + 1 fields.
    // A trailing comma adds an empty last field.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Only a backslash before a backslash or comma is an escape. The index skips the escaped
        // character, so "a\,b" gives one field "a,b". A lone backslash at the end is kept.
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == ',')) {
            fields.back() += text[++i];
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// The inverse of splitFields: each backslash and comma gets a backslash in front, e.g. "a\,b"
// becomes "a\\\,b". None and "" both give an empty field.
std::string escapeField(const ZVText& text) {
    std::string out;
    if (!text) return out;
    for (char c : *text) {
        if (c == '\\' || c == ',') out += '\\';
        out += c;
    }
    return out;
}

ZVText fieldText(const std::string& field) {
    // An empty field reads as none, so both none and "" come back as none after a round trip.
    if (field.empty()) return std::nullopt;
    return field;
}

}  // namespace

std::shared_ptr<ZVCorvane> ZVCorvaneStringConversion::corvaneUsingString(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    auto fields = splitFields(*text);
    // Fewer than two fields means no coordinates, e.g. "12.5" or "".
    if (fields.size() < 2) return nullptr;

    // Lenient reading: "12abc" gives 12, and a field with no leading number, including an empty
    // one, gives 0.
    double latitude = corvane::detail::leadingDouble(fields[0]);
    double longitude = corvane::detail::leadingDouble(fields[1]);
    std::shared_ptr<ZVLocation> location;
    // "nan", "inf" and overflowing numbers give no position at all.
    if (std::isfinite(latitude) && std::isfinite(longitude)) {
        // (0, 0) still gives no location here.
        location = ZVLocation::locationUsing(latitude, longitude, std::nullopt);
    }

    // Five fields are latitude, longitude, city, state, country. This layout has no sublocation,
    // postal code or country code.
    if (fields.size() == 5) {
        return ZVCorvane::corvaneUsingSublocation(std::nullopt, fieldText(fields[2]), fieldText(fields[3]),
                                                  std::nullopt, fieldText(fields[4]), std::nullopt, location);
    }
    // Eight fields are the layout that srtingRepresentationUsingCorvane writes.
    if (fields.size() == 8) {
        return ZVCorvane::corvaneUsingSublocation(fieldText(fields[2]), fieldText(fields[3]), fieldText(fields[4]),
                                                  fieldText(fields[5]), fieldText(fields[6]), fieldText(fields[7]),
                                                  location);
    }
    // Any other count keeps only the position, e.g. "1,2,a,b,c,d". With no position either, the
    // result is null.
    return ZVCorvane::corvaneUsingSublocation(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt, location);
}

std::string ZVCorvaneStringConversion::srtingRepresentationUsingCorvane(
    const std::shared_ptr<const ZVCorvane>& corvane) {
    std::string latitude;
    std::string longitude;
    if (corvane && corvane->location) {
        // Each coordinate on its own: a zero one is written as an empty field.
        if (corvane->location->latitude != 0.0) {
            latitude = corvane::detail::formatSixDecimals(corvane->location->latitude);
        }
        if (corvane->location->longitude != 0.0) {
            longitude = corvane::detail::formatSixDecimals(corvane->location->longitude);
        }
    }
    // Two coordinates and six escaped parts always give eight fields, so a null record gives
    // ",,,,,,,". A zero coordinate written as empty reads back as 0, so (0, 30) survives the round
    // trip.
    std::string line = latitude + "," + longitude;
    const ZVText none;
    for (const ZVText* field : {corvane ? &corvane->sublocation : &none, corvane ? &corvane->city : &none,
                                corvane ? &corvane->state : &none, corvane ? &corvane->postalCode : &none,
                                corvane ? &corvane->country : &none, corvane ? &corvane->countryCode : &none}) {
        line += ',';
        line += escapeField(*field);
    }
    return line;
}

// ---------------------------------------------------------------- annotation

std::shared_ptr<ZVLocationAnnotation> ZVLocationAnnotation::annotationUsing(
    const std::shared_ptr<const ZVCorvane>& corvane) {
    // A record with no position gets no annotation, whatever it names.
    if (!corvane || !corvane->location) return nullptr;
    auto position = ZVCorvaneAppleConvertion::clLocationUsing(corvane->location);
    auto annotation = std::make_shared<ZVLocationAnnotation>();
    // position is set here, since clLocationUsing returns none only for a null location, which was
    // ruled out above.
    annotation->coordinate = position->coordinate;
    // The title is a single space, not empty.
    annotation->title.assign(1, ' ');
    return annotation;
}
