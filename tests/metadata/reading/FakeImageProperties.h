/*
 * Implements an image-properties source that ignores the path and gives the same optional
 * dictionary on every call, so tests can feed readers exact property trees. Short helpers wrap a
 * text, a text list, a number, a dictionary or an unrecognised value into a PropertyValue.
 */
#pragma once
// Image properties given by the test: one fixed answer for every path.
#include <optional>

#include "platform/exiv2/ImageProperties.h"

namespace zt {

class FakeImageProperties final : public ImagePropertiesSource {
public:
    explicit FakeImageProperties(std::optional<PropertyDictionary> answer) : answer_(std::move(answer)) {}
    std::optional<PropertyDictionary> copyPropertiesAtIndex0(const std::string&) const override { return answer_; }

private:
    std::optional<PropertyDictionary> answer_;
};

inline PropertyValue text(std::string value) { return PropertyValue{std::move(value)}; }
inline PropertyValue texts(std::vector<std::string> values) { return PropertyValue{std::move(values)}; }
inline PropertyValue number(double value) { return PropertyValue{value}; }
inline PropertyValue dictionary(PropertyDictionary entries) { return PropertyValue{std::move(entries)}; }
inline PropertyValue other() { return PropertyValue{OtherPropertyValue{"numbers"}}; }

}  // namespace zt
