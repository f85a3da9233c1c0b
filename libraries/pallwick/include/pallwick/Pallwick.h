#pragma once
// Colours from channel values or hex text, and a map over arrays.
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern "C" {
extern const double PallwickVersionNumber;
extern const unsigned char PallwickVersionString[];
}

namespace pallwick {

// Components in 0...1 (red, green, blue) and the alpha as given.
struct Color {
    double red, green, blue, alpha;
};

// None when red, green or blue is above 255 or alpha above 1.0.
std::optional<Color> colorWithRGBA(double red, double green, double blue, double alpha);
// Exactly six hex digits (no "#"); a non-hex digit gives none.
std::optional<Color> colorWithHexAndAlpha(const std::string& hex, double alpha);

// The block's result for each element, none kept in place, same count.
template <typename T, typename F>
auto map(const std::vector<T>& array, F&& block) -> std::vector<decltype(block(array.front()))> {
    std::vector<decltype(block(array.front()))> out;
    out.reserve(array.size());
    for (const auto& element : array) out.push_back(block(element));
    return out;
}

}  // namespace pallwick
