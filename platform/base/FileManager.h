#pragma once
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace zt {

// Nothing when no folder is given or one already exists there; otherwise makes
// it with its parents. A failure prints one line and is not thrown.
void createDirectoryIfNeeded(const std::optional<std::filesystem::path>& folder);

// Writes a file through a temporary file in the same folder and a rename, so a
// reader never sees half a file. Returns the error, if any; nothing is printed.
std::error_code writeFileAtomically(const std::filesystem::path& path, std::string_view contents);

// Reads a whole file; none when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);

// Whether `path` is `folder` itself or inside it, comparing whole components
// after lexical normalisation (so /A/BC is not inside /A/B). Case-sensitive.
bool isPathInside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace zt
