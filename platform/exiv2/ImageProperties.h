#pragma once
// The properties of an image file as ordered dictionaries: "{Exif}", "{IPTC}",
// "{TIFF}" and "{GPS}" with their own key spellings ("DateTimeOriginal",
// "Caption/Abstract", "Latitude", ...) and value kinds. The reader of tags and
// the date sorter work on these, never on the image library itself.
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zt {

struct PropertyEntry;
// Keys in the order the file gave them; a key appears once.
using PropertyDictionary = std::vector<PropertyEntry>;

// A value that is none of text, list of texts, number or dictionary, such as a
// list of numbers or raw bytes. It only says what it was.
struct OtherPropertyValue {
    std::string kind;
};

struct PropertyValue {
    std::variant<std::string, std::vector<std::string>, double, PropertyDictionary, OtherPropertyValue> value;

    const std::string* text() const { return std::get_if<std::string>(&value); }
    const std::vector<std::string>* texts() const { return std::get_if<std::vector<std::string>>(&value); }
    const double* number() const { return std::get_if<double>(&value); }
    const PropertyDictionary* dictionary() const { return std::get_if<PropertyDictionary>(&value); }
};

struct PropertyEntry {
    std::string key;
    PropertyValue value;
};

// The value stored under `key`, or none.
const PropertyValue* findProperty(const PropertyDictionary& dictionary, const std::string& key);

class ImagePropertiesSource {
public:
    virtual ~ImagePropertiesSource() = default;
    // The properties of the first image of the file: top-level values (such as
    // "PixelWidth") and the metadata dictionaries. None when the file cannot be
    // opened as an image. Safe to call from several threads at once.
    virtual std::optional<PropertyDictionary> copyPropertiesAtIndex0(const std::string& path) const = 0;
};

// Reads the properties with libexiv2 (and libheif for HEIC/HEIF).
class Exiv2ImageProperties final : public ImagePropertiesSource {
public:
    std::optional<PropertyDictionary> copyPropertiesAtIndex0(const std::string& path) const override;
};

// Prepares the image library for use from several threads; call once on the
// main thread before any worker reads (later calls do nothing).
void initializeImageProperties();

// The source the program reads with (by default an Exiv2ImageProperties).
const ImagePropertiesSource& imageProperties();
void setImageProperties(std::shared_ptr<const ImagePropertiesSource> source);

}  // namespace zt
