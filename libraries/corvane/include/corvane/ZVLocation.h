#pragma once
// A geographic position with a time stamp that is filled on first read.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

using ZVDate = std::chrono::system_clock::time_point;

class ZVLocation {
public:
    // Nothing when latitude and longitude are both exactly 0.0: (0, 0) is the
    // library's value for "no position". One zero coordinate is a position.
    static std::shared_ptr<ZVLocation> locationUsing(double latitude, double longitude,
                                                     std::optional<ZVDate> timestamp);

    ZVLocation(double latitude, double longitude, std::optional<ZVDate> timestamp);
    ZVLocation(const ZVLocation&) = delete;
    ZVLocation& operator=(const ZVLocation&) = delete;

    double latitude = 0.0;   // degrees, no range check
    double longitude = 0.0;  // degrees, no range check

    // Without a stored time stamp the current time is stored and returned; the
    // same time is returned from then on. Safe to call from several threads.
    ZVDate timestamp() const;
    // None makes the next read stamp the time again.
    void setTimestamp(std::optional<ZVDate> timestamp);
    // Stores a time taken from the clock (when the place was searched or
    // stored): timestamp() returns it, ownTimestamp() does not.
    void setClockTimestamp(ZVDate timestamp);
    // The time stamp it was given (made with one, or set), none when it has
    // only a clock's time (stamped on read, or set as one): that time says
    // nothing about the place.
    std::optional<ZVDate> ownTimestamp() const;

    // "%f %f , timestamp: <date>" (reading the time stamp, so it may stamp it).
    std::string description() const;

private:
    mutable std::mutex mutex_;
    mutable std::optional<ZVDate> timestamp_;
    mutable bool stamped_ = false;
};

// The text a date shows in descriptions: "2001-01-01 00:00:00 +0000" (UTC).
std::string ZVDateDescription(ZVDate date);
