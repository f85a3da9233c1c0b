#pragma once
// Reading keyed archives ("$archiver", "$objects", "$top") into plain values.
// The walk is bounded: the input size, the nesting depth and the number of
// values made are capped, and every object reference is checked against the
// object table, so a damaged or hostile archive gives none, never a hang.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zt {

struct ArchiveValue;

struct ArchiveNull {};
using ArchiveData = std::vector<std::uint8_t>;
using ArchiveArray = std::vector<ArchiveValue>;
// A dictionary (NS.keys/NS.objects) or an object's own keys. `className` is
// the archived class ("NSDictionary", "NSURL", ...) or empty for a plain
// property-list dictionary.
struct ArchiveDictionary {
    // Declared here, made below ArchiveValue: a member holding the still
    // incomplete ArchiveValue must not be destroyed or copied before then.
    ArchiveDictionary();
    explicit ArchiveDictionary(std::string className);
    ArchiveDictionary(const ArchiveDictionary&);
    ArchiveDictionary(ArchiveDictionary&&) noexcept;
    ArchiveDictionary& operator=(const ArchiveDictionary&);
    ArchiveDictionary& operator=(ArchiveDictionary&&) noexcept;
    ~ArchiveDictionary();

    std::string className;
    std::vector<std::pair<std::string, ArchiveValue>> entries;
    const ArchiveValue* find(std::string_view key) const;
};

struct ArchiveValue {
    std::variant<ArchiveNull, bool, std::int64_t, double, std::string, ArchiveData, ArchiveArray, ArchiveDictionary> value;

    bool isNull() const { return std::holds_alternative<ArchiveNull>(value); }
    const bool* boolean() const { return std::get_if<bool>(&value); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&value); }
    const double* real() const { return std::get_if<double>(&value); }
    const std::string* string() const { return std::get_if<std::string>(&value); }
    const ArchiveData* data() const { return std::get_if<ArchiveData>(&value); }
    const ArchiveArray* array() const { return std::get_if<ArchiveArray>(&value); }
    const ArchiveDictionary* dictionary() const { return std::get_if<ArchiveDictionary>(&value); }
};

inline ArchiveDictionary::ArchiveDictionary() = default;
inline ArchiveDictionary::ArchiveDictionary(std::string name) : className(std::move(name)) {}
inline ArchiveDictionary::ArchiveDictionary(const ArchiveDictionary&) = default;
inline ArchiveDictionary::ArchiveDictionary(ArchiveDictionary&&) noexcept = default;
inline ArchiveDictionary& ArchiveDictionary::operator=(const ArchiveDictionary&) = default;
inline ArchiveDictionary& ArchiveDictionary::operator=(ArchiveDictionary&&) noexcept = default;
inline ArchiveDictionary::~ArchiveDictionary() = default;

struct KeyedArchiveLimits {
    // The settings are a few hundred bytes; the cap also keeps the property-list
    // parser, which recurses per nesting level, far from the end of the stack.
    std::size_t maxBytes = 64 * 1024;
    int maxDepth = 32;
    std::size_t maxValues = 10000;
    // Texts and data made in all. An object referenced many times is copied
    // each time, so without this a small archive could expand to hundreds of megabytes.
    std::size_t maxValueBytes = 1024 * 1024;
};

// The object stored under `key` of "$top" (binary or XML property list).
// None, with the reason in `error`, when the archive is not readable.
std::optional<ArchiveValue> decodeKeyedArchive(std::string_view bytes, std::string_view key = "root",
                                               std::string* error = nullptr, const KeyedArchiveLimits& limits = {});

}  // namespace zt
