/*
 * Locale-free number and date formatting and a lenient number reader, built on to_chars,
 * from_chars and chrono calendar types instead of printf and strtod, so the output does not follow
 * the process locale. formatSixDecimals and describeDate write text, and leadingDouble reads the
 * leading number of a field. The helpers in the unnamed namespaces serve only these.
 */
#include "Text.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

namespace corvane::detail {

std::string formatSixDecimals(double value) {
    // A fixed-notation double has at most 309 integer digits, so 400 characters hold any finite
    // value with its sign and six decimals. For example, 48.8584 gives "48.858400".
    std::array<char, 400> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 6);
    return std::string(buffer.data(), result.ptr);
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Only the text side is lower-cased, so the prefix must be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

double leadingDouble(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\f' || text[i] == '\v')) {
        ++i;
    }
    // The sign is taken here and left out of the text handed to from_chars, which does not accept
    // a leading '+'.
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::string_view rest = text.substr(i);
    // Matched by prefix and without regard to case, so "NaN", "nanx" and "-inf" all read as
    // non-finite.
    if (startsWithNoCase(rest, "nan")) return std::numeric_limits<double>::quiet_NaN();
    if (startsWithNoCase(rest, "inf")) {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }

    std::size_t end = 0;
    std::size_t digits = 0;
    while (end < rest.size() && isDigit(rest[end])) ++end, ++digits;
    if (end < rest.size() && rest[end] == '.') {
        ++end;
        while (end < rest.size() && isDigit(rest[end])) ++end, ++digits;
    }
    // At least one digit before or after the point is needed, so "." or "-" alone read as 0.
    // "0x10" reads its leading "0" and stops at 'x'.
    if (digits == 0) return 0.0;
    bool negativeExponent = false;
    if (end < rest.size() && (rest[end] == 'e' || rest[end] == 'E')) {
        std::size_t e = end + 1;
        if (e < rest.size() && (rest[e] == '+' || rest[e] == '-')) {
            negativeExponent = rest[e] == '-';
            ++e;
        }
        // An exponent is taken only when digits follow it, so "1e" and "1e-" read as 1.
        if (e < rest.size() && isDigit(rest[e])) {
            while (e < rest.size() && isDigit(rest[e])) ++e;
            end = e;
        } else {
            // That 'e' is not part of the number, so its sign must not steer the out-of-range
            // choice below.
            negativeExponent = false;
        }
    }
    std::string_view number = rest.substr(0, end);

    double value = 0.0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
    // from_chars leaves value untouched when out of range, so it is set here: "1e999" becomes
    // infinity and "1e-999" becomes 0.
    if (result.ec == std::errc::result_out_of_range) {
        value = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

namespace {

// Pads the digits, not the sign, to width: 7 with width 2 gives "07", and -5 with width 4 gives
// "-0005".
void appendPadded(std::string& out, long long value, int width) {
    std::array<char, 24> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string digits(buffer.data(), result.ptr);
    bool negative = !digits.empty() && digits.front() == '-';
    if (negative) {
        out += '-';
        digits.erase(0, 1);
    }
    for (int n = static_cast<int>(digits.size()); n < width; ++n) out += '0';
    out += digits;
}

}  // namespace

std::string describeDate(ZVDate date) {
    using namespace std::chrono;
    // floor rather than truncation keeps times before the epoch right: one second before it floors
    // to day -1 with 86399 seconds left, shown as 23:59:59.
    auto secondsSinceEpoch = floor<seconds>(date);
    auto day = floor<days>(secondsSinceEpoch);
    year_month_day ymd{day};
    hh_mm_ss<seconds> time{secondsSinceEpoch - day};
    std::string out;
    appendPadded(out, static_cast<int>(ymd.year()), 4);
    out += '-';
    appendPadded(out, static_cast<unsigned>(ymd.month()), 2);
    out += '-';
    appendPadded(out, static_cast<unsigned>(ymd.day()), 2);
    out += ' ';
    appendPadded(out, time.hours().count(), 2);
    out += ':';
    appendPadded(out, time.minutes().count(), 2);
    out += ':';
    appendPadded(out, time.seconds().count(), 2);
    // system_clock counts UTC, so the offset written is always +0000.
    out += " +0000";
    return out;
}

}  // namespace corvane::detail
