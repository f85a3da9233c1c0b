#pragma once
// Small locale-free helpers shared by the library's sources.
#include <optional>
#include <string>
#include <string_view>

#include "corvane/ZVLocation.h"

namespace corvane::detail {

inline bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

// printf's "%f": six decimals, "." as the decimal mark, whatever the locale.
std::string formatSixDecimals(double value);

// The leading number of a text, read the way a lenient text-to-number call
// does: blanks, a sign, digits with one ".", an exponent; anything after is
// ignored and a text without a number reads as 0. "nan", "inf" and numbers too
// large for a double read as non-finite values, so callers can refuse them.
double leadingDouble(std::string_view text);

std::string describeDate(ZVDate date);

}  // namespace corvane::detail
