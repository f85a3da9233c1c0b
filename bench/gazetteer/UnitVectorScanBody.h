#pragma once
// The body of the reverse reference, included once by each build of it (see
// UnitVectorScan.h): the same source compiled for the shipped target and for
// this machine's best.
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "bench/gazetteer/UnitVectorScan.h"

namespace {

// The reference for reverse look-ups: every place's unit vector in flat
// arrays; a block of places is looked at only when one of them lies within
// reach (a dot product per place), and those within reach are weighed with
// the look-up's own measure.
class UnitVectorScanBody final : public zt::bench::UnitVectorScan {
public:
    static constexpr std::size_t kBlock = 32;
    explicit UnitVectorScanBody(const zt::Gazetteer& gazetteer) : gazetteer_(gazetteer) {
        const std::size_t n = gazetteer.reverseCount();
        const std::size_t padded = (n + kBlock - 1) / kBlock * kBlock;
        x_.assign(padded, 0.0f);
        y_.assign(padded, 0.0f);
        z_.assign(padded, -2.0f);  // padding never within reach
        for (std::size_t i = 0; i < n; ++i) {
            const auto v = gazetteer.placeVector(i);
            x_[i] = static_cast<float>(v.x);
            y_[i] = static_cast<float>(v.y);
            z_[i] = static_cast<float>(v.z);
        }
        count_ = n;
    }

    std::optional<std::size_t> nearest(double latitude, double longitude) const override {
        const auto point = gazetteer_.reversePoint(latitude, longitude);
        const float qx = static_cast<float>(point.x), qy = static_cast<float>(point.y), qz = static_cast<float>(point.z);
        // cos(150 km), loosened for float rounding; the exact test is the look-up's own.
        const double angle = zt::Gazetteer::kDefaultReverseRadiusKm / 6371.0088;
        const float threshold = static_cast<float>(std::cos(angle) - 1e-5);
        double best = std::numeric_limits<double>::infinity();
        std::optional<std::size_t> found;
        for (std::size_t block = 0; block < x_.size(); block += kBlock) {
            int within = 0;
            for (std::size_t i = block; i < block + kBlock; ++i) within += (qx * x_[i] + qy * y_[i] + qz * z_[i]) >= threshold;
            if (within == 0) continue;
            for (std::size_t i = block; i < block + kBlock && i < count_; ++i) {
                if (qx * x_[i] + qy * y_[i] + qz * z_[i] < threshold) continue;
                const auto cost = gazetteer_.reverseCost(i, point);
                if (cost && (*cost < best || (*cost == best && found && i < *found))) {
                    best = *cost;
                    found = i;
                }
            }
        }
        return found;
    }

private:
    const zt::Gazetteer& gazetteer_;
    std::vector<float> x_, y_, z_;
    std::size_t count_ = 0;
};

}  // namespace
