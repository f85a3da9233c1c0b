#pragma once
// Number text that never depends on the process locale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zt::numbers {

// Fixed decimals, "." as separator: formatFixed(48.8584, 6) == "48.858400".
std::string formatFixed(double value, int decimals);
// Shortest text that reads back to the same double ("0.1", "48.8584", "-3").
std::string formatShortest(double value);
std::string formatInt(std::int64_t value);

// Strict: the whole text (no blanks) is one decimal number. No nan, inf, hex.
std::optional<double> parseDouble(std::string_view text);
// Leading number after optional blanks, like C's strtod but locale-free and
// without nan, inf or hex: "12abc" -> 12, " -3.5e2x" -> -350. None when the text
// does not start with a number.
std::optional<double> parseLeadingDouble(std::string_view text);
// Leading integer after optional blanks and an optional sign; digits up to the
// first other character; saturates at the type's limits; none without digits.
std::optional<std::int64_t> parseLeadingInt(std::string_view text);
// Strict whole-text integer; saturation does not apply: overflow gives none.
std::optional<std::int64_t> parseInt(std::string_view text);

}  // namespace zt::numbers
