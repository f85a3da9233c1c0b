// The image-properties layer over the tiny real fixtures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>

#include "platform/base/PrintLine.h"
#include "platform/exiv2/ImageProperties.h"
#include "platform/exiv2/RepeatedXmpProperties.h"
#include "tests/metadata/reading/XmpJpeg.h"

namespace zt {
namespace {

// Joins the fixture folder, given at build time as ZT_FIXTURES, with the file name; nothing checks
// that the file exists, which the missing-file case below relies on.
std::string fixture(const std::string& name) { return std::string(ZT_FIXTURES) + "/" + name; }

// Gives null both when the name is absent and when the value's dictionary() is null, so callers
// can assert once on the result.
const PropertyDictionary* dictionaryOf(const PropertyDictionary& properties, const std::string& name) {
    const PropertyValue* value = findProperty(properties, name);
    return value == nullptr ? nullptr : value->dictionary();
}

// Folds every failure into nullopt: a null dictionary, a missing key or a value with no text.
// EXPECT_EQ against a literal then reports a mismatch instead of dereferencing null.
std::optional<std::string> textOf(const PropertyDictionary* dictionary, const std::string& key) {
    if (dictionary == nullptr) return std::nullopt;
    const PropertyValue* value = findProperty(*dictionary, key);
    if (value == nullptr || value->text() == nullptr) return std::nullopt;
    return *value->text();
}

// Runs the same expectations once per file name supplied by INSTANTIATE_TEST_SUITE_P below, so
// each container format must yield identical keys and values.
class FullFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(FullFixture, GivesTheFourDictionariesWithTheirOwnSpellings) {
    // A fresh reader is built for each read, so the test depends on no reader state.
    const auto properties = Exiv2ImageProperties().copyPropertiesAtIndex0(fixture(GetParam()));
    ASSERT_TRUE(properties);

    const PropertyValue* width = findProperty(*properties, "PixelWidth");
    ASSERT_NE(width, nullptr);
    ASSERT_NE(width->number(), nullptr);
    EXPECT_EQ(*width->number(), 16.0);

    const auto* exif = dictionaryOf(*properties, "{Exif}");
    const auto* tiff = dictionaryOf(*properties, "{TIFF}");
    const auto* gps = dictionaryOf(*properties, "{GPS}");
    const auto* iptc = dictionaryOf(*properties, "{IPTC}");
    ASSERT_TRUE(exif && tiff && gps && iptc);

    EXPECT_EQ(textOf(exif, "DateTimeOriginal"), "2021:07:14 09:30:05");
    EXPECT_EQ(textOf(exif, "DateTimeDigitized"), "2021:07:14 09:30:05");
    EXPECT_EQ(textOf(tiff, "ImageDescription"), "Picnic by the river");

    // Decimal degrees from the rationals; references as their raw letters.
    const PropertyValue* latitude = findProperty(*gps, "Latitude");
    ASSERT_NE(latitude, nullptr);
    ASSERT_NE(latitude->number(), nullptr);
    // Exact double comparison: the conversion from the rationals must land on the very double of
    // 48.8584, not merely near it.
    EXPECT_EQ(*latitude->number(), 48.8584);
    const PropertyValue* longitude = findProperty(*gps, "Longitude");
    ASSERT_NE(longitude, nullptr);
    ASSERT_NE(longitude->number(), nullptr);
    EXPECT_EQ(*longitude->number(), 2.2945);
    EXPECT_EQ(textOf(gps, "LatitudeRef"), "N");
    EXPECT_EQ(textOf(gps, "LongitudeRef"), "E");
    EXPECT_EQ(textOf(gps, "TimeStamp"), "10:11:12");

