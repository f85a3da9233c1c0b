#pragma once
// The kinds of metadata an image carries, as a set of flags: the gallery's
// indicators and its filter use the same values.
#include <cstddef>
#include <functional>
#include <initializer_list>

namespace zt {

class MetadataDetector {
public:
    constexpr MetadataDetector() = default;
    constexpr explicit MetadataDetector(int rawValue) : rawValue_(rawValue) {}
    constexpr MetadataDetector(std::initializer_list<MetadataDetector> flags) {
        for (auto flag : flags) rawValue_ |= flag.rawValue_;
    }

    static const MetadataDetector date;             // 1: a capture date
    static const MetadataDetector fullLocation;     // 2: city, state, country and a GPS position
    static const MetadataDetector partialLocation;  // 4: a place lacking one of those
    static const MetadataDetector keyword;          // 8: people (keywords)
    static const MetadataDetector describe;         // 16: a description

    constexpr int rawValue() const { return rawValue_; }
    constexpr bool isEmpty() const { return rawValue_ == 0; }
    constexpr bool contains(MetadataDetector other) const { return (rawValue_ & other.rawValue_) == other.rawValue_; }
    constexpr void insert(MetadataDetector other) { rawValue_ |= other.rawValue_; }
    constexpr void remove(MetadataDetector other) { rawValue_ &= ~other.rawValue_; }

    friend constexpr MetadataDetector operator|(MetadataDetector a, MetadataDetector b) {
        return MetadataDetector(a.rawValue_ | b.rawValue_);
    }
    friend constexpr MetadataDetector operator&(MetadataDetector a, MetadataDetector b) {
        return MetadataDetector(a.rawValue_ & b.rawValue_);
    }
    friend constexpr bool operator==(MetadataDetector a, MetadataDetector b) { return a.rawValue_ == b.rawValue_; }
    friend constexpr bool operator!=(MetadataDetector a, MetadataDetector b) { return a.rawValue_ != b.rawValue_; }
    // Orders by raw value, so sets of flags can key ordered maps.
    friend constexpr bool operator<(MetadataDetector a, MetadataDetector b) { return a.rawValue_ < b.rawValue_; }

private:
    int rawValue_ = 0;
};

inline constexpr MetadataDetector MetadataDetector::date{1};
inline constexpr MetadataDetector MetadataDetector::fullLocation{2};
inline constexpr MetadataDetector MetadataDetector::partialLocation{4};
inline constexpr MetadataDetector MetadataDetector::keyword{8};
inline constexpr MetadataDetector MetadataDetector::describe{16};

}  // namespace zt

template <>
struct std::hash<zt::MetadataDetector> {
    std::size_t operator()(zt::MetadataDetector detector) const noexcept {
        return std::hash<int>{}(detector.rawValue());
    }
};
