/*
 * Builds an image's property dictionary: the pixel size plus "{TIFF}", "{Exif}", "{GPS}" and
 * "{IPTC}" sub-dictionaries. copyPropertiesAtIndex0 first tries a JPEG reader that walks only the
 * metadata segments, then libheif for HEIF files, then a full Exiv2 open. Each reader gathers
 * decoded EXIF, IPTC datasets and an XMP source and hands them to assemble, which fills the
 * sub-dictionaries and fills gaps in IPTC from XMP. A one-time set-up installs Exiv2's log
 * handler, a process-wide XMP lock and BMFF support. Exiv2ReadLog gathers the library's messages
 * per thread and prints each distinct line once, and the active ImagePropertiesSource can be
 * replaced at run time.
 */
#include "platform/exiv2/ImageProperties.h"

#include <exiv2/exiv2.hpp>
#include <fcntl.h>
#include <libheif/heif.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string_view>

#include "platform/base/IptcText.h"
#include "platform/exiv2/IptcDatasets.h"
#include "platform/exiv2/ReadLog.h"
#include "platform/exiv2/RepeatedXmpProperties.h"
#include "platform/base/PrintLine.h"

namespace zt {

// A linear search that returns the first entry with the key, or nullptr when there is none. The
// pointer is valid only until the dictionary changes.
const PropertyValue* findProperty(const PropertyDictionary& dictionary, const std::string& key) {
    for (const auto& entry : dictionary) {
        if (entry.key == key) return &entry.value;
    }
    return nullptr;
}

namespace {

// ---- small helpers --------------------------------------------------------

void put(PropertyDictionary& dictionary, std::string key, PropertyValue value) {
    // A key already present is replaced in place and keeps its position, so a dictionary built
    // only with put never holds a key twice.
    for (auto& entry : dictionary) {
        if (entry.key == key) {
            entry.value = std::move(value);
            return;
        }
    }
    dictionary.push_back({std::move(key), std::move(value)});
}

PropertyValue textValue(std::string text) { return PropertyValue{std::move(text)}; }
PropertyValue numberValue(double number) { return PropertyValue{number}; }
PropertyValue otherValue(std::string kind) { return PropertyValue{OtherPropertyValue{std::move(kind)}}; }

// The text of a value; string values without the library's stream formatting.
std::string valueText(const Exiv2::Value& value) {
    // String values are cut at their first NUL and skip toString's formatting.
    if (const auto* text = dynamic_cast<const Exiv2::StringValueBase*>(&value)) {
        const std::string& raw = text->value_;
        return raw.substr(0, raw.find('\0'));
    }
    return value.toString();
}

// Texts of EXIF may carry padding NULs at the end.
std::string trimmedAscii(std::string text) {
    while (!text.empty() && (text.back() == '\0')) text.pop_back();
    return text;
}

// One component as a double; none for a zero denominator or a non-finite result.
std::optional<double> rationalAt(const Exiv2::Value& value, long n) {
    // An index outside the value's components gives none.
    if (n < 0 || n >= value.count()) return std::nullopt;
    double d = 0;
    if (value.typeId() == Exiv2::unsignedRational) {
        const auto* rationals = dynamic_cast<const Exiv2::URationalValue*>(&value);
        if (rationals == nullptr) return std::nullopt;
        // Unsigned rationals are read from value_ so that each 32-bit part keeps its unsigned
        // range.
        const Exiv2::URational r = rationals->value_.at(static_cast<size_t>(n));
        if (r.second == 0) return std::nullopt;
        d = static_cast<double>(r.first) / static_cast<double>(r.second);
    } else if (value.typeId() == Exiv2::signedRational) {
        const Exiv2::Rational r = value.toRational(n);
        if (r.second == 0) return std::nullopt;
        d = static_cast<double>(r.first) / static_cast<double>(r.second);
    } else {
        // Integers and floating-point values convert directly.
        d = static_cast<double>(value.toFloat(n));
    }
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

bool isNumericType(Exiv2::TypeId type) {
    switch (type) {
        case Exiv2::unsignedByte:
        case Exiv2::unsignedShort:
        case Exiv2::unsignedLong:
        case Exiv2::unsignedRational:
        case Exiv2::signedByte:
        case Exiv2::signedShort:
        case Exiv2::signedLong:
        case Exiv2::signedRational:
        case Exiv2::tiffFloat:
        case Exiv2::tiffDouble:
        // IFD offsets are reported as plain numbers.
        case Exiv2::tiffIfd:
            return true;
        default:
            return false;
    }
}

// Text, a number, or an "other" value; none when a number cannot be read.
std::optional<PropertyValue> plainExifValue(const Exiv2::Exifdatum& datum) {
    const Exiv2::Value& value = datum.value();
    const Exiv2::TypeId type = value.typeId();
    // ASCII and comment values become text with any trailing NULs removed.
    if (type == Exiv2::asciiString) return textValue(trimmedAscii(valueText(value)));
    if (type == Exiv2::comment) {
        const auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&value);
        if (comment == nullptr) return std::nullopt;
        return textValue(trimmedAscii(comment->comment()));
    }
    if (isNumericType(type)) {
        // A single component becomes a number, or nothing when it is a rational with a zero
        // denominator. Several components are only marked as "numbers".
        if (value.count() == 1) {
            const auto number = rationalAt(value, 0);
            if (!number) return std::nullopt;
            return numberValue(*number);
        }
        return otherValue("numbers");
    }
    // Undefined, byte-string and other types are marked as "data".
    return otherValue("data");
}

// A broken EXIF or XMP block loses only itself: the file's other blocks are
// still read.
void decodeExif(Exiv2::ExifData& exif, const uint8_t* data, size_t size) {
    try {
        Exiv2::ExifParser::decode(exif, data, static_cast<uint32_t>(size));
    } catch (...) {
        // Whatever was decoded before the exception is dropped, so a broken block adds no partial
        // data.
        exif.clear();
    }
}

bool decodeXmpAsIs(Exiv2::XmpData& xmp, const std::string& packet) {
    try {
        // A zero return means success; a non-zero code or an exception clears whatever was
        // decoded.
        if (Exiv2::XmpParser::decode(xmp, packet) == 0) return true;
    } catch (...) {
    }
    xmp.clear();
    return false;
}

// A packet refused for a repeated property is read without the repeats, so
// what the file holds is shown (and written back) all the same.
bool decodeXmp(Exiv2::XmpData& xmp, const std::string& packet) {
    if (decodeXmpAsIs(xmp, packet)) return true;
    // A second attempt on a rewritten packet; none from the rewrite means there is nothing to
    // retry.
    const auto repaired = withoutRepeatedXmpProperties(packet);
    return repaired && decodeXmpAsIs(xmp, *repaired);
}

// ---- the dictionaries -----------------------------------------------------

// The keys of the "{TIFF}" dictionary (from IFD0).
const std::array<std::string_view, 20> kTiffKeys = {
    "Compression", "PhotometricInterpretation", "DocumentName", "ImageDescription", "Make",
    "Model", "Orientation", "XResolution", "YResolution", "ResolutionUnit",
    "Software", "TransferFunction", "DateTime", "Artist", "HostComputer",
    "Copyright", "WhitePoint", "PrimaryChromaticities", "TileWidth", "TileLength"};

// Maps Exiv2 tag names to the dictionary's spelling. Only the SubSec tags differ, and all other
// names pass through unchanged.
std::string exifKey(const std::string& tagName) {
    static const std::map<std::string, std::string, std::less<>> renames = {
        {"SubSecTime", "SubsecTime"},
        {"SubSecTimeOriginal", "SubsecTimeOriginal"},
        {"SubSecTimeDigitized", "SubsecTimeDigitized"},
    };
    const auto it = renames.find(tagName);
    return it == renames.end() ? tagName : it->second;
}

std::string gpsKey(const std::string& tagName) {
    static const std::map<std::string, std::string, std::less<>> renames = {
        {"GPSVersionID", "GPSVersion"},
        {"GPSDestLatitudeRef", "DestLatRef"},
        {"GPSDestLatitude", "DestLat"},
        {"GPSDestLongitudeRef", "DestLongRef"},
        {"GPSDestLongitude", "DestLong"},
        {"GPSHPositioningError", "HPositioningError"},
    };
    const auto it = renames.find(tagName);
    if (it != renames.end()) return it->second;
    // The remaining GPS tags lose their prefix, so GPSLatitude becomes Latitude. The explicit
    // renames above are checked first.
    if (tagName.rfind("GPS", 0) == 0) return tagName.substr(3);
    return tagName;
}

// Degrees, minutes and seconds in decimal degrees.
std::optional<double> decimalDegrees(const Exiv2::Value& value) {
    // A single component is whole degrees; components past the third are ignored.
    if (value.count() < 1) return std::nullopt;
    double total = 0;
    const long parts = std::min<long>(value.count(), 3);
    const double scale[3] = {1.0, 60.0, 3600.0};
    for (long i = 0; i < parts; ++i) {
        const auto part = rationalAt(value, i);
        if (!part) return std::nullopt;
        // For example, 48, 51 and 30.24 give 48 + 51/60 + 30.24/3600 = 48.8584. No sign is applied
        // here, because the Ref tags are stored separately.
        total += *part / scale[i];
    }
    if (!std::isfinite(total)) return std::nullopt;
    // Rationals of seconds leave noise in the last bits (48.858399999999996);
    // 1e-10 degrees is far below any real precision.
    return std::round(total * 1e10) / 1e10;
}

std::optional<std::string> gpsTime(const Exiv2::Value& value) {
    // Needs exactly three components (hours, minutes, seconds), each in range, or the result is
    // none. 14, 5 and 9.7 give "14:05:09", since seconds are floored.
    if (value.count() != 3) return std::nullopt;
    int fields[3] = {0, 0, 0};
    const int limits[3] = {24, 60, 60};
    for (long i = 0; i < 3; ++i) {
        const auto part = rationalAt(value, i);
        if (!part || *part < 0 || *part >= limits[i]) return std::nullopt;
        fields[i] = static_cast<int>(std::floor(*part));
    }
    char text[16];
    // Each field is below 100, so the eight characters and the NUL fit in the buffer.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", fields[0], fields[1], fields[2]);
    return std::string(text);
}

void fillFromExif(const Exiv2::ExifData& exif, PropertyDictionary& tiff, PropertyDictionary& exifDictionary,
                  PropertyDictionary& gps) {
    // The Exiv2 group picks the dictionary: Image for "{TIFF}", Photo for "{Exif}", GPSInfo for
    // "{GPS}". Other groups are ignored, and a later datum with the same key overwrites an earlier
    // one.
    for (const auto& datum : exif) {
        const std::string group = datum.groupName();
        const std::string tag = datum.tagName();
        if (group == "Image") {
            bool known = false;
            for (auto key : kTiffKeys) known = known || key == tag;
            // Only the tags named in kTiffKeys are copied.
            if (!known) continue;
            if (auto v = plainExifValue(datum)) put(tiff, tag, std::move(*v));
        } else if (group == "Photo") {
            // The interoperability pointer and the maker note are left out.
            if (tag == "InteroperabilityTag" || tag == "MakerNote") continue;
            if (auto v = plainExifValue(datum)) put(exifDictionary, exifKey(tag), std::move(*v));
        } else if (group == "GPSInfo") {
            const std::string key = gpsKey(tag);
            // Coordinates become decimal degrees; a value that cannot be converted is dropped.
            if (key == "Latitude" || key == "Longitude" || key == "DestLat" || key == "DestLong") {
                if (const auto degrees = decimalDegrees(datum.value())) put(gps, key, numberValue(*degrees));
            } else if (key == "TimeStamp") {
                if (const auto time = gpsTime(datum.value())) put(gps, key, textValue(*time));
            } else if (auto v = plainExifValue(datum)) {
                put(gps, key, std::move(*v));
            }
        }
    }
}

// IPTC dataset names as the "{IPTC}" dictionary spells them.
const std::map<std::string, std::string, std::less<>>& iptcKeys() {
    // Keys are Exiv2 dataset names; values are the keys the dictionary uses.
    static const std::map<std::string, std::string, std::less<>> keys = {
        {"ObjectType", "ObjectTypeReference"},
        {"ObjectAttribute", "ObjectAttributeReference"},
        {"ObjectName", "ObjectName"},
        {"EditStatus", "EditStatus"},
        {"EditorialUpdate", "EditorialUpdate"},
        {"Urgency", "Urgency"},
        {"Subject", "SubjectReference"},
        {"Category", "Category"},
        {"SuppCategory", "SupplementalCategory"},
        {"FixtureId", "FixtureIdentifier"},
        {"Keywords", "Keywords"},
        {"LocationCode", "ContentLocationCode"},
        {"LocationName", "ContentLocationName"},
        {"ReleaseDate", "ReleaseDate"},
        {"ReleaseTime", "ReleaseTime"},
        {"ExpirationDate", "ExpirationDate"},
        {"ExpirationTime", "ExpirationTime"},
        {"SpecialInstructions", "SpecialInstructions"},
        {"ActionAdvised", "ActionAdvised"},
        {"ReferenceService", "ReferenceService"},
        {"ReferenceDate", "ReferenceDate"},
        {"ReferenceNumber", "ReferenceNumber"},
        {"DateCreated", "DateCreated"},
        {"TimeCreated", "TimeCreated"},
        {"DigitizationDate", "DigitalCreationDate"},
        {"DigitizationTime", "DigitalCreationTime"},
        {"Program", "OriginatingProgram"},
        {"ProgramVersion", "ProgramVersion"},
        {"ObjectCycle", "ObjectCycle"},
        {"Byline", "Byline"},
        {"BylineTitle", "BylineTitle"},
        {"City", "City"},
        {"SubLocation", "SubLocation"},
        {"ProvinceState", "Province/State"},
        {"CountryCode", "Country/PrimaryLocationCode"},
        {"CountryName", "Country/PrimaryLocationName"},
        {"TransmissionReference", "OriginalTransmissionReference"},
        {"Headline", "Headline"},
        {"Credit", "Credit"},
        {"Source", "Source"},
        {"Copyright", "CopyrightNotice"},
        {"Contact", "Contact"},
        {"Caption", "Caption/Abstract"},
        {"Writer", "Writer/Editor"},
        {"ImageType", "ImageType"},
        {"ImageOrientation", "ImageOrientation"},
        {"Language", "LanguageIdentifier"},
    };
    return keys;
}

// The "{IPTC}" key and repeatability of each dataset of the application
// record, by dataset number (looking names up per value is slow).
struct IptcDataSetInfo {
    const std::string* key = nullptr;
    bool repeatable = false;
};

const std::array<IptcDataSetInfo, 256>& iptcDataSets() {
    // Built once on first use through static initialisation and indexed by dataset number. A
    // number whose Exiv2 name is not in iptcKeys keeps a null key and is skipped later.
    static const std::array<IptcDataSetInfo, 256> table = [] {
        std::array<IptcDataSetInfo, 256> out{};
        const auto& keys = iptcKeys();
        for (int number = 0; number < 256; ++number) {
            const auto n = static_cast<uint16_t>(number);
            const std::string name = Exiv2::IptcDataSets::dataSetName(n, Exiv2::IptcDataSets::application2);
            const auto it = keys.find(name);
            if (it == keys.end()) continue;
            // Points into the static map, so the pointer stays valid for the life of the process.
            out[static_cast<size_t>(number)] = {&it->second, Exiv2::IptcDataSets::dataSetRepeatable(
                                                                 n, Exiv2::IptcDataSets::application2)};
        }
        return out;
    }();
    return table;
}

// One IPTC dataset: record, dataset number and its bytes as text.
struct IptcEntry {
    uint16_t record;
    uint16_t dataset;
    std::string text;
};

std::vector<IptcEntry> iptcEntries(const Exiv2::IptcData& iptc) {
    std::vector<IptcEntry> entries;
    entries.reserve(iptc.size());
    // Values go through valueText, so string datasets are cut at their first NUL.
    for (const auto& datum : iptc) entries.push_back({datum.record(), datum.tag(), valueText(datum.value())});
    return entries;
}

// The datasets of an IPTC (IIM) block: 0x1C, record, dataset, a two-byte
// big-endian length (or a length of lengths when its top bit is set), data.
// Bytes that do not start a dataset are skipped, as the library does.
std::vector<IptcEntry> iptcEntries(const uint8_t* data, size_t size) {
    std::vector<IptcEntry> entries;
    size_t at = 0;
    // Five bytes are needed for the tag marker, record, dataset and length.
    while (at < size && size - at >= 5) {
        if (data[at] != 0x1C) {
            // Bytes that are not the 0x1C tag marker are stepped over one at a time.
            ++at;
            continue;
        }
        const uint8_t record = data[at + 1];
        const uint8_t dataset = data[at + 2];
        // For example, 1C 02 19 00 05 followed by five bytes is record 2, dataset 25, length 5.
        size_t length = (size_t{data[at + 3]} << 8) | data[at + 4];
        at += 5;
        // When the top bit is set, the low 15 bits say how many big-endian length bytes follow, at
        // most four; 80 04 reads a four-byte length.
        if (length & 0x8000) {
            const size_t lengthOfLength = length & 0x7FFF;
            if (lengthOfLength > 4 || lengthOfLength > size - at) break;
            length = 0;
            for (size_t i = 0; i < lengthOfLength; ++i) length = (length << 8) | data[at + i];
            at += lengthOfLength;
        }
        // A dataset that runs past the end stops the walk; the entries before it are kept.
        if (length > size - at) break;
        const char* text = reinterpret_cast<const char*>(data + at);
        // The text ends at the first NUL inside the dataset.
        entries.push_back({record, dataset, std::string(text, strnlen(text, length))});
        at += length;
    }
    return entries;
}

bool iptcIsUtf8(const std::vector<IptcEntry>& entries) {
    for (const auto& entry : entries) {
        // Envelope record, dataset 90: the coded character set.
        if (entry.record != Exiv2::IptcDataSets::envelope || entry.dataset != 90) continue;
        // ESC % G (and the ESC % / G, I forms of ISO 2022) mean UTF-8.
        return entry.text == "\x1b%G" || entry.text == "\x1b%/G" || entry.text == "\x1b%/I";
    }
    // Only the first envelope dataset 90 decides. Without one, the texts are treated as not marked
    // UTF-8.
    return false;
}

void fillFromIptc(std::vector<IptcEntry> entries, PropertyDictionary& dictionary) {
    if (entries.empty()) return;
    // The coded character set applies to the whole block, so it is settled before any dataset is
    // read.
    const bool utf8 = iptcIsUtf8(entries);
    const auto& dataSets = iptcDataSets();
    for (auto& entry : entries) {
        // Only the application record is shown; the size test keeps the index inside the 256-entry
        // table.
        if (entry.record != Exiv2::IptcDataSets::application2 || entry.dataset > 255) continue;
        const IptcDataSetInfo& info = dataSets[entry.dataset];
        if (info.key == nullptr) continue;
        // Text not marked as UTF-8 goes through decodeUnmarkedIptcText; UTF-8 text is taken as it
        // is.
        std::string text = utf8 ? std::move(entry.text) : decodeUnmarkedIptcText(entry.text);
        if (info.repeatable) {
            PropertyValue* existing = nullptr;
            // The last entry with the key is the one used.
            for (auto& item : dictionary) {
                if (item.key == *info.key) existing = &item.value;
            }
            // A repeat is appended to the existing list; an existing value that is not a list is
            // replaced by a one-item list.
            if (existing != nullptr && existing->texts() != nullptr) {
                std::get<std::vector<std::string>>(existing->value).push_back(std::move(text));
            } else {
                put(dictionary, *info.key, PropertyValue{std::vector<std::string>{std::move(text)}});
            }
        } else {
            // For a non-repeatable dataset, the last occurrence wins.
            put(dictionary, *info.key, textValue(std::move(text)));
        }
    }
}

// XMP as a file holds it: already decoded by the library, or a packet that is
// decoded only when a key is needed (decoding XMP costs more than all the rest
// of a read, and the toolkit serialises it process-wide).
struct XmpSource {
    // When set, the library's decoded data is used and packet is ignored.
    const Exiv2::XmpData* decoded = nullptr;
    // Set instead of decoded; the packet is decoded here only when a missing key needs it.
    const std::string* packet = nullptr;
};

struct XmpEquivalent {
    const char* iptcKey;
    const char* xmpKey;
    const char* localName;  // the property's name inside the packet
};

// The six IPTC keys that are filled from XMP when the IPTC block lacks them.
const XmpEquivalent kXmpEquivalents[] = {
    {"Keywords", "Xmp.dc.subject", "subject"},
    {"Caption/Abstract", "Xmp.dc.description", "description"},
    {"SubLocation", "Xmp.iptc.Location", "Location"},
    {"City", "Xmp.photoshop.City", "City"},
    {"Province/State", "Xmp.photoshop.State", "State"},
    {"Country/PrimaryLocationName", "Xmp.photoshop.Country", "Country"},
};

// True when the packet may hold a property of that name: ":name" followed by
// no further name character, and not the packet's own "rdf:" elements.
bool mentionsProperty(const std::string& packet, std::string_view name) {
    const std::string needle = ":" + std::string(name);
    // Every occurrence is checked; the first one that ends the name and is not preceded by "rdf"
    // answers true.
    for (size_t at = packet.find(needle); at != std::string::npos; at = packet.find(needle, at + 1)) {
        const size_t after = at + needle.size();
        // The end of the packet counts as the end of a name.
        const char next = after < packet.size() ? packet[after] : '>';
        // For "City", "photoshop:City>" matches but "photoshop:CityCode" does not, because C
        // continues the name.
        const bool nameGoesOn = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') ||
                                (next >= '0' && next <= '9') || next == '_' || next == '-' || next == '.';
        const bool rdf = at >= 3 && packet.compare(at - 3, 3, "rdf") == 0;
        // A false answer lets the caller skip decoding. A true one may still find nothing once the
        // packet is decoded.
        if (!nameGoesOn && !rdf) return true;
    }
    return false;
}

// IPTC keys that files without IPTC carry in XMP (HEIC files among them).
void fillIptcFromXmp(const XmpSource& source, PropertyDictionary& dictionary) {
    std::vector<const XmpEquivalent*> missing;
    for (const auto& eq : kXmpEquivalents) {
        // IPTC already read from the IIM block wins; only keys that are absent are looked up in
        // XMP.
        if (findProperty(dictionary, eq.iptcKey) == nullptr) missing.push_back(&eq);
    }
    if (missing.empty()) return;

    Exiv2::XmpData decodedHere;
    const Exiv2::XmpData* xmp = source.decoded;
    if (xmp == nullptr) {
        // No packet, or an empty one, means there is no XMP to read.
        if (source.packet == nullptr || source.packet->empty()) return;
        bool mentioned = false;
        // A cheap text scan comes first, so a packet that names none of the missing properties is
        // never decoded.
        for (const auto* eq : missing) mentioned = mentioned || mentionsProperty(*source.packet, eq->localName);
        if (!mentioned) return;
        if (!decodeXmp(decodedHere, *source.packet)) return;
        xmp = &decodedHere;
    }
    if (xmp->empty()) return;

    for (const auto* eq : missing) {
        const auto it = xmp->findKey(Exiv2::XmpKey(eq->xmpKey));
        if (it == xmp->end()) continue;
        const Exiv2::Value& value = it->value();
        if (const auto* lang = dynamic_cast<const Exiv2::LangAltValue*>(&value)) {
            if (lang->value_.empty()) continue;
            const auto def = lang->value_.find("x-default");
            // The x-default entry when there is one, otherwise the first entry in the value's map
            // order.
            put(dictionary, eq->iptcKey, textValue(def != lang->value_.end() ? def->second : lang->value_.begin()->second));
        } else if (const auto* array = dynamic_cast<const Exiv2::XmpArrayValue*>(&value)) {
            std::vector<std::string> items;
            // Each array item becomes one text in a list, the same form repeatable IPTC datasets
            // take.
            for (long i = 0; i < array->count(); ++i) items.push_back(array->toString(i));
            put(dictionary, eq->iptcKey, PropertyValue{std::move(items)});
        } else {
            // Any other kind of XMP value is stored as its text.
            put(dictionary, eq->iptcKey, textValue(value.toString()));
        }
    }
}

PropertyDictionary assemble(long width, long height, const Exiv2::ExifData& exif, std::vector<IptcEntry> iptc,
                            const XmpSource& xmp) {
    PropertyDictionary tiff, exifDictionary, gps, iptcDictionary;
    fillFromExif(exif, tiff, exifDictionary, gps);
    // IPTC is filled before XMP, so XMP only fills the gaps it leaves.
    fillFromIptc(std::move(iptc), iptcDictionary);
    fillIptcFromXmp(xmp, iptcDictionary);

    PropertyDictionary properties;
    // A size of zero or less is left out, as is any empty sub-dictionary.
    if (width > 0) properties.push_back({"PixelWidth", numberValue(static_cast<double>(width))});
    if (height > 0) properties.push_back({"PixelHeight", numberValue(static_cast<double>(height))});
    if (!tiff.empty()) properties.push_back({"{TIFF}", PropertyValue{std::move(tiff)}});
    if (!exifDictionary.empty()) properties.push_back({"{Exif}", PropertyValue{std::move(exifDictionary)}});
    if (!gps.empty()) properties.push_back({"{GPS}", PropertyValue{std::move(gps)}});
    if (!iptcDictionary.empty()) properties.push_back({"{IPTC}", PropertyValue{std::move(iptcDictionary)}});
    return properties;
}

// ---- JPEG: the metadata segments without the rest of the file -----------------

class FileReader {
public:
    // The first 16 KiB, which hold the metadata of most files, in one read
    // into a buffer each thread keeps; larger segments are read on demand.
    explicit FileReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), head_(buffer()) {
        // One pread of up to 16 KiB. A short or failed read leaves a shorter or empty head, and
        // later reads then go to the file.
        head_.resize(16 * 1024);
        const ssize_t got = fd_ < 0 ? -1 : ::pread(fd_, head_.data(), head_.size(), 0);
        head_.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    ~FileReader() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    const std::vector<uint8_t>& head() const { return head_; }

    // `size` bytes at `offset`; false when the file is shorter.
    bool read(uint64_t offset, size_t size, std::vector<uint8_t>& out) const {
        out.resize(size);
        // Served from the head when the whole range lies inside it, using a test that cannot
        // overflow; otherwise read from the file.
        if (offset <= head_.size() && size <= head_.size() - offset) {
            std::copy_n(head_.begin() + static_cast<std::ptrdiff_t>(offset), size, out.begin());
            return true;
        }
        size_t done = 0;
        while (done < size) {
            const ssize_t got = ::pread(fd_, out.data() + done, size - done, static_cast<off_t>(offset + done));
            // End of file or an error gives false.
            if (got <= 0) return false;
            done += static_cast<size_t>(got);
        }
        return true;
    }

private:
    static std::vector<uint8_t>& buffer() {
        // One buffer per thread, reused by each FileReader so its memory is kept from file to
        // file. Two FileReaders alive on one thread at the same time would share it.
        thread_local std::vector<uint8_t> head;
        return head;
    }
    int fd_ = -1;
    std::vector<uint8_t>& head_;
};

bool startsWith(const std::vector<uint8_t>& data, std::string_view prefix) {
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin(),
                                                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

bool isStartOfFrame(uint8_t marker) {
    // C0 to CF are frame headers, except C4, C8 and CC.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// None when the file is not a JPEG whose segments can be walked; the caller
// then reads it the library's way.
std::optional<PropertyDictionary> readJpeg(const std::string& path) {
    // Fills this thread's shared head buffer with the file's first bytes.
    FileReader file(path);
    if (!file.isOpen()) return std::nullopt;
    const auto& head = file.head();
    // Needs the SOI marker FF D8 and room for the first marker after it.
    if (head.size() < 4 || head[0] != 0xFF || head[1] != 0xD8) return std::nullopt;

    static constexpr std::string_view kExif("Exif\0\0", 6);
    static constexpr std::string_view kXmp("http://ns.adobe.com/xap/1.0/\0", 29);
    static constexpr std::string_view kPhotoshop("Photoshop 3.0\0", 14);

    // Only the first EXIF segment and the first XMP packet are used; all Photoshop segments are
    // joined together.
    bool haveExif = false;
    Exiv2::ExifData exif;
    std::vector<uint8_t> photoshop, segment, header;
    std::string xmpPacket;
    long width = 0, height = 0;
    uint64_t offset = 2;
    for (int segments = 0; segments < 4096; ++segments) {
        if (!file.read(offset, 2, header)) return std::nullopt;
        if (header[0] != 0xFF) return std::nullopt;
        const uint8_t marker = header[1];
        // 0xFF in the code position is a fill byte: the scan moves ahead one byte and reads two
        // again.
        if (marker == 0xFF) {  // fill byte
            offset += 1;
            continue;
        }
        // SOI, TEM and restart markers carry no length field.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            offset += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) break;  // image data or end: no metadata follows
        if (!file.read(offset + 2, 2, header)) return std::nullopt;
        const size_t length = (size_t{header[0]} << 8) | header[1];
        // A length below 2 cannot cover its own field, so the file is left to the library.
        if (length < 2) return std::nullopt;
        // For example, a segment at offset 2 with length 0x0010 has its 14 data bytes at 6 to 19,
        // and the next marker at 20.
        const uint64_t payload = offset + 4;
        const size_t size = length - 2;
        // Only APP1 and APP13 segments are read whole; all other segments are skipped by their
        // length.
        if (marker == 0xE1 || marker == 0xED) {
            if (!file.read(payload, size, segment)) return std::nullopt;
            if (marker == 0xE1 && !haveExif && startsWith(segment, kExif)) {
                haveExif = true;
                // Decoded only when an 8-byte TIFF header can follow the 6-byte header. A shorter
                // segment still counts as the EXIF segment, so later ones are ignored.
                if (segment.size() >= kExif.size() + 8) {
                    decodeExif(exif, segment.data() + kExif.size(), segment.size() - kExif.size());
                }
            } else if (marker == 0xE1 && xmpPacket.empty() && startsWith(segment, kXmp)) {
                xmpPacket.assign(reinterpret_cast<const char*>(segment.data()) + kXmp.size(), size - kXmp.size());
            } else if (marker == 0xED && startsWith(segment, kPhotoshop)) {
                // The Photoshop payload may span several APP13 segments, so the pieces are joined
                // in file order.
                photoshop.insert(photoshop.end(), segment.begin() + static_cast<std::ptrdiff_t>(kPhotoshop.size()),
                                 segment.end());
            }
        } else if (isStartOfFrame(marker) && size >= 5 && height == 0) {
            // The SOF payload holds a precision byte, then height and width as big-endian 16-bit
            // values; only the first frame header counts.
            if (!file.read(payload, 5, segment)) return std::nullopt;
            height = (long{segment[1]} << 8) | segment[2];
            width = (long{segment[3]} << 8) | segment[4];
        }
        // payload + size equals offset + 2 + length, which is where the next marker starts.
        offset = payload + size;
    }

    std::vector<IptcEntry> iptc;
    if (!photoshop.empty()) {
        const Exiv2::byte* current = photoshop.data();
        const Exiv2::byte* end = photoshop.data() + photoshop.size();
        const Exiv2::byte* record = nullptr;
        uint32_t sizeHeader = 0, sizeIptc = 0;
        // locateIptcIrb returns 0 for as long as it finds another IPTC resource; that resource's
        // data follows a header of sizeHeader bytes.
        while (current < end && Exiv2::Photoshop::locateIptcIrb(current, static_cast<long>(end - current), &record,
                                                                &sizeHeader, &sizeIptc) == 0) {
            // A resource that claims more bytes than remain ends the search.
            if (record + sizeHeader + sizeIptc > end) break;
            auto more = iptcEntries(record + sizeHeader, sizeIptc);
            std::move(more.begin(), more.end(), std::back_inserter(iptc));
            // Resource data is padded to an even length, so an odd size skips one more byte.
            current = record + sizeHeader + sizeIptc + (sizeIptc & 1);
        }
    }
    XmpSource xmp;
    // Only the packet is passed, so the XMP is decoded only when fillIptcFromXmp needs it.
    xmp.packet = &xmpPacket;
    return assemble(width, height, exif, std::move(iptc), xmp);
}

// ---- HEIC/HEIF through libheif -----------------------------------------------

struct HeifContext {
    // May be null when allocation fails, which readHeif checks.
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    // Releases the handle before the context it came from.
    ~HeifContext() {
        if (handle != nullptr) heif_image_handle_release(handle);
        if (context != nullptr) heif_context_free(context);
    }
};

bool looksLikeHeif(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<char, 16> head{};
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    const auto got = in.gcount();
    // Needs at least 12 bytes with "ftyp" at bytes 4 to 7, the type of the file's first box.
    if (got < 12 || std::string_view(head.data() + 4, 4) != "ftyp") return false;
    const auto kind = heif_check_filetype(reinterpret_cast<const uint8_t*>(head.data()), static_cast<int>(got));
    // Both supported and unsupported HEIF kinds pass; the libheif read that follows decides
    // whether the file can be used.
    return kind == heif_filetype_yes_supported || kind == heif_filetype_yes_unsupported;
}

std::vector<std::vector<uint8_t>> heifBlocks(const heif_image_handle* handle, const char* type,
                                             const char* contentType) {
    std::vector<std::vector<uint8_t>> blocks;
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
    // A count of zero or less means there are no blocks.
    if (count <= 0) return blocks;
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    const int listed = heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
    // Only the IDs that libheif actually listed are used.
    for (int i = 0; i < listed; ++i) {
        if (contentType != nullptr) {
            const char* ct = heif_image_handle_get_metadata_content_type(handle, ids[static_cast<size_t>(i)]);
            if (ct == nullptr || std::string_view(ct) != contentType) continue;
        }
        const size_t size = heif_image_handle_get_metadata_size(handle, ids[static_cast<size_t>(i)]);
        // Empty blocks and blocks over 64 MiB are skipped.
        if (size == 0 || size > (64u << 20)) continue;
        std::vector<uint8_t> data(size);
        // A block that fails to read is skipped rather than ending the read.
        if (heif_image_handle_get_metadata(handle, ids[static_cast<size_t>(i)], data.data()).code != heif_error_Ok) {
            continue;
        }
        blocks.push_back(std::move(data));
    }
    return blocks;
}

std::optional<PropertyDictionary> readHeif(const std::string& path) {
    HeifContext heif;
    if (heif.context == nullptr) return std::nullopt;
    if (heif_context_read_from_file(heif.context, path.c_str(), nullptr).code != heif_error_Ok) return std::nullopt;
    if (heif_context_get_primary_image_handle(heif.context, &heif.handle).code != heif_error_Ok) return std::nullopt;

    Exiv2::ExifData exif;
    for (const auto& block : heifBlocks(heif.handle, "Exif", nullptr)) {
        // A 4-byte big-endian offset from its end to the TIFF header comes first.
        if (block.size() < 4) continue;
        const uint32_t offset = (uint32_t{block[0]} << 24) | (uint32_t{block[1]} << 16) | (uint32_t{block[2]} << 8) |
                                uint32_t{block[3]};
        // Tested against the size minus 4, so a huge offset cannot wrap.
        if (offset > block.size() - 4) continue;
        // For example, a 100-byte block with offset 6 puts the TIFF header at 10 and leaves 90
        // bytes.
        const size_t start = 4 + offset;
        // At least the 8-byte TIFF header must remain.
        if (block.size() - start < 8) continue;
        decodeExif(exif, block.data() + start, block.size() - start);
        // Only the first usable EXIF block is decoded.
        break;
    }
    std::string xmpPacket;
    // The XMP is the first mime block whose content type is application/rdf+xml.
    for (const auto& block : heifBlocks(heif.handle, "mime", "application/rdf+xml")) {
        xmpPacket.assign(reinterpret_cast<const char*>(block.data()), block.size());
        break;
    }
    XmpSource xmp;
    xmp.packet = &xmpPacket;
    // No IIM block is read from HEIF files, so their IPTC keys come only from XMP.
    return assemble(heif_image_handle_get_width(heif.handle), heif_image_handle_get_height(heif.handle), exif, {},
                    xmp);
}

// ---- exiv2 set-up -----------------------------------------------------------

std::mutex& xmpMutex() {
    static std::mutex mutex;
    return mutex;
}

// The callback Exiv2 calls around its use of the XMP toolkit, so all threads share one mutex for
// it.
void xmpLock(void*, bool lock) {
    if (lock) {
        xmpMutex().lock();
    } else {
        xmpMutex().unlock();
    }
}

// The lines the library logs while this thread reads one file.
thread_local std::vector<std::string>* linesOfRead = nullptr;

// Exiv2's log handler strips trailing newlines and tags each line by level. While an Exiv2ReadLog
// is active on this thread the line is kept for it; otherwise the line is printed at once.
void exiv2Log(int level, const char* message) {
    std::string line = message == nullptr ? std::string() : std::string(message);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    line = (level >= Exiv2::LogMsg::error ? "Exiv2 error: " : "Exiv2 warning: ") + line;
    if (linesOfRead != nullptr) {
        linesOfRead->push_back(std::move(line));
    } else {
        printLine(line);
    }
}


// Guards the one-time Exiv2 set-up in initializeImageProperties.
std::once_flag initializeOnce;

std::mutex& sourceMutex() {
    static std::mutex mutex;
    return mutex;
}
// Every source ever installed stays alive, so a reference handed out earlier
// never dangles while another thread installs a new one.
std::vector<std::shared_ptr<const ImagePropertiesSource>>& installedSources() {
    // The Exiv2 reader is the first and default source; the most recently installed source is the
    // active one.
    static std::vector<std::shared_ptr<const ImagePropertiesSource>> sources{
        std::make_shared<Exiv2ImageProperties>()};
    return sources;
}

// The image at `path` with its metadata read; throws what the library throws.
// A FileIo of our own: the path is always a local file, never a URL that the
// library would fetch. The library's 0.27 interface takes and gives std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::unique_ptr<Exiv2::Image> openedImage(const std::string& path) {
    Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(path));
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
    if (image.get() == nullptr) return nullptr;
    image->readMetadata();
    // Ownership moves from the library's auto_ptr to a unique_ptr.
    return std::unique_ptr<Exiv2::Image>(image.release());
}
#pragma GCC diagnostic pop

}  // namespace

// Saves the enclosing log, if any, and routes this thread's library messages into lines_ until
// destruction.
Exiv2ReadLog::Exiv2ReadLog(std::string path) : path_(std::move(path)), outer_(linesOfRead) { linesOfRead = &lines_; }

Exiv2ReadLog::~Exiv2ReadLog() {
    // The enclosing log, or direct printing, takes over again.
    linesOfRead = outer_;
    if (lines_.empty()) return;
    static std::mutex mutex;
    // Lines already printed, shared by all threads for the life of the process, so the same line
    // with the same path is printed only once.
    static std::set<std::string> logged;
    std::vector<std::string> fresh;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& line : lines_) {
            // The path is appended before the duplicate test, so the same message about two
            // different files is printed twice.
            line += " (" + path_ + ")";
            if (logged.insert(line).second) fresh.push_back(line);
        }
    }
    // Printed after the lock is released.
    for (const auto& line : fresh) printLine(line);
}

