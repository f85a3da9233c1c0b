/*
 * Sets TZ to the pinned zone, reloads it with tzset and makes en_US the default ICU locale once at
 * static initialization; localDate then turns local wall-clock fields in that zone into time
 * points.
 */
#include "tests/metadata/reading/TestSetup.h"

#include <unicode/locid.h>

#include <cstdlib>
#include <ctime>

#include "platform/base/ExifDate.h"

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
    return localTimePoint(year, month, day, hour, minute, second);
}

}  // namespace zt::testing_support
