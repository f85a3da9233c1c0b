/*
 * Checks ZDFileNamesProvider::destinationURL, which places a file under the master folder in a
 * year folder and a month folder. The month folder is the month name in the simple style, or
 * "number - name" in the extended style. With date naming the file is renamed "(YYYY-MM-DD)
 * HH-MM-SS [ms]" and keeps its extension; otherwise it keeps its name. Undated files go to
 * "Undated". Month names follow the locale, and times are shown in the given zone.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "folders/tree/ZDFileNamesProvider.h"
#include "platform/fakes/FixedClock.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// A wall-clock time in Berlin (UTC+1 in winter and early March).
TimePoint berlin(int y, unsigned m, unsigned d, int h, int min, int s, int ms) {
    // Subtracting one hour turns Berlin wall-clock time into UTC, which holds only for dates in
    // Berlin's UTC+1 period.
    return sys_days{year{y} / month{m} / day{d}} + hours{h - 1} + minutes{min} + seconds{s} + milliseconds{ms};
}

TEST(Destination, FollowsTheTreeStyleAndFileNaming) {
    const fs::path m = "/M";
    // The clock that stands in for a date with no milliseconds of its own.
    FixedClock clock(sys_days{year{2024} / 1 / 1} + seconds{5} + milliseconds{123});
    const auto march = berlin(2019, 3, 5, 14, 22, 10, 42);
    const auto D = SettingFileNaming::dates;
    const auto O = SettingFileNaming::original;
    const auto E = SettingTreeStyle::extended;
    const auto S = SettingTreeStyle::simple;

    struct Case {
        const char* name;
        std::optional<TimePoint> date;
        SettingFileNaming naming;
        SettingTreeStyle style;
        const char* file;
        const char* locale;
        std::string expected;
    };
    // A date with its own milliseconds prints them unpadded (7 ms gives "[7]"). A date on a whole
    // second takes the clock's 123 ms instead. A file without extension gets no trailing dot.
    const std::vector<Case> cases{
        {"no date", std::nullopt, D, E, "/in/IMG_0001.JPG", "en_US", "/M/Undated/IMG_0001.JPG"},
        {"simple tree, own names", march, O, S, "/in/IMG_0001.JPG", "en_US", "/M/2019/March/IMG_0001.JPG"},
        {"extended tree, own names", march, O, E, "/in/IMG_0001.JPG", "en_US", "/M/2019/3 - March/IMG_0001.JPG"},
        {"date names, 42 ms", march, D, E, "/in/IMG_0001.JPG", "en_US",
         "/M/2019/3 - March/(2019-03-05) 14-22-10 [42].JPG"},
        {"date names, 7 ms", berlin(2019, 3, 5, 14, 22, 10, 7), D, S, "/in/a.heic", "en_US",
         "/M/2019/March/(2019-03-05) 14-22-10 [7].heic"},
        {"date names, whole second", berlin(2019, 3, 5, 14, 22, 10, 0), D, S, "/in/a.jpg", "en_US",
         "/M/2019/March/(2019-03-05) 14-22-10 [123].jpg"},
        {"date names, no extension", march, D, S, "/in/IMG_0001", "en_US", "/M/2019/March/(2019-03-05) 14-22-10 [42]"},
        {"calendar year at the turn of the year", berlin(2019, 12, 30, 9, 0, 0, 500), D, E, "/in/x.png", "en_US",
         "/M/2019/12 - December/(2019-12-30) 09-00-00 [500].png"},
        {"German month names", march, D, E, "/in/IMG_0001.JPG", "de_DE",
         "/M/2019/3 - M\xC3\xA4rz/(2019-03-05) 14-22-10 [42].JPG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZDMasterFolderSettings settings{m, c.naming, c.style};
        // Locale and zone are passed in, so results don't depend on the machine's settings.
        auto url = ZDFileNamesProvider::destinationURL(c.date, settings, c.file, clock, c.locale, "Europe/Berlin");
        ASSERT_TRUE(url);
        EXPECT_EQ(url->string(), c.expected);
    }
}

// Without a master folder there is no destination, whether the file has a date or not.
TEST(Destination, NoMasterFolderGivesNone) {
    FixedClock clock;
    ZDMasterFolderSettings settings{std::nullopt, SettingFileNaming::dates, SettingTreeStyle::extended};
    EXPECT_FALSE(ZDFileNamesProvider::destinationURL(berlin(2019, 3, 5, 1, 2, 3, 4), settings, "/in/a.jpg", clock));
    EXPECT_FALSE(ZDFileNamesProvider::destinationURL(std::nullopt, settings, "/in/a.jpg", clock));
}

TEST(Destination, BundleIdentifiersAreSearchedFirstEditionFirst) {
    const auto& ids = ZDFileNamesProvider::bundleIdentifiers();
    ASSERT_EQ(ids.size(), 2u);
    // The second identifier is the first with "mac" appended.
    EXPECT_EQ(ids[1], ids[0] + "mac");
}

}  // namespace
}  // namespace zt
