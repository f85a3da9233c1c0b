/*
 * Builds ETag values from an optional name, description, identifier, text and number, and renders
 * them as text. stringValue prefers the stored text and falls back to the number, and description
 * prints through stringValue, so a number-only tag still shows a value.
 */
#include "metadata/exiftool/ETag.h"

#include "platform/base/Numbers.h"

namespace zt {

ETag ETag::usingName(std::optional<std::string> name, std::optional<std::string> desc,
                     std::optional<std::string> identifier, std::optional<std::string> string,
                     std::optional<double> numeric) {
    ETag tag;
    tag.name_ = std::move(name);
    tag.desc_ = std::move(desc);
    tag.identifier_ = std::move(identifier);
    tag.stringValue_ = std::move(string);
    tag.numericValue_ = numeric;
    return tag;
}

std::optional<ETag> ETag::tagUsingName(std::optional<std::string> name, std::optional<std::string> desc,
                                       std::optional<std::string> identifier, std::optional<std::string> string,
                                       std::optional<double> numeric) {
    // A tag with neither a text nor a number has nothing to write or show, so none is given; a
    // name alone is not enough.
    if (!string && !numeric) return std::nullopt;
    return usingName(std::move(name), std::move(desc), std::move(identifier), std::move(string), numeric);
}

ETag ETag::tagUsingName(std::string name, std::string string) {
    return usingName(std::move(name), std::nullopt, std::nullopt, std::move(string), std::nullopt);
}

ETag ETag::tagUsingName(std::string name, double numeric) {
    return usingName(std::move(name), std::nullopt, std::nullopt, std::nullopt, numeric);
}

std::optional<std::string> ETag::stringValue() const {
    if (stringValue_) return stringValue_;
    // A number-only tag gives its short text form, for example 2.0 as "2" and 48.8584 as
    // "48.8584".
    if (numericValue_) return numbers::formatShortest(*numericValue_);
    return std::nullopt;
}

std::string ETag::description() const {
    const auto value = stringValue();
    return "\n<ETag name: " + name_.value_or("(null)") + ", string: \"" + value.value_or("(null)") + "\">";
}

}  // namespace zt
