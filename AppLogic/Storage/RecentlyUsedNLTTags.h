#pragma once
// The values of applied free-text descriptions, newest first, offered again
// by the tagging panel. Stored as JSON text in the settings record.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/ExifDate.h"

namespace zt {

class LocatedPlace;

class RecentlyUsedNLTTags {
public:
    static constexpr std::size_t maximumCount = 15;

    std::vector<std::vector<std::string>> people;
    std::vector<std::shared_ptr<LocatedPlace>> places;
    std::vector<TimePoint> dates;

    // What one applied description used (each value optional).
    struct UsedTags {
        std::optional<std::vector<std::string>> people;
        std::shared_ptr<LocatedPlace> place;
        std::optional<TimePoint> date;
    };
    // Moves each used value to the front (once), keeping at most 15 per list.
    // Nothing without a description.
    void recordUsedTags(const std::optional<UsedTags>& describe);

    // {"people":[[..]],"places":[..],"dates":[seconds since 2001-01-01 UTC]};
    // none when a place cannot be encoded.
    std::optional<std::string> encoded() const;
    // None (with the reason in `error`) when the text is not such an object;
    // a place that does not decode is dropped alone; lists longer than 15
    // are cut to 15.
    static std::optional<RecentlyUsedNLTTags> decode(std::string_view json, std::string* error = nullptr);
};

}  // namespace zt
