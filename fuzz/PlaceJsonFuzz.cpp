// Place JSON as stored among the recently used tags: decoded, encoded again,
// and the encoding decoded to the same text.
#include <cstdlib>

#include "fuzz/FuzzInput.h"
#include "tagging/places/Place.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto json = zt::OrderedJson::parse(zt::fuzz::text(data, size), nullptr, false);
    if (json.is_discarded()) return 0;
    auto places = zt::decodeLocatedPlaces(json);
    if (!places) return 0;
    const auto encoded = zt::encodeLocatedPlaces(*places);
    auto again = zt::decodeLocatedPlaces(encoded);
    if (!again || zt::encodeLocatedPlaces(*again).dump() != encoded.dump()) std::abort();
    return 0;
}
