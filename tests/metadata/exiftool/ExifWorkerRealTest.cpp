// Writes through the real exiftool into copies of tiny images and reads the
// result back with a separate exiftool run and through exiv2.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <thread>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "metadata/exiftool/ExifTool.h"
#include "metadata/exiftool/ExifWorker.h"
#include "metadata/reading/Metadata.h"
#include "platform/base/PrintLine.h"
#include "platform/exiv2/ImageProperties.h"
#include "tests/metadata/exiftool/ExifToolTestSupport.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

// The tests call exiftool at this path for their own reads and for the ExifTool used directly, so
// exiftool must be installed there.
const char* const kExifTool = "/usr/bin/exiftool";

fs::path fixture(const std::string& name) { return fs::path(ZT_FIXTURES) / "exiftool" / name; }

fs::path copyOf(const std::string& name, const fs::path& dir, const std::string& as = "") {
    const fs::path target = dir / (as.empty() ? name : as);
    // Overwriting lets a loop copy the same fixture again, so each round starts from the original
    // bytes.
    fs::copy_file(fixture(name), target, fs::copy_options::overwrite_existing);
    return target;
}

// Every tag of the file as "Group:Name" -> value text.
std::map<std::string, std::string> readAll(const fs::path& file, bool numeric = false) {
    // -j prints JSON, -G1 puts the family-1 group before each name ("IPTC:City"), -a keeps
    // duplicate tags, and -n prints numbers instead of converted text.
    std::vector<std::string> args{kExifTool, "-j", "-G1", "-a"};
    if (numeric) args.push_back("-n");
    args.push_back(file.string());
    // Parsing with exceptions off turns unreadable output into a value that is not an array, so
    // the function returns an empty map instead of throwing.
    const auto json = nlohmann::json::parse(testing::runProgram(args), nullptr, false);
    std::map<std::string, std::string> tags;
    if (!json.is_array() || json.empty()) return tags;
    for (const auto& [key, value] : json[0].items())
        tags[key] = value.is_string() ? value.get<std::string>() : value.dump();
    return tags;
}

// One tag's raw value.
std::string readRaw(const fs::path& file, const std::string& tag) {
    // -b prints only the raw value, so the bytes, including CR, LF and character-set escapes, can
    // be compared exactly.
    return testing::runProgram({kExifTool, "-b", "-" + tag, file.string()});
}

std::vector<ETag> tagsOf(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<ETag> tags;
    for (const auto& [name, value] : pairs) tags.push_back(ETag::tagUsingName(name, value));
    return tags;
}

// Every test uses the process-wide ExifWorker, so its exiftool child is shared from one test to
// the next. Only dir_ is new for each test.
class ExifWorkerReal : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::unsetenv("ZT_EXIFTOOL");
        // The records of unfinished writes go into a data folder of the tests' own.
        dataHome_ = new TempDir();
        ::setenv("XDG_DATA_HOME", dataHome_->path().c_str(), 1);
        // Starts the shared tool once, after the environment above is set, so the child sees that
        // environment.
        ExifWorker::shared().createTool();
    }
    // Allocated once for the suite and kept for its whole run. A later test reads the "Unfinished
    // writes" folder inside it.
    static TempDir* dataHome_;
    ExifWorker& worker() { return ExifWorker::shared(); }
    TempDir dir_;
};

TempDir* ExifWorkerReal::dataHome_ = nullptr;

// An image big enough that exiftool is still copying it when it is killed.
fs::path bigImage(const fs::path& dir) {
    // The 150 appended blocks of 1,048,576 zero bytes (about 150 MiB) keep exiftool copying long
    // enough for the temporary file to be seen before the kill.
    const fs::path file = copyOf("tiny.jpg", dir, "big.jpg");
    std::ofstream out(file, std::ios::binary | std::ios::app);
    const std::string block(1 << 20, '\0');
    for (int i = 0; i < 150; ++i) out << block;
    return file;
}

bool waitForFile(const fs::path& file, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(file) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    return fs::exists(file);
}

