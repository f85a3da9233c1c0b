#pragma once
// File URL texts as the log lines show them, and reading a "file:" URL back.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zt {

// "file:///a/b%20c/" (a trailing "/" for an existing folder).
std::string fileURLText(const std::filesystem::path& path);

// The path of a local "file:" URL ("file:///p", "file://localhost/p",
// "file:/p"), percent-decoded; none for another host or scheme, a bad escape
// or an escaped NUL.
std::optional<std::filesystem::path> pathFromFileURL(std::string_view url);

}  // namespace zt
