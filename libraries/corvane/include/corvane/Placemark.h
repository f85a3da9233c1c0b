#pragma once
// Toolkit-free forms of a map position, a placemark (what a reverse or forward
// geocoder gives) and the address record of an outside geocoding service.
#include <optional>
#include <string>
#include <vector>

#include "corvane/ZVLocation.h"

struct ZVCoordinate2D {
    double latitude = 0.0;
    double longitude = 0.0;
};

// A measured or looked-up position: coordinate and the time it was made.
struct ZVPosition {
    ZVCoordinate2D coordinate;
    std::optional<ZVDate> timestamp;
};

struct Placemark {
    std::optional<ZVPosition> location;
    std::optional<std::string> name;
    std::optional<std::string> subThoroughfare;  // house number
    std::optional<std::string> thoroughfare;     // street
    std::optional<std::string> subLocality;
    std::optional<std::string> locality;            // city
    std::optional<std::string> administrativeArea;  // state, often a code
    std::optional<std::string> postalCode;
    std::optional<std::string> country;
    std::optional<std::string> ISOcountryCode;
    std::optional<std::string> inlandWater;
    std::optional<std::string> ocean;
    std::vector<std::string> areasOfInterest;
};

// One result of an outside geocoding service. When the service answered with
// a placemark of its own, `rawSource` holds it and the other fields are unused.
struct GeocoderAddress {
    std::optional<Placemark> rawSource;
    ZVCoordinate2D coordinate;
    std::optional<std::string> streetNumber;
    std::optional<std::string> route;
    std::optional<std::string> neighborhood;
    std::optional<std::string> locality;
    std::optional<std::string> postalTown;
    std::optional<std::string> administrativeArea;
    std::optional<std::string> postalCode;
    std::optional<std::string> country;
    std::optional<std::string> ISOcountryCode;
};
