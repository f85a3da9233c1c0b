// The bytes the bridge sends and the marker scanning of what comes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metadata/exiftool/ETag.h"
#include "metadata/exiftool/ExifTool.h"
#include "metadata/exiftool/ExifToolOutputReader.h"
#include "metadata/exiftool/ExifWriteOutcome.h"
#include "metadata/exiftool/IptcCharset.h"
#include "platform/base/IptcText.h"

namespace zt {
namespace {

// Builds a TagInfo whose value stays unset when given nullopt or an empty string, so
// tag("Keywords", "") is a tag with no value, which the command text writes as "-Keywords=".
TagInfo tag(std::string name, std::optional<std::string> value) {
    TagInfo t;
    t.name = std::move(name);
    if (value && !value->empty()) t.value = std::move(value);
    return t;
}

// Every command here uses the fixed path "/p/a.jpg". A refused command is reported through
// EXPECT_TRUE and turned into "", so the caller's comparison fails as well instead of reading an
// empty optional.
std::string commandFor(const std::vector<TagInfo>& tags, std::optional<std::string_view> options = std::nullopt) {
    auto text = ExifTool::writeCommandText("/p/a.jpg", options, tags);
    EXPECT_TRUE(text.has_value());
    return text.value_or("");
}

// Checks the exact bytes: the path first, then one "-Name=value" line per tag, then "-sep" with ",
// " as the list separator, then the option lines.
TEST(ExifToolWriteCommand, WholeCommandBytes) {
    const auto text = ExifTool::writeCommandText("/path/a.jpg", "-m\n-overwrite_original",
                                                 {tag("City", "Paris"), tag("Keywords", "")});
    ASSERT_TRUE(text);
    // commandBytes appends a line feed, "-echo4", the marker and "-execute" with the same number
    // zero-padded to five digits (7 becomes 00007). The reader matches the reply "{ready00007}" to
    // this command through that number. Because the option text already ends in a line feed, an
    // empty line comes before "-echo4".
    EXPECT_EQ(ExifTool::commandBytes(*text, 7),
              "/path/a.jpg\n-City=Paris\n-Keywords=\n-sep\n, \n-m\n-overwrite_original\n\n"
              "-echo4\n{ready00007}\n-execute00007\n");
}

TEST(ExifToolWriteCommand, ValuesAreEscapedAndExAddedOnce) {
    // value is what the tag holds, line is the argument line expected for it, and needsEx says
    // whether a "-ex" line must follow the tag lines.
    struct Case {
        std::string value;
        std::string line;
        bool needsEx;
    };
    // From these cases: '&', LF and CR become &amp;, &#10; and &#13;. Only the first of several
    // leading blanks becomes &#32;. NUL bytes are dropped before that check, so "\0 x" turns into
    // "&#32;x". Trailing blanks, tabs, '$', '@' and non-ASCII pass through unchanged. needsEx is
    // true exactly where an entity was written.
    const std::vector<Case> cases = {
        {std::string("a&b\n"), "-T=a&amp;b&#10;", true},
        {"line1\n-Keywords=X", "-T=line1&#10;-Keywords=X", true},
        {"trailing\r", "-T=trailing&#13;", true},
        {" leading blank", "-T=&#32;leading blank", true},
        {"  two", "-T=&#32; two", true},
        {"inner blank ", "-T=inner blank ", false},
        {"&#10;", "-T=&amp;#10;", true},
        {std::string("nul\0byte", 8), "-T=nulbyte", false},
        {std::string("\0 x", 3), "-T=&#32;x", true},
        {"$HOME", "-T=$HOME", false},
        {"user@example.com", "-T=user@example.com", false},
        {"Łódź 東京", "-T=Łódź 東京", false},
        {"tab\there", "-T=tab\there", false},
    };
    // The expected text is the path, the one tag line, "-ex" when needed, and the separator pair.
    // With no options nothing follows "-sep".
    for (const Case& c : cases) {
        const std::string text = commandFor({tag("T", c.value)});
        EXPECT_EQ(text, "/p/a.jpg\n" + c.line + "\n" + (c.needsEx ? "-ex\n" : "") + "-sep\n, \n") << c.line;
    }
    // Two of these three values need escaping, yet a single "-ex" is written, after all tag lines
    // rather than after each escaped one.
    const std::string two = commandFor({tag("A", "x&y"), tag("B", "p\nq"), tag("C", "plain")});
    EXPECT_EQ(two, "/p/a.jpg\n-A=x&amp;y\n-B=p&#10;q\n-C=plain\n-ex\n-sep\n, \n");
}

// Dropped names, case by case: "SourceFile", a name of 101 characters, a name holding a line feed,
// an empty name, and a name that was never set. At 100 characters a name is still kept, so 100 is
// the largest accepted length.
TEST(ExifToolWriteCommand, NamesThatAreLeftOut) {
    const std::string hundred(100, 'N');
    std::vector<TagInfo> tags = {tag("SourceFile", "/etc/passwd"), tag(std::string(101, 'L'), "x"),
                                 tag(hundred, "kept"), tag("Bad\nName", "x"), tag("", "x")};
    TagInfo unnamed;
    unnamed.value = "x";
    tags.push_back(unnamed);
    EXPECT_EQ(commandFor(tags), "/p/a.jpg\n-" + hundred + "=kept\n-sep\n, \n");
}

// An empty value writes "Name=" to delete the tag. A numericValue is written with a "#" after the
// name. Groups become prefixes ("0EXIF:1IFD0:"), and a group that is too long is left out while
// the others stay. When both a text and a numericValue are set, the text is used.
TEST(ExifToolWriteCommand, DeletionNumericAndGroups) {
    TagInfo numeric;
    numeric.name = "GPSLatitude";
    numeric.numericValue = "48.8584";
    TagInfo grouped = tag("Artist", "Ann");
    grouped.group[0] = "EXIF";
    grouped.group[1] = "IFD0";
    grouped.group[2] = std::string(100, 'g');  // too long: left out
    TagInfo both = tag("City", "Paris");
    both.numericValue = "1";  // the text wins
    EXPECT_EQ(commandFor({tag("Caption-Abstract", ""), numeric, grouped, both}),
              "/p/a.jpg\n-Caption-Abstract=\n-GPSLatitude#=48.8584\n-0EXIF:1IFD0:Artist=Ann\n-City=Paris\n"
              "-sep\n, \n");
}

// In these cases a path is sent only when it starts with '/' and holds no LF and no NUL. A CR
// inside the path is accepted, but a path ending in CR is refused.
TEST(ExifToolWriteCommand, OnlyAbsoluteSingleLinePathsAreSent) {
    struct Case {
        std::string path;
        bool sendable;
    };
    const std::vector<Case> cases = {
        {"/photos/a.jpg", true},
        {"/photos/with blank/ünï.jpg", true},
        {"/photos/a\rb.jpg", true},
        {"/photos/e.jpg\n-Artist=Injected", false},
        {"/photos/a.jpg\r", false},
        {std::string("/photos/a\0b.jpg", 15), false},
        {"photos/a.jpg", false},
        {"-Artist=Injected", false},
        {"#comment", false},
        {"", false},
    };
    // isSendablePath and writeCommandText agree for each case, even with no tags, so the refusal
    // depends on the path alone.
    for (const Case& c : cases) {
        EXPECT_EQ(ExifTool::isSendablePath(c.path), c.sendable) << c.path;
        EXPECT_EQ(ExifTool::writeCommandText(c.path, std::nullopt, {}).has_value(), c.sendable) << c.path;
    }

    // With an empty executable the tool never starts. The calls below show the order of checks: no
    // path gives kNoFile, an unsendable path gives kRefusedFile before the child is looked at, and
    // only a sendable path reaches kNoChild.
    ExifTool noChild("");  // no executable: never starts
    EXPECT_EQ(noChild.sendWriteCommand(std::nullopt, std::nullopt), ExifTool::kNoFile);
    EXPECT_EQ(noChild.sendWriteCommand("/a.jpg\n-x", std::nullopt), ExifTool::kRefusedFile);
    EXPECT_EQ(noChild.sendWriteCommand("/a.jpg", std::nullopt), ExifTool::kNoChild);
    EXPECT_EQ(noChild.queueCommand("x"), ExifTool::kNoChild);
    EXPECT_EQ(noChild.awaitCompletion(5), ExifTool::kNoChild);
    EXPECT_FALSE(noChild.isExifToolRunning());
}

TEST(ExifToolWriteCommand, PendingList) {
    ExifTool noChild("");
    // addPendingTag returns the number of pending tags after the add.
    EXPECT_EQ(noChild.addPendingTag("City", "Paris"), 1);
    EXPECT_EQ(noChild.addPendingTag("Keywords", ""), 2);
    EXPECT_EQ(noChild.addPendingTag("Country", std::nullopt), 3);
    // Index 1 is the "Keywords" tag added with "": an empty value is stored as no value at all.
    EXPECT_FALSE(noChild.pendingTags()[1].value.has_value());
    // Adding with no name returns 0 and leaves the list empty, so the three earlier tags are gone
    // as well.
    EXPECT_EQ(noChild.addPendingTag(std::nullopt, "ignored"), 0);
    EXPECT_TRUE(noChild.pendingTags().empty());
}

TEST(ExifToolCommandNumbers, WrapAfterTheLastFiveDigitNumber) {
    // Numbers run from 1 to 99999, and after 99999 the next is 1, not 0. This is also why
    // "{ready00000}" is never a marker (see WhatIsNotAMarker).
    EXPECT_EQ(ExifTool::nextCommandNumber(0), 1);
    EXPECT_EQ(ExifTool::nextCommandNumber(41), 42);
    EXPECT_EQ(ExifTool::nextCommandNumber(99998), 99999);
    EXPECT_EQ(ExifTool::nextCommandNumber(99999), 1);
    EXPECT_EQ(ExifTool::commandBytes("-ver", 1), "-ver\n-echo4\n{ready00001}\n-execute00001\n");
    EXPECT_EQ(ExifTool::commandBytes("", 99999), "\n-echo4\n{ready99999}\n-execute99999\n");
}

// ---- marker scanning ----

TEST(ExifToolOutputReader, MarkerSplitAtEveryOffset) {
    // The marker must be recognised whether it ends in LF or CRLF.
    for (const std::string ending : {"\n", "\r\n"}) {
        const std::string stream = "    1 image files updated\n{ready00042}" + ending;
        // Each cut splits the stream into two feeds. cut == 0 feeds "" and then everything; cut ==
        // size feeds everything and then nothing.
        for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
            ExifToolOutputReader reader;
            const int first = reader.feed(stream.substr(0, cut), 42);
            // Any cut before the end leaves the marker or its line ending incomplete. The first
            // feed must then stay pending, which shows that a marker only counts once its line
            // ending has arrived.
            if (cut < stream.size()) {
                EXPECT_EQ(first, ExifToolOutputReader::kPending) << cut;
                EXPECT_EQ(reader.feed(stream.substr(cut), 42), 42) << cut;
            } else {
                EXPECT_EQ(first, 42);
            }
            // The response keeps the line feed before the marker but not the marker or its own
            // line ending.
            EXPECT_EQ(reader.response(), "    1 image files updated\n") << cut;
        }
    }
}

TEST(ExifToolOutputReader, ByteByByte) {
    // Three false starts ("{rea", "{ready", "{ready0") come before the real marker. Each one must
    // restart the scan without swallowing the bytes that begin the next attempt.
    const std::string stream = "{rea{ready{ready0{ready00007}\n";
    ExifToolOutputReader reader;
    int result = 0;
    for (char c : stream) {
        // feed returns 0 for every byte before the final line feed.
        EXPECT_EQ(result, 0);
        result = reader.feed(std::string(1, c), 7);
    }
    EXPECT_EQ(result, 7);
    // The false-start text never formed a marker, so it stays in the response.
    EXPECT_EQ(reader.response(), "{rea{ready{ready0");
}

TEST(ExifToolOutputReader, WhatIsNotAMarker) {
    struct Case {
        std::string stream;
        std::string response;  // once the real marker follows
    };
    // Not markers: a non-digit, the number 00000, text between the brace and the line feed, a CR
    // not followed by LF, four or six digits, and upper case. Each one stays in the response word
    // for word.
    const std::vector<Case> cases = {
        {"{ready0000X}\n", "{ready0000X}\n"},
        {"{ready00000}\n", "{ready00000}\n"},
        {"{ready00005}x\n", "{ready00005}x\n"},
        {"{ready00005}\rx", "{ready00005}\rx"},
        {"{ready0005}\n", "{ready0005}\n"},
        {"{ready000005}\n", "{ready000005}\n"},
        {"{READY00005}\n", "{READY00005}\n"},
    };
    for (const Case& c : cases) {
        ExifToolOutputReader reader;
        // Each case alone leaves the reader pending. The real marker fed next ends the response,
        // and the case text must come back unchanged.
        EXPECT_EQ(reader.feed(c.stream, 5), ExifToolOutputReader::kPending) << c.stream;
        EXPECT_EQ(reader.feed("{ready00005}\n", 5), 5) << c.stream;
        EXPECT_EQ(reader.response(), c.response);
    }
}

TEST(ExifToolOutputReader, NothingFedToAFreshReader) {
    // A fresh reader has no buffer yet: copying zero bytes into it must not
    // hand a null pointer to memcpy.
    ExifToolOutputReader reader;
    // An empty feed to a reader with nothing buffered is pending. The marker that follows then
    // yields an empty response.
    EXPECT_EQ(reader.feed("", 1), ExifToolOutputReader::kPending);
    EXPECT_EQ(reader.feed("{ready00001}\n", 1), 1);
    EXPECT_EQ(reader.response(), "");
}

TEST(ExifToolOutputReader, StaleAnswersAreDropped) {
    ExifToolOutputReader reader;
    // The reader waits for 4, so "{ready00003}" is stale. The text before it and the marker itself
    // are dropped, and "new" after it starts the response.
    EXPECT_EQ(reader.feed("late answer\n{ready00003}\nnew", 4), ExifToolOutputReader::kPending);
    EXPECT_EQ(reader.feed(" answer\n{ready00004}\n", 4), 4);
    EXPECT_EQ(reader.response(), "new answer\n");
    // A stale marker split across reads is dropped too.
    EXPECT_EQ(reader.feed("{ready000", 6), ExifToolOutputReader::kPending);
    EXPECT_EQ(reader.feed("05}\nsix\n{ready00006}\n", 6), 6);
    EXPECT_EQ(reader.response(), "six\n");
}

TEST(ExifToolOutputReader, ResponsesFollowEachOther) {
    ExifToolOutputReader reader;
    // Two answers arrive in one read. feed returns the first; the second stays buffered.
    EXPECT_EQ(reader.feed("one\n{ready00001}\ntwo\n{ready00002}\n", 1), 1);
    EXPECT_EQ(reader.response(), "one\n");
    // No new bytes are needed: the buffered answer for 2 is found on the next feed.
    EXPECT_EQ(reader.feed("", 2), 2);
    EXPECT_EQ(reader.response(), "two\n");
    // Nothing is buffered for 3, so the reader is pending and the response is empty. The later
    // empty answer shows that the pending state left no text behind.
    EXPECT_EQ(reader.feed("", 3), ExifToolOutputReader::kPending);
    EXPECT_EQ(reader.response(), "");
    EXPECT_EQ(reader.feed("{ready00003}\n", 3), 3);
    EXPECT_EQ(reader.response(), "");
}

TEST(ExifToolOutputReader, WrappedNumbers) {
    ExifToolOutputReader reader;
    // After the wrap, 1 follows 99999 and is accepted, not dropped as stale.
    EXPECT_EQ(reader.feed("{ready99999}\n", 99999), 99999);
    EXPECT_EQ(reader.feed("{ready00001}\n", 1), 1);
}

// ---- tag values ----

TEST(ETag, StringValueAndDescription) {
    // Numbers print without a fraction when they are whole (2.0 gives "2") and otherwise as their
    // plain decimal text, sign included.
    EXPECT_EQ(ETag::tagUsingName("City", std::string("Paris")).stringValue(), "Paris");
    EXPECT_EQ(ETag::tagUsingName("GPSLatitude", 48.8584).stringValue(), "48.8584");
    EXPECT_EQ(ETag::tagUsingName("Orientation", 2.0).stringValue(), "2");
    EXPECT_EQ(ETag::tagUsingName("Neg", -0.5).stringValue(), "-0.5");
    // When both a string and a number are given, the string is used. With neither, stringValue is
    // nullopt.
    EXPECT_EQ(ETag::usingName("X", std::nullopt, std::nullopt, "text", 3.0).stringValue(), "text");
    EXPECT_EQ(ETag::usingName("X", std::nullopt, std::nullopt, std::nullopt, std::nullopt).stringValue(),
              std::nullopt);

    // With a description and an identifier but no value of either kind, tagUsingName gives no tag.
    // Adding a number is enough to get one.
    EXPECT_FALSE(ETag::tagUsingName("X", "d", "i", std::nullopt, std::nullopt).has_value());
    const auto full = ETag::tagUsingName("X", "d", "i", std::nullopt, 1.5);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->desc(), "d");
    EXPECT_EQ(full->identifier(), "i");