void initializeImageProperties() {
    std::call_once(initializeOnce, [] {
        // Builds the IPTC table here, as part of the one-time set-up.
        iptcDataSets();
        // Exiv2 passes on only messages at error level or above, so warnings are not reported.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::error);
        Exiv2::LogMsg::setHandler(exiv2Log);
        Exiv2::XmpParser::initialize(xmpLock, nullptr);
        // Lets Exiv2 open BMFF-based files.
        Exiv2::enableBMFF(true);
    });
}

std::optional<PropertyDictionary> Exiv2ImageProperties::copyPropertiesAtIndex0(const std::string& path) const {
    initializeImageProperties();
    std::error_code ec;
    // An empty path, a file that is not regular or a failed status check gives none.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec) || ec) return std::nullopt;
    const Exiv2ReadLog log(path);
    try {
        // The JPEG reader goes first; none means the file is not a walkable JPEG, and the next
        // reader is tried.
        if (auto jpeg = readJpeg(path)) return jpeg;
        if (looksLikeHeif(path)) {
            // A HEIF file that libheif cannot read falls through to Exiv2.
            if (auto heif = readHeif(path)) return heif;
        }
        auto image = openedImage(path);
        if (!image) return std::nullopt;
        XmpSource xmp;
        // A packet the library refused is read here again, repeats dropped.
        if (image->xmpData().empty() && !image->xmpPacket().empty()) {
            xmp.packet = &image->xmpPacket();
        } else {
            // Otherwise the library's decoded XMP is used as it is, whether empty or not.
            xmp.decoded = &image->xmpData();
        }
        return assemble(image->pixelWidth(), image->pixelHeight(), image->exifData(), iptcEntries(image->iptcData()),
                        xmp);
    } catch (const std::exception&) {
        // Any exception from the readers gives none.
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

const ImagePropertiesSource& imageProperties() {
    std::lock_guard<std::mutex> lock(sourceMutex());
    // Returns the latest source; the shared_ptr kept in installedSources keeps it alive after the
    // lock is released.
    return *installedSources().back();
}

void setImageProperties(std::shared_ptr<const ImagePropertiesSource> source) {
    // A null source is ignored, so the active source stays in place.
    if (!source) return;
    std::lock_guard<std::mutex> lock(sourceMutex());
    installedSources().push_back(std::move(source));
}

std::optional<std::vector<StoredIptcDataset>> readStoredIptcDatasets(const std::string& path) {
    initializeImageProperties();
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec) || ec) return std::nullopt;
    const Exiv2ReadLog log(path);
    try {
        auto image = openedImage(path);
        if (!image) return std::nullopt;
        std::vector<StoredIptcDataset> datasets;
        for (const auto& datum : image->iptcData()) {
            const Exiv2::Value& value = datum.value();
            // Holds each dataset's raw bytes, with numeric values copied in big-endian order.
            std::string bytes(static_cast<std::size_t>(value.size()), '\0');
            // An empty value has nothing to copy.
            if (!bytes.empty()) value.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::bigEndian);
            // Record and dataset numbers are narrowed to one byte each.
            datasets.push_back({static_cast<std::uint8_t>(datum.record()), static_cast<std::uint8_t>(datum.tag()),
                                std::move(bytes)});
        }
        return datasets;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace zt
