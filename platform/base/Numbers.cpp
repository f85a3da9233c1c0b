/*
 * Locale-free number text through to_chars and from_chars. The double parsers first measure the
 * number with numberLength, which admits only a sign, digits, a point and an exponent, so nan, inf
 * and hex never reach from_chars; convert then handles the sign, since from_chars refuses '+', and
 * turns underflow into zero. parseLeadingInt accumulates digits itself so it can saturate, while
 * parseInt relies on from_chars and fails on overflow.
 */
#include "platform/base/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace zt::numbers {

std::string formatFixed(double value, int decimals) {
    // Fixed notation of a large double needs hundreds of digits; if the buffer is still too small,
    // to_chars fails and the result is empty.
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return {};
    return std::string(buf, r.ptr);
}

std::string formatShortest(double value) {
    char buf[64];
    // 64 bytes hold the shortest form of any double.
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    if (r.ec != std::errc()) return {};
    return std::string(buf, r.ptr);
}

std::string formatInt(std::int64_t value) {
    char buf[32];
    // 32 bytes hold any int64 with its sign, so this conversion can't fail.
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the longest decimal number at the start of `t` (sign, digits,
// optional fraction, optional exponent). 0 when there is none.
std::size_t numberLength(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    }
    // A sign or point without digits is no number, so the exponent is not looked at.
    if (digits == 0) return 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        std::size_t expDigits = 0;
        while (j < t.size() && isDigit(t[j])) ++j, ++expDigits;
        // An "e" without exponent digits isn't consumed: "1e" and "1ex" measure 1.
        if (expDigits > 0) i = j;
    }
    return i;
}

std::optional<double> convert(std::string_view t) {
    // from_chars takes no leading '+'.
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    double v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small rounds to zero; too large is no finite number.
        auto e = t.find_first_of("eE");
        // A '-' after the exponent marks underflow. Example: "1e-400" gives 0, while "1e400" gives
        // none.
        bool tiny = e != std::string_view::npos && t.find('-', e) != std::string_view::npos;
        if (!tiny) return std::nullopt;
        v = 0;
    } else if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
        return std::nullopt;
    }
    // Refuses anything infinite, whatever from_chars let through.
    if (!std::isfinite(v)) return std::nullopt;
    return negative ? -v : v;
}

std::string_view skipBlanks(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\n' || t.front() == '\r' ||
                          t.front() == '\v' || t.front() == '\f'))
        t.remove_prefix(1);
    return t;
}

}  // namespace

std::optional<double> parseDouble(std::string_view text) {
    std::size_t n = numberLength(text);
    // Any trailing or leading character makes the measured length differ from the text's, so "12 "
    // and " 12" give none.
    if (n == 0 || n != text.size()) return std::nullopt;
    return convert(text);
}

std::optional<double> parseLeadingDouble(std::string_view text) {
    text = skipBlanks(text);
    std::size_t n = numberLength(text);
    if (n == 0) return std::nullopt;
    // Only the measured prefix is converted: " -3.5e2x" measures 6 and converts "-3.5e2" to -350.
    return convert(text.substr(0, n));
}

std::optional<std::int64_t> parseLeadingInt(std::string_view text) {
    text = skipBlanks(text);
    bool negative = false;
    std::size_t i = 0;
    // The sign is remembered so digits can be accumulated with that sign directly.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::size_t start = i;
    std::int64_t value = 0;
    bool saturated = false;
    constexpr auto maxV = std::numeric_limits<std::int64_t>::max();
    constexpr auto minV = std::numeric_limits<std::int64_t>::min();
    while (i < text.size() && isDigit(text[i])) {
        int d = text[i] - '0';
        if (!saturated) {
            if (negative) {
                // Accumulating downwards lets the minimum be reached exactly:
                // "-9223372036854775808" gives it, and one more digit saturates there.
                if (value < (minV + d) / 10) saturated = true, value = minV;
                else value = value * 10 - d;
            } else {
                // Example: "9223372036854775808" reaches 922337203685477580 with d = 8, above (max
                // - 8) / 10, and saturates to the maximum.
                if (value > (maxV - d) / 10) saturated = true, value = maxV;
                else value = value * 10 + d;
            }
        }
        // Digits past saturation are still consumed, so the number's extent doesn't depend on its
        // size.
        ++i;
    }
    // A lone sign or no digits gives none.
    if (i == start) return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseInt(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string_view digits = text;
    // from_chars refuses a leading '+'; a '-' it reads itself.
    if (digits.front() == '+') digits.remove_prefix(1);
    std::int64_t v = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // Trailing characters and overflow (result_out_of_range) both give none.
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return std::nullopt;
    return v;
}

}  // namespace zt::numbers
