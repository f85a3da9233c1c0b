#pragma once
// The inspector's view of one image's metadata: a Metadata record plus, per
// field, whether the value still is the file's or was typed by the user.
// Immutable: every "with" operation returns a new value that replaces one
// field and marks that field as the user's (all other fields and flags are
// copied). A null result means "no copy".
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "metadata/reading/Metadata.h"
#include "platform/base/TextRecognition.h"
#include "tagging/places/Place.h"

namespace zt {

enum class DataSource { file, user };

struct PlaceSource {
    DataSource sublocation = DataSource::file;
    DataSource city = DataSource::file;
    DataSource state = DataSource::file;
    DataSource country = DataSource::file;
    DataSource location = DataSource::file;

    static PlaceSource allFile() { return {}; }
    static PlaceSource allUser() {
        return {DataSource::user, DataSource::user, DataSource::user, DataSource::user, DataSource::user};
    }
    friend bool operator==(const PlaceSource&, const PlaceSource&) = default;
};

struct MetadataSource {
    DataSource date = DataSource::file;
    DataSource describe = DataSource::file;
    DataSource people = DataSource::file;
    PlaceSource place;
    // The user gave a day without a time: every image keeps its own time of day.
    bool dateIsDay = false;

    friend bool operator==(const MetadataSource&, const MetadataSource&) = default;
};

// Turns a typed date ("1/2/20", "Jan 2, 2020", or what the text-recognition
// engine understands) into a date. The program uses shared(); tests make
// their own with a chosen engine and configuration.
class DateTextReader {
public:
    using ConfigProvider = std::function<std::shared_ptr<ZVTextRecognitionConfig>()>;
    DateTextReader(std::function<TextRecognitionEngine&()> engine, ConfigProvider config);
    ~DateTextReader();
    DateTextReader(const DateTextReader&) = delete;
    DateTextReader& operator=(const DateTextReader&) = delete;

    // The short, then the medium date style of the current locale (strict),
    // then the engine's date detector (made on first need). None when nothing
    // gives a date.
    std::optional<Metadata::Date> date(const std::string& text);

    // The date in the medium date style of the current locale, without a
    // time: the form the inspector shows, which date() reads back.
    std::string mediumText(Metadata::Date date);

    // The program's reader: the installed engine and the program's
    // text-recognition configuration.
    static DateTextReader& shared();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0;
};
// A time of day at the end of a typed date ("Jul 4, 2019 14:30", "2019-07-04T14:30:05"):
// the date text before it and the time; none without one.
std::optional<std::pair<std::string, TimeOfDay>> splitTrailingTimeOfDay(std::string_view text);
// The calendar day of `day` at the local time of day of `clock`.
Metadata::Date onDayAtTimeOf(Metadata::Date day, Metadata::Date clock);

class ReadableMetadata {
public:
    using Date = Metadata::Date;

    ReadableMetadata(std::shared_ptr<const Metadata> metadata, MetadataSource source);

    // The file's metadata, every flag `file`. An unreadable file gives an
    // empty record, never null.
    static std::shared_ptr<const ReadableMetadata> read(const std::string& path);

    const std::shared_ptr<const Metadata>& metadata() const { return metadata_; }
    const MetadataSource& source() const { return source_; }

    // Degrees, minutes and seconds with hemisphere; none without a position.
    std::optional<std::string> latitudeString() const;
    std::optional<std::string> longitudeString() const;

    // Empty texts dropped; none gives no copy.
    std::shared_ptr<const ReadableMetadata> withPeople(const std::optional<std::vector<std::string>>& people) const;
    // An empty text clears the description.
    std::shared_ptr<const ReadableMetadata> withDescription(const std::optional<std::string>& text) const;
    // An empty text clears the date; a text that gives no date gives no copy.
    // A time typed after the date ("2019-07-04 14:30") is kept; without one
    // the image keeps its time of day.
    std::shared_ptr<const ReadableMetadata> withDateText(const std::string& text) const;
    std::shared_ptr<const ReadableMetadata> withDateText(const std::string& text, DateTextReader& reader) const;
    std::shared_ptr<const ReadableMetadata> withDate(std::optional<Date> date) const;
    // The calendar day of `day` at the time of day the image has (its edited
    // value, else its file value; midnight without one).
    std::shared_ptr<const ReadableMetadata> withDay(Date day) const;
    // Each rebuilds the place with one changed text (empty text -> none).
    std::shared_ptr<const ReadableMetadata> withSublocation(const std::string& text) const;
    std::shared_ptr<const ReadableMetadata> withCity(const std::string& text) const;
    std::shared_ptr<const ReadableMetadata> withState(const std::string& text) const;
    std::shared_ptr<const ReadableMetadata> withCountry(const std::string& text) const;
    // No copy outside -90...90 (-180...180) or for a value that is not a number.
    std::shared_ptr<const ReadableMetadata> withLatitude(double latitude) const;
    std::shared_ptr<const ReadableMetadata> withLongitude(double longitude) const;
    // A NamedPlace gives its name as sublocation; place flags become `source`
    // (all `user` when none is given).
    std::shared_ptr<const ReadableMetadata> withPlace(const std::shared_ptr<const LocatedPlace>& place,
                                                      std::optional<PlaceSource> source) const;

    // "<ReadableMetadata <Metadata: ...>>"
    std::string debugDescription() const;

private:
    std::shared_ptr<const Metadata> metadata_;
    MetadataSource source_;
};

}  // namespace zt
