/*
 * Turns a path into bookmark bytes and reads them back. make stats the path and writes five marker
 * bytes, the device and inode as two little-endian 64-bit numbers, and then the path text. resolve
 * checks the marker, stats the stored path again and marks the result stale when the device or
 * inode now differs. A path must exist both when it is bookmarked and when it is resolved.
 */
#include "folders/tree/Bookmark.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace zt::bookmarks {
namespace {

constexpr char kMagic[] = {'Z', 'T', 'B', 'M', 1};
// 5 marker bytes plus two 8-byte numbers: the path text starts at byte 21.
constexpr std::size_t kHeader = sizeof(kMagic) + 16;

// Least significant byte first: 0x0102 is written as 02 01 00 00 00 00 00 00.
void putU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Reads the order putU64 writes; the caller must make sure 8 bytes follow p.
std::uint64_t getU64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t(p[i]) << (8 * i);
    return v;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> make(const std::filesystem::path& path, std::string& error) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        error = "cannot make a bookmark of \"" + path.string() + "\": " + (path.empty() ? "no path" : std::strerror(errno));
        return std::nullopt;
    }
    std::vector<std::uint8_t> data(kMagic, kMagic + sizeof(kMagic));
    putU64(data, static_cast<std::uint64_t>(st.st_dev));
    putU64(data, static_cast<std::uint64_t>(st.st_ino));
    const std::string text = path.string();
    data.insert(data.end(), text.begin(), text.end());
    return data;
}

std::optional<Resolved> resolve(const std::vector<std::uint8_t>& data, std::string& error) {
    // "<=" also rejects data with an empty path part, so a bookmark always names some path.
    if (data.size() <= kHeader || std::memcmp(data.data(), kMagic, sizeof(kMagic)) != 0) {
        error = "the bookmark data is damaged";
        return std::nullopt;
    }
    const std::uint64_t device = getU64(data.data() + sizeof(kMagic));
    const std::uint64_t inode = getU64(data.data() + sizeof(kMagic) + 8);
    const std::string text(data.begin() + static_cast<std::ptrdiff_t>(kHeader), data.end());
    // An inner NUL would make c_str() end early and stat a shorter path than the one stored.
    if (text.find('\0') != std::string::npos) {
        error = "the bookmark data is damaged";
        return std::nullopt;
    }
    struct stat st {};
    if (::stat(text.c_str(), &st) != 0) {
        error = "cannot find \"" + text + "\": " + std::strerror(errno);
        return std::nullopt;
    }
    Resolved resolved;
    resolved.path = text;
    // A folder removed and made again at the same path gets a new inode, so the path resolves but
    // is stale.
    resolved.stale = static_cast<std::uint64_t>(st.st_dev) != device || static_cast<std::uint64_t>(st.st_ino) != inode;
    return resolved;
}

}  // namespace zt::bookmarks
