/*
 * Converts between local paths and "file:" URL texts. fileURLText percent-escapes every byte
 * outside a fixed set of URL characters and adds a "/" for an existing folder. pathFromFileURL
 * accepts only local forms, decodes the escapes and rejects anything it cannot map back to a path.
 */
#include "folders/tree/FileURL.h"

#include <system_error>

namespace zt {
namespace {

// Unreserved characters, the sub-delimiters, "/", ":" and "@" stay literal; a space and each byte
// of a multi-byte UTF-8 character is escaped.
bool keepsAsIs(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/' || c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' ||
           c == ')' || c == '*' || c == '+' || c == ',' || c == ';' || c == '=' || c == ':' || c == '@';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string fileURLText(const std::filesystem::path& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string text = "file://";
    for (unsigned char c : path.string()) {
        if (keepsAsIs(c)) {
            text += static_cast<char>(c);
        } else {
            text += '%';
            // The byte's high nibble, then its low one: a space (0x20) becomes "%20".
            text += hex[c >> 4];
            text += hex[c & 15];
        }
    }
    std::error_code ec;
    // With an error_code, is_directory returns false instead of throwing, so a missing path gets
    // no slash.
    if (!path.empty() && text.back() != '/' && std::filesystem::is_directory(path, ec)) text += '/';
    return text;
}

// The scheme is compared without regard to case, so "FILE:/p" is accepted too.
std::optional<std::filesystem::path> pathFromFileURL(std::string_view url) {
    constexpr std::string_view scheme = "file:";
    if (url.size() < scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return std::nullopt;
    }
    std::string_view rest = url.substr(scheme.size());
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    // A query or fragment has no place in a folder's URL.
    if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    std::string decoded;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            decoded += rest[i];
            continue;
        }
        // Two characters must follow the "%": in "/a%2" i + 2 reaches the size, so it is rejected.
        if (i + 2 >= rest.size()) return std::nullopt;
        const int hi = hexValue(rest[i + 1]);
        const int lo = hexValue(rest[i + 2]);
        // "%00" would put a NUL inside the path text, so it is refused like a bad escape.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
        decoded += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return std::filesystem::path(decoded);
}

}  // namespace zt
