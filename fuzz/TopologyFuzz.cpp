// The base map's TopoJSON reader: any text gives shapes or none within the
// reader's bounds, never an exception, and shapes it gives hold real rings.
#include <cstdlib>

#include "fuzz/FuzzInput.h"
#include "interface/controls/map/BaseMapShapes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto shapes = zt::ui::readTopology(zt::fuzz::text(data, size));
    if (!shapes) return 0;
    for (const auto& shape : shapes->land) {
        if (shape.rings.empty()) std::abort();
        for (const auto& ring : shape.rings)
            if (ring.size() < 3) std::abort();
    }
    return 0;
}
