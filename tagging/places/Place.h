#pragma once
// A place as the user names it: a plain search text, a located place with its
// location record, or a named place of the user's own list. Reference types,
// held by shared_ptr and told apart by dynamic type (most specific first).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvane/ZVCorvane.h"

namespace zt {

using OrderedJson = nlohmann::ordered_json;

// Why a place did not decode. `common`: a missing or mistyped location key, or
// no location record could be made. The others are failures of the object
// itself or of its "searchText" (missing, null, not a text).
enum class PlaceDecodingError { common, keyNotFound, valueNotFound, typeMismatch, notAnObject };

template <class T>
struct PlaceDecodeResult {
    std::shared_ptr<T> place;  // set on success
    std::optional<PlaceDecodingError> error;
    explicit operator bool() const { return place != nullptr; }
};

class Place {
public:
    explicit Place(std::string searchText);
    virtual ~Place() = default;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    std::string searchText;

    // Same dynamic type and equal fields; location records compare by object.
    virtual bool isEqual(const Place& other) const;
    // "<Place searchText: Lake>"
    virtual std::string description() const;
    // Writes this place's keys into `object` (a JSON object).
    virtual void encode(OrderedJson& object) const;
    OrderedJson toJson() const;

    // Reads "searchText" only.
    static PlaceDecodeResult<Place> decode(const OrderedJson& json);

protected:
    virtual std::string typeName() const;
};

class LocatedPlace : public Place {
public:
    // `location` must be a record (never null).
    LocatedPlace(std::string searchText, std::shared_ptr<ZVCorvane> location);

    std::shared_ptr<ZVCorvane> location;

    bool isEqual(const Place& other) const override;
    // "<LocatedPlace searchText: X, location: address: ... \r location: ...>"
    std::string description() const override;
    // "sublocation", "city", "state", "country", "countryCode" (those present),
    // "searchText", then "lat", "lon" and "timestamp" when there is a position.
    // The postal code is not written.
    void encode(OrderedJson& object) const override;

    // A missing "lat"/"lon" pair reads as no position.
    static PlaceDecodeResult<LocatedPlace> decode(const OrderedJson& json);

protected:
    std::string typeName() const override;
};

// Encodes as a located place (the name is not written) and reads back as one.
class NamedPlace : public LocatedPlace {
public:
    NamedPlace(std::string searchText, std::shared_ptr<ZVCorvane> location, std::string name);

    std::string name;

    bool isEqual(const Place& other) const override;
    std::string description() const override;

protected:
    std::string typeName() const override;
};

// Calls the left operand's isEqual.
bool operator==(const Place& lhs, const Place& rhs);
// Same count and pairwise equal by value (null only equals null).
bool placeListsEqual(const std::vector<std::shared_ptr<Place>>& lhs,
                     const std::vector<std::shared_ptr<Place>>& rhs);

// A JSON array of located places, and back: one element that does not decode
// fails the whole array.
OrderedJson encodeLocatedPlaces(const std::vector<std::shared_ptr<LocatedPlace>>& places);
std::optional<std::vector<std::shared_ptr<LocatedPlace>>> decodeLocatedPlaces(const OrderedJson& json);

}  // namespace zt
