/*
 * Parses coordinate text in three forms (signed decimal degrees, degrees with decimal minutes, and
 * degrees, minutes and seconds), each through an ICU regular expression that must match the whole
 * upper-cased text. It also formats decimal values back as degrees, minutes and seconds with a
 * hemisphere letter. coordinateForString tries the forms in that order and takes the first that
 * gives a value; kInvalidCoordinate marks failure. Compiled patterns live in function-local
 * statics, and each call builds its own matcher.
 */
#include "tagging/places/CoordinateText.h"

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "platform/base/Numbers.h"

namespace zt {
namespace {

// The matcher's budget in its own steps (about a millisecond each): the forms'
// nested optional groups backtrack heavily on long digit runs.
constexpr int32_t kMatchTimeLimit = 50;

// Patterns are compiled once; a matcher is made per call, so this is safe
// from any thread.
class Pattern {
public:
    explicit Pattern(const char* utf8) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        // Compiled case-insensitive. A pattern that fails to compile leaves pattern_ null, and
        // every later match on it then fails.
        pattern_.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(utf8), UREGEX_CASE_INSENSITIVE,
                                                  parseError, status));
        if (U_FAILURE(status)) pattern_.reset();
    }

    // The capture groups (group 0 first) when the first match covers the whole
    // text and the pattern has `ranges` groups; none otherwise.
    std::optional<std::vector<std::string>> wholeMatch(const icu::UnicodeString& text, int ranges) const {
        if (!pattern_) return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(text, status));
        if (U_FAILURE(status)) return std::nullopt;
        // When a match runs past the limit, find fails with an error status, so the text counts as
        // no match.
        matcher->setTimeLimit(kMatchTimeLimit, status);
        if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
        // find may match only part of the text; only a match from the first character to the last
        // counts.
        if (matcher->start(status) != 0 || matcher->end(status) != text.length() || U_FAILURE(status)) {
            return std::nullopt;
        }
        // Guards the group indexes that callers read: ranges is the pattern's groups plus group 0,
        // for example 3 for signedDecimal.
        if (matcher->groupCount() + 1 != ranges) return std::nullopt;
        std::vector<std::string> groups;
        for (int i = 0; i < ranges; ++i) {
            std::string utf8;
            matcher->group(i, status).toUTF8String(utf8);  // a group that took no part reads as ""
            groups.push_back(std::move(utf8));
        }
        if (U_FAILURE(status)) return std::nullopt;
        return groups;
    }

    bool found(const icu::UnicodeString& text) const {
        if (!pattern_) return false;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(text, status));
        if (U_FAILURE(status)) return false;
        bool result = matcher->find(status);
        return U_SUCCESS(status) && result;
    }

private:
    std::unique_ptr<icu::RegexPattern> pattern_;
};

const Pattern& invalidCharacters() {
    // Any character outside this set, such as a letter other than N, E, W, S or d in either case,
    // makes isValidGeoocordinate false.
    static const Pattern pattern(R"re([^NEWS\s\d:º°d\.'"\-]+)re");
    return pattern;
}
const Pattern& signedDecimal() {
    static const Pattern pattern(R"re(^(-?\d+\.?\d+)\s?(N|S|E|W|°|º)?$)re");
    return pattern;
}
const Pattern& degreesDecimalMinutes() {
    // Groups 1 and 5 hold a hemisphere placed before or after the number, 2 the signed degrees, 3
    // a degree mark and 4 the minutes.
    static const Pattern pattern(R"re(^(N|S|E|W)?\s?(-?\d+)(d|:|°|º)?\s?(\d+\.?\d+)"?\s?(N|S|E|W)?$)re");
    return pattern;
}
const Pattern& degreesMinutesSeconds() {
    static const Pattern pattern(
        R"re(^(N|S|E|W)?\s?(\d+)(d|:|°|º|\s)?\s?(\d+)(:|'|\s)?\s?(\d+\.?\d+)"?\s?(N|S|E|W)?$)re");
    return pattern;
}

// Checked before any matching, which bounds the text the patterns can backtrack over.
bool tooLong(std::string_view text) { return text.size() > kMaxCoordinateTextLength; }

icu::UnicodeString upperCased(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale applies no language-specific rules, so lower-case s and w become the S and W
    // that isSouthOrWest compares against.
    unicode.toUpper(icu::Locale::getRoot());
    return unicode;
}

// Text with no leading number reads as 0.
double numericValue(const std::string& text) { return numbers::parseLeadingDouble(text).value_or(0.0); }

bool isSouthOrWest(const std::string& hemisphere) { return hemisphere == "S" || hemisphere == "W"; }

std::string upperCardinal(const std::string& text) {
    // Gives empty for anything that is not a single compass letter, such as a degree sign.
    if (!isCompassCardinal(text)) return {};
    std::string upper;
    upperCased(text).toUTF8String(upper);
    return upper;
}

}  // namespace

bool isCompassCardinal(std::string_view text) {
    auto upper = upperCased(text);
    if (upper.length() != 1) return false;
    return upper == u"N" || upper == u"S" || upper == u"E" || upper == u"W";
}