TEST_F(ExifWorkerReal, FullTagListRoundTripsInEveryFormat) {
    // The same 21 tags go into a JPEG, a PNG and a TIFF. The write must succeed and print nothing.
    const std::vector<std::pair<std::string, std::string>> written = {
        {"DateTimeOriginal", "2021:06:05 14:03:09"},
        {"CreateDate", "2021:06:05 14:03:09"},
        {"Caption-Abstract", "Tour Eiffel at noon"},
        {"Description", "Tour Eiffel at noon"},
        {"ImageDescription", "Tour Eiffel at noon"},
        {"Keywords", "Ann,Bob"},
        {"Subject", "Ann,Bob"},
        {"Sub-location", "Champ de Mars"},
        {"Location", "Champ de Mars"},
        {"City", "Paris"},
        {"Province-State", "Île-de-France"},
        {"State", "Île-de-France"},
        {"Country-PrimaryLocationName", "France"},
        {"Country", "France"},
        {"GPSLatitude", "48.8584"},
        {"GPSLatitudeRef", "N"},
        {"GPSLongitude", "2.2945"},
        {"GPSLongitudeRef", "E"},
        {"GPSTimeStamp", "12:34:56"},
        {"OriginatingProgram", "ZarvoTag"},
        {"ProgramVersion", "1.0.0"},
    };
    for (const std::string name : {"tiny.jpg", "tiny.png", "tiny.tif"}) {
        const fs::path file = copyOf(name, dir_.path());
        PrintLineCapture capture;
        ASSERT_TRUE(worker().writeTags(tagsOf(written), file)) << name;
        EXPECT_TRUE(capture.lines().empty()) << name;

        std::map<std::string, std::string> byName;
        // Drops the group from each key. When a name occurs in several groups, the last one read
        // wins in byName.
        for (const auto& [key, value] : readAll(file, true)) byName[key.substr(key.find(':') + 1)] = value;
        for (const auto& [tag, value] : written) {
            // With -n, exiftool folds the Ref tags into the sign of the coordinate, so they are
            // read raw below instead.
            if (tag == "GPSLatitudeRef" || tag == "GPSLongitudeRef") continue;  // folded into the sign with -n
            // List tags are split at the separator: "Ann,Bob" becomes two entries.
            const std::string expected = tag == "Keywords" || tag == "Subject" ? R"(["Ann","Bob"])" : value;
            EXPECT_EQ(byName[tag], expected) << name << " " << tag;
        }
        EXPECT_EQ(readRaw(file, "GPSLatitudeRef"), "N") << name;
        EXPECT_EQ(readRaw(file, "GPSLongitudeRef"), "E") << name;

        // An empty value deletes.
        ASSERT_TRUE(worker().writeTags(tagsOf({{"City", ""}, {"Keywords", ""}}), file)) << name;
        const auto after = readAll(file);
        for (const auto& [key, value] : after) {
            EXPECT_EQ(key.find(":City"), std::string::npos) << name << " " << key;
            EXPECT_EQ(key.find(":Keywords"), std::string::npos) << name << " " << key;
        }
    }
}

TEST_F(ExifWorkerReal, ADescriptionReplacesOnlyItsDefaultLanguage) {
    for (const std::string name : {"tiny.jpg", "tiny.png", "tiny.tif"}) {
        SCOPED_TRACE(name);
        const fs::path file = copyOf(name, dir_.path());
        // Sets a German entry and a default-language entry in both XMP description tags, so the
        // next write can be shown to touch only the default.
        ASSERT_TRUE(worker().writeTags(tagsOf({{"XMP-dc:Description-de", "Ein See"},
                                               {"XMP-dc:Description-x-default", "A lake"},
                                               {"XMP-tiff:ImageDescription-de", "Ein See"},
                                               {"XMP-tiff:ImageDescription-x-default", "A lake"}}),
                                       file));
        Metadata described;
        described.describe = "The lake";
        PrintLineCapture capture;
        // makeTags with only describe set must fill the EXIF, IPTC and XMP descriptions and print
        // nothing. The "-de" entries must survive.
        ASSERT_TRUE(worker().writeTags(described.makeTags(), file));
        EXPECT_TRUE(capture.lines().empty());
        auto tags = readAll(file);
        EXPECT_EQ(tags["XMP-dc:Description"], "The lake");
        EXPECT_EQ(tags["XMP-tiff:ImageDescription"], "The lake");
        EXPECT_EQ(tags["IFD0:ImageDescription"], "The lake");
        EXPECT_EQ(tags["IPTC:Caption-Abstract"], "The lake");
        EXPECT_EQ(tags["XMP-dc:Description-de"], "Ein See");
        EXPECT_EQ(tags["XMP-tiff:ImageDescription-de"], "Ein See");

        // Cleared, the default entry goes and the other language stays.
        ASSERT_TRUE(worker().writeTags(Metadata().makeTags(), file));
        tags = readAll(file);
        EXPECT_EQ(tags.count("XMP-dc:Description"), 0u);
        EXPECT_EQ(tags.count("IFD0:ImageDescription"), 0u);
        EXPECT_EQ(tags.count("IPTC:Caption-Abstract"), 0u);
        EXPECT_EQ(tags["XMP-dc:Description-de"], "Ein See");
        EXPECT_EQ(tags["XMP-tiff:ImageDescription-de"], "Ein See");
    }
}

