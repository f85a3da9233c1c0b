#pragma once
// One latitude or longitude as text: parsing three typed forms and formatting
// as degrees, minutes and seconds. Stateless, locale-free, thread-safe.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/Placemark.h"

namespace zt {

// What every parser returns for text that is not in its form (2^63).
inline constexpr double kInvalidCoordinate = 9223372036854775808.0;

// Longer texts are no coordinate: they are refused before any matching.
inline constexpr std::size_t kMaxCoordinateTextLength = 64;

// Degrees, minutes, seconds and hemisphere sign (+1 N/E, -1 S/W, 0 none).
struct AngularCoordinate {
    double degrees = kInvalidCoordinate;
    double minutes = kInvalidCoordinate;
    double seconds = kInvalidCoordinate;
    std::int64_t sign = 0;
};

struct AngularCoordinatePair {
    AngularCoordinate latitude;
    AngularCoordinate longitude;
};

// Exactly one character whose upper case is N, S, E or W.
bool isCompassCardinal(std::string_view text);

// Only coordinate characters: digits, blanks, N E W S d, ":", degree signs,
// ".", "'", '"' and "-". The empty text is valid. Says nothing about form.
bool isValidGeoocordinate(std::string_view text);

// Signed decimal, then degrees with decimal minutes, then degrees, minutes and
// seconds with a hemisphere; kInvalidCoordinate when no form fits.
double coordinateForString(std::string_view text);
// "-122.41", "48.8584 S", "12°".
double decimalCoordinateForString(std::string_view text);
// "N 45 30.5", "45d30.5N", "-45:30.5".
double decimalCoordinateForMinDecimalString(std::string_view text);
// "40 26 46.30 N", "N40°26'46.30\"". Unparsed record when no hemisphere.
AngularCoordinate angularCoordinatesForString(std::string_view text);
double decimalCoordinateForDegrees(const AngularCoordinate& coordinate);
ZVCoordinate2D coordinatesForAngularCoordinates(const AngularCoordinatePair& pair);

// 48.8584 -> 48° 51' 30.240" (no hemisphere; the sign is dropped).
std::string stringForCoordinate(double value);
// ... N or S (0 is N).
std::string stringForLatitude(double value);
// ... E or W (0 is E).
std::string stringForLongitude(double value);
// "<latitude text>, <longitude text>".
std::string positionFormattedInDegrees(const ZVCoordinate2D& coordinate);

}  // namespace zt
