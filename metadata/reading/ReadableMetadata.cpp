/*
 * Parses typed dates and builds edited copies of an image's metadata. DateTextReader tries the
 * locale's strict short and medium date formats and then a text-recognition date detector that it
 * makes lazily, all under one mutex. Each ReadableMetadata with-method copies the shared Metadata,
 * changes one field, marks the matching MetadataSource flag as user and returns a new const
 * object, leaving the original untouched. Place edits rebuild a ZVCorvane through PlaceParts.
 * Typed dates first pass through splitTrailingTimeOfDay so an explicit clock time is kept;
 * otherwise withDay keeps the image's own time of day.
 */
#include "metadata/reading/ReadableMetadata.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cmath>
#include <mutex>

#include "AppLogic/Settings/Settings.h"
#include "metadata/reading/ReadImageTagsService.h"
#include "platform/base/ExifDate.h"
#include "platform/base/PrintLine.h"
#include "tagging/places/CoordinateText.h"

namespace zt {

// ---- DateTextReader -----------------------------------------------------------

struct DateTextReader::Impl {
    // Stored as a function and called at each use, so the engine is looked up when the detector is
    // made rather than when the reader is constructed.
    std::function<TextRecognitionEngine&()> engine;
    ConfigProvider config;

    std::mutex mutex;  // formatters and detectors are not safe to share between threads
    bool formattersMade = false;
    std::unique_ptr<icu::DateFormat> shortFormat;
    std::unique_ptr<icu::DateFormat> mediumFormat;
    // Lets a failing detector setup be logged once while later reads keep retrying.
    bool detectorFailureLogged = false;
    std::shared_ptr<ZVLogicDateDetector> detector;

    void makeFormatters() {
        if (formattersMade) return;
        // Set before creating, so a style whose formatter could not be created is not retried;
        // parse then returns none for that style.
        formattersMade = true;
        // The default locale is read once, at first use; later changes to it do not rebuild the
        // formatters.
        const icu::Locale& locale = icu::Locale::getDefault();
        for (auto [style, slot] : {std::pair{icu::DateFormat::kShort, &shortFormat},
                                   std::pair{icu::DateFormat::kMedium, &mediumFormat}}) {
            std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(style, locale));
            // Strict parsing, so out-of-range fields such as a thirteenth month are rejected
            // instead of rolled over.
            if (format) format->setLenient(false);
            *slot = std::move(format);
        }
    }

    // Made on first need and asked for again until an engine gives one, so
    // a read before the engine is installed does not switch detection off.
    void makeDetector() {
        if (detector) return;
        // A missing provider counts the same as a provider that returns no configuration.
        auto configuration = config ? config() : nullptr;
        auto people = engine().entitledUsingPeople({}, {});
        // Both the configuration and the people result must be non-null before a detector is made.
        if (!configuration || !people) {
            if (!detectorFailureLogged) {
                printLine("Failed to initialize date detector.\nConfig: " +
                          (configuration ? configuration->description() : std::string("nil")) +
                          ".\nPeopleEntitled:  " + (people ? people->description() : std::string("nil")));
            }
            detectorFailureLogged = true;
            return;
        }
        // Only a non-null detector stops later retries, since makeDetector returns early only when
        // detector is set.
        detector = engine().detectorUsingConfiguration(configuration, people);
    }

    // The whole text must be one date of the format.
    static std::optional<Metadata::Date> parse(const icu::DateFormat* format, const icu::UnicodeString& text) {
        if (format == nullptr || text.isEmpty()) return std::nullopt;
        icu::ParsePosition position(0);
        const UDate when = format->parse(text, position);
        // An error index marks a failed parse; an end index short of the text length means
        // trailing text, so "1/2/20 foo" is rejected even though its start parses.
        if (position.getErrorIndex() >= 0 || position.getIndex() != text.length()) return std::nullopt;
        // Guards llround against NaN and infinity.
        if (!std::isfinite(when)) return std::nullopt;
        // UDate holds milliseconds since the epoch as a double; it is rounded to the nearest
        // millisecond and then cast to Date's own duration.
        const auto millis = std::chrono::milliseconds(static_cast<long long>(std::llround(when)));
        return Metadata::Date(std::chrono::duration_cast<Metadata::Date::duration>(millis));
    }
};

DateTextReader::DateTextReader(std::function<TextRecognitionEngine&()> engine, ConfigProvider config)
    : impl_(std::make_unique<Impl>()) {
    impl_->engine = std::move(engine);
    impl_->config = std::move(config);
}

DateTextReader::~DateTextReader() = default;