    // description() starts with a line feed, and unset fields print as "(null)".
    EXPECT_EQ(ETag::tagUsingName("City", std::string("Paris")).description(),
              "\n<ETag name: City, string: \"Paris\">");
    EXPECT_EQ(ETag().description(), "\n<ETag name: (null), string: \"(null)\">");
}

}  // namespace
}  // namespace zt

namespace zt {
namespace {

TEST(IptcCharsetProbe, TellsWhetherAConversionIsNeeded) {
    // Expected results: None for a JPEG without IPTC, Other or Utf8 from the block's contents, and
    // Unknown for non-JPEG, truncated or missing files and for a directory offset that is out of
    // range.
    const std::string dir = std::string(ZT_FIXTURES) + "/exiftool/";
    struct Case {
        std::string file;
        IptcCharset expected;
    };
    const std::vector<Case> cases = {
        {dir + "tiny.jpg", IptcCharset::None},
        {dir + "latin1-iptc.jpg", IptcCharset::Other},
        {dir + "utf8-iptc.jpg", IptcCharset::Utf8},
        {dir + "tiny.png", IptcCharset::Unknown},
        {dir + "tiny.tif", IptcCharset::Unknown},
        {dir + "truncated-iptc.jpg", IptcCharset::Unknown},
        {dir + "no-such-file.jpg", IptcCharset::Unknown},
        // The directory offset 0xFFFFFFFE must not wrap around a bounds check.
        {std::string(ZT_FIXTURES) + "/exif-ifd-offset-wraps.jpg", IptcCharset::Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(probeJpegIptcCharset(c.file), c.expected) << c.file;
}


TEST(ExifWriteOutcome, IsReadFromTheCountsAndErrorLines) {
    struct Case {
        // Each case gives exiftool's stdout and stderr, and the outcome expected from them.
        std::string out, err;
        bool written;
        std::size_t warnings;
        std::string reason;
    };
    // "updated" and "unchanged" counts both count as written. A "No writable tags set" warning is
    // not counted, while other warning lines are. An Error line fails the write even when the
    // count says updated. Without a count the write fails; the reason is the first error or
    // warning line, or "exiftool wrote no file" when stderr is empty.
    const std::vector<Case> cases = {
        {"    1 image files updated\n", "", true, 0, ""},
        {"    1 image files unchanged\n", "", true, 0, ""},
        {"    1 image files updated\n", "Warning: No writable tags set from /p/a.png\n", true, 0, ""},
        {"    1 image files updated\n",
         "Warning: IFD0 pointer references previous IFD0 directory - /p/a.png\n", true, 1, ""},
        {"    0 image files updated\n    1 files weren't updated due to errors\n",
         "Error: Not a valid JPG - /p/a.jpg\n", false, 0, "Error: Not a valid JPG - /p/a.jpg"},
        {"    1 image files updated\n", "Error: Something - /p/a.jpg\n", false, 0, "Error: Something - /p/a.jpg"},
        {"", "Warning: Odd - /p/a.jpg\n", false, 1, "Warning: Odd - /p/a.jpg"},
        {"", "", false, 0, "exiftool wrote no file"},
    };
    for (const Case& c : cases) {
        const ExifWriteOutcome outcome = parseWriteOutcome(c.out, c.err);
        EXPECT_EQ(outcome.written(), c.written) << c.out << c.err;
        EXPECT_EQ(outcome.warnings.size(), c.warnings) << c.out << c.err;
        if (!c.written) {
            EXPECT_EQ(outcome.failureReason(), c.reason);
        }
    }
}

TEST(UnmarkedIptcText, ValidUtf8WithNonAsciiBytesIsUtf8AndAnythingElseWindows1252) {
    // The whole text is taken as UTF-8 only when every byte sequence is valid UTF-8 and at least
    // one byte is non-ASCII. Overlong forms, surrogates, values past U+10FFFF and cut-short
    // sequences all fail the check. When it fails, every byte is read as Windows-1252, including
    // bytes that would have been valid UTF-8 on their own.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"La Giralda \xe2\x80\x93 \xd8\xa5\xd8\xb4\xd8\xa8\xd9\x8a\xd9\x84\xd9\x8a\xd8\xa9 1",
         "La Giralda – إشبيلية 1"},
        {"Stra\xdf" "e \x96 5\x80", "Straße – 5€"},
        {"Caf\xe9", "Café"},
        {"\xc3\xa9t\xe9", "Ã©té"},               // one invalid byte: all Windows-1252
        {"\xc0\xaf", "À¯"},                        // overlong form
        {"\xed\xa0\x80", "í\xc2\xa0€"},            // a surrogate
        {"\xf4\x90\x80\x80", "ô\xc2\x90€€"},       // past U+10FFFF
        {"\xe2\x82", "â‚"},                           // cut short
    };
    for (const auto& [raw, decoded] : cases) EXPECT_EQ(decodeUnmarkedIptcText(raw), decoded) << raw;
}

// Builds an IPTC block marked Other, holding the given (record, dataset, bytes) entries.
JpegIptc unmarked(std::vector<IptcDataset> datasets) { return {IptcCharset::Other, std::move(datasets)}; }

TEST(IptcConversion, CopiesTheOldBlockLeavingOutWhatTheWriteSets) {
    // Copies the file's own IPTC block back into itself, leaving out the time group, so the stored
    // times are kept as they are.
    const std::string copy = "-tagsFromFile\n@\n-IPTC:all\n--IPTC:Time:all\n";
    struct Case {
        const char* what;
        JpegIptc iptc;
        std::vector<std::string> written;
        std::string options;
        std::vector<std::pair<std::string, std::string>> assignments;
    };
    const std::string utf8Lodz = "\xc5\x81\xc3\xb3" "d\xc5\xba";
    // Marked UTF-8 or absent IPTC needs no plan. For Unknown, the copy is used and each written
    // IPTC tag is left out of it: bare names and "IPTC:" names (case-insensitive, emitted in
    // canonical case) are left out, while XMP names and Subject are not. With charset Other, the
    // values not written by this write are assigned again, each decoded on its own. All keywords
    // are assigned once any of them needs it, which is why "Bob" is included in the mixed case.
    const std::vector<Case> cases = {
        {"marked", {IptcCharset::Utf8, {}}, {"City"}, "", {}},
        {"none", {IptcCharset::None, {}}, {"City"}, "", {}},
        // exiftool reads and converts what this look cannot.
        {"not understood", {IptcCharset::Unknown, {}}, {"Keywords", "XMP-photoshop:City", "IPTC:city", "Subject"},
         copy + "--IPTC:Keywords\n--IPTC:City\n", {}},
        // ASCII stays as it is; other texts are written again, each decoded on its own.
        {"ASCII only", unmarked({{2, 90, "Paris"}}), {}, "", {}},
        {"Windows-1252", unmarked({{2, 90, "Krak\xf3w"}, {2, 120, "Caf\xe9"}}), {"Caption-Abstract"}, "",
         {{"IPTC:City", "Kraków"}}},
        {"mixed",
         unmarked({{2, 120, utf8Lodz},
                   {2, 90, "Krak\xf3w"},
                   {2, 25, utf8Lodz},
                   {2, 25, "Caf\xe9"},
                   {2, 25, "Bob"},
                   {2, 92, utf8Lodz}}),
         {"Sub-location"},
         "",
         {{"IPTC:Caption-Abstract", "Łódź"},
          {"IPTC:City", "Kraków"},
          {"IPTC:Keywords", "Łódź"},
          {"IPTC:Keywords", "Café"},
          {"IPTC:Keywords", "Bob"}}},
        // What cannot be written as a value is copied, read the way most texts are:
        // a list value with a comma would be split by the write...
        {"comma in a list", unmarked({{2, 120, utf8Lodz}, {2, 25, "Caf\xe9, Bar"}}), {},
         "-charset\niptc=UTF8\n" + copy, {}},
        // ...and data that is not a known text is left to exiftool, the other texts written.
        {"binary data", unmarked({{2, 202, "\xff\xd8\xff"}, {2, 90, "Krak\xf3w"}, {2, 92, utf8Lodz}, {2, 25, "Caf\xe9"}}),
         {}, copy + "--IPTC:Sub-location\n", {{"IPTC:Sub-location", "Łódź"}}},
    };
    for (const Case& c : cases) {
        // plan.options are extra exiftool argument lines, and plan.assignments are (tag, value)
        // pairs to write alongside the user's tags.
        const IptcConversion plan = planIptcConversion(c.iptc, c.written);
        EXPECT_EQ(plan.options, c.options) << c.what;
        EXPECT_EQ(plan.assignments, c.assignments) << c.what;
    }
}

}  // namespace
}  // namespace zt