TEST_F(ExifWorkerReal, CaptionsRoundTripExactlyAndChangeNothingElse) {
    // Each caption holds something the command escaping must handle: an injected option line,
    // blanks, CR, shell-like text, entity-like text, a tab and non-Latin text.
    const std::vector<std::string> captions = {
        "line one\n-Keywords=X",
        " leading blank",
        "trailing carriage return\r",
        "$HOME and ${HOME}",
        "user@example.com",
        "a & b &amp; &#10; <c>",
        "tab\there",
        "Łódź, Şükrü, 東京",
    };
    // Besides the caption itself, only these IPTC fields may change when a caption is written.
    const std::set<std::string> mayChange = {"IPTC:Caption-Abstract", "IPTC:CodedCharacterSet",
                                             "IPTC:ApplicationRecordVersion", "IPTC:EnvelopeRecordVersion"};
    for (const std::string& caption : captions) {
        const fs::path file = copyOf("tiny.jpg", dir_.path());
        const auto before = readAll(file);
        PrintLineCapture capture;
        ASSERT_TRUE(worker().writeTags(tagsOf({{"Caption-Abstract", caption}}), file)) << caption;
        EXPECT_TRUE(capture.lines().empty()) << caption;
        EXPECT_EQ(readRaw(file, "Caption-Abstract"), caption);

        const auto after = readAll(file);
        for (const auto& [key, value] : after) {
            // Groups that change on any write are skipped, such as file times and size, and the
            // exiftool version.
            if (key.rfind("System:", 0) == 0 || key.rfind("File:", 0) == 0 || key.rfind("ExifTool:", 0) == 0 ||
                key == "SourceFile" || mayChange.count(key))
                continue;
            auto it = before.find(key);
            // Every other tag must exist before the write and have the same value, so an escaped
            // line cannot have set anything extra.
            EXPECT_TRUE(it != before.end() && it->second == value) << caption << ": " << key << " = " << value;
        }
    }
}

TEST_F(ExifWorkerReal, PathWithLineFeedIsRefusedAndNoFileChanges) {
    const fs::path plain = copyOf("tiny.jpg", dir_.path(), "e.jpg");
    // Files with these names really exist, so only the path check can stop the write.
    const fs::path tricky = copyOf("tiny.jpg", dir_.path(), "e.jpg\n-Artist=Injected");
    const fs::path trailing = copyOf("tiny.jpg", dir_.path(), "e.jpg\r");
    const std::string original = testing::readFile(plain);
    for (const fs::path& target : {tricky, trailing}) {
        PrintLineCapture capture;
        EXPECT_FALSE(worker().writeTags(tagsOf({{"Caption-Abstract", "x"}}), target));
        // Each refusal prints exactly one line beginning with the failure prefix.
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_EQ(capture.lines()[0].rfind("Exiftool: failed to write metadata: ", 0), 0u);
    }
    EXPECT_EQ(testing::readFile(plain), original);
    EXPECT_EQ(testing::readFile(tricky), original);
    EXPECT_EQ(testing::readFile(trailing), original);
    // Exactly the three copies remain, so no temporary or backup file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 3);
}

const PropertyValue* iptc(const PropertyDictionary& properties, const std::string& key) {
    // Finds the "{IPTC}" sub-dictionary, then the key inside it. Returns null when either one is
    // missing.
    const PropertyValue* dict = findProperty(properties, "{IPTC}");
    if (!dict || !dict->dictionary()) return nullptr;
    return findProperty(*dict->dictionary(), key);
}

std::vector<std::string> textsOf(const PropertyValue* value) {
    if (!value) return {};
    // A list value gives all its texts, and a single text gives a list of one.
    if (value->texts()) return *value->texts();
    if (value->text()) return {*value->text()};
    return {};
}

