#pragma once
// One image's editable metadata: capture date, description, people and place.
// It becomes the list of tags that writes it into a file (makeTags) and is
// made back from tag values read from a file (Metadata(tags)). Held as
// std::shared_ptr<const Metadata>: never changed once built.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/ZVCorvane.h"
#include "metadata/exiftool/ETag.h"
#include "metadata/reading/MetadataDetector.h"

namespace zt {

// The tags a description is written to. Of the language-alternative XMP
// values only the default-language entry is replaced, so descriptions in
// other languages stay; EXIF and PNG text are written as plain tags.
inline constexpr const char* kDescriptionTagNames[] = {
    "Caption-Abstract", "XMP-dc:Description-x-default", "PNG:Description", "EXIF:ImageDescription",
    "XMP-tiff:ImageDescription-x-default",
};

// Tag values by exiftool tag name, as the reader returns them.
using TagDictionary = std::map<std::string, ETag>;

class Metadata {
public:
    using Date = std::chrono::system_clock::time_point;

    Metadata() = default;
    Metadata(std::optional<Date> date, std::optional<std::string> describe,
             std::optional<std::vector<std::string>> people, std::shared_ptr<ZVCorvane> place);
    // From values read from a file (names as ReadImageTagsService returns them).
    explicit Metadata(const TagDictionary& tags);

    std::optional<Date> date;
    std::optional<std::string> describe;
    std::optional<std::vector<std::string>> people;
    std::shared_ptr<ZVCorvane> place;

    // The tags that write this record, in writing order; an empty value
    // deletes that tag from the file. Dates and times in local time.
    std::vector<ETag> makeTags() const;

    // One entry per field present: the date text, the description, the people
    // joined with ", ", and fullLocation or partialLocation with the place's
    // address ("Unknown" without one).
    std::map<MetadataDetector, std::string> detectorDescriptions() const;
    // The union of the keys of detectorDescriptions().
    MetadataDetector detectors() const;

    // "<Metadata: date: ...\ndescription: ...\npeople: ...\nplace: ...>"
    std::string debugDescription() const;
};

}  // namespace zt