std::optional<Metadata::Date> DateTextReader::date(const std::string& text) {
    // The lock covers formatter creation, parsing and the detector, so concurrent callers of
    // shared() run one at a time.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->makeFormatters();
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    // The short style is tried first, so a text both styles accept takes its short reading.
    if (auto date = Impl::parse(impl_->shortFormat.get(), unicode)) return date;
    if (auto date = Impl::parse(impl_->mediumFormat.get(), unicode)) return date;
    impl_->makeDetector();
    if (!impl_->detector) return std::nullopt;
    // The detector is run with an empty callback, and its result is read with detectedDate() right
    // after.
    impl_->detector->detectDataUsingString(text, [] {});
    return impl_->detector->detectedDate();
}

std::string DateTextReader::mediumText(Metadata::Date date) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->makeFormatters();
    // Without a medium formatter the text is empty.
    if (!impl_->mediumFormat) return {};
    // Whole milliseconds are passed; the medium date style prints no time of day.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    impl_->mediumFormat->format(static_cast<UDate>(millis), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// A function-local static, made once on first call and kept until exit.
DateTextReader& DateTextReader::shared() {
    static DateTextReader reader([]() -> TextRecognitionEngine& { return textRecognitionEngine(); },
                                 [] { return Settings::Program::textRecognitionConfig(); });
    return reader;
}

// ---- ReadableMetadata ------------------------------------------------------------

