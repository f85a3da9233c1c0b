#include "metadata/reading/ReadableMetadata.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cmath>
#include <mutex>

#include "AppLogic/Settings/Settings.h"
#include "metadata/reading/ReadImageTagsService.h"
#include "platform/base/PrintLine.h"
#include "tagging/places/CoordinateText.h"

namespace zt {

// ---- DateTextReader -----------------------------------------------------------

struct DateTextReader::Impl {
    std::function<TextRecognitionEngine&()> engine;
    ConfigProvider config;

    std::mutex mutex;  // formatters and detectors are not safe to share between threads
    bool formattersMade = false;
    std::unique_ptr<icu::DateFormat> shortFormat;
    std::unique_ptr<icu::DateFormat> mediumFormat;
    bool detectorFailureLogged = false;
    std::shared_ptr<ZVLogicDateDetector> detector;

    void makeFormatters() {
        if (formattersMade) return;
        formattersMade = true;
        const icu::Locale& locale = icu::Locale::getDefault();
        for (auto [style, slot] : {std::pair{icu::DateFormat::kShort, &shortFormat},
                                   std::pair{icu::DateFormat::kMedium, &mediumFormat}}) {
            std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(style, locale));
            if (format) format->setLenient(false);
            *slot = std::move(format);
        }
    }

    // Made on first need and asked for again until an engine gives one, so
    // a read before the engine is installed does not switch detection off.
    void makeDetector() {
        if (detector) return;
        auto configuration = config ? config() : nullptr;
        auto people = engine().entitledUsingPeople({}, {});
        if (!configuration || !people) {
            if (!detectorFailureLogged) {
                printLine("Failed to initialize date detector.\nConfig: " +
                          (configuration ? configuration->description() : std::string("nil")) +
                          ".\nPeopleEntitled:  " + (people ? people->description() : std::string("nil")));
            }
            detectorFailureLogged = true;
            return;
        }
        detector = engine().detectorUsingConfiguration(configuration, people);
    }

    // The whole text must be one date of the format.
    static std::optional<Metadata::Date> parse(const icu::DateFormat* format, const icu::UnicodeString& text) {
        if (format == nullptr || text.isEmpty()) return std::nullopt;
        icu::ParsePosition position(0);
        const UDate when = format->parse(text, position);
        if (position.getErrorIndex() >= 0 || position.getIndex() != text.length()) return std::nullopt;
        if (!std::isfinite(when)) return std::nullopt;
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
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->makeFormatters();
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    if (auto date = Impl::parse(impl_->shortFormat.get(), unicode)) return date;
    if (auto date = Impl::parse(impl_->mediumFormat.get(), unicode)) return date;
    impl_->makeDetector();
    if (!impl_->detector) return std::nullopt;
    impl_->detector->detectDataUsingString(text, [] {});
    return impl_->detector->detectedDate();
}

std::string DateTextReader::mediumText(Metadata::Date date) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->makeFormatters();
    if (!impl_->mediumFormat) return {};
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    impl_->mediumFormat->format(static_cast<UDate>(millis), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

DateTextReader& DateTextReader::shared() {
    static DateTextReader reader([]() -> TextRecognitionEngine& { return textRecognitionEngine(); },
                                 [] { return Settings::Program::textRecognitionConfig(); });
    return reader;
}

// ---- ReadableMetadata ------------------------------------------------------------

namespace {

using Pointer = std::shared_ptr<const ReadableMetadata>;

std::optional<std::string> nonEmpty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// The place with one part changed; the postal code is not carried over.
struct PlaceParts {
    std::optional<std::string> sublocation, city, state, country, countryCode;
    std::shared_ptr<ZVLocation> location;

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

ReadableMetadata::ReadableMetadata(std::shared_ptr<const Metadata> metadata, MetadataSource source)
    : metadata_(metadata ? std::move(metadata) : std::make_shared<const Metadata>()), source_(source) {}

std::shared_ptr<const ReadableMetadata> ReadableMetadata::read(const std::string& path) {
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
    if (!people) return nullptr;
    std::vector<std::string> names;
    for (const auto& name : *people) {
        if (!name.empty()) names.push_back(name);
    }
    auto metadata = std::make_shared<Metadata>(*metadata_);
    metadata->people = std::move(names);
    MetadataSource source = source_;
    source.people = DataSource::user;
    return std::make_shared<const ReadableMetadata>(std::move(metadata), source);
}

Pointer ReadableMetadata::withDescription(const std::optional<std::string>& text) const {
    auto metadata = std::make_shared<Metadata>(*metadata_);
    metadata->describe = text && !text->empty() ? text : std::nullopt;
    MetadataSource source = source_;
    source.describe = DataSource::user;
    return std::make_shared<const ReadableMetadata>(std::move(metadata), source);
}

Pointer ReadableMetadata::withDateText(const std::string& text) const {
    return withDateText(text, DateTextReader::shared());
}

Pointer ReadableMetadata::withDateText(const std::string& text, DateTextReader& reader) const {
    if (text.empty()) return withDate(std::nullopt);
    const auto date = reader.date(text);
    if (!date) return nullptr;
    return withDate(date);
}

Pointer ReadableMetadata::withDate(std::optional<Date> date) const {
    auto metadata = std::make_shared<Metadata>(*metadata_);
    metadata->date = date;
    MetadataSource source = source_;
    source.date = DataSource::user;
    return std::make_shared<const ReadableMetadata>(std::move(metadata), source);
}

namespace {

Pointer withPlaceParts(const Metadata& old, const MetadataSource& oldSource, const PlaceParts& parts,
                       DataSource PlaceSource::*changed) {
    auto metadata = std::make_shared<Metadata>(old);
    metadata->place = parts.make();
    MetadataSource source = oldSource;
    source.place.*changed = DataSource::user;
    return std::make_shared<const ReadableMetadata>(std::move(metadata), source);
}

}  // namespace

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
    if (!(latitude >= -90.0 && latitude <= 90.0)) return nullptr;
    PlaceParts parts(metadata_->place);
    const auto& old = parts.location;
    if (latitude == 0.0 && old && old->longitude == 0.0) {
        parts.location = nullptr;
    } else {
        std::optional<Date> timestamp;
        if (old) timestamp = old->timestamp();
        parts.location = ZVLocation::locationUsing(latitude, old ? old->longitude : 0.0, timestamp);
    }
    return withPlaceParts(*metadata_, source_, parts, &PlaceSource::location);
}

Pointer ReadableMetadata::withLongitude(double longitude) const {
    if (!(longitude >= -180.0 && longitude <= 180.0)) return nullptr;
    PlaceParts parts(metadata_->place);
    const auto& old = parts.location;
    if (longitude == 0.0 && old && old->latitude == 0.0) {
        parts.location = nullptr;
    } else {
        std::optional<Date> timestamp;
        if (old) timestamp = old->timestamp();
        parts.location = ZVLocation::locationUsing(old ? old->latitude : 0.0, longitude, timestamp);
    }
    return withPlaceParts(*metadata_, source_, parts, &PlaceSource::location);
}

Pointer ReadableMetadata::withPlace(const std::shared_ptr<const LocatedPlace>& place,
                                    std::optional<PlaceSource> placeSource) const {
    auto metadata = std::make_shared<Metadata>(*metadata_);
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
        metadata->place = place->location;
    }
    MetadataSource source = source_;
    source.place = placeSource.value_or(PlaceSource::allUser());
    return std::make_shared<const ReadableMetadata>(std::move(metadata), source);
}

std::string ReadableMetadata::debugDescription() const {
    return "<ReadableMetadata " + metadata_->debugDescription() + ">";
}

}  // namespace zt
