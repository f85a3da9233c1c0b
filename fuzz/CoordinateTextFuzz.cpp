// Coordinate text as the user types it, and the formatted text read back.
#include <cmath>
#include <cstdlib>

#include "fuzz/FuzzInput.h"
#include "tagging/places/CoordinateText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = zt::fuzz::text(data, size);
    (void)zt::isValidGeoocordinate(text);
    const double value = zt::coordinateForString(text);
    if (value == zt::kInvalidCoordinate || !std::isfinite(value) || std::fabs(value) > 360) return 0;
    // What the program shows must read back as the same place (to a thousandth
    // of a second of arc).
    const double again = zt::coordinateForString(zt::stringForLatitude(value));
    if (std::fabs(again - value) > 1e-6) std::abort();
    return 0;
}