    const PropertyValue* keywords = findProperty(*iptc, "Keywords");
    ASSERT_NE(keywords, nullptr);
    ASSERT_NE(keywords->texts(), nullptr);
    // Repeated keyword records arrive as one list of texts, in file order.
    EXPECT_EQ(*keywords->texts(), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(textOf(iptc, "Caption/Abstract"), "Picnic by the river");
    EXPECT_EQ(textOf(iptc, "SubLocation"), "Champ de Mars");
    EXPECT_EQ(textOf(iptc, "City"), "Paris");
    // Non-ASCII text must come back as UTF-8.
    EXPECT_EQ(textOf(iptc, "Province/State"), "Île-de-France");
    EXPECT_EQ(textOf(iptc, "Country/PrimaryLocationName"), "France");
}

// The HEIC file carries no IPTC: its people and place names come from XMP.
INSTANTIATE_TEST_SUITE_P(Formats, FullFixture,
                         ::testing::Values("exif-iptc-gps.jpg", "exif-iptc-gps.png", "exif-iptc-gps.tif",
                                           "exif-iptc-gps.heic"));

TEST(ImageProperties, IptcTextFollowsTheCodedCharacterSet) {
    struct Case {
        const char* file;
        const char* city;
    };
    // Unmarked text is Windows-1252, as exiftool reads and converts it.
    for (const Case& c : {Case{"iptc-latin1-cafe.jpg", "Café"}, Case{"iptc-utf8-lodz.jpg", "Łódź"},
                          Case{"iptc-cp1252-euro.jpg", "Straße – 5€"}}) {
        // SCOPED_TRACE names the failing file, since the three cases share one body.
        SCOPED_TRACE(c.file);
        const auto properties = Exiv2ImageProperties().copyPropertiesAtIndex0(fixture(c.file));
        ASSERT_TRUE(properties);
        EXPECT_EQ(textOf(dictionaryOf(*properties, "{IPTC}"), "City"), c.city);
    }
}

// This fixture holds keywords and city only in XMP; they still surface under the {IPTC} dictionary
// with its key names.
TEST(ImageProperties, XmpFillsOnlyMissingIptcKeys) {
    const auto properties = Exiv2ImageProperties().copyPropertiesAtIndex0(fixture("xmp-only-keywords.jpg"));
    ASSERT_TRUE(properties);
    const auto* iptc = dictionaryOf(*properties, "{IPTC}");
    ASSERT_NE(iptc, nullptr);
    const PropertyValue* keywords = findProperty(*iptc, "Keywords");
    ASSERT_NE(keywords, nullptr);
    ASSERT_NE(keywords->texts(), nullptr);
    EXPECT_EQ(*keywords->texts(), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(textOf(iptc, "City"), "Kraków");

    // Where IPTC holds a value, XMP does not replace it; it fills only the gaps.
    const auto mixed = Exiv2ImageProperties().copyPropertiesAtIndex0(fixture("iptc-city-xmp-country.jpg"));
    ASSERT_TRUE(mixed);
    // City comes from IPTC and country from XMP in the same dictionary, so the merge works key by
    // key.
    EXPECT_EQ(textOf(dictionaryOf(*mixed, "{IPTC}"), "City"), "Paris");
    EXPECT_EQ(textOf(dictionaryOf(*mixed, "{IPTC}"), "Country/PrimaryLocationName"), "France");
}

TEST(ImageProperties, ZeroDenominatorGivesNoCoordinate) {
    const auto properties = Exiv2ImageProperties().copyPropertiesAtIndex0(fixture("gps-zero-denominator.jpg"));
    ASSERT_TRUE(properties);
    const auto* gps = dictionaryOf(*properties, "{GPS}");
    ASSERT_NE(gps, nullptr);
    // A zero denominator removes the Latitude key altogether rather than storing an infinite or
    // NaN number, while its reference and the other axis survive.
    EXPECT_EQ(findProperty(*gps, "Latitude"), nullptr);
    EXPECT_EQ(textOf(gps, "LatitudeRef"), "N");
    const PropertyValue* longitude = findProperty(*gps, "Longitude");
    ASSERT_NE(longitude, nullptr);
    EXPECT_EQ(*longitude->number(), 2.5);
}

// Each input must give nullopt without throwing: plain text, a truncated JPEG, a missing file, a
// directory and the empty path.
TEST(ImageProperties, WhatIsNoImageGivesNone) {
    const std::filesystem::path folder = std::filesystem::path(ZT_FIXTURES);
    for (const std::string& path : {fixture("not-an-image.txt"), fixture("broken-truncated.jpg"),
                                   fixture("no-such-file.jpg"), folder.string(), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Exiv2ImageProperties().copyPropertiesAtIndex0(path));
    }
}

TEST(ImageProperties, MetadataBehindLargeSegmentsIsRead) {
    // Two full-size APP2 segments (as a large colour profile would be) move the
    // EXIF and IPTC blocks past the first 128 KiB of the file.
    std::ifstream in(fixture("exif-iptc-gps.jpg"), std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Keeps the first two bytes, the JPEG start marker, so the padding segments sit directly after
    // it and ahead of every original segment.
    std::string padded = original.substr(0, 2);
    for (int i = 0; i < 2; ++i) {
        // Each segment is 4 header bytes plus filler; its declared length 0xFFFF counts its own
        // two length bytes, hence 0xFFFF - 2 filler bytes.
        padded += std::string("\xff\xe2\xff\xff", 4);
        padded += std::string(0xFFFF - 2, 'p');
    }
    // Two segments add 2 × 65537 = 131074 bytes, just past the 131072 bytes of 128 KiB, so a
    // reader scanning only that prefix would miss the metadata.
    padded += original.substr(2);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zt-large-segments-" + std::to_string(::getpid()) + ".jpg");
    std::ofstream(path, std::ios::binary) << padded;

    const auto properties = Exiv2ImageProperties().copyPropertiesAtIndex0(path.string());
    // Removed before the assertions, because a failing ASSERT returns early and would leave the
    // file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(textOf(dictionaryOf(*properties, "{Exif}"), "DateTimeOriginal"), "2021:07:14 09:30:05");
    EXPECT_EQ(textOf(dictionaryOf(*properties, "{IPTC}"), "City"), "Paris");
    EXPECT_EQ(textOf(dictionaryOf(*properties, "{GPS}"), "TimeStamp"), "10:11:12");
}

TEST(ImageProperties, IptcRecordsWithLongLengthsStrayBytesAndATruncatedEnd) {
    // Writes the low bytes of value, most significant first: bigEndian(0x0404, 2) gives 0x04 0x04,
    // and bigEndian(5, 2) gives 0x00 0x05.
    const auto bigEndian = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        return out;
    };
    std::string iptc;
    iptc += std::string("\x1c\x01\x5a", 3) + bigEndian(3, 2) + "\x1b%G";                  // UTF-8
    // The long-length form: the first length word 0x8002 has its top bit set, and the next two
    // bytes carry the data length, 5 for Paris.
    iptc += std::string("\x1c\x02\x5a", 3) + bigEndian(0x8002, 2) + bigEndian(5, 2) + "Paris";  // long length
    // These two bytes do not start with the 0x1c record marker and must be skipped without ending
    // the parse.
    iptc += std::string("\x00\x00", 2);                                                    // stray bytes
    iptc += std::string("\x1c\x02\x19", 3) + bigEndian(3, 2) + "Ann";
    iptc += std::string("\x1c\x02\x19", 3) + bigEndian(4, 2) + "Zo\xc3\xab";
    // Declares 80 bytes but only five follow before the block ends, so this record must be dropped
    // while the records before it survive.
    iptc += std::string("\x1c\x02\x78", 3) + bigEndian(80, 2) + "short";                  // truncated
    // Photoshop resource block: 8BIM signature, resource id 0x0404, an empty name padded to two
    // bytes, a four-byte size, then the IPTC data.
    std::string resource = "8BIM" + bigEndian(0x0404, 2) + std::string(2, '\0') + bigEndian(iptc.size(), 4) + iptc;
    // Resource data is padded to an even length.
    if (resource.size() % 2 != 0) resource.push_back('\0');
    const std::string payload = std::string("Photoshop 3.0\0", 14) + resource;
    // JPEG start marker, then an APP13 marker whose length counts its own two bytes, hence + 2,
    // and an end marker closes the file.
    const std::string jpeg = std::string("\xff\xd8\xff\xed", 4) + bigEndian(payload.size() + 2, 2) + payload +
                             std::string("\xff\xd9", 2);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zt-iptc-records-" + std::to_string(::getpid()) + ".jpg");
    std::ofstream(path, std::ios::binary) << jpeg;

    const auto properties = Exiv2ImageProperties().copyPropertiesAtIndex0(path.string());
    std::filesystem::remove(path);
    ASSERT_TRUE(properties);
    const auto* dictionary = dictionaryOf(*properties, "{IPTC}");
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(textOf(dictionary, "City"), "Paris");
    const PropertyValue* keywords = findProperty(*dictionary, "Keywords");
    ASSERT_NE(keywords, nullptr);
    ASSERT_NE(keywords->texts(), nullptr);
    // The second keyword's bytes are UTF-8 and pass through unchanged because the first record
    // declared UTF-8.
    EXPECT_EQ(*keywords->texts(), (std::vector<std::string>{"Ann", "Zoë"}));
    // The truncated last record leaves no entry.
    EXPECT_EQ(findProperty(*dictionary, "Caption/Abstract"), nullptr);
}

TEST(ImageProperties, ABrokenExifBlockLosesOnlyItself) {
    std::ifstream in(fixture("iptc-only-caption.jpg"), std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An EXIF block whose first directory lies far outside it.
    const std::string exif = std::string("Exif\0\0MM\0\x2a\x7f\xff\xff\xf0", 14) + std::string(32, '\xff');
    // Segment length as high and low byte: 46 + 2 = 48 including the length field itself, so 0x00
    // then 0x30.
    const std::string segment = std::string("\xff\xe1", 2) + static_cast<char>((exif.size() + 2) >> 8) +
                                static_cast<char>((exif.size() + 2) & 0xFF) + exif;
    // Inserted right after the start marker, ahead of the fixture's own IPTC, so the IPTC must
    // still be reached after the EXIF block fails.
    const std::string broken = original.substr(0, 2) + segment + original.substr(2);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zt-broken-exif-" + std::to_string(::getpid()) + ".jpg");
    std::ofstream(path, std::ios::binary) << broken;

    const auto properties = Exiv2ImageProperties().copyPropertiesAtIndex0(path.string());
    std::filesystem::remove(path);
    ASSERT_TRUE(properties);
    // The broken block yields no {Exif} dictionary at all, not an empty one.
    EXPECT_EQ(dictionaryOf(*properties, "{Exif}"), nullptr);
    EXPECT_EQ(textOf(dictionaryOf(*properties, "{IPTC}"), "Caption/Abstract"), "Written elsewhere");
}

TEST(ImageProperties, AnIptcOnlyCaptionHasNoExifDictionary) {
    // The unmodified base file of the broken-EXIF test also has no {Exif}, so that test's result
    // matches this one.
    const auto properties = Exiv2ImageProperties().copyPropertiesAtIndex0(fixture("iptc-only-caption.jpg"));
    ASSERT_TRUE(properties);
    EXPECT_EQ(dictionaryOf(*properties, "{Exif}"), nullptr);
    EXPECT_EQ(textOf(dictionaryOf(*properties, "{IPTC}"), "Caption/Abstract"), "Written elsewhere");
}

// A packet the XMP toolkit refuses for a repeated property is read all the
// same, and its problem is logged once however often the file is read.
TEST(ImageProperties, XmpThatRepeatsAPropertyIsReadAndItsProblemLoggedOnce) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zt-repeated-xmp-" + std::to_string(::getpid()) + ".jpg");
    // Puts the packet with a repeated property into a copy of the fixture; the ASSERT stops the
    // test if writing fails.
    ASSERT_TRUE(testing::writeJpegWithXmp(fixture("iptc-only-caption.jpg"), testing::packetWithRepeatedProperty(),
                                          path));
    PrintLineCapture lines;
    // Three separate readers read the same path, so the once-only log must rest on state shared
    // beyond one reader.
    for (int read = 0; read < 3; ++read) {
        const auto properties = Exiv2ImageProperties().copyPropertiesAtIndex0(path.string());
        ASSERT_TRUE(properties);
        const auto* iptc = dictionaryOf(*properties, "{IPTC}");
        EXPECT_EQ(textOf(iptc, "Caption/Abstract"), "Picnic by the river");
        EXPECT_EQ(textOf(iptc, "City"), "Krak\u00f3w");
        const PropertyValue* keywords = iptc ? findProperty(*iptc, "Keywords") : nullptr;
        ASSERT_TRUE(keywords && keywords->texts());
        EXPECT_EQ(*keywords->texts(), (std::vector<std::string>{"Ann", "Bob"}));
    }
    // Removed before the line-count assertions so a failure there does not leave the file behind.
    std::filesystem::remove(path);
    // Exactly one line over all three reads, and it names both the problem and the file's path.
    ASSERT_EQ(lines.lines().size(), 1u);
    EXPECT_NE(lines.lines()[0].find("Duplicate property"), std::string::npos) << lines.lines()[0];
    EXPECT_NE(lines.lines()[0].find(path.string()), std::string::npos) << lines.lines()[0];
}

TEST(RepeatedXmpProperties, LaterCopiesOfATopLevelPropertyGo) {
    // Opening wrapper shared by all cases; the a prefix is bound to urn:a on the RDF element, so
    // every description sees it.
    const std::string rdf = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                            "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:a=\"urn:a\">";
    const std::string end = "</rdf:RDF></x:xmpmeta>";
    struct Case {
        std::string descriptions;
        std::optional<std::string> kept;
    };
    for (const Case& c : {
             // Nothing repeats: a struct's fields are not the description's properties.
             Case{"<rdf:Description a:x=\"1\"><a:s><rdf:Description a:x=\"2\"/></a:s></rdf:Description>",
                  std::nullopt},
             Case{"<rdf:Description a:x=\"1\"/><rdf:Description a:x='2' a:y=\"3\"/>",
                  "<rdf:Description a:x=\"1\"/><rdf:Description a:y=\"3\"/>"},
             // The same namespace under another prefix.
             Case{"<rdf:Description a:x=\"1\"/><rdf:Description xmlns:b=\"urn:a\"><b:x>2</b:x><!-- <a:y/> -->"
                  "<a:y><rdf:Bag><rdf:li>p</rdf:li></rdf:Bag></a:y><a:y>q</a:y></rdf:Description>",
                  "<rdf:Description a:x=\"1\"/><rdf:Description xmlns:b=\"urn:a\"><!-- <a:y/> -->"
                  "<a:y><rdf:Bag><rdf:li>p</rdf:li></rdf:Bag></a:y></rdf:Description>"},
         }) {
        // Gives nullopt when nothing repeats, otherwise the whole packet with later copies of a
        // top-level property cut and every other byte kept. In the second case the attribute
        // a:x='2' goes, single quotes and all. In the third, b:x counts as a:x because both
        // prefixes name urn:a, the second a:y goes, and the a:y inside the XML comment is
        // untouched.
        const auto kept = withoutRepeatedXmpProperties(rdf + c.descriptions + end);
        EXPECT_EQ(kept, c.kept ? std::optional<std::string>(rdf + *c.kept + end) : std::nullopt) << c.descriptions;
    }
}

}  // namespace
}  // namespace zt
