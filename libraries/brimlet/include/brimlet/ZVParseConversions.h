#pragma once
// Parsing of ";"-separated lists into numbers, words and key:value pairs, and
// typed look-ups in a parsed dictionary. Stateless and re-entrant.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

extern "C" {
extern const double BrimletVersionNumber;
extern const unsigned char BrimletVersionString[];
}

namespace brimlet {

// A value kept in a dictionary that objectOfClass looks into.
using Value = std::variant<std::int64_t, double, bool, std::string, std::vector<std::string>>;
using Dictionary = std::map<std::string, Value>;

// The kinds objectOfClass can ask for; a Number is an integer, a real or a bool.
enum class ValueClass { Number, Integer, Real, Boolean, String, Array };

class ZVParseConversions {
public:
    // Split at every ";", empty items kept.
    static std::vector<std::string> wordsUsingStringsList(const std::string& list);
    // Each word as an integer (no number reads as 0); zeros dropped; none when nothing remains.
    static std::optional<std::vector<std::int64_t>> numbersUsingStringsList(const std::string& list);
    // "key:value;..." into key -> integer; bad pairs skipped (some logged).
    static std::map<std::string, std::int64_t> pairsUsingStrings(const std::string& pairs);
    // The value for `key` when it is of `kind`; otherwise none and a system-log line.
    static std::optional<Value> objectOfClass(ValueClass kind, const Dictionary& dictionary, const std::string& key);
};

// Name of a value's class as printed in log lines.
const char* className(ValueClass kind);
const char* className(const Value& value);
// The printed form of a dictionary.
std::string describe(const Dictionary& dictionary);

}  // namespace brimlet