bool isValidGeoocordinate(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    return !invalidCharacters().found(unicode);
}

double decimalCoordinateForString(std::string_view text) {
    if (tooLong(text)) return kInvalidCoordinate;
    auto groups = signedDecimal().wholeMatch(upperCased(text), 3);
    if (!groups) return kInvalidCoordinate;
    double value = numericValue((*groups)[1]);
    // Group 2 may be a degree sign, which leaves the value positive. For example, "12.5 S" gives
    // -12.5.
    if (isSouthOrWest((*groups)[2])) value = -value;
    return value;
}

double decimalCoordinateForMinDecimalString(std::string_view text) {
    if (tooLong(text)) return kInvalidCoordinate;
    auto groups = degreesDecimalMinutes().wholeMatch(upperCased(text), 6);
    if (!groups) return kInvalidCoordinate;
    const auto& degreesText = (*groups)[2];
    double degrees = numericValue(degreesText);
    double minutes = numericValue((*groups)[4]);
    // The sign comes from the text, so "-0 30.5" is west or south of zero.
    bool negative = !degreesText.empty() && degreesText.front() == '-';
    // For example, "N 12 30.5" gives 12 + 30.5/60 ≈ 12.5083. With a leading minus the minutes are
    // subtracted, so the degrees and minutes move together.
    double value = negative ? degrees - minutes / 60.0 : degrees + minutes / 60.0;
    std::string hemisphere = upperCardinal((*groups)[1]);
    // A hemisphere before the number wins over one after it.
    if (hemisphere.empty()) hemisphere = upperCardinal((*groups)[5]);
    if (isSouthOrWest(hemisphere)) value = -value;
    return value;
}

AngularCoordinate angularCoordinatesForString(std::string_view text) {
    AngularCoordinate result;
    if (tooLong(text)) return result;
    auto groups = degreesMinutesSeconds().wholeMatch(upperCased(text), 8);
    if (!groups) return result;
    std::string hemisphere = upperCardinal((*groups)[1]);
    if (hemisphere.empty()) hemisphere = upperCardinal((*groups)[7]);
    // This form needs a hemisphere letter; without one the result is returned as
    // default-constructed.
    if (hemisphere.empty()) return result;
    result.degrees = numericValue((*groups)[2]);
    result.minutes = numericValue((*groups)[4]);
    result.seconds = numericValue((*groups)[6]);
    result.sign = isSouthOrWest(hemisphere) ? -1 : 1;
    return result;
}

double decimalCoordinateForDegrees(const AngularCoordinate& coordinate) {
    // For example, 12° 30' 36" with sign -1 gives (1800 + 36) / 3600 = 0.51, so -12.51.
    return static_cast<double>(coordinate.sign) *
           ((coordinate.minutes * 60.0 + coordinate.seconds) / 3600.0 + coordinate.degrees);
}

ZVCoordinate2D coordinatesForAngularCoordinates(const AngularCoordinatePair& pair) {
    return {decimalCoordinateForDegrees(pair.latitude), decimalCoordinateForDegrees(pair.longitude)};
}

double coordinateForString(std::string_view text) {
    double value = decimalCoordinateForString(text);
    if (value != kInvalidCoordinate) return value;
    value = decimalCoordinateForMinDecimalString(text);
    if (value != kInvalidCoordinate) return value;
    auto angular = angularCoordinatesForString(text);
    // Only all three parts equal to kInvalidCoordinate count as no match; any other values are
    // converted.
    if (angular.degrees == kInvalidCoordinate && angular.minutes == kInvalidCoordinate &&
        angular.seconds == kInvalidCoordinate) {
        return kInvalidCoordinate;
    }
    return decimalCoordinateForDegrees(angular);
}

std::string stringForCoordinate(double value) {
    // Rounded to a thousandth of a second first, so the seconds never show 60.000.
    double total = std::round(std::fabs(value * 3600.0) * 1000.0) / 1000.0;
    // For example, 12.5 gives a total of 45000 seconds: 12 degrees, 1800 seconds left over, which
    // is 30 minutes and 0 seconds.
    double degrees = std::floor(total / 3600.0);
    double minutes = std::floor(std::fmod(total, 3600.0) / 60.0);
    double seconds = std::fmod(std::fmod(total, 3600.0), 60.0);
    return numbers::formatFixed(degrees, 0) + "° " + numbers::formatFixed(minutes, 0) + "' " +
           numbers::formatFixed(seconds, 3) + "\"";
}

// Zero counts as north. stringForCoordinate drops the sign, so only this letter shows the
// hemisphere.
std::string stringForLatitude(double value) { return stringForCoordinate(value) + (value >= 0 ? " N" : " S"); }

std::string stringForLongitude(double value) { return stringForCoordinate(value) + (value >= 0 ? " E" : " W"); }

std::string positionFormattedInDegrees(const ZVCoordinate2D& coordinate) {
    return stringForLatitude(coordinate.latitude) + ", " + stringForLongitude(coordinate.longitude);
}

}  // namespace zt
