#pragma once
// EXIF date texts "yyyy:MM:dd HH:mm:ss": Gregorian, ASCII digits, local time,
// whatever the locale. Parsing is strict (2020:02:31 gives none). Thread-safe.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zt {

using TimePoint = std::chrono::system_clock::time_point;

std::optional<TimePoint> parseExifDate(std::string_view text);
// The moment of a local calendar time (fields as on a clock: month 1-12).
// Fields out of range roll over, as with mktime.
TimePoint localTimePoint(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
std::string formatExifDate(TimePoint date);
// Calendar fields of a date in local time (year is the calendar year).
struct LocalDateFields {
    int year, month, day, hour, minute, second, millisecond;
};
LocalDateFields localFields(TimePoint date);
// Seconds since 2001-01-01 00:00:00 UTC, as the stored JSON dates use.
double secondsSinceReferenceDate(TimePoint date);
TimePoint dateFromReferenceSeconds(double seconds);

}  // namespace zt
