#pragma once
// Names from a GEDCOM family-tree file: the "1 NAME " lines.
#include <optional>
#include <string>
#include <string_view>

namespace zt::ui {

// The names of the file's "1 NAME " lines, surname slashes removed and
// trimmed, one a line; none when the bytes are not UTF-8. A leading byte-order
// mark is skipped; every newline character ends a line.
std::optional<std::string> gedcomNames(std::string_view bytes);

}  // namespace zt::ui