std::optional<std::pair<std::string, TimeOfDay>> splitTrailingTimeOfDay(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // After trailing spaces are trimmed, the clock is the run of digits and colons at the end; for
    // "Jul 4, 2019 14:30" start is the space before "14:30".
    const std::size_t start = text.find_last_not_of("0123456789:");
    // npos means the text is all digits and colons, with no date part; start + 1 at the end means
    // nothing follows the separator.
    if (start == std::string_view::npos || start + 1 >= text.size()) return std::nullopt;
    const char before = text[start];
    // Only a space, comma or 'T' may precede the clock: "2019-07-04T14:30:05" splits at the T,
    // while "2019-07-04" stops at '-' and gives none.
    if (before != ' ' && before != ',' && before != 'T') return std::nullopt;
    // H:MM, HH:MM or either with :SS.
    const std::string_view clock = text.substr(start + 1);
    std::vector<std::string_view> pieces;
    // Splits on every colon and keeps empty pieces, so "14::30" yields an empty piece that is
    // rejected below.
    for (std::size_t at = 0;;) {
        const std::size_t end = clock.find(':', at);
        pieces.push_back(clock.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    if (pieces.size() < 2 || pieces.size() > 3) return std::nullopt;
    int parts[3] = {0, 0, 0};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string_view digits = pieces[i];
        // The hour takes one or two digits; minutes and seconds need exactly two, so "14:5" is
        // rejected.
        if (digits.empty() || digits.size() > 2 || (i > 0 && digits.size() != 2)) return std::nullopt;
        for (const char c : digits) parts[i] = parts[i] * 10 + (c - '0');
    }
    // Range check after parsing: "24:00" and "12:60" give none; a missing seconds piece stays 0.
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
    // The date part ends at the separator with trailing spaces and commas trimmed: "Jul 4, 2019
    // 14:30" gives "Jul 4, 2019", and the 'T' form gives "2019-07-04".
    std::string_view day = text.substr(0, start);
    while (!day.empty() && (day.back() == ' ' || day.back() == ',')) day.remove_suffix(1);
    // A time with no date in front gives none.
    if (day.empty()) return std::nullopt;
    return std::pair{std::string(day), TimeOfDay{parts[0], parts[1], parts[2]}};
}

// Combines the local year, month and day of day with the local hour, minute, second and
// millisecond of clock: Jan 2, 2020 with a 14:30 clock gives Jan 2, 2020 14:30 local.
Metadata::Date onDayAtTimeOf(Metadata::Date day, Metadata::Date clock) {
    const LocalDateFields d = localFields(day);
    const LocalDateFields t = localFields(clock);
    return localTimePoint(d.year, d.month, d.day, t.hour, t.minute, t.second) + std::chrono::milliseconds(t.millisecond);
}


namespace {

using Pointer = std::shared_ptr<const ReadableMetadata>;

// Turns "" into none so an emptied field is cleared rather than stored as an empty text.
std::optional<std::string> nonEmpty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// The place with one part changed; the postal code is not carried over.
struct PlaceParts {
    std::optional<std::string> sublocation, city, state, country, countryCode;
    std::shared_ptr<ZVLocation> location;

    // A null place leaves every part empty and the location null.
    explicit PlaceParts(const std::shared_ptr<ZVCorvane>& place) {
        if (!place) return;
        sublocation = place->sublocation;
        city = place->city;
        state = place->state;
        country = place->country;
        countryCode = place->countryCode;
        location = place->location;
    }

    std::shared_ptr<ZVCorvane> make() const {
        return ZVCorvane::corvaneUsingSublocation(sublocation, city, state, country, countryCode, location);
    }
};

}  // namespace

// A null record is replaced by an empty Metadata, so metadata_ is never null and the accessors
// dereference it without checks.
ReadableMetadata::ReadableMetadata(std::shared_ptr<const Metadata> metadata, MetadataSource source)
    : metadata_(metadata ? std::move(metadata) : std::make_shared<const Metadata>()), source_(source) {}

std::shared_ptr<const ReadableMetadata> ReadableMetadata::read(const std::string& path) {
    // A default MetadataSource has every flag set to file.
    const TagDictionary tags = ReadImageTagsService(path).readTags();
    return std::make_shared<const ReadableMetadata>(std::make_shared<const Metadata>(tags), MetadataSource{});
}

std::optional<std::string> ReadableMetadata::latitudeString() const {
    const auto& place = metadata_->place;
    if (!place || !place->location) return std::nullopt;
    return stringForLatitude(place->location->latitude);
}

std::optional<std::string> ReadableMetadata::longitudeString() const {
    const auto& place = metadata_->place;
    if (!place || !place->location) return std::nullopt;
    return stringForLongitude(place->location->longitude);
}

Pointer ReadableMetadata::withPeople(const std::optional<std::vector<std::string>>& people) const {
    // None means no copy, which differs from an empty list, which clears the people.
    if (!people) return nullptr;
    std::vector<std::string> names;
    for (const auto& name : *people) {
        // ["Ann", "", "Bo"] becomes ["Ann", "Bo"].
        if (!name.empty()) names.push_back(name);
    }
    // The record is copied so that other holders of the old shared Metadata keep seeing their
    // values.
    auto metadata = std::make_shared<Metadata>(*metadata_);
    metadata->people = std::move(names);
    MetadataSource source = source_;
    source.people = DataSource::user;
    return std::make_shared<const ReadableMetadata>(std::move(metadata), source);
}

Pointer ReadableMetadata::withDescription(const std::optional<std::string>& text) const {
    auto metadata = std::make_shared<Metadata>(*metadata_);
    // Both none and "" clear the description.
    metadata->describe = text && !text->empty() ? text : std::nullopt;
    MetadataSource source = source_;
    source.describe = DataSource::user;
    return std::make_shared<const ReadableMetadata>(std::move(metadata), source);
}

Pointer ReadableMetadata::withDateText(const std::string& text) const {
    return withDateText(text, DateTextReader::shared());
}

Pointer ReadableMetadata::withDateText(const std::string& text, DateTextReader& reader) const {
    // Goes through withDate, so clearing marks the date as the user's with dateIsDay false.
    if (text.empty()) return withDate(std::nullopt);
    // With an explicit clock only the date part goes to the reader; if that part gives no date,
    // the whole text is tried below, so the detector may still read it.
    if (const auto split = splitTrailingTimeOfDay(text)) {
        if (const auto day = reader.date(split->first)) {
            const LocalDateFields d = localFields(*day);
            const TimeOfDay& t = split->second;
            // "Jul 4, 2019 14:30" gives Jul 4, 2019 at 14:30:00 local with dateIsDay false; the
            // time typed replaces the image's time of day.
            return withDate(localTimePoint(d.year, d.month, d.day, t.hour, t.minute, t.second));
        }
    }
    const auto date = reader.date(text);
    // A non-empty text that yields no date gives no copy.
    if (!date) return nullptr;
    return withDay(*date);
}

Pointer ReadableMetadata::withDate(std::optional<Date> date) const {
    auto metadata = std::make_shared<Metadata>(*metadata_);
    metadata->date = date;
    MetadataSource source = source_;
    source.date = DataSource::user;
    // A full time point was given, so dateIsDay is cleared.
    source.dateIsDay = false;
    return std::make_shared<const ReadableMetadata>(std::move(metadata), source);
}

Pointer ReadableMetadata::withDay(Date day) const {
    auto copy = std::make_shared<Metadata>(*metadata_);
    // With an existing date, its local clock time moves onto the new day; without one the parsed
    // day is used as it is.
    copy->date = metadata_->date ? onDayAtTimeOf(day, *metadata_->date) : day;
    MetadataSource source = source_;
    source.date = DataSource::user;
    source.dateIsDay = true;
    return std::make_shared<const ReadableMetadata>(std::move(copy), source);
}

namespace {

// changed points at the one PlaceSource member to mark user; the other place flags are copied from
// oldSource.
Pointer withPlaceParts(const Metadata& old, const MetadataSource& oldSource, const PlaceParts& parts,
                       DataSource PlaceSource::*changed) {
    auto metadata = std::make_shared<Metadata>(old);
    metadata->place = parts.make();
    MetadataSource source = oldSource;
    source.place.*changed = DataSource::user;
    return std::make_shared<const ReadableMetadata>(std::move(metadata), source);
}

}  // namespace

// Each text setter rebuilds the whole place through PlaceParts, so the postal code is dropped
// whichever part changes.
Pointer ReadableMetadata::withSublocation(const std::string& text) const {
    PlaceParts parts(metadata_->place);
    parts.sublocation = nonEmpty(text);
    return withPlaceParts(*metadata_, source_, parts, &PlaceSource::sublocation);
}

Pointer ReadableMetadata::withCity(const std::string& text) const {
    PlaceParts parts(metadata_->place);
    parts.city = nonEmpty(text);
    return withPlaceParts(*metadata_, source_, parts, &PlaceSource::city);
}

Pointer ReadableMetadata::withState(const std::string& text) const {
    PlaceParts parts(metadata_->place);
    parts.state = nonEmpty(text);
    return withPlaceParts(*metadata_, source_, parts, &PlaceSource::state);
}

Pointer ReadableMetadata::withCountry(const std::string& text) const {
    PlaceParts parts(metadata_->place);
    parts.country = nonEmpty(text);
    return withPlaceParts(*metadata_, source_, parts, &PlaceSource::country);
}

Pointer ReadableMetadata::withLatitude(double latitude) const {
    // Written as a negated range test so NaN, which fails every comparison, gives no copy.
    if (!(latitude >= -90.0 && latitude <= 90.0)) return nullptr;
    PlaceParts parts(metadata_->place);
    const auto& old = parts.location;
    // Zeroing the latitude while the longitude is already 0 removes the position instead of
    // storing 0, 0.
    if (latitude == 0.0 && old && old->longitude == 0.0) {
        parts.location = nullptr;
    } else {
        std::optional<Date> timestamp;
        // The old position's own timestamp, if any, is kept on the new position.
        if (old) timestamp = old->ownTimestamp();
        // Without an old position the longitude starts at 0.
        parts.location = ZVLocation::locationUsing(latitude, old ? old->longitude : 0.0, timestamp);
    }
    return withPlaceParts(*metadata_, source_, parts, &PlaceSource::location);
}

Pointer ReadableMetadata::withLongitude(double longitude) const {
    if (!(longitude >= -180.0 && longitude <= 180.0)) return nullptr;
    PlaceParts parts(metadata_->place);
    const auto& old = parts.location;
    // Same rule as withLatitude: zeroing the longitude while the latitude is 0 removes the
    // position.
    if (longitude == 0.0 && old && old->latitude == 0.0) {
        parts.location = nullptr;
    } else {
        std::optional<Date> timestamp;
        if (old) timestamp = old->ownTimestamp();
        parts.location = ZVLocation::locationUsing(old ? old->latitude : 0.0, longitude, timestamp);
    }
    return withPlaceParts(*metadata_, source_, parts, &PlaceSource::location);
}

Pointer ReadableMetadata::withPlace(const std::shared_ptr<const LocatedPlace>& place,
                                    std::optional<PlaceSource> placeSource) const {
    auto metadata = std::make_shared<Metadata>(*metadata_);
    // A null place clears the whole place.
    if (!place) {
        metadata->place = nullptr;
    } else if (const auto* named = dynamic_cast<const NamedPlace*>(place.get())) {
        const auto& info = named->location;
        metadata->place = info ? ZVCorvane::corvaneUsingSublocation(nonEmpty(named->name), info->city, info->state,
                                                                    info->postalCode, info->country, info->countryCode,
                                                                    info->location)
                               : ZVCorvane::corvaneUsingSublocation(nonEmpty(named->name), std::nullopt, std::nullopt,
                                                                    std::nullopt, std::nullopt, std::nullopt, nullptr);
    } else {
        // Any other LocatedPlace supplies its location object as the place unchanged.
        metadata->place = place->location;
    }
    MetadataSource source = source_;
    // Every place flag is replaced, with all user when no flags are given.
    source.place = placeSource.value_or(PlaceSource::allUser());
    return std::make_shared<const ReadableMetadata>(std::move(metadata), source);
}

std::string ReadableMetadata::debugDescription() const {
    return "<ReadableMetadata " + metadata_->debugDescription() + ">";
}

}  // namespace zt
