/*
 * Fixes the colour factories' boundaries, the hex parsing rules, how the map helper treats absent
 * results, and the exported version symbols.
 */
#include <gtest/gtest.h>

#include <array>

#include "pallwick/Pallwick.h"

TEST(Pallwick, VersionSymbols) {
    EXPECT_EQ(PallwickVersionNumber, 1.0);
    EXPECT_STREQ(reinterpret_cast<const char*>(PallwickVersionString), "@(#)PROGRAM:Pallwick  PROJECT:ZarvoKit-1\n");
}

TEST(Pallwick, ColorFromComponents) {
    // 255 is the highest accepted channel and maps to exactly 1.0.
    auto white = pallwick::colorWithRGBA(255, 255, 255, 1.0);
    ASSERT_TRUE(white);
    EXPECT_DOUBLE_EQ(white->red, 1.0);
    EXPECT_DOUBLE_EQ(white->green, 1.0);
    EXPECT_DOUBLE_EQ(white->blue, 1.0);
    EXPECT_DOUBLE_EQ(white->alpha, 1.0);
    // One past each bound is refused separately, showing that every channel and the alpha has its
    // own check.
    EXPECT_FALSE(pallwick::colorWithRGBA(256, 0, 0, 1));
    EXPECT_FALSE(pallwick::colorWithRGBA(0, 256, 0, 1));
    EXPECT_FALSE(pallwick::colorWithRGBA(0, 0, 256, 1));
    EXPECT_FALSE(pallwick::colorWithRGBA(0, 0, 0, 1.01));
    auto negative = pallwick::colorWithRGBA(-5, 0, 0, 0.5);  // below 0 is not refused
    ASSERT_TRUE(negative);
    EXPECT_DOUBLE_EQ(negative->red, -5.0 / 255.0);
}

TEST(Pallwick, ColorFromHex) {
    struct Case {
        std::string hex;
        double alpha;
        std::optional<std::array<int, 3>> rgb;
    } cases[] = {
        {"FF8000", 0.5, std::array<int, 3>{255, 128, 0}},
        {"ff8000", 0.5, std::array<int, 3>{255, 128, 0}},
        {"000000", 1.0, std::array<int, 3>{0, 0, 0}},
        {"#FF8000", 0.5, std::nullopt},
        {"FF80", 0.5, std::nullopt},
        {"GG0000", 0.5, std::nullopt},
        {"0G0000", 0.5, std::nullopt},
        {"FF8000", 1.5, std::nullopt},
    };
    // Each case either fails outright or yields channels equal to the expected byte values over
    // 255. #FF8000 fails on length, GG0000 and 0G0000 show that both digits of a pair are checked,
    // and alpha 1.5 is refused by the component check.
    for (auto& c : cases) {
        auto color = pallwick::colorWithHexAndAlpha(c.hex, c.alpha);
        // The ASSERT ends the test at the first mismatch, so the dereference of c.rgb below only
        // runs when a value is present.
        ASSERT_EQ(color.has_value(), c.rgb.has_value()) << c.hex;
        if (!color) continue;
        EXPECT_DOUBLE_EQ(color->red, (*c.rgb)[0] / 255.0);
        EXPECT_DOUBLE_EQ(color->green, (*c.rgb)[1] / 255.0);
        EXPECT_DOUBLE_EQ(color->blue, (*c.rgb)[2] / 255.0);
        EXPECT_DOUBLE_EQ(color->alpha, c.alpha);
    }
}

// map must keep one output per input and leave absent results in their positions rather than
// dropping them.
TEST(Pallwick, MapKeepsCountAndPlacesOfNone) {
    std::vector<int> numbers{1, 2, 3};
    auto none = pallwick::map(numbers, [](int) -> std::optional<std::string> { return std::nullopt; });
    EXPECT_EQ(none.size(), 3u);
    for (auto& v : none) EXPECT_FALSE(v);
    auto some = pallwick::map(numbers, [](int n) -> std::optional<int> {
        if (n == 2) return std::nullopt;
        return n * 10;
    });
    ASSERT_EQ(some.size(), 3u);
    EXPECT_EQ(some[0], 10);
    EXPECT_FALSE(some[1]);
    EXPECT_EQ(some[2], 30);
}
