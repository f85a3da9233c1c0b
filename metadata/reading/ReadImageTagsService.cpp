/*
 * Reads one image's property dictionaries and collects tag values under fixed result names.
 * readTags asks the injected source for the properties of the image at index 0, visits only the
 * Exif, IPTC, TIFF and GPS groups, and for each group of spelling variants stores any value it
 * finds under the group's first name. Because insert_or_assign overwrites, a later variant, or the
 * same key in a dictionary visited later, replaces an earlier value. The variant table is a
 * function-local static built once and referenced by every service.
 */
#include "metadata/reading/ReadImageTagsService.h"

namespace zt {

namespace {

// Lowers ASCII letters only; any other byte, including UTF-8 multibyte sequences, passes through
// unchanged.
std::string lowercased(std::string text) {
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The key is lowered first, so "{Exif}" and "{EXIF}" both match; apart from letter case the braces
// and names must match exactly.
bool isReadDictionary(const std::string& key) {
    const std::string name = lowercased(key);
    return name == "{exif}" || name == "{iptc}" || name == "{tiff}" || name == "{gps}";
}

// Joins with a bare comma and no spaces: {"Ann", "Bo"} gives "Ann,Bo", and an empty list gives "".
std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i != 0) out += ",";
        out += texts[i];
    }
    return out;
}

}  // namespace

const std::vector<std::vector<std::string>>& ReadImageTagsService::defaultTagsVariants() {
    // The first name of a group is the one the program writes; the others are
    // the image properties' own spellings.
    static const std::vector<std::vector<std::string>> variants = {
        {"OriginatingProgram"},
        {"ProgramVersion"},
        {"Sub-location", "SubLocation"},
        {"City"},
        {"Province-State", "Province/State"},
        {"Country-PrimaryLocationName", "Country/PrimaryLocationName"},
        {"Country-PrimaryLocationCode", "Country/PrimaryLocationCode"},
        {"Keywords"},
        {"DateTimeOriginal"},
        {"CreateDate", "DateTimeDigitized"},
        {"GPSLatitude", "Latitude"},
        {"GPSLatitudeRef", "LatitudeRef"},
        {"GPSLongitude", "Longitude"},
        {"GPSLongitudeRef", "LongitudeRef"},
        {"GPSTimeStamp", "TimeStamp"},
        {"ImageDescription"},
        {"UserComment"},
        {"Caption-Abstract", "Caption/Abstract"},
    };
    return variants;
}

ReadImageTagsService::ReadImageTagsService(std::string pathToImage)
    : ReadImageTagsService(std::move(pathToImage), imageProperties()) {}

// properties_ is a reference to the caller's source, so that source must outlive the service.
ReadImageTagsService::ReadImageTagsService(std::string pathToImage, const ImagePropertiesSource& properties)
    : tagsVariantsToParse(defaultTagsVariants()), pathToImage(std::move(pathToImage)), properties_(properties) {}

TagDictionary ReadImageTagsService::readTags() const {
    TagDictionary tags;
    const auto properties = properties_.copyPropertiesAtIndex0(pathToImage);
    // No properties means the file could not be read as an image, and the result stays empty.
    if (!properties) return tags;
    for (const auto& entry : *properties) {
        if (!isReadDictionary(entry.key)) continue;
        const PropertyDictionary* dictionary = entry.value.dictionary();
        // A matching group whose value is not a dictionary is skipped rather than searched.
        if (dictionary == nullptr) continue;
        for (const auto& group : tagsVariantsToParse) {
            // Skipped because front() on an empty group would have no element to return.
            if (group.empty()) continue;
            const std::string& resultName = group.front();
            for (const auto& key : group) {
                const PropertyValue* value = findProperty(*dictionary, key);
                if (value == nullptr) continue;
                // Text is tried first, then a list of texts, then a number; a value of any other
                // kind leaves the tag as it was.
                if (const auto* text = value->text()) {
                    tags.insert_or_assign(resultName, ETag::tagUsingName(resultName, *text));
                } else if (const auto* texts = value->texts()) {
                    tags.insert_or_assign(resultName, ETag::tagUsingName(resultName, joined(*texts)));
                } else if (const auto* number = value->number()) {
                    tags.insert_or_assign(resultName, ETag::tagUsingName(resultName, *number));
                }
            }
        }
    }
    return tags;
}

}  // namespace zt
