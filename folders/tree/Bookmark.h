#pragma once
// Bookmarks of folders: the path together with the folder's identity (device
// and inode), so a folder replaced at the same path is noticed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zt::bookmarks {

// Bookmark data of an existing file or folder; none with the reason in `error`.
std::optional<std::vector<std::uint8_t>> make(const std::filesystem::path& path, std::string& error);

struct Resolved {
    std::filesystem::path path;
    // The path exists but holds another folder than the one bookmarked.
    bool stale = false;
};
// The bookmarked path when it still exists; none with the reason in `error`.
std::optional<Resolved> resolve(const std::vector<std::uint8_t>& data, std::string& error);

}  // namespace zt::bookmarks
