/*
 * Implements the position type: a factory that refuses exactly (0, 0), and a time stamp guarded by
 * one mutex. stamped_ records whether the stored time came from the clock, either stamped on first
 * read or set through setClockTimestamp. That lets ownTimestamp hide a clock time while
 * timestamp() still returns it.
 */
#include "corvane/ZVLocation.h"

#include "Text.h"

std::shared_ptr<ZVLocation> ZVLocation::locationUsing(double latitude, double longitude,
                                                      std::optional<ZVDate> timestamp) {
    // -0.0 compares equal to 0.0, so signed zeros are refused too.
    if (latitude == 0.0 && longitude == 0.0) return nullptr;
    return std::make_shared<ZVLocation>(latitude, longitude, timestamp);
}

ZVLocation::ZVLocation(double latitude, double longitude, std::optional<ZVDate> timestamp)
    : latitude(latitude), longitude(longitude), timestamp_(timestamp) {}

ZVDate ZVLocation::timestamp() const {
    std::lock_guard lock(mutex_);
    if (!timestamp_) {
        // Stamped once under the lock, so concurrent first reads all get the same time.
        timestamp_ = std::chrono::system_clock::now();
        stamped_ = true;
    }
    return *timestamp_;
}

void ZVLocation::setTimestamp(std::optional<ZVDate> timestamp) {
    std::lock_guard lock(mutex_);
    timestamp_ = timestamp;
    stamped_ = false;
}

void ZVLocation::setClockTimestamp(ZVDate timestamp) {
    std::lock_guard lock(mutex_);
    timestamp_ = timestamp;
    stamped_ = true;
}

std::optional<ZVDate> ZVLocation::ownTimestamp() const {
    std::lock_guard lock(mutex_);
    if (stamped_) return std::nullopt;
    return timestamp_;
}

std::string ZVLocation::description() const {
    return corvane::detail::formatSixDecimals(latitude) + " " + corvane::detail::formatSixDecimals(longitude) +
           " , timestamp: " + ZVDateDescription(timestamp());
}

std::string ZVDateDescription(ZVDate date) { return corvane::detail::describeDate(date); }
