/*
 * Parses ";"-separated text. split() cuts at a separator, and integerValue() reads a leading
 * integer; the list and pair parsers build on both. objectOfClass checks which variant alternative
 * a dictionary entry holds. On a miss it writes one log line naming the wanted class, the found
 * class and the whole dictionary in describe()'s form. Every log line goes through logLine to
 * standard error and syslog, and no state is kept between calls.
 */
#include "brimlet/ZVParseConversions.h"

#include <syslog.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstdio>

extern "C" {
// C linkage keeps these names unmangled; the test compares both values exactly.
const double BrimletVersionNumber = 1.0;
const unsigned char BrimletVersionString[] = "@(#)PROGRAM:Brimlet  PROJECT:ZarvoKit-1\n";
}

namespace brimlet {

namespace {

// The system log: one line to standard error and to syslog(3).
void logLine(const std::string& line) {
    // Flushing stderr's stdio buffer before the raw write keeps any earlier buffered output ahead
    // of this line. The write's result is ignored, so a failed write goes unnoticed.
    std::string text = line + "\n";
    std::fflush(stderr);
    ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
    ::syslog(LOG_NOTICE, "%s", line.c_str());
}

// Always gives at least one part: n separators give n+1 parts. An empty text gives {""}, and
// ";a;;" gives "", "a", "", "".
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto at = text.find(separator, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Leading blanks, an optional sign, digits up to the first other character;
// no digits reads as 0; too large saturates.
std::int64_t integerValue(const std::string& text) {
    // Only space, tab, newline and carriage return are skipped, and reading stops at the first
    // non-digit, so " 12abc" reads 12.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int d = text[i] - '0';
        // A negative number is built downward so that INT64_MIN itself fits. For
        // "-9223372036854775808" the last step has value -922337203685477580 and d 8; the limit
        // (LLONG_MIN+8)/10 equals that value, so no saturation occurs and the result is LLONG_MIN.
        // One more digit saturates.
        if (negative) {
            if (value < (LLONG_MIN + d) / 10) return LLONG_MIN;
            value = value * 10 - d;
        } else {
            // Example: with value 922337203685477580 and d 8, the limit (LLONG_MAX-8)/10 is
            // 922337203685477579, which is smaller, so the result is LLONG_MAX.
            if (value > (LLONG_MAX - d) / 10) return LLONG_MAX;
            value = value * 10 + d;
        }
    }
    return value;
}

bool isKind(ValueClass kind, const Value& value) {
    switch (kind) {
        case ValueClass::Number:
            // Number accepts any of integer, real or bool.
            return std::holds_alternative<std::int64_t>(value) || std::holds_alternative<double>(value) ||
                   std::holds_alternative<bool>(value);
        case ValueClass::Integer: return std::holds_alternative<std::int64_t>(value);
        case ValueClass::Real: return std::holds_alternative<double>(value);
        case ValueClass::Boolean: return std::holds_alternative<bool>(value);
        case ValueClass::String: return std::holds_alternative<std::string>(value);
        case ValueClass::Array: return std::holds_alternative<std::vector<std::string>>(value);
    }
    return false;
}

// The printed form used by describe(). Reals use to_chars' shortest round-trip form, bools print 1
// or 0, and arrays print as "(a, b)".
std::string valueText(const Value& value) {
    struct V {
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const {
            char buf[64];
            auto r = std::to_chars(buf, buf + sizeof buf, v);
            return std::string(buf, r.ptr);
        }
        std::string operator()(bool v) const { return v ? "1" : "0"; }
        std::string operator()(const std::string& v) const { return v; }
        std::string operator()(const std::vector<std::string>& v) const {
            std::string s = "(";
            for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + v[i];
            return s + ")";
        }
    };
    return std::visit(V{}, value);
}

}  // namespace

const char* className(ValueClass kind) {
    switch (kind) {
        case ValueClass::Number: return "Number";
        case ValueClass::Integer: return "Integer";
        case ValueClass::Real: return "Real";
        case ValueClass::Boolean: return "Boolean";
        case ValueClass::String: return "String";
        case ValueClass::Array: return "Array";
    }
    return "";
}

const char* className(const Value& value) {
    if (std::holds_alternative<std::int64_t>(value)) return "Integer";
    if (std::holds_alternative<double>(value)) return "Real";
    if (std::holds_alternative<bool>(value)) return "Boolean";
    if (std::holds_alternative<std::string>(value)) return "String";
    // Array is the only alternative left at this point.
    return "Array";
}

std::string describe(const Dictionary& dictionary) {
    std::string s = "{\n";
    // Keys come out in map order. Example: {n:4, s:"text"} prints as "{\n    n = 4;\n    s =
    // text;\n}".
    for (auto& [key, value] : dictionary) s += "    " + key + " = " + valueText(value) + ";\n";
    return s + "}";
}

std::vector<std::string> ZVParseConversions::wordsUsingStringsList(const std::string& list) { return split(list, ';'); }

// A "0" and an unreadable word both read as 0, so both are dropped. Example: "3;0;x;-2" gives {3,
// -2}, while "0;x;0" gives none.
std::optional<std::vector<std::int64_t>> ZVParseConversions::numbersUsingStringsList(const std::string& list) {
    std::vector<std::int64_t> numbers;
    for (auto& word : wordsUsingStringsList(list)) {
        auto v = integerValue(word);
        if (v != 0) numbers.push_back(v);
    }
    if (numbers.empty()) return std::nullopt;
    return numbers;
}

std::map<std::string, std::int64_t> ZVParseConversions::pairsUsingStrings(const std::string& pairs) {
    std::map<std::string, std::int64_t> out;
    for (auto& part : split(pairs, ';')) {
        auto pieces = split(part, ':');
        // A part with no colon, or with two or more, is skipped without a log line; "a:1:2" is an
        // example.
        if (pieces.size() != 2) continue;
        auto v = integerValue(pieces[1]);
        // A value of 0 counts only when the text is exactly "0". " 0" and "00" therefore log and
        // are skipped, even though both read as 0.
        if (v == 0 && pieces[1] != "0") {
            logLine("Failed to get object pair for string " + part);
            continue;
        }
        // A repeated key overwrites the earlier one: "a:3;a:4" leaves a=4. An empty key such as
        // ":5" is kept.
        out[pieces[0]] = v;
    }
    return out;
}

std::optional<Value> ZVParseConversions::objectOfClass(ValueClass kind, const Dictionary& dictionary, const std::string& key) {
    auto it = dictionary.find(key);
    if (it != dictionary.end() && isKind(kind, it->second)) return it->second;
    const std::string blanks(15, ' ');
    // A missing key reports "(null)", and a key holding the wrong kind reports the class it
    // actually holds.
    logLine("Failed to get object for key " + key + blanks + "\r\n should be " + className(kind) + ", got " +
            (it == dictionary.end() ? std::string("(null)") : std::string(className(it->second))) + blanks +
            "\r\n using parse dictionary " + describe(dictionary));
    return std::nullopt;
}

}  // namespace brimlet
