/*
 * Converts between EXIF date texts, local calendar fields and time points, and between time points
 * and seconds since the 2001 reference date. Parsing checks the fixed separator positions, the
 * digits and the calendar ranges before mktime turns the fields into a local moment. Formatting
 * goes the other way through localtime_r. The reference-second conversions are plain arithmetic on
 * the epoch offset, with clamping on the way in.
 */
#include "platform/base/ExifDate.h"

#include <cmath>
#include <ctime>

namespace zt {

namespace {

// Reads n ASCII digits starting at `at` into out; false on any other byte. The caller must make
// sure t holds at + n bytes, which parseExifDate does by requiring exactly 19.
bool digits(std::string_view t, std::size_t at, std::size_t n, int& out) {
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        out = out * 10 + (t[i] - '0');
    }
    return true;
}

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::time_t localTime(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // -1 lets mktime decide whether daylight saving applies at that local time.
    tm.tm_isdst = -1;
    return ::mktime(&tm);
}

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1-12, which parseExifDate checks before calling.
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

}  // namespace

std::optional<TimePoint> parseExifDate(std::string_view t) {
    // yyyy:MM:dd HH:mm:ss
    if (t.size() != 19 || t[4] != ':' || t[7] != ':' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return std::nullopt;
    int y, mo, d, h, mi, s;
    if (!digits(t, 0, 4, y) || !digits(t, 5, 2, mo) || !digits(t, 8, 2, d) || !digits(t, 11, 2, h) ||
        !digits(t, 14, 2, mi) || !digits(t, 17, 2, s))
        return std::nullopt;
    // Fields can't be negative since only digits were read. Example: "2021:02:29 10:00:00" fails
    // because 2021 isn't leap and daysInMonth gives 28; a second of 60 is refused too.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    std::time_t when = localTime(y, mo, d, h, mi, s);
    // mktime signals failure with -1, but -1 is also the moment one second before the epoch, so on
    // 1969-12-31 a -1 is taken as that time rather than an error.
    if (when == static_cast<std::time_t>(-1) && !(y == 1969 && mo == 12 && d == 31)) return std::nullopt;
    return std::chrono::system_clock::from_time_t(when);
}

// No range check: mktime normalises, so month 13 of 2020 gives January 2021.
TimePoint localTimePoint(int year, int month, int day, int hour, int minute, int second) {
    return std::chrono::system_clock::from_time_t(localTime(year, month, day, hour, minute, second));
}

LocalDateFields localFields(TimePoint date) {
    using namespace std::chrono;
    // floor, not truncation, keeps ms in 0-999 before the epoch: -0.25 s gives secs of -1 and ms
    // of 750.
    auto secs = floor<seconds>(date);
    int ms = static_cast<int>(duration_cast<milliseconds>(date - secs).count());
    // Cast back to the clock's own duration, the type to_time_t takes.
    std::time_t t = system_clock::to_time_t(time_point_cast<system_clock::duration>(secs));
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms};
}

std::string formatExifDate(TimePoint date) {
    auto f = localFields(date);
    // Assumes 0-99, which localtime fields other than the year always are.
    auto two = [](int v) { return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}; };
    std::string year = std::to_string(f.year);
    while (year.size() < 4) year.insert(year.begin(), '0');
    return year + ":" + two(f.month) + ":" + two(f.day) + " " + two(f.hour) + ":" + two(f.minute) + ":" + two(f.second);
}

// 2001-01-01 00:00:00 UTC in Unix seconds.
constexpr double kReferenceOffset = 978307200.0;

double secondsSinceReferenceDate(TimePoint date) {
    using namespace std::chrono;
    // Example: 2001-01-01 00:00:00 UTC gives 0, one day later 86400; earlier dates are negative.
    return duration<double>(date.time_since_epoch()).count() - kReferenceOffset;
}

TimePoint dateFromReferenceSeconds(double seconds) {
    using namespace std::chrono;
    using Period = system_clock::duration::period;
    // Stored numbers come from outside: a value past what a time point holds is
    // clamped, since converting it to the integer count would be undefined.
    const double ticks =
        (seconds + kReferenceOffset) * static_cast<double>(Period::den) / static_cast<double>(Period::num);
    // An 8-byte signed count is what makes 2^63 the bound below.
    static_assert(sizeof(system_clock::duration::rep) == 8);
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // NaN has no order, so it is caught first and maps to the clock's epoch.
    if (std::isnan(ticks)) return TimePoint{};
    if (ticks >= kLimit) return TimePoint::max();
    if (ticks < -kLimit) return TimePoint::min();
    return TimePoint(system_clock::duration(static_cast<system_clock::duration::rep>(ticks)));
}

}  // namespace zt
