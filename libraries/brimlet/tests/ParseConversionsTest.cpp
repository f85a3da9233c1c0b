/*
 * Google Test cases that fix the parser's exact behaviour: the version symbols, split keeping
 * empty items, dropped zeros and saturation in number lists, and which pairs get logged. They also
 * fix objectOfClass's log text. Standard error is captured with gtest's CaptureStderr so that log
 * lines compare byte for byte; the syslog copy is not checked.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "brimlet/ZVParseConversions.h"

using brimlet::ZVParseConversions;

TEST(Brimlet, VersionSymbols) {
    EXPECT_EQ(BrimletVersionNumber, 1.0);
    // Must match the definition character for character.
    EXPECT_STREQ(reinterpret_cast<const char*>(BrimletVersionString), "@(#)PROGRAM:Brimlet  PROJECT:ZarvoKit-1\n");
}

TEST(Brimlet, WordsKeepEveryItem) {
    struct Case {
        std::string list;
        std::vector<std::string> words;
    } cases[] = {
        {"", {""}},
        {"a;b", {"a", "b"}},
        {";a;;", {"", "a", "", ""}},
        {" a ; b", {" a ", " b"}},
    };
    // The empty list must give one empty word, not none.
    for (auto& c : cases) EXPECT_EQ(ZVParseConversions::wordsUsingStringsList(c.list), c.words) << c.list;
}

TEST(Brimlet, NumbersDropZerosAndGiveNoneWhenEmpty) {
    using V = std::vector<std::int64_t>;
    struct Case {
        std::string list;
        std::optional<V> numbers;
    } cases[] = {
        {"", std::nullopt},
        {"0;x;0", std::nullopt},
        {"3;0;x;-2", V{3, -2}},
        {" 12abc;+7", V{12, 7}},
        {"99999999999999999999999", V{INT64_MAX}},
        {"-99999999999999999999999", V{INT64_MIN}},
    };
    // The last two cases check that the value saturates at the int64 limits instead of
    // overflowing.
    for (auto& c : cases) EXPECT_EQ(ZVParseConversions::numbersUsingStringsList(c.list), c.numbers) << c.list;
}

TEST(Brimlet, PairsLogOnlyUnreadableValues) {
    struct Case {
        std::string text;
        std::map<std::string, std::int64_t> pairs;
        std::string log;
    } cases[] = {
        {"a:1;b:0;c:x;d", {{"a", 1}, {"b", 0}}, "Failed to get object pair for string c:x\n"},
        {"", {}, ""},
        {"k: 0;m:00;n:0", {{"n", 0}}, "Failed to get object pair for string k: 0\nFailed to get object pair for string m:00\n"},
        {"a:1:2;:5;a:3;a:4", {{"", 5}, {"a", 4}}, ""},
        {"x:-3", {{"x", -3}}, ""},
    };
    // Each case captures stderr on its own, so a log line is tied to the input that produced it.
    for (auto& c : cases) {
        testing::internal::CaptureStderr();
        auto pairs = ZVParseConversions::pairsUsingStrings(c.text);
        auto log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(pairs, c.pairs) << c.text;
        EXPECT_EQ(log, c.log) << c.text;
    }
}

// First, hits for Number on an integer and for String; these must log nothing. Then a kind
// mismatch and a missing key, each of which must log.
TEST(Brimlet, ObjectOfClassChecksTheKindAndLogsTheMismatch) {
    brimlet::Dictionary dictionary{{"n", std::int64_t{4}}, {"s", std::string("text")}};
    testing::internal::CaptureStderr();
    auto number = ZVParseConversions::objectOfClass(brimlet::ValueClass::Number, dictionary, "n");
    auto text = ZVParseConversions::objectOfClass(brimlet::ValueClass::String, dictionary, "s");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(number);
    EXPECT_EQ(std::get<std::int64_t>(*number), 4);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::get<std::string>(*text), "text");

    // Must equal the 15 blanks that objectOfClass writes.
    const std::string blanks(15, ' ');
    struct Case {
        brimlet::ValueClass kind;
        std::string key;
        std::string found;
    } misses[] = {
        {brimlet::ValueClass::String, "n", "Integer"},
        {brimlet::ValueClass::Array, "missing", "(null)"},
    };
    for (auto& c : misses) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ZVParseConversions::objectOfClass(c.kind, dictionary, c.key));
        // The expected text is built from className and describe, so only the fixed words of the
        // line are pinned here.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Failed to get object for key " + c.key + blanks + "\r\n should be " + brimlet::className(c.kind) +
                      ", got " + c.found + blanks + "\r\n using parse dictionary " + brimlet::describe(dictionary) + "\n");
    }
}
