/*
 * Implements equality, description and JSON coding for the three place kinds, each subclass
 * building on its base's result. description of a subclass takes the base's text, drops its
 * closing ">" and appends its own fields; encode writes the address keys, then calls the base for
 * "searchText", then adds the position. LocatedPlace::decode checks the position, then the address
 * texts, then "searchText", so errors in the location part are reported before any "searchText"
 * error. NamedPlace has no decoder of its own and comes back from JSON as a LocatedPlace. The list
 * helpers apply these per element.
 */
#include "tagging/places/Place.h"

#include <typeinfo>

#include "platform/base/ExifDate.h"

namespace zt {

// ---------------------------------------------------------------------- Place

Place::Place(std::string searchText) : searchText(std::move(searchText)) {}

bool Place::isEqual(const Place& other) const {
    // Comparing dynamic types first means a LocatedPlace never equals a Place with the same text,
    // and lets the subclasses static_cast `other` to their own type once this check has passed.
    return typeid(*this) == typeid(other) && searchText == other.searchText;
}

// typeName is virtual, so through this base text a subclass shows its own type name.
std::string Place::description() const { return "<" + typeName() + " searchText: " + searchText + ">"; }

// Subclasses call this between their address keys and their position keys, which fixes where
// "searchText" falls in the ordered object.
void Place::encode(OrderedJson& object) const { object["searchText"] = searchText; }

OrderedJson Place::toJson() const {
    OrderedJson object = OrderedJson::object();
    encode(object);
    return object;
}

std::string Place::typeName() const { return "Place"; }

namespace {

// Reads "searchText" as the plain decoder does: a missing key and a value of
// another type are the decoder's own failures.
std::optional<PlaceDecodingError> readSearchText(const OrderedJson& json, std::string& out) {
    auto found = json.find("searchText");
    // Missing, null and mistyped are told apart, in that order, so callers get the matching
    // PlaceDecodingError.
    if (found == json.end()) return PlaceDecodingError::keyNotFound;
    if (found->is_null()) return PlaceDecodingError::valueNotFound;
    if (!found->is_string()) return PlaceDecodingError::typeMismatch;
    out = found->get<std::string>();
    return std::nullopt;
}

// An optional value: absent or null is none; false when the type is wrong.
bool readOptionalString(const OrderedJson& json, const char* key, ZVText& out) {
    auto found = json.find(key);
    // `out` is left untouched for an absent or null value, so the caller's default stands.
    if (found == json.end() || found->is_null()) return true;
    if (!found->is_string()) return false;
    out = found->get<std::string>();
    return true;
}

bool isNumber(const OrderedJson& value) { return value.is_number(); }

}  // namespace

PlaceDecodeResult<Place> Place::decode(const OrderedJson& json) {
    if (!json.is_object()) return {nullptr, PlaceDecodingError::notAnObject};
    std::string text;
    if (auto error = readSearchText(json, text)) return {nullptr, error};
    return {std::make_shared<Place>(std::move(text)), std::nullopt};
}

// --------------------------------------------------------------- LocatedPlace

LocatedPlace::LocatedPlace(std::string searchText, std::shared_ptr<ZVCorvane> location)
    : Place(std::move(searchText)), location(std::move(location)) {}

bool LocatedPlace::isEqual(const Place& other) const {
    if (!Place::isEqual(other)) return false;
    // Location records have no value equality: the same record or none.
    return location == static_cast<const LocatedPlace&>(other).location;
}

std::string LocatedPlace::description() const {
    std::string text = Place::description();
    // Drops the base's trailing ">"; "<LocatedPlace searchText: X>" becomes "<LocatedPlace
    // searchText: X" before the location part is appended.
    text.pop_back();
    return text + ", location: " + (location ? location->description() : std::string("(null)")) + ">";
}

void LocatedPlace::encode(OrderedJson& object) const {
    if (location) {
        // The postal code is not in this table, so it is never written and decode does not read it
        // back.
        const std::pair<const char*, const ZVText*> parts[] = {{"sublocation", &location->sublocation},
                                                               {"city", &location->city},
                                                               {"state", &location->state},
                                                               {"country", &location->country},
                                                               {"countryCode", &location->countryCode}};
        for (const auto& [key, value] : parts) {
            // Only parts that test true are written; the others are left out of the object rather
            // than written as null.
            if (*value) object[key] = **value;
        }
    }
    Place::encode(object);
    if (location && location->location) {
        object["lat"] = location->location->latitude;
        object["lon"] = location->location->longitude;
        // Written as seconds since the reference date; decode turns it back with
        // dateFromReferenceSeconds.
        object["timestamp"] = secondsSinceReferenceDate(location->location->timestamp());
    }
}

PlaceDecodeResult<LocatedPlace> LocatedPlace::decode(const OrderedJson& json) {
    if (!json.is_object()) return {nullptr, PlaceDecodingError::notAnObject};
    const PlaceDecodeResult<LocatedPlace> common{nullptr, PlaceDecodingError::common};

    std::shared_ptr<ZVLocation> coordinate;
    auto lat = json.find("lat");
    auto lon = json.find("lon");
    // A place written without a position has neither key: it reads as none.
    if (lat != json.end() || lon != json.end()) {
        // Only one of "lat"/"lon" present, or either not a number, fails as `common` rather than
        // reading as no position.
        if (lat == json.end() || lon == json.end() || !isNumber(*lat) || !isNumber(*lon)) return common;
        std::optional<ZVDate> timestamp;
        auto stamp = json.find("timestamp");
        if (stamp != json.end() && !stamp->is_null()) {
            // An absent or null "timestamp" leaves the position without a set time; any other
            // non-number fails the whole place.
            if (!isNumber(*stamp)) return common;
            timestamp = dateFromReferenceSeconds(stamp->get<double>());
        }
        coordinate = ZVLocation::locationUsing(lat->get<double>(), lon->get<double>(), std::nullopt);
        // The time a place was searched or stored, never a photo's GPS time.
        if (coordinate && timestamp) coordinate->setClockTimestamp(*timestamp);
    }

    ZVText sublocation, city, state, country, countryCode;
    if (!readOptionalString(json, "sublocation", sublocation) || !readOptionalString(json, "city", city) ||
        !readOptionalString(json, "state", state) || !readOptionalString(json, "country", country) ||
        !readOptionalString(json, "countryCode", countryCode)) {
        return common;
    }
    // `coordinate` is null when neither "lat" nor "lon" was present, giving a record with no
    // position.
    auto record = ZVCorvane::corvaneUsingSublocation(sublocation, city, state, country, countryCode, coordinate);
    if (!record) return common;

    std::string text;
    // Read last, so a place with both a bad "lat" and no "searchText" reports `common`, not
    // keyNotFound.
    if (auto error = readSearchText(json, text)) return {nullptr, error};
    return {std::make_shared<LocatedPlace>(std::move(text), std::move(record)), std::nullopt};
}

std::string LocatedPlace::typeName() const { return "LocatedPlace"; }

// ----------------------------------------------------------------- NamedPlace

NamedPlace::NamedPlace(std::string searchText, std::shared_ptr<ZVCorvane> location, std::string name)
    : LocatedPlace(std::move(searchText), std::move(location)), name(std::move(name)) {}

bool NamedPlace::isEqual(const Place& other) const {
    return LocatedPlace::isEqual(other) && name == static_cast<const NamedPlace&>(other).name;
}

std::string NamedPlace::description() const {
    std::string text = LocatedPlace::description();
    text.pop_back();
    return text + ", name: " + name + ">";
}

std::string NamedPlace::typeName() const { return "NamedPlace"; }

// -------------------------------------------------------------------- helpers

bool operator==(const Place& lhs, const Place& rhs) { return lhs.isEqual(rhs); }

bool placeListsEqual(const std::vector<std::shared_ptr<Place>>& lhs,
                     const std::vector<std::shared_ptr<Place>>& rhs) {
    if (lhs.size() != rhs.size()) return false;
    for (std::size_t i = 0; i < lhs.size(); ++i) {
        if (!lhs[i] || !rhs[i]) {
            // Two nulls count as equal and the loop moves on; a null against a place fails.
            if (lhs[i] != rhs[i]) return false;
            continue;
        }
        if (!(*lhs[i] == *rhs[i])) return false;
    }
    return true;
}

OrderedJson encodeLocatedPlaces(const std::vector<std::shared_ptr<LocatedPlace>>& places) {
    OrderedJson array = OrderedJson::array();
    for (const auto& place : places) {
        // Null entries are skipped, so the array can be shorter than the input vector.
        if (place) array.push_back(place->toJson());
    }
    return array;
}

std::optional<std::vector<std::shared_ptr<LocatedPlace>>> decodeLocatedPlaces(const OrderedJson& json) {
    if (!json.is_array()) return std::nullopt;
    std::vector<std::shared_ptr<LocatedPlace>> places;
    for (const auto& element : json) {
        auto decoded = LocatedPlace::decode(element);
        // One element that fails to decode discards the whole list; the element's own error is not
        // passed on.
        if (!decoded) return std::nullopt;
        places.push_back(std::move(decoded.place));
    }
    return places;
}

}  // namespace zt
