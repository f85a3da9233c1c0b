#pragma once
// Answers that come back later (geocoding, text parsing, contacts) may arrive
// in any order. Each request takes a number; its answer is matched against
// the newest number of its kind before it reaches the store. Main thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zt {

class LocatedPlace;

class RequestSequence {
public:
    // The number of a new request.
    std::uint64_t next() { return ++issued_; }
    // An answer applies unless a newer one was applied already; accepting it
    // makes it the newest applied.
    bool acceptNewerThanApplied(std::uint64_t number) {
        if (number <= applied_) return false;
        applied_ = number;
        return true;
    }
    // An answer applies only while no later request was made.
    bool isLatest(std::uint64_t number) const { return number == issued_; }

private:
    std::uint64_t issued_ = 0;
    std::uint64_t applied_ = 0;
};

// A place geocoded for the image being edited when it was asked for; the
// image is none when nothing was being edited.
struct GeocodedPlaceTarget {
    std::weak_ptr<LocatedPlace> place;
    std::optional<std::filesystem::path> image;
};

// A stored place chosen for the selected images before it had a position:
// once found, it is written into the images selected when it was chosen.
struct PendingPlaceApply {
    std::string name;
    std::vector<std::filesystem::path> images;
};

struct DataRequests {
    RequestSequence locationSearch;
    RequestSequence placeGeocoding;
    RequestSequence textParse;
    RequestSequence contacts;
    // Set by a geocoding answer just before its place is dispatched into the
    // metadata; taken by that dispatch.
    std::vector<GeocodedPlaceTarget> geocodedPlaceTargets;
    RequestSequence placeApplyGeocoding;
    std::optional<PendingPlaceApply> pendingPlaceApply;
};

}  // namespace zt