TEST_F(ExifWorkerReal, TextBeyondLatin1Survives) {
    const fs::path file = copyOf("tiny.jpg", dir_.path());
    PrintLineCapture capture;
    ASSERT_TRUE(worker().writeTags(
        tagsOf({{"City", "Łódź"}, {"Caption-Abstract", "Şükrü"}, {"Keywords", "東京"}, {"Sub-location", "Kraków"}}),
        file));
    EXPECT_TRUE(capture.lines().empty());
    // After the write, the raw CodedCharacterSet bytes must mark the IPTC block as UTF-8.
    EXPECT_EQ(readRaw(file, "IPTC:CodedCharacterSet"), "\x1b%G");

    // Reading back through exiv2 checks that a second library decodes the same texts.
    const auto properties = Exiv2ImageProperties().copyPropertiesAtIndex0(file.string());
    ASSERT_TRUE(properties);
    EXPECT_EQ(textsOf(iptc(*properties, "City")), std::vector<std::string>{"Łódź"});
    EXPECT_EQ(textsOf(iptc(*properties, "Caption/Abstract")), std::vector<std::string>{"Şükrü"});
    EXPECT_EQ(textsOf(iptc(*properties, "Keywords")), std::vector<std::string>{"東京"});
    EXPECT_EQ(readRaw(file, "City"), "Łódź");
}

TEST_F(ExifWorkerReal, Latin1TextOfAnotherProgramIsConverted) {
    const fs::path file = copyOf("latin1-iptc.jpg", dir_.path());
    PrintLineCapture capture;
    ASSERT_TRUE(worker().writeTags(tagsOf({{"Sub-location", "Łódź"}}), file));
    EXPECT_TRUE(capture.lines().empty());

    const auto properties = Exiv2ImageProperties().copyPropertiesAtIndex0(file.string());
    ASSERT_TRUE(properties);
    // The old Windows-1252 values that this write did not touch must now read as the same text.
    EXPECT_EQ(textsOf(iptc(*properties, "City")), std::vector<std::string>{"Kraków"});
    EXPECT_EQ(textsOf(iptc(*properties, "Caption/Abstract")), std::vector<std::string>{"Café au lait"});
    EXPECT_EQ(textsOf(iptc(*properties, "Keywords")), (std::vector<std::string>{"Café", "Kraków"}));
    EXPECT_EQ(readRaw(file, "IPTC:CodedCharacterSet"), "\x1b%G");
    EXPECT_EQ(readRaw(file, "City"), "Kraków");
    // The stored bytes are now the UTF-8 form of "Kraków", not the old single byte.
    EXPECT_NE(testing::readFile(file).find("Krak\xc3\xb3w"), std::string::npos);

    // A list written afterwards replaces the old one.
    ASSERT_TRUE(worker().writeTags(tagsOf({{"Keywords", "Ann"}}), file));
    const auto again = Exiv2ImageProperties().copyPropertiesAtIndex0(file.string());
    ASSERT_TRUE(again);
    EXPECT_EQ(textsOf(iptc(*again, "Keywords")), std::vector<std::string>{"Ann"});
    EXPECT_EQ(textsOf(iptc(*again, "City")), std::vector<std::string>{"Kraków"});
}

TEST_F(ExifWorkerReal, ConvertingLatin1TextLeavesTimesAsStored) {
    // Another program stored the creation time without its zone.
    const fs::path file = copyOf("latin1-iptc-bare-time.jpg", dir_.path());
    PrintLineCapture capture;
    ASSERT_TRUE(worker().writeTags(tagsOf({{"Sub-location", "Łódź"}}), file));
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(readRaw(file, "IPTC:CodedCharacterSet"), "\x1b%G");
    EXPECT_EQ(readRaw(file, "City"), "Kraków");
    // The copy leaves out the IPTC time group, so a time stored without its zone keeps its stored
    // bytes.
    EXPECT_EQ(readRaw(file, "IPTC:TimeCreated"), "12:34:56");
}

TEST_F(ExifWorkerReal, Latin1TextIsConvertedInFilesTheQuickLookCannotRead) {
    // Not a JPEG: its IPTC is found by the image library.
    const fs::path file = copyOf("latin1-iptc.png", dir_.path());
    PrintLineCapture capture;
    ASSERT_TRUE(worker().writeTags(tagsOf({{"Sub-location", "Łódź"}}), file));
    EXPECT_TRUE(capture.lines().empty());
    auto tags = readAll(file);
    EXPECT_EQ(tags["IPTC:CodedCharacterSet"], "UTF8");
    EXPECT_EQ(tags["IPTC:Keywords"], R"(["Café","Kraków"])");
    EXPECT_EQ(readRaw(file, "City"), "Kraków");
    EXPECT_EQ(readRaw(file, "Sub-location"), "Łódź");

    // Converted once: later writes find nothing left to convert.
    ASSERT_TRUE(worker().writeTags(tagsOf({{"Keywords", "Ann"}}), file));
    ASSERT_TRUE(worker().writeTags(tagsOf({{"City", "Łódź"}}), file));
    tags = readAll(file);
    EXPECT_EQ(tags["IPTC:Keywords"], "Ann");
    EXPECT_EQ(readRaw(file, "Sub-location"), "Łódź");
    EXPECT_EQ(readRaw(file, "City"), "Łódź");
}

