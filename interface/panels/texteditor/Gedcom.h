#pragma once
// Names from a GEDCOM family-tree file: the "1 NAME " lines.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zt::ui {

// A file over this is refused unread; a name longer than this is skipped.
constexpr std::uintmax_t kMaxGedcomFileBytes = 64 * 1024 * 1024;
constexpr std::size_t kMaxGedcomNameBytes = 1024;

// The names of the file's "1 NAME " lines, surname slashes removed and
// trimmed, one a line; none when the bytes are not UTF-8. A leading byte-order
// mark is skipped; every newline character ends a line. Names over the bound
// are left out (counted in `skipped` when given).
std::optional<std::string> gedcomNames(std::string_view bytes, std::size_t* skipped = nullptr);

struct GedcomImport {
    std::optional<std::string> names;    // none when the file is refused
    std::optional<std::string> failure;  // the line that says why
    std::size_t skipped = 0;             // names over the length bound
};
// Reads the file piece by piece (never whole) within the bounds; the names
// together stay within what a list file may hold. Any thread.
GedcomImport readGedcomNames(const std::filesystem::path& path);

}  // namespace zt::ui
