/*
 * Builds colours by checking red, green and blue against 255 and alpha against 1, then scaling the
 * channels to 0...1. Hex text is read as three two-digit channels and sent through the same check.
 */
#include "pallwick/Pallwick.h"

extern "C" {
const double PallwickVersionNumber = 1.0;
const unsigned char PallwickVersionString[] = "@(#)PROGRAM:Pallwick  PROJECT:ZarvoKit-1\n";
}

namespace pallwick {

// Only upper bounds are tested; for example, 128 gives 128/255, about 0.502.
std::optional<Color> colorWithRGBA(double red, double green, double blue, double alpha) {
    if (red > 255 || green > 255 || blue > 255 || alpha > 1.0) return std::nullopt;
    return Color{red / 255.0, green / 255.0, blue / 255.0, alpha};
}

namespace {
// -1 marks a non-hex character so the caller can refuse the whole string.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// Length is checked first, so #FF8000 fails; FF8000 gives channels 255, 128, 0.
std::optional<Color> colorWithHexAndAlpha(const std::string& hex, double alpha) {
    if (hex.size() != 6) return std::nullopt;
    int channel[3];
    for (int i = 0; i < 3; ++i) {
        int hi = hexDigit(hex[2 * i]);
        int lo = hexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        channel[i] = hi * 16 + lo;
    }
    return colorWithRGBA(channel[0], channel[1], channel[2], alpha);
}

}  // namespace pallwick