bool anyLineStartsWith(const std::vector<std::string>& lines, const std::string& start) {
    // Checks the start of each captured line, using rfind at position 0.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

TEST_F(ExifWorkerReal, OldIptcWithAStaleDigestIsConvertedAndWrittenInOneGo) {
    // exiftool warns about the digest when it reads the block; the file must
    // still get the user's values, converted and written in one run.
    const std::string arabic = "La Giralda – إشبيلية 1";
    struct Case {
        std::vector<std::pair<std::string, std::string>> written;
        std::string caption;
        std::string keywords;
    };
    // The first case overwrites caption and keywords. The other two keep the old caption,
    // converted, and show that keywords stay a list.
    const std::vector<Case> cases = {
        {{{"Caption-Abstract", "Sevilla"}, {"Description", "Sevilla"}, {"Keywords", "Zofia"}}, "Sevilla", "Zofia"},
        // Untouched old values are converted as the text they are, and a list stays a list.
        {{{"City", "Sevilla"}}, arabic, R"(["Eva","Ana"])"},
        {{{"Keywords", "Zofia,Bob"}}, arabic, R"(["Zofia","Bob"])"},
    };
    for (const Case& c : cases) {
        const fs::path file = copyOf("utf8-unmarked-stale-digest.jpg", dir_.path());
        PrintLineCapture capture;
        std::string failure;
        ASSERT_TRUE(worker().writeTags(tagsOf(c.written), file, &failure)) << failure;
        EXPECT_FALSE(anyLineStartsWith(capture.lines(), "Exiftool: failed"));
        auto tags = readAll(file);
        EXPECT_EQ(tags["IPTC:CodedCharacterSet"], "UTF8");
        EXPECT_EQ(tags["IPTC:Caption-Abstract"], c.caption);
        EXPECT_EQ(tags["IPTC:Keywords"], c.keywords);
        for (const auto& [name, value] : c.written) {
            // Keywords is skipped because its raw form is a list and not the text that was
            // written.
            if (name != "Keywords") {
                EXPECT_EQ(readRaw(file, name), value) << name;
            }
        }
        // Nothing is added on the next write: the block is marked now.
        ASSERT_TRUE(worker().writeTags(tagsOf({{"Sub-location", "Catedral"}}), file));
        tags = readAll(file);
        EXPECT_EQ(tags["IPTC:Caption-Abstract"], c.caption);
        EXPECT_EQ(tags["IPTC:Keywords"], c.keywords);
    }
}

TEST_F(ExifWorkerReal, AFileExiftoolWarnsAboutButUpdatesCountsAsWritten) {
    // A PNG holding its EXIF block twice: writing EXIF, exiftool warns.
    const fs::path file = copyOf("two-exif.png", dir_.path());
    PrintLineCapture capture;
    std::string failure;
    ASSERT_TRUE(worker().writeTags(
        tagsOf({{"Keywords", "Zofia"}, {"Subject", "Zofia"}, {"DateTimeOriginal", "2019:07:04 11:21:00"}}), file,
        &failure))
        << failure;
    // The warning is printed with the "Exiftool: " prefix, but since the file was updated no
    // failure line may appear.
    EXPECT_TRUE(anyLineStartsWith(capture.lines(),
                                  "Exiftool: Warning: IFD0 pointer references previous IFD0 directory"));
    EXPECT_FALSE(anyLineStartsWith(capture.lines(), "Exiftool: failed"));
    auto tags = readAll(file);
    EXPECT_EQ(tags["IPTC:Keywords"], "Zofia");
    EXPECT_EQ(tags["XMP-dc:Subject"], "Zofia");
    EXPECT_EQ(tags["ExifIFD:DateTimeOriginal"], "2019:07:04 11:21:00");
}

TEST_F(ExifWorkerReal, AFailedWriteLeavesTheFileAsItWas) {
    // Not an image exiftool can write: the file keeps every byte.
    const fs::path file = dir_.path() / "not-an-image.jpg";
    testing::writeFile(file, "\xff\xd8 this is not really a JPEG");
    const std::string before = testing::readFile(file);
    PrintLineCapture capture;
    std::string failure;
    EXPECT_FALSE(worker().writeTags(tagsOf({{"City", "Sevilla"}}), file, &failure));
    // failure receives exiftool's reason, which here begins with "Error".
    EXPECT_EQ(failure.rfind("Error", 0), 0u) << failure;
    EXPECT_EQ(testing::readFile(file), before);
}

TEST_F(ExifWorkerReal, UnmarkedIptcIsReadAndConvertedTextByText) {
    // UTF-8 caption and keyword beside Windows-1252 city and keyword, in one block.
    const fs::path file = copyOf("mixed-unmarked-iptc.jpg", dir_.path());
    const std::string arabic = "La Giralda – إشبيلية 1";
    const std::string street = "Straße – 5€";
    // Before any write, the mixed block must already read correctly through exiv2, each text
    // decoded on its own.
    auto properties = Exiv2ImageProperties().copyPropertiesAtIndex0(file.string());
    ASSERT_TRUE(properties);
    EXPECT_EQ(textsOf(iptc(*properties, "Caption/Abstract")), std::vector<std::string>{arabic});
    EXPECT_EQ(textsOf(iptc(*properties, "City")), std::vector<std::string>{street});
    EXPECT_EQ(textsOf(iptc(*properties, "Keywords")), (std::vector<std::string>{"Łódź", street}));

    // Writing one unrelated tag must convert the whole block to UTF-8 and mark it so.
    ASSERT_TRUE(worker().writeTags(tagsOf({{"Sub-location", "Catedral"}}), file));
    auto tags = readAll(file);
    EXPECT_EQ(tags["IPTC:CodedCharacterSet"], "UTF8");
    EXPECT_EQ(tags["IPTC:Caption-Abstract"], arabic);
    EXPECT_EQ(tags["IPTC:City"], street);
    EXPECT_EQ(tags["IPTC:Keywords"], "[\"Łódź\",\"" + street + "\"]");
    EXPECT_EQ(tags["IPTC:Sub-location"], "Catedral");
    properties = Exiv2ImageProperties().copyPropertiesAtIndex0(file.string());
    ASSERT_TRUE(properties);
    EXPECT_EQ(textsOf(iptc(*properties, "Caption/Abstract")), std::vector<std::string>{arabic});
    EXPECT_EQ(textsOf(iptc(*properties, "City")), std::vector<std::string>{street});
}

TEST_F(ExifWorkerReal, UnmarkedUtf8IptcOutsideAJpegIsConvertedAsUtf8) {
    const std::string arabic = "La Giralda – إشبيلية 1";
    // The quick probe does not read TIFF or PNG, so these IPTC blocks reach exiftool and are
    // converted there.
    for (const char* name : {"utf8-unmarked-iptc.tif", "utf8-unmarked-iptc.png"}) {
        SCOPED_TRACE(name);
        const fs::path file = copyOf(name, dir_.path());
        ASSERT_TRUE(worker().writeTags(tagsOf({{"Sub-location", "Catedral"}}), file));
        auto tags = readAll(file);
        EXPECT_EQ(tags["IPTC:CodedCharacterSet"], "UTF8");
        EXPECT_EQ(tags["IPTC:Caption-Abstract"], arabic);
        EXPECT_EQ(tags["IPTC:Keywords"], R"(["Eva","Łódź"])");
        EXPECT_EQ(tags["IPTC:Sub-location"], "Catedral");

        // A list written afterwards replaces the old one.
        ASSERT_TRUE(worker().writeTags(tagsOf({{"Keywords", "Ann"}}), file));
        tags = readAll(file);
        EXPECT_EQ(tags["IPTC:Keywords"], "Ann");
        EXPECT_EQ(tags["IPTC:Caption-Abstract"], arabic);
    }
}

TEST_F(ExifWorkerReal, TheWriteAfterAKilledChildGoesToANewChild) {
    const fs::path file = copyOf("tiny.jpg", dir_.path());
    // The first write makes sure a child exists before it is killed.
    ASSERT_TRUE(worker().writeTags(tagsOf({{"City", "Paris"}}), file));
    const auto child = worker().childProcessId();
    ASSERT_TRUE(child);
    ::kill(*child, SIGKILL);
    // The write below must not run until the child is really gone, or it would still see the old
    // process.
    ASSERT_TRUE(testing::waitUntilGone(*child, 3000ms));

    PrintLineCapture capture;
    EXPECT_TRUE(worker().writeTags(tagsOf({{"City", "Rome"}}), file));
    const auto system = capture.systemLines();
    // The next write must notice the dead child, print this line as a system line, and restart.
    EXPECT_NE(std::find(system.begin(), system.end(), "Exiftool: Daemon presents but not running! applying restart!"),
              system.end());
    EXPECT_EQ(readRaw(file, "City"), "Rome");
    // Compares the optional pids: the new child's pid must differ from the killed one.
    EXPECT_NE(worker().childProcessId(), child);
    // Exactly one live exiftool child remains, so the restart did not leave an extra one running.
    EXPECT_EQ(testing::liveChildrenNamed("exiftool").size(), 1u);
}

TEST_F(ExifWorkerReal, AKilledWriteLeavesNothingThatBlocksTheNextWriteOfThatImage) {
    const fs::path file = bigImage(dir_.path());
    const fs::path temporary = file.string() + "_exiftool_tmp";
    // A quick write to another file starts the child, so childProcessId can be read before the
    // long write.
    ASSERT_TRUE(worker().writeTags(tagsOf({{"City", "Paris"}}), copyOf("tiny.jpg", dir_.path())));
    const auto child = worker().childProcessId();
    ASSERT_TRUE(child);
    // The killer thread waits until exiftool has created its temporary file, then kills the child
    // in the middle of the copy.
    std::thread killer([&] {
        waitForFile(temporary, 20s);
        ::kill(*child, SIGKILL);
    });
    {
        PrintLineCapture quiet;
        EXPECT_FALSE(worker().writeTags(tagsOf({{"City", "Rome"}}), file));
    }
    killer.join();
    // Without the temporary file the test proves nothing, so it stops here.
    ASSERT_TRUE(fs::exists(temporary)) << "the child finished before it was killed";

    PrintLineCapture capture;
    // This next write must remove the left-over temporary file, report the removal, and then
    // succeed.
    EXPECT_TRUE(worker().writeTags(tagsOf({{"City", "Oslo"}}), file));
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(readRaw(file, "City"), "Oslo");
    EXPECT_TRUE(
        capture.contains("Exiftool: removed the temporary file an interrupted write left: " + temporary.string()));
}

TEST_F(ExifWorkerReal, AfterTheWholeProgramWasKilledMidWriteTheNextRunSavesThatImage) {
    const fs::path file = bigImage(dir_.path());
    const fs::path temporary = file.string() + "_exiftool_tmp";
    const std::string original = testing::readFile(file);
    // The program and its exiftool in a group of their own, killed together.
    const pid_t program = ::fork();
    if (program == 0) {
        ::setpgid(0, 0);
        ::execl(ZT_SAVE_HELPER, ZT_SAVE_HELPER, file.c_str(), "Rome", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(program, 0);
    ::setpgid(program, program);
    const bool caught = waitForFile(temporary, 20s);
    ::kill(-program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    // Waits up to 300 × 10 ms (3 s) until no process of the group answers signal 0.
    for (int i = 0; i < 300 && ::kill(-program, 0) == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(caught && fs::exists(temporary)) << "the write finished before the program was killed";
    // The image itself must still hold its original bytes; only the temporary file was left.
    EXPECT_EQ(testing::readFile(file), original);

    // A fresh run of the helper on the same image must clean up the temporary file, save the new
    // value and leave the unfinished-writes record folder empty.
    const std::string output = testing::runProgram({ZT_SAVE_HELPER, file.string(), "Oslo"});
    EXPECT_NE(output.find("Exiftool: removed the temporary file an interrupted write left: " + temporary.string()),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("saved"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(readRaw(file, "City"), "Oslo");
    EXPECT_TRUE(fs::is_empty(dataHome_->path() / "ZarvoTag" / "Unfinished writes"));
}

TEST_F(ExifWorkerReal, ATemporaryFileThisProgramDidNotLeaveIsKept) {
    const fs::path file = copyOf("tiny.jpg", dir_.path());
    const fs::path temporary = file.string() + "_exiftool_tmp";
    // A temporary file that no recorded write of this program left behind must not be deleted.
    testing::writeFile(temporary, "someone else's");
    const std::string original = testing::readFile(file);
    PrintLineCapture capture;
    EXPECT_FALSE(worker().writeTags(tagsOf({{"City", "Paris"}}), file));
    ASSERT_EQ(capture.lines().size(), 1u);
    // The write fails with exiftool's own message, and both files keep their bytes.
    EXPECT_NE(capture.lines()[0].find("Temporary file already exists"), std::string::npos) << capture.lines()[0];
    EXPECT_EQ(testing::readFile(temporary), "someone else's");
    EXPECT_EQ(testing::readFile(file), original);
}

TEST_F(ExifWorkerReal, WritesThroughLinksIntoTheFileItself) {
    struct Case {
        const char* fixture;  // Latin-1 IPTC takes the extra conversion command
        const char* city;
    };
    for (const Case& c : {Case{"tiny.jpg", "Paris"}, Case{"latin1-iptc.jpg", "Łódź"}}) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        const fs::path target = copyOf(c.fixture, dir.path(), "target.jpg");
        const fs::path link = dir.path() / "link.jpg";
        // A relative symlink: the write must change target.jpg and leave the link itself
        // unchanged.
        fs::create_symlink("target.jpg", link);
        PrintLineCapture capture;
        ASSERT_TRUE(worker().writeTags(tagsOf({{"City", c.city}}), link));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
        EXPECT_EQ(fs::read_symlink(link), "target.jpg");
        EXPECT_EQ(readRaw(target, "City"), c.city);

        const fs::path one = copyOf(c.fixture, dir.path(), "one.jpg");
        const fs::path two = dir.path() / "two.jpg";
        // A hard link: after the write both names must still be the same file with a link count of
        // 2.
        fs::create_hard_link(one, two);
        ASSERT_TRUE(worker().writeTags(tagsOf({{"City", c.city}}), two));
        EXPECT_TRUE(fs::equivalent(one, two));
        EXPECT_EQ(fs::hard_link_count(one), 2u);
        EXPECT_EQ(readRaw(one, "City"), c.city);
        EXPECT_TRUE(capture.lines().empty());
        // exiftool's working files are all gone.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
    }
}

TEST_F(ExifWorkerReal, AFileWithoutWritePermissionIsNotWritten) {
    // By its permission bits: root may write anything, yet the user made it read-only.
    const fs::path file = copyOf("tiny.jpg", dir_.path(), "locked.jpg");
    // Read-only by its permission bits, so the check does not depend on who runs the test.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const fs::path link = dir_.path() / "link.jpg";
    fs::create_symlink(file, link);
    const std::string original = testing::readFile(file);
    // The file is refused both directly and through a symlink. The message names the path exactly
    // as it was passed.
    for (const fs::path& path : {file, link}) {
        PrintLineCapture capture;
        EXPECT_FALSE(worker().writeTags(tagsOf({{"City", "Paris"}}), path));
        EXPECT_EQ(capture.lines(), std::vector<std::string>{"Exiftool: failed to write metadata: the file is read-only: " +
                                                            path.string()});
    }
    EXPECT_EQ(testing::readFile(file), original);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    // The refusal must leave the permission bits as they were.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

TEST(ExifToolReal, StoppingWithPartOfACommandUnsentChangesNoFile) {
    TempDir dir;
    const fs::path file = copyOf("tiny.jpg", dir.path());
    const std::string original = testing::readFile(file);
    // The watchdog is off for this test only, and it is turned back on after the tool's scope
    // ends.
    ExifTool::setWatchdogSuppressed(true);
    {
        ExifTool tool(kExifTool);
        ASSERT_TRUE(tool.isExifToolRunning());
        const pid_t child = tool.childPid();
        ::kill(child, SIGSTOP);
        std::vector<TagInfo> tags(1);
        tags[0].name = "Caption-Abstract";
        tags[0].value = std::string(300000, 'x');
        ASSERT_GT(tool.sendWriteCommand(file.string(), "-m\n-overwrite_original", &tags), 0);
        // Part of the command must still be queued, which means the "-execute" line has not been
        // sent yet.
        ASSERT_GT(tool.queuedBytes(), 0u);
        // The child takes in what the pipe holds; the rest of the line stays queued.
        ::kill(child, SIGCONT);
        std::this_thread::sleep_for(1500ms);
    }
    ExifTool::setWatchdogSuppressed(false);
    // Since the command never reached "-execute", neither the file nor an "_original" backup may
    // have changed.
    EXPECT_TRUE(testing::readFile(file) == original);
    EXPECT_FALSE(fs::exists(file.string() + "_original"));
}

}  // namespace
}  // namespace zt
