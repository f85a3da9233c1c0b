/*
 * Checks LogFile, the record for one log file. The constructor builds its name from prefix, date,
 * number and archived flag, and fromFileName parses a name under a given prefix back into a record
 * or rejects it. Ordering and equality look only at date and number. A last test checks that
 * FileLogger::dayText writes the calendar year of a day.
 */
#include "folders/logger/LogFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "folders/logger/FileLogger.h"
#include "platform/base/ExifDate.h"

using zt::LogFile;

// The name is prefix and date, then ".N" only when the number isn't 0, then ".zip" if archived or
// ".txt" otherwise; e.g. number 12, archived gives "<prefix>2019-03-05.12.zip". Parsing a made
// name gives an equal record with the same archived flag, and archieving always starts false.
TEST(LogFile, NamesFollowDayNumberAndKind) {
    struct Case {
        const char* prefix;
        const char* date;
        int number;
        bool archived;
        const char* fileName;
    };
    const Case cases[] = {
        {"ZarvoTag_", "2019-03-05", 0, false, "ZarvoTag_2019-03-05.txt"},
        {"ZarvoTag_", "2019-03-05", 1, false, "ZarvoTag_2019-03-05.1.txt"},
        {"ZarvoTag_", "2019-03-05", 2, false, "ZarvoTag_2019-03-05.2.txt"},
        {"ZarvoTag_", "2019-03-05", 0, true, "ZarvoTag_2019-03-05.zip"},
        {"ZarvoTag_", "2019-03-05", 12, true, "ZarvoTag_2019-03-05.12.zip"},
        {"", "2019-03-05", 0, false, "2019-03-05.txt"},
    };
    for (const auto& c : cases) {
        LogFile file(c.prefix, c.date, c.number, c.archived);
        EXPECT_EQ(file.fileName, c.fileName);
        EXPECT_FALSE(file.archieving);
        // A made name reads back as the same file.
        auto read = LogFile::fromFileName(file.fileName, c.prefix);
        ASSERT_TRUE(read.has_value()) << c.fileName;
        EXPECT_EQ(*read, file);
        EXPECT_EQ(read->archived, c.archived);
    }
}

// Dates compare as text, which works for the zero-padded YYYY-MM-DD form, and numbers compare as
// integers: 2 sorts before 10 although "10" < "2" as text. Prefix, archived and archieving play no
// part, so a .txt and a .zip of another prefix are equal, and neither is less than the other.
TEST(LogFile, OrderIsByDateTextThenNumberAndEqualityIgnoresNameAndFlags) {
    std::vector<LogFile> files = {
        LogFile("P", "2019-03-05", 1, false), LogFile("P", "2019-03-04", 10, true),
        LogFile("P", "2019-03-05", 0, false), LogFile("P", "2019-03-04", 2, false),
        LogFile("P", "2018-12-31", 3, false),
    };
    std::sort(files.begin(), files.end());
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.fileName);
    EXPECT_EQ(names, (std::vector<std::string>{"P2018-12-31.3.txt", "P2019-03-04.2.txt", "P2019-03-04.10.zip",
                                               "P2019-03-05.txt", "P2019-03-05.1.txt"}));

    LogFile text("P", "2019-03-05", 1, false);
    LogFile zip("Q", "2019-03-05", 1, true);
    zip.archieving = true;
    EXPECT_EQ(text, zip);
    EXPECT_FALSE(text < zip || zip < text);
    EXPECT_FALSE(text == LogFile("P", "2019-03-05", 2, false));
    EXPECT_FALSE(text == LogFile("P", "2019-03-06", 1, false));
}

// A name is taken only when it is the prefix, a real zero-padded date, an optional number and then
// .txt or .zip. Leading zeros are read ("07" gives 7), and empty pieces between dots are skipped.
// Negative, non-numeric and int-overflowing numbers are rejected, and so is 2147483647. A leap day
// counts only in a leap year: 2020-02-29 is taken, 2019-02-29 is not.
TEST(LogFile, ScanningTakesOurNamesAndSkipsForeignOnes) {
    struct Case {
        const char* name;
        const char* prefix;
        bool taken;
        const char* date;
        int number;
        bool archived;
    };
    const Case cases[] = {
        {"P2019-03-04.txt", "P", true, "2019-03-04", 0, false},
        {"P2019-03-04.1.txt", "P", true, "2019-03-04", 1, false},
        {"P2019-03-04.07.zip", "P", true, "2019-03-04", 7, true},
        {"P2019-03-04.zip", "P", true, "2019-03-04", 0, true},
        {"2019-03-04.3.txt", "", true, "2019-03-04", 3, false},
        {"P2019-03-04..1.txt", "P", true, "2019-03-04", 1, false},  // empty pieces are dropped
        {"P.DS_Store", "P", false, "", 0, false},
        {".DS_Store", "", false, "", 0, false},
        {"Pjunk.x.y.z", "P", false, "", 0, false},
        {"P2019-03-05.abc.txt", "P", false, "", 0, false},
        {"P2019-03-05.-1.txt", "P", false, "", 0, false},
        {"P2019-03-05.99999999999.txt", "P", false, "", 0, false},
        {"P2019-03-05.2147483647.txt", "P", false, "", 0, false},  // leaves no next number
        {"P2019-03-05.1.log", "P", false, "", 0, false},
        // Zipping this one would overwrite the day's real archive.
        {"P2019-03-05.bak", "P", false, "", 0, false},
        {"Q2019-03-05.txt", "P", false, "", 0, false},
        {"P2019-03-05", "P", false, "", 0, false},
        // The date part must name a real day.
        {"Pnotes.txt", "P", false, "", 0, false},
        {"P2019-02-29.txt", "P", false, "", 0, false},
        {"P2019-13-01.txt", "P", false, "", 0, false},
        {"P2019-3-05.txt", "P", false, "", 0, false},
        {"P2019-03-0x.txt", "P", false, "", 0, false},
        {"P2020-02-29.txt", "P", true, "2020-02-29", 0, false},
        {"P2019-12-31.2.zip", "P", true, "2019-12-31", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = LogFile::fromFileName(c.name, c.prefix);
        ASSERT_EQ(file.has_value(), c.taken);
        if (!file) continue;
        EXPECT_EQ(file->date, c.date);
        EXPECT_EQ(file->number, c.number);
        // fileName keeps the scanned text, so "P2019-03-04.07.zip" is not rewritten as ".7.zip"
        // and the real file can still be found.
        EXPECT_EQ(file->fileName, c.name);
        EXPECT_EQ(file->archived, c.archived);
        EXPECT_FALSE(file->archieving);
    }
}

TEST(LogFile, DayTextUsesTheCalendarYear) {
    // Around New Year the week-based year differs from the calendar year.
    struct Case {
        int year, month, day;
        const char* text;
    };
    const Case cases[] = {
        {2021, 1, 1, "2021-01-01"},   // week-based year 2020
        {2020, 12, 31, "2020-12-31"},
        {2024, 12, 30, "2024-12-30"},  // week-based year 2025
        {2019, 3, 5, "2019-03-05"},
        {2008, 12, 29, "2008-12-29"},  // week-based year 2009
    };
    for (const auto& c : cases) {
        auto date = zt::localTimePoint(c.year, c.month, c.day, 12);
        // 2024-12-30 lies in week-based year 2025, yet the text must read 2024.
        EXPECT_EQ(zt::FileLogger::dayText(date), c.text);
    }
}
