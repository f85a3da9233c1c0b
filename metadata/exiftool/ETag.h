#pragma once
// One metadata tag value as it travels between the metadata model, the tag
// reader and the writer: an exiftool tag name with a text and/or a number.
#include <optional>
#include <string>

namespace zt {

class ETag {
public:
    ETag() = default;

    // All five properties as given.
    static ETag usingName(std::optional<std::string> name, std::optional<std::string> desc,
                          std::optional<std::string> identifier, std::optional<std::string> string,
                          std::optional<double> numeric);
    // The same, but none when there is neither a string nor a numeric value.
    static std::optional<ETag> tagUsingName(std::optional<std::string> name, std::optional<std::string> desc,
                                            std::optional<std::string> identifier,
                                            std::optional<std::string> string, std::optional<double> numeric);
    // Name and text only: every tag the program writes, and text values it reads.
    static ETag tagUsingName(std::string name, std::string string);
    // Name and number only: numeric values it reads.
    static ETag tagUsingName(std::string name, double numeric);

    const std::optional<std::string>& name() const { return name_; }
    const std::optional<std::string>& desc() const { return desc_; }
    const std::optional<std::string>& identifier() const { return identifier_; }
    const std::optional<double>& numericValue() const { return numericValue_; }
    // The stored text, else the text form of the number ("2", "48.8584"), else none.
    std::optional<std::string> stringValue() const;

    void setName(std::optional<std::string> v) { name_ = std::move(v); }
    void setDesc(std::optional<std::string> v) { desc_ = std::move(v); }
    void setIdentifier(std::optional<std::string> v) { identifier_ = std::move(v); }
    void setNumericValue(std::optional<double> v) { numericValue_ = v; }
    void setStringValue(std::optional<std::string> v) { stringValue_ = std::move(v); }

    // "\n<ETag name: City, string: \"Paris\">"; a missing value prints as (null).
    std::string description() const;

private:
    std::optional<std::string> name_;
    std::optional<std::string> desc_;
    std::optional<std::string> identifier_;
    std::optional<double> numericValue_;
    std::optional<std::string> stringValue_;
};

}  // namespace zt
