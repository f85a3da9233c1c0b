#include "tests/metadata/reading/TestSetup.h"

#include <unicode/locid.h>

#include <cstdlib>
#include <ctime>

namespace zt::testing_support {

namespace {
const bool pinned = [] {
    ::setenv("TZ", kPinnedTimeZone, 1);
    ::tzset();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    return true;
}();
}  // namespace

std::chrono::system_clock::time_point localDate(int year, int month, int day, int hour, int minute, int second) {
    (void)pinned;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(::mktime(&tm));
}

}  // namespace zt::testing_support
