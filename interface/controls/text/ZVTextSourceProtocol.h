#pragma once
// A control that shows where its value comes from: read from the file,
// typed by the user and not saved yet, or not valid (no source).
#include <optional>

#include "metadata/reading/ReadableMetadata.h"

namespace zt::ui {

class ZVTextSourceProtocol {
public:
    virtual ~ZVTextSourceProtocol() = default;
    // file: saved colour, regular font; user: modified colour, bold;
    // none: invalid, bold. The value itself is not touched.
    virtual void setSource(std::optional<DataSource> source) = 0;
};

}  // namespace zt::ui
