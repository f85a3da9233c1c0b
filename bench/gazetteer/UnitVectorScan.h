#pragma once
// The reference for reverse look-ups, built twice from one source: for the
// target the program ships for, and with -O3 -march=native, the scan at its
// best on this machine.
#include <cstddef>
#include <memory>
#include <optional>

#include "platform/gazetteer/Gazetteer.h"

namespace zt::bench {

class UnitVectorScan {
public:
    virtual ~UnitVectorScan() = default;
    virtual std::optional<std::size_t> nearest(double latitude, double longitude) const = 0;
};

std::unique_ptr<UnitVectorScan> makeShippedScan(const zt::Gazetteer& gazetteer);
std::unique_ptr<UnitVectorScan> makeNativeScan(const zt::Gazetteer& gazetteer);

}  // namespace zt::bench
