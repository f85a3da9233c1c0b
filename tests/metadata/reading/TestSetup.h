#pragma once
// Helpers shared by the reading tests. Every test binary runs in one pinned
// time zone and locale, so date texts are the same on every machine.
#include <chrono>
#include <string>

namespace zt::testing_support {

// "Europe/Paris" and the ICU locale "en_US", set before main.
inline constexpr const char* kPinnedTimeZone = "Europe/Paris";

// The date of a local wall-clock time in the pinned zone.
std::chrono::system_clock::time_point localDate(int year, int month, int day, int hour, int minute, int second);

}  // namespace zt::testing_support
