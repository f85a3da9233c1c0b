/*
 * Checks the coordinate text routines in both directions. Text in signed decimal, degree and
 * decimal-minute, or degree-minute-second form is parsed into one signed double, and doubles are
 * formatted back into degree-minute-second text with a cardinal letter. Failure is reported
 * through kInvalidCoordinate, not an exception, so each parse case is compared against that marker
 * first. Further tests cover the length cap applied before matching, the character and cardinal
 * checks, and that a comma-decimal locale changes neither parsing nor output.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>
#include <string>

#include "tagging/places/CoordinateText.h"

namespace zt {
namespace {

TEST(CoordinateTextParseTest, AcceptedForms) {
    struct Case {
        std::string text;
        double expected;  // kInvalidCoordinate for "no form"
    };
    // The sign comes from a minus and from an S or W, and the two multiply, so "-48.8584 S" flips
    // twice back to 48.8584. Minutes are divided by 60 and seconds by 3600 with no range check, so
    // "40 75 46.30 N" gives 40 + 1.25 + 0.012861 = 41.262861. "N 45 30.5" gives 45 + 30.5/60 =
    // 45.508333.
    const Case cases[] = {
        // signed decimal
        {"48.8584", 48.8584},
        {"48.8584 S", -48.8584},
        {"48.8584s", -48.8584},
        {"-48.8584", -48.8584},
        {"-48.8584 S", 48.8584},
        {"-122.41 W", 122.41},
        {"45", 45},
        {"4.5", 4.5},
        {"12°", 12},
        {"12º", 12},
        {"48.8584 N", 48.8584},
        {"95", 95},  // no range check
        // degrees and decimal minutes
        {"N 45 30.5", 45.508333333333333},
        {"45d30.5N", 45.508333333333333},
        {"45D30.5", 45.508333333333333},
        {"-45:30.5", -45.508333333333333},
        {"45 30.5 w", -45.508333333333333},
        {"S45°30.5\"", -45.508333333333333},
        {"-0 30.5", -0.50833333333333333},
        {"-0:30.5", -0.50833333333333333},
        {"0 30.5 S", -0.50833333333333333},
        // degrees, minutes and seconds
        {"40 26 46.30 N", 40.446194444444444},
        {"N40°26'46.30\"", 40.446194444444444},
        {"40°26'46.30\" s", -40.446194444444444},
        {"w 73 59 8.50", -73.985694444444444},
        {"40 75 46.30 N", 41.262861111111111},
        // nothing
        {"7", kInvalidCoordinate},
        {"7.", kInvalidCoordinate},
        {"", kInvalidCoordinate},
        {"40 26 46.30", kInvalidCoordinate},
        {"12,5", kInvalidCoordinate},
        {"abc", kInvalidCoordinate},
        {"-40 26 46.30 N", kInvalidCoordinate},
    };
    for (const auto& c : cases) {
        double value = coordinateForString(c.text);
        // The invalid marker is compared exactly; real results get a tolerance because minutes and
        // seconds are divided out.
        if (c.expected == kInvalidCoordinate) {
            EXPECT_EQ(value, kInvalidCoordinate) << c.text;
        } else {
            EXPECT_NEAR(value, c.expected, 1e-12) << c.text;
        }
    }
    // With zero degrees the minus has no degree value to attach to, yet the result must still be
    // -(0 + 30.5/60) = -0.508333.
    EXPECT_TRUE(std::signbit(coordinateForString("-0 30.5")));
}

TEST(CoordinateTextParseTest, SingleForms) {
    // Each single-form parser accepts only its own form: the decimal parser refuses minute text,
    // and the minute parser needs two minute digits.
    EXPECT_EQ(decimalCoordinateForString("N 45 30.5"), kInvalidCoordinate);
    EXPECT_EQ(decimalCoordinateForMinDecimalString("N 45 3"), kInvalidCoordinate);  // minutes need two digits

    // Without a cardinal letter the seconds form does not match. Every field stays
    // kInvalidCoordinate and sign stays 0, which marks a failed parse.
    auto unparsed = angularCoordinatesForString("40 26 46.30");
    EXPECT_EQ(unparsed.degrees, kInvalidCoordinate);
    EXPECT_EQ(unparsed.minutes, kInvalidCoordinate);
    EXPECT_EQ(unparsed.seconds, kInvalidCoordinate);
    EXPECT_EQ(unparsed.sign, 0);

    auto south = angularCoordinatesForString("S 33 30 15.50");
    EXPECT_EQ(south.degrees, 33);
    EXPECT_EQ(south.minutes, 30);
    EXPECT_EQ(south.seconds, 15.5);
    EXPECT_EQ(south.sign, -1);

    // -(33 + 30/60 + 15.5/3600) = -33.504306 and 18 + 25/60 + 26/3600 = 18.423889.
    auto pair = coordinatesForAngularCoordinates({south, angularCoordinatesForString("18 25 26.00 E")});
    EXPECT_NEAR(pair.latitude, -33.504305555555556, 1e-12);
    EXPECT_NEAR(pair.longitude, 18.423888888888889, 1e-12);
}

TEST(CoordinateTextParseTest, OverlongTextsAreRefusedBeforeMatching) {
    // Long digit runs made the forms backtrack for seconds (growing as the
    // fourth power); no real coordinate is that long.
    const std::string longDecimal = "1." + std::string(kMaxCoordinateTextLength, '0');
    const std::string digitsThenX = std::string(200, '7') + "X";
    const std::string longAngular = "N 40 26 46." + std::string(kMaxCoordinateTextLength, '3');
    // Every entry point is checked, because each must apply the cap on its own.
    for (const std::string& text : {longDecimal, digitsThenX, longAngular}) {
        EXPECT_EQ(coordinateForString(text), kInvalidCoordinate) << text;
        EXPECT_EQ(decimalCoordinateForString(text), kInvalidCoordinate) << text;
        EXPECT_EQ(decimalCoordinateForMinDecimalString(text), kInvalidCoordinate) << text;
        EXPECT_EQ(angularCoordinatesForString(text).sign, 0) << text;
    }
    // Up to the limit the forms still read.
    const std::string longest = "1." + std::string(kMaxCoordinateTextLength - 3, '0') + "5";
    ASSERT_EQ(longest.size(), kMaxCoordinateTextLength);
    EXPECT_NEAR(coordinateForString(longest), 1.0, 1e-12);
}

TEST(CoordinateTextParseTest, ValidCharactersAndCardinals) {
    struct Case {
        std::string text;
        bool valid;
    };
    // Empty text counts as valid, and a tab is accepted as a separator. A comma or an unknown
    // letter makes the text invalid.
    for (const auto& c : {Case{"", true}, Case{"N40°26'46.30\"", true}, Case{"45d30.5n", true}, Case{"12º -7", true},
                          Case{"12,5", false}, Case{"abc", false}, Case{"40 26 46.30 X", false},
                          Case{"45\t30", true}}) {
        EXPECT_EQ(isValidGeoocordinate(c.text), c.valid) << c.text;
    }
    // Only a single compass letter, in either case, is a cardinal; degree marks and two-letter
    // directions are not.
    for (const char* yes : {"N", "n", "s", "E", "w"}) EXPECT_TRUE(isCompassCardinal(yes)) << yes;
    for (const char* no : {"", "NE", "x", "°", "d"}) EXPECT_FALSE(isCompassCardinal(no)) << no;
}

TEST(CoordinateTextFormatTest, DegreesMinutesSeconds) {
    struct Case {
        double value;
        std::string latitude, longitude;
    };
    // 48.8584 gives 0.8584 × 60 = 51.504 minutes, then 0.504 × 60 = 30.240 seconds. Negative
    // values take S or W and drop the minus.
    const Case cases[] = {
        {48.8584, "48° 51' 30.240\" N", "48° 51' 30.240\" E"},
        {-33.5, "33° 30' 0.000\" S", "33° 30' 0.000\" W"},
        {0, "0° 0' 0.000\" N", "0° 0' 0.000\" E"},
        {-122.41, "122° 24' 36.000\" S", "122° 24' 36.000\" W"},
        // Seconds are rounded before the split: never 60.000.
        {10.99999999, "11° 0' 0.000\" N", "11° 0' 0.000\" E"},
        {10.9999997, "10° 59' 59.999\" N", "10° 59' 59.999\" E"},
        {-0.0166666666, "0° 1' 0.000\" S", "0° 1' 0.000\" W"},
    };
    // 10.99999999 × 3600 = 39599.99996 seconds, which rounds to 39600.000 and carries to 11° 0'
    // 0". 10.9999997 gives 39599.99892, which stays at 59.999 seconds.
    for (const auto& c : cases) {
        EXPECT_EQ(stringForLatitude(c.value), c.latitude) << c.value;
        EXPECT_EQ(stringForLongitude(c.value), c.longitude) << c.value;
    }
    // Steps of about 0.049 seconds land many values just below a minute boundary, where unrounded
    // splitting would print 60.000.
    for (double v = 0; v < 2; v += 0.0000137) {
        EXPECT_EQ(stringForCoordinate(v).find("60.000"), std::string::npos) << v;
    }
    EXPECT_EQ(positionFormattedInDegrees({48.8584, 2.2945}), "48° 51' 30.240\" N, 2° 17' 40.200\" E");
}

// Output made under the default locale must equal output made under de_DE, whose decimal separator
// is a comma, so neither direction may depend on the process locale.
TEST(CoordinateTextLocaleTest, CommaDecimalLocaleGivesTheSameResults) {
    const auto text = positionFormattedInDegrees({48.8584, -2.2945});
    std::string previous = std::setlocale(LC_ALL, nullptr);
    // When the locale is missing the test skips before anything has been changed, so no restore is
    // needed.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    auto previousGlobal = std::locale::global(std::locale("de_DE.UTF-8"));

    EXPECT_EQ(positionFormattedInDegrees({48.8584, -2.2945}), text);
    EXPECT_EQ(text, "48° 51' 30.240\" N, 2° 17' 40.200\" W");
    EXPECT_EQ(coordinateForString("48.8584"), 48.8584);
    EXPECT_NEAR(coordinateForString("N 45 30.5"), 45.508333333333333, 1e-12);
    EXPECT_NEAR(coordinateForString("40 26 46.30 N"), 40.446194444444444, 1e-12);

    // Both the C locale and the C++ global locale are restored. Only non-fatal EXPECT checks come
    // before this, so a failed check still reaches the restore.
    std::locale::global(previousGlobal);
    std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
}  // namespace zt
