/*
 * Translates between a Metadata record and exiftool tag values. The TagDictionary constructor
 * fills each field from the first tag present among its alternative names, parsing dates in two
 * text forms, splitting keywords on commas and building a place whose GPS sign comes from the
 * hemisphere letters. makeTags goes the other way, writing each field to several tag names, in the
 * same GPS form that the reading side expects back. detectorDescriptions summarizes the fields
 * that are set, and detectors derives its flags from that map so the two cannot disagree.
 */
#include "metadata/reading/Metadata.h"

#include <charconv>
#include <cmath>

#include "AppLogic/Settings/Settings.h"
#include "platform/base/ExifDate.h"
#include "platform/base/Numbers.h"

namespace zt {

namespace {

using Date = Metadata::Date;

// Decimal text without an exponent that reads back as the same double:
// 48.8584 -> "48.8584", 2.0 -> "2", 0.00001 -> "0.00001".
std::string decimalText(double value) {
    // std::to_chars in fixed format without a precision gives the shortest digits that read back
    // exactly; 400 characters hold the widest fixed form of a finite double (1e308 alone takes 309
    // digits).
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc()) return numbers::formatShortest(value);
    return std::string(buffer, result.ptr);
}

// Keeps only the last two decimal digits, so 7 gives "07" and 123 gives "23"; it is meant for
// clock fields from 0 to 99.
std::string twoDigits(int value) {
    return std::string{static_cast<char>('0' + (value / 10) % 10), static_cast<char>('0' + value % 10)};
}

// "HH:mm:ss" in local time.
std::string timeText(Date date) {
    // The fields come from the local time zone, matching the local reading in parseTimeText, so a
    // time written and read back on one machine agrees.
    const LocalDateFields fields = localFields(date);
    return twoDigits(fields.hour) + ":" + twoDigits(fields.minute) + ":" + twoDigits(fields.second);
}

// Reads exactly `count` ASCII digits starting at `at`; false when they run past the end or one is
// not a digit, and `out` may then hold a partial value.
bool readDigits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

// "HH:mm:ss": that time of day on 2000-01-01 in local time, as a date
// formatter with only a time pattern gives it.
std::optional<Date> parseTimeText(std::string_view text) {
    // Only the length is checked here; "14:05:09" becomes "2000:01:01 14:05:09" and parseExifDate
    // checks the digits and separators.
    if (text.size() != 8) return std::nullopt;
    return parseExifDate(std::string("2000:01:01 ") + std::string(text));
}

// "yyyy:MM:dd HH:mm:ss.SZ": a fraction of a second and a zone such as +0200.
std::optional<Date> parseZonedExifDate(std::string_view text) {
    using namespace std::chrono;
    // A quick lower bound; the zone check below rejects anything still too short, since the
    // shortest accepted text, one fraction digit and "+HHMM", is 26 characters.
    if (text.size() < 22 || text[19] != '.') return std::nullopt;
    int year, month, day, hour, minute, second;
    if (text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' || text[16] != ':') return std::nullopt;
    if (!readDigits(text, 0, 4, year) || !readDigits(text, 5, 2, month) || !readDigits(text, 8, 2, day) ||
        !readDigits(text, 11, 2, hour) || !readDigits(text, 14, 2, minute) || !readDigits(text, 17, 2, second)) {
        return std::nullopt;
    }
    // Fraction digits past the ninth are skipped so scale stays at most 1e9; ".25" gives fraction
    // 25 and scale 100, so 25 * 10^7 ns, which is 250 ms.
    std::size_t at = 20;
    long long fraction = 0, scale = 1;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (scale < 1000000000LL) {
            fraction = fraction * 10 + (text[at] - '0');
            scale *= 10;
        }
        ++at;
    }
    // at == 20 means there was no fraction digit after the '.', and reaching the end means there
    // is no sign or zone.
    if (at == 20 || at >= text.size()) return std::nullopt;
    const char sign = text[at];
    if (sign != '+' && sign != '-') return std::nullopt;
    std::string_view zone = text.substr(at + 1);
    int zoneHours, zoneMinutes;
    // The zone is accepted as "HHMM" or "HH:MM" after the sign; any other length fails.
    if (zone.size() == 4) {
        if (!readDigits(zone, 0, 2, zoneHours) || !readDigits(zone, 2, 2, zoneMinutes)) return std::nullopt;
    } else if (zone.size() == 5 && zone[2] == ':') {
        if (!readDigits(zone, 0, 2, zoneHours) || !readDigits(zone, 3, 2, zoneMinutes)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                             std::chrono::day{static_cast<unsigned>(day)}};
    // Ranges are checked only after parsing; ymd.ok() rejects days such as February 30.
    if (year < 1 || !ymd.ok() || hour > 23 || minute > 59 || second > 59 || zoneHours > 23 || zoneMinutes > 59) {
        return std::nullopt;
    }
    // Subtracting the offset gives UTC: "2021:06:01 12:00:00.5+0200" becomes 10:00:00.5 UTC.
    const auto offset = minutes(zoneHours * 60 + zoneMinutes) * (sign == '+' ? 1 : -1);
    const auto fractionTime = duration_cast<system_clock::duration>(nanoseconds(fraction * (1000000000LL / scale)));
    return sys_days{ymd} + hours(hour) + minutes(minute) + seconds(second) - offset + fractionTime;
}

// The value of the tag `name`, none when the dictionary has no such tag.
std::optional<std::string> valueOf(const TagDictionary& tags, const std::string& name) {
    const auto it = tags.find(name);
    if (it == tags.end()) return std::nullopt;
    return it->second.stringValue();
}

// The value of `first`, or of `second` when there is no tag `first` at all.
std::optional<std::string> valueOf(const TagDictionary& tags, const std::string& first, const std::string& second) {
    // Once `first` exists its value is used even when it yields none; `second` is read only when
    // `first` is absent.
    if (tags.count(first) != 0) return valueOf(tags, first);
    return valueOf(tags, second);
}

std::string upper(std::string text) {
    for (auto& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::shared_ptr<ZVLocation> locationFromTags(const TagDictionary& tags) {
    const auto latitude = valueOf(tags, "GPSLatitude");
    const auto latitudeRef = valueOf(tags, "GPSLatitudeRef");
    const auto longitude = valueOf(tags, "GPSLongitude");
    const auto longitudeRef = valueOf(tags, "GPSLongitudeRef");
    // A location needs all four tags; any one missing or not text means no location at all.
    if (!latitude || !latitudeRef || !longitude || !longitudeRef) return nullptr;
    const std::string latRef = upper(*latitudeRef);
    const std::string lonRef = upper(*longitudeRef);
    if ((latRef != "N" && latRef != "S") || (lonRef != "E" && lonRef != "W")) return nullptr;
    const auto lat = numbers::parseDouble(*latitude);
    const auto lon = numbers::parseDouble(*longitude);
    if (!lat || !lon) return nullptr;
    // The hemisphere letter alone decides the sign, so latitude "-48.8" with ref "N" still reads
    // as 48.8.
    const double latitudeValue = latRef == "N" ? std::fabs(*lat) : -std::fabs(*lat);
    const double longitudeValue = lonRef == "E" ? std::fabs(*lon) : -std::fabs(*lon);
    std::optional<Date> timestamp;
    // A missing or unparsable GPS time leaves the location without a timestamp rather than
    // rejecting it.
    if (const auto time = valueOf(tags, "GPSTimeStamp")) timestamp = parseTimeText(*time);
    return ZVLocation::locationUsing(latitudeValue, longitudeValue, timestamp);
}

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) out += separator;
        out += parts[i];
    }
    return out;
}

// Splits on commas only, with no trimming, and drops empty parts: "Ann,,Bob, Cy" gives "Ann",
// "Bob" and " Cy".
std::vector<std::string> splitPeople(const std::string& text) {
    std::vector<std::string> people;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        if (end > start) people.push_back(text.substr(start, end - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return people;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

Metadata::Metadata(std::optional<Date> date, std::optional<std::string> describe,
                   std::optional<std::vector<std::string>> people, std::shared_ptr<ZVCorvane> place)
    : date(date), describe(std::move(describe)), people(std::move(people)), place(std::move(place)) {}

Metadata::Metadata(const TagDictionary& tags) {
    // The capture date wins over the creation date; the plain EXIF form is tried first, then the
    // form with a fraction and zone.
    if (const auto text = valueOf(tags, "DateTimeOriginal", "CreateDate")) {
        date = parseExifDate(*text);
        if (!date) date = parseZonedExifDate(*text);
    }

    // Each place field prefers the IPTC name and falls back to the XMP one; the GPS position comes
    // from locationFromTags.
    place = ZVCorvane::corvaneUsingSublocation(
        valueOf(tags, "Sub-location", "Location"), valueOf(tags, "City"), valueOf(tags, "Province-State", "State"),
        valueOf(tags, "Country-PrimaryLocationName", "Country"), valueOf(tags, "Country-PrimaryLocationCode"),
        locationFromTags(tags));

    if (const auto text = valueOf(tags, "Keywords", "Subject")) people = splitPeople(*text);

    // The first description tag present wins in this order, even when its value is empty.
    for (const char* name : {"Caption-Abstract", "Description", "ImageDescription", "UserComment"}) {
        if (tags.count(name) != 0) {
            describe = valueOf(tags, name);
            break;
        }
    }
}

std::vector<ETag> Metadata::makeTags() const {
    std::vector<ETag> tags;
    const auto add = [&tags](const char* name, const std::string& value) { tags.push_back(ETag::tagUsingName(name, value)); };

    // Both date tags always receive the same text.
    const std::string dateText = date ? formatExifDate(*date) : std::string();
    add("DateTimeOriginal", dateText);
    add("CreateDate", dateText);

    const std::string description = describe.value_or(std::string());
    for (const char* name : kDescriptionTagNames) add(name, description);

    // Without people the keyword tags are left untouched; an empty list joins to an empty value
    // and so clears them.
    if (people) {
        const std::string keywords = join(*people, ",");
        add("Keywords", keywords);
        add("Subject", keywords);
    }

    // With a place, the sublocation tags are always written, while city, state and country are
    // written only when set, so an absent one keeps the file's value.
    if (place) {
        const std::string sublocation = place->sublocation.value_or(std::string());
        add("Sub-location", sublocation);
        add("Location", sublocation);
        if (place->city) {
            // exiftool adds an XMP city only where one exists already, so a
            // file without IPTC (HEIC) would lose the city without this tag.
            add("City", *place->city);
            add("XMP-photoshop:City", *place->city);
        }
        if (place->state) {
            add("Province-State", *place->state);
            add("State", *place->state);
        }
        if (place->country) {
            add("Country-PrimaryLocationName", *place->country);
            add("Country", *place->country);
        }
        if (const auto& location = place->location) {
            // Magnitude plus hemisphere letter, the same form locationFromTags reads back.
            add("GPSLatitude", decimalText(std::fabs(location->latitude)));
            add("GPSLatitudeRef", location->latitude >= 0 ? "N" : "S");
            add("GPSLongitude", decimalText(std::fabs(location->longitude)));
            add("GPSLongitudeRef", location->longitude >= 0 ? "E" : "W");
            // A place from the search or the map has no time: the file keeps its own.
            if (const auto timestamp = location->ownTimestamp()) add("GPSTimeStamp", timeText(*timestamp));
        }
    }

    // Every write stamps the program's name and version.
    add("OriginatingProgram", Settings::bundleName());
    add("ProgramVersion", Settings::bundleShortVersion());
    return tags;
}

std::map<MetadataDetector, std::string> Metadata::detectorDescriptions() const {
    std::map<MetadataDetector, std::string> descriptions;
    if (date) descriptions[MetadataDetector::date] = formatExifDate(*date);
    if (describe) descriptions[MetadataDetector::describe] = *describe;
    if (people) descriptions[MetadataDetector::keyword] = join(*people, ", ");
    if (place) {
        // A full location needs state, country, city and coordinates; the sublocation does not
        // count.
        const bool full = place->state && place->country && place->city && place->location;
        descriptions[full ? MetadataDetector::fullLocation : MetadataDetector::partialLocation] =
            place->address().value_or("Unknown");
    }
    return descriptions;
}

// Built from the description map's keys so the flags always match the entries.
MetadataDetector Metadata::detectors() const {
    MetadataDetector flags;
    for (const auto& entry : detectorDescriptions()) flags.insert(entry.first);
    return flags;
}

// Unset fields print as "nil" and set ones as "Optional(...)", with strings in double quotes.
std::string Metadata::debugDescription() const {
    std::string text = "<Metadata: date: ";
    text += date ? "Optional(" + ZVDateDescription(*date) + ")" : "nil";
    text += "\ndescription: ";
    text += describe ? "Optional(" + quoted(*describe) + ")" : "nil";
    text += "\npeople: ";
    if (people) {
        std::vector<std::string> names;
        for (const auto& name : *people) names.push_back(quoted(name));
        text += "Optional([" + join(names, ", ") + "])";
    } else {
        text += "nil";
    }
    text += "\nplace: ";
    text += place ? "Optional(" + place->description() + ")" : "nil";
    text += ">";
    return text;
}

}  // namespace zt
