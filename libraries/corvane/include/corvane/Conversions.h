#pragma once
// Records from placemarks, geocoder addresses and comma-separated text, and
// back to text. Nothing in gives nothing out.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "corvane/Placemark.h"
#include "corvane/ZVCorvane.h"

class ZVCorvaneAppleConvertion {
public:
    // Two-letter US state and territory codes to their names (59 entries).
    static std::map<std::string, std::string> statesByShortcut();
    // The name for an exact (case-sensitive) code, otherwise the text unchanged.
    static ZVText stateUsingStateString(const ZVText& state);
    // A position made from latitude and longitude only (no time stamp).
    static std::optional<ZVPosition> clLocationUsing(const std::shared_ptr<ZVLocation>& location);
    // The placemark's name unless it repeats the country, contains the city or
    // repeats the state; else the first of sub-locality, thoroughfare, inland
    // water, ocean and first area of interest that has text.
    static ZVText sublocationUsingPlacemark(const Placemark& placemark);
    // None without a placemark location; state codes are expanded.
    static std::shared_ptr<ZVCorvane> corvaneUsingPlacemark(const Placemark& placemark);
};

class ZVCorvaneBrellConvertion {
public:
    static std::shared_ptr<ZVCorvane> corvaneUsingAddress(const GeocoderAddress& address);
};

// One line "lat,lon,sublocation,city,state,postalCode,country,countryCode".
// Numbers have six decimals and a "." whatever the locale. Inside a text field
// "\" is written "\\" and "," is written "\,"; lines without a backslash read
// as plain comma-separated fields.
class ZVCorvaneStringConversion {
public:
    // Also reads the five-field form "lat,lon,city,state,country"; any other
    // field count keeps only the position. None for fewer than two fields.
    static std::shared_ptr<ZVCorvane> corvaneUsingString(const std::optional<std::string>& text);
    // Never fails; no record gives ",,,,,,,".
    static std::string srtingRepresentationUsingCorvane(const std::shared_ptr<const ZVCorvane>& corvane);
};

// A map pin for a record.
class ZVLocationAnnotation {
public:
    // None when the record has no location; the title is " ".
    static std::shared_ptr<ZVLocationAnnotation> annotationUsing(const std::shared_ptr<const ZVCorvane>& corvane);

    ZVCoordinate2D coordinate;
    std::string title;
};
