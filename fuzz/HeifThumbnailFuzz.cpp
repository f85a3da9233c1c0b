// The direct HEIF thumbnail decoder: any input gives a square or none.
#include <cstdlib>

#include "platform/vips/HeifThumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (int side : {7, 64}) {
        zt::ImageRef image = zt::plainHeifSquare(data, size, side);
        if (image && (image->width != side || image->height != side ||
                      image->pixels.size() != static_cast<std::size_t>(side) * side * 4))
            std::abort();
    }
    return 0;
}
