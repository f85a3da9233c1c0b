#include "platform/exiv2/ImageProperties.h"

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/base/PrintLine.h"

namespace zt {

const PropertyValue* findProperty(const PropertyDictionary& dictionary, const std::string& key) {
    for (const auto& entry : dictionary) {
        if (entry.key == key) return &entry.value;
    }
    return nullptr;
}

namespace {

// ---- small helpers --------------------------------------------------------

void put(PropertyDictionary& dictionary, std::string key, PropertyValue value) {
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

bool isAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

std::string latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (unsigned char c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// ASCII texts of EXIF may carry padding NULs or blanks at the end.
std::string trimmedAscii(std::string text) {
    while (!text.empty() && (text.back() == '\0')) text.pop_back();
    return text;
}

// One rational as a double; none for a zero denominator or a non-finite result.
std::optional<double> rationalAt(const Exiv2::Value& value, long n) {
    if (n >= value.count()) return std::nullopt;
    const Exiv2::TypeId type = value.typeId();
    if (type == Exiv2::unsignedRational || type == Exiv2::signedRational) {
        const Exiv2::Rational r = value.toRational(n);
        if (r.second == 0) return std::nullopt;
        double d = 0;
        if (type == Exiv2::unsignedRational) {
            const Exiv2::URational u = static_cast<const Exiv2::URationalValue&>(value).value_.at(static_cast<size_t>(n));
            if (u.second == 0) return std::nullopt;
            d = static_cast<double>(u.first) / static_cast<double>(u.second);
        } else {
            d = static_cast<double>(r.first) / static_cast<double>(r.second);
        }
        if (!std::isfinite(d)) return std::nullopt;
        return d;
    }
    const double d = static_cast<double>(value.toFloat(n));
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
    if (type == Exiv2::asciiString) return textValue(trimmedAscii(value.toString()));
    if (type == Exiv2::comment) {
        const auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&value);
        if (comment == nullptr) return std::nullopt;
        return textValue(trimmedAscii(comment->comment()));
    }
    if (isNumericType(type)) {
        if (value.count() == 1) {
            const auto number = rationalAt(value, 0);
            if (!number) return std::nullopt;
            return numberValue(*number);
        }
        return otherValue("numbers");
    }
    return otherValue("data");
}

// ---- the dictionaries -----------------------------------------------------

// The keys of the "{TIFF}" dictionary (from IFD0).
const std::array<std::string_view, 20> kTiffKeys = {
    "Compression", "PhotometricInterpretation", "DocumentName", "ImageDescription", "Make",
    "Model", "Orientation", "XResolution", "YResolution", "ResolutionUnit",
    "Software", "TransferFunction", "DateTime", "Artist", "HostComputer",
    "Copyright", "WhitePoint", "PrimaryChromaticities", "TileWidth", "TileLength"};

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
    if (tagName.rfind("GPS", 0) == 0) return tagName.substr(3);
    return tagName;
}

// Degrees, minutes and seconds in decimal degrees.
std::optional<double> decimalDegrees(const Exiv2::Value& value) {
    if (value.count() < 1) return std::nullopt;
    double total = 0;
    const long parts = std::min<long>(value.count(), 3);
    const double scale[3] = {1.0, 60.0, 3600.0};
    for (long i = 0; i < parts; ++i) {
        const auto part = rationalAt(value, i);
        if (!part) return std::nullopt;
        total += *part / scale[i];
    }
    if (!std::isfinite(total)) return std::nullopt;
    // Rationals of seconds leave noise in the last bits (48.858399999999996);
    // 1e-10 degrees is far below any real precision.
    return std::round(total * 1e10) / 1e10;
}

std::optional<std::string> gpsTime(const Exiv2::Value& value) {
    if (value.count() != 3) return std::nullopt;
    int fields[3] = {0, 0, 0};
    const int limits[3] = {24, 60, 60};
    for (long i = 0; i < 3; ++i) {
        const auto part = rationalAt(value, i);
        if (!part || *part < 0 || *part >= limits[i]) return std::nullopt;
        fields[i] = static_cast<int>(std::floor(*part));
    }
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", fields[0], fields[1], fields[2]);
    return std::string(text);
}

void fillFromExif(const Exiv2::ExifData& exif, PropertyDictionary& tiff, PropertyDictionary& exifDictionary,
                  PropertyDictionary& gps) {
    for (const auto& datum : exif) {
        const std::string group = datum.groupName();
        const std::string tag = datum.tagName();
        if (group == "Image") {
            bool known = false;
            for (auto key : kTiffKeys) known = known || key == tag;
            if (!known) continue;
            if (auto v = plainExifValue(datum)) put(tiff, tag, std::move(*v));
        } else if (group == "Photo") {
            if (tag == "InteroperabilityTag" || tag == "MakerNote") continue;
            if (auto v = plainExifValue(datum)) put(exifDictionary, exifKey(tag), std::move(*v));
        } else if (group == "GPSInfo") {
            const std::string key = gpsKey(tag);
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

bool iptcIsUtf8(const Exiv2::IptcData& iptc) {
    const auto it = iptc.findKey(Exiv2::IptcKey("Iptc.Envelope.CharacterSet"));
    if (it == iptc.end()) return false;
    const std::string marker = it->value().toString();
    // ESC % G (and the ESC % / G, I forms of ISO 2022) mean UTF-8.
    return marker == "\x1b%G" || marker == "\x1b%/G" || marker == "\x1b%/I";
}

void fillFromIptc(const Exiv2::IptcData& iptc, PropertyDictionary& dictionary) {
    if (iptc.empty()) return;
    const bool utf8 = iptcIsUtf8(iptc);
    const auto decode = [utf8](std::string text) {
        if (utf8 || isAscii(text)) return text;
        return latin1ToUtf8(text);
    };
    const auto& keys = iptcKeys();
    for (const auto& datum : iptc) {
        if (datum.record() != Exiv2::IptcDataSets::application2) continue;
        const auto name = keys.find(datum.tagName());
        if (name == keys.end()) continue;
        std::string text = decode(datum.toString());
        if (Exiv2::IptcDataSets::dataSetRepeatable(datum.tag(), datum.record())) {
            PropertyValue* existing = nullptr;
            for (auto& entry : dictionary) {
                if (entry.key == name->second) existing = &entry.value;
            }
            if (existing != nullptr && existing->texts() != nullptr) {
                std::get<std::vector<std::string>>(existing->value).push_back(std::move(text));
            } else {
                put(dictionary, name->second, PropertyValue{std::vector<std::string>{std::move(text)}});
            }
        } else {
            put(dictionary, name->second, textValue(std::move(text)));
        }
    }
}

// IPTC keys that files without IPTC carry in XMP (HEIC files among them).
void fillIptcFromXmp(const Exiv2::XmpData& xmp, PropertyDictionary& dictionary) {
    if (xmp.empty()) return;
    struct Equivalent {
        const char* iptcKey;
        const char* xmpKey;
    };
    static const Equivalent equivalents[] = {
        {"Keywords", "Xmp.dc.subject"},
        {"Caption/Abstract", "Xmp.dc.description"},
        {"SubLocation", "Xmp.iptc.Location"},
        {"City", "Xmp.photoshop.City"},
        {"Province/State", "Xmp.photoshop.State"},
        {"Country/PrimaryLocationName", "Xmp.photoshop.Country"},
    };
    for (const auto& eq : equivalents) {
        if (findProperty(dictionary, eq.iptcKey) != nullptr) continue;
        const auto it = xmp.findKey(Exiv2::XmpKey(eq.xmpKey));
        if (it == xmp.end()) continue;
        const Exiv2::Value& value = it->value();
        if (const auto* lang = dynamic_cast<const Exiv2::LangAltValue*>(&value)) {
            if (lang->value_.empty()) continue;
            const auto def = lang->value_.find("x-default");
            put(dictionary, eq.iptcKey, textValue(def != lang->value_.end() ? def->second : lang->value_.begin()->second));
        } else if (const auto* array = dynamic_cast<const Exiv2::XmpArrayValue*>(&value)) {
            std::vector<std::string> items;
            for (long i = 0; i < array->count(); ++i) items.push_back(array->toString(i));
            put(dictionary, eq.iptcKey, PropertyValue{std::move(items)});
        } else {
            put(dictionary, eq.iptcKey, textValue(value.toString()));
        }
    }
}

PropertyDictionary assemble(long width, long height, const Exiv2::ExifData& exif, const Exiv2::IptcData* iptc,
                            const Exiv2::XmpData& xmp) {
    PropertyDictionary tiff, exifDictionary, gps, iptcDictionary;
    fillFromExif(exif, tiff, exifDictionary, gps);
    if (iptc != nullptr) fillFromIptc(*iptc, iptcDictionary);
    fillIptcFromXmp(xmp, iptcDictionary);

    PropertyDictionary properties;
    if (width > 0) properties.push_back({"PixelWidth", numberValue(static_cast<double>(width))});
    if (height > 0) properties.push_back({"PixelHeight", numberValue(static_cast<double>(height))});
    if (!tiff.empty()) properties.push_back({"{TIFF}", PropertyValue{std::move(tiff)}});
    if (!exifDictionary.empty()) properties.push_back({"{Exif}", PropertyValue{std::move(exifDictionary)}});
    if (!gps.empty()) properties.push_back({"{GPS}", PropertyValue{std::move(gps)}});
    if (!iptcDictionary.empty()) properties.push_back({"{IPTC}", PropertyValue{std::move(iptcDictionary)}});
    return properties;
}

// ---- HEIC/HEIF through libheif -----------------------------------------------

struct HeifContext {
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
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
    if (got < 12 || std::string_view(head.data() + 4, 4) != "ftyp") return false;
    const auto kind = heif_check_filetype(reinterpret_cast<const uint8_t*>(head.data()), static_cast<int>(got));
    return kind == heif_filetype_yes_supported || kind == heif_filetype_yes_unsupported;
}

std::vector<std::vector<uint8_t>> heifBlocks(const heif_image_handle* handle, const char* type,
                                             const char* contentType) {
    std::vector<std::vector<uint8_t>> blocks;
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
    if (count <= 0) return blocks;
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    const int listed = heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
    for (int i = 0; i < listed; ++i) {
        if (contentType != nullptr) {
            const char* ct = heif_image_handle_get_metadata_content_type(handle, ids[static_cast<size_t>(i)]);
            if (ct == nullptr || std::string_view(ct) != contentType) continue;
        }
        const size_t size = heif_image_handle_get_metadata_size(handle, ids[static_cast<size_t>(i)]);
        if (size == 0 || size > (64u << 20)) continue;
        std::vector<uint8_t> data(size);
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
        if (offset > block.size() - 4) continue;
        const size_t start = 4 + offset;
        if (block.size() - start < 8) continue;
        Exiv2::ExifParser::decode(exif, block.data() + start, static_cast<uint32_t>(block.size() - start));
        break;
    }
    Exiv2::XmpData xmp;
    for (const auto& block : heifBlocks(heif.handle, "mime", "application/rdf+xml")) {
        const std::string packet(reinterpret_cast<const char*>(block.data()), block.size());
        if (Exiv2::XmpParser::decode(xmp, packet) == 0) break;
        xmp.clear();
    }
    return assemble(heif_image_handle_get_width(heif.handle), heif_image_handle_get_height(heif.handle), exif,
                    nullptr, xmp);
}

// ---- exiv2 set-up -----------------------------------------------------------

std::mutex& xmpMutex() {
    static std::mutex mutex;
    return mutex;
}

void xmpLock(void*, bool lock) {
    if (lock) {
        xmpMutex().lock();
    } else {
        xmpMutex().unlock();
    }
}

void exiv2Log(int level, const char* message) {
    std::string line = message == nullptr ? std::string() : std::string(message);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    printLine((level >= Exiv2::LogMsg::error ? "Exiv2 error: " : "Exiv2 warning: ") + line);
}

std::once_flag initializeOnce;

std::mutex& sourceMutex() {
    static std::mutex mutex;
    return mutex;
}
// Every source ever installed stays alive, so a reference handed out earlier
// never dangles while another thread installs a new one.
std::vector<std::shared_ptr<const ImagePropertiesSource>>& installedSources() {
    static std::vector<std::shared_ptr<const ImagePropertiesSource>> sources{
        std::make_shared<Exiv2ImageProperties>()};
    return sources;
}

}  // namespace

void initializeImageProperties() {
    std::call_once(initializeOnce, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::error);
        Exiv2::LogMsg::setHandler(exiv2Log);
        Exiv2::XmpParser::initialize(xmpLock, nullptr);
        Exiv2::enableBMFF(true);
    });
}

std::optional<PropertyDictionary> Exiv2ImageProperties::copyPropertiesAtIndex0(const std::string& path) const {
    initializeImageProperties();
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec) || ec) return std::nullopt;
    try {
        if (looksLikeHeif(path)) {
            if (auto heif = readHeif(path)) return heif;
        }
        // A FileIo of our own: the path is always a local file, never a URL
        // that the library would fetch.
        Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(path));
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
        if (image.get() == nullptr) return std::nullopt;
        image->readMetadata();
        return assemble(image->pixelWidth(), image->pixelHeight(), image->exifData(), &image->iptcData(),
                        image->xmpData());
    } catch (const std::exception&) {
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

const ImagePropertiesSource& imageProperties() {
    std::lock_guard<std::mutex> lock(sourceMutex());
    return *installedSources().back();
}

void setImageProperties(std::shared_ptr<const ImagePropertiesSource> source) {
    if (!source) return;
    std::lock_guard<std::mutex> lock(sourceMutex());
    installedSources().push_back(std::move(source));
}

}  // namespace zt
