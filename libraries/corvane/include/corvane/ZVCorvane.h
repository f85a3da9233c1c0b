#pragma once
// Location information: address parts and an optional position. Records are
// held by shared_ptr and compared by object (no value equality on purpose).
#include <memory>
#include <optional>
#include <string>

#include "corvane/Placemark.h"
#include "corvane/ZVLocation.h"

// A text field: none, or (when made by a factory) non-empty.
using ZVText = std::optional<std::string>;

class ZVCorvane {
public:
    // A record holding only `location`; none when there is no location.
    static std::shared_ptr<ZVCorvane> corvaneUsingLocation(const std::shared_ptr<ZVLocation>& location);

    // None when there is no location and sublocation, city, state and country
    // are all empty (postal code and country code alone never make a record).
    // Empty texts leave their fields none.
    static std::shared_ptr<ZVCorvane> corvaneUsingSublocation(
        const ZVText& sublocation, const ZVText& city, const ZVText& state, const ZVText& postalCode,
        const ZVText& country, const ZVText& countryCode, const std::shared_ptr<ZVLocation>& location);
    // The same with no postal code.
    static std::shared_ptr<ZVCorvane> corvaneUsingSublocation(
        const ZVText& sublocation, const ZVText& city, const ZVText& state, const ZVText& country,
        const ZVText& countryCode, const std::shared_ptr<ZVLocation>& location);

    // The plain placemark conversion: the sublocation is house number, street
    // and sub-locality joined with ", "; state codes are kept; the position's
    // time is stamped when first read. The factory's rule for none applies.
    // (ZVCorvaneAppleConvertion has the richer conversion.)
    static std::shared_ptr<ZVCorvane> corvaneUsingPlacemark(const Placemark& placemark);

    // The parts that have text, in argument order, joined with ", "; none when
    // no part has text.
    static ZVText addressUsingSublocation(const ZVText& sublocation, const ZVText& city, const ZVText& state,
                                          const ZVText& postalCode, const ZVText& country);

    ZVCorvane() = default;
    ZVCorvane(const ZVCorvane&) = delete;
    ZVCorvane& operator=(const ZVCorvane&) = delete;

    ZVText sublocation;
    ZVText city;
    ZVText state;  // full name where the conversions can give one
    ZVText country;
    ZVText postalCode;
    ZVText countryCode;  // unchanged from the source
    std::shared_ptr<ZVLocation> location;

    // One-line address of the five text parts, else "%f, %f" of the position,
    // else none (never an empty text). Locale-free numbers.
    ZVText address() const;

    // "address: <address> \r location: <location>"; a missing value shows "(null)".
    std::string description() const;

    // True when `other` has none of country, state, city and sublocation;
    // otherwise true when each of those that `other` has equals this record's.
    bool isSpecificPlaceOfLocation(const ZVCorvane& other) const;
};
