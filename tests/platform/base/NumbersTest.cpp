/*
 * Checks the locale-independent number parsing and formatting helpers. The leading parsers read
 * the longest number at the start of the text, and the strict ones accept only the whole text.
 * Formatting must ignore the process locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "platform/base/Numbers.h"

using namespace zt::numbers;

// Trailing junk is ignored. An incomplete exponent such as "1e" or "1e+" stops before the 'e'. NaN
// and infinity give no value. "0x1A" reads only the leading 0. Overflow ("1e999") gives no value,
// while underflow ("1e-999") gives 0.
TEST(Numbers, LeadingDouble) {
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"12", 12.0},        {" 12abc", 12.0},    {"-3.5e2x", -350.0}, {"+0.25", 0.25},
        {".5", 0.5},         {"5.", 5.0},         {"1e", 1.0},         {"1e+", 1.0},
        {"nan", std::nullopt}, {"NaN", std::nullopt}, {"inf", std::nullopt}, {"-infinity", std::nullopt},
        {"0x1A", 0.0},       {"", std::nullopt},  {"abc", std::nullopt}, {"-", std::nullopt},
        {".", std::nullopt}, {"1e999", std::nullopt}, {"1e-999", 0.0},
    };
    for (auto& c : cases) EXPECT_EQ(parseLeadingDouble(c.text), c.value) << c.text;
}

// Any leading or trailing blank, comma decimal, hex form or trailing junk gives no value. The sign
// of "-0" is kept.
TEST(Numbers, StrictDouble) {
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"48.8584", 48.8584}, {"-0", -0.0},        {" 1", std::nullopt}, {"1 ", std::nullopt},
        {"1,5", std::nullopt}, {"0x10", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
        {"12abc", std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(parseDouble(c.text), c.value) << c.text;
}

// Out-of-range text clamps to INT64_MAX or INT64_MIN instead of failing. "1.5" stops at the dot
// and gives 1.
TEST(Numbers, LeadingIntSaturates) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"42", 42}, {" 42", 42}, {"-7x", -7}, {"+3", 3}, {"x", std::nullopt}, {"", std::nullopt},
        {"99999999999999999999", INT64_MAX}, {"-99999999999999999999", INT64_MIN}, {"1.5", 1},
    };
    for (auto& c : cases) EXPECT_EQ(parseLeadingInt(c.text), c.value) << c.text;
    // The strict parser rejects an overflowing value instead of clamping it.
    EXPECT_EQ(parseInt("99999999999999999999"), std::nullopt);
    EXPECT_EQ(parseInt("12"), 12);
    EXPECT_EQ(parseInt(" 12"), std::nullopt);
}

TEST(Numbers, FormattingIgnoresTheProcessLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    std::string saved = previous ? previous : "C";
    // The test needs a German locale, where the C locale's decimal separator is a comma. That is
    // what would break the helpers if they used it.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 must be installed (locales-all)";
    EXPECT_EQ(formatFixed(48.8584, 6), "48.858400");
    EXPECT_EQ(formatShortest(0.1), "0.1");
    EXPECT_EQ(formatShortest(-3.0), "-3");
    // Even under the German locale the comma is not a decimal point, so "2,5" stops after the 2.
    EXPECT_EQ(parseLeadingDouble("2,5"), 2.0);
    EXPECT_EQ(parseDouble("2.5"), 2.5);
    // Puts back the locale saved at the start so later tests see the original setting.
    std::setlocale(LC_ALL, saved.c_str());
}
