/*
 * Resolves the user's base and content folders from HOME, the XDG_* variables and the
 * user-dirs.dirs file, reading them again on every call. home() prefers $HOME and falls back to
 * the password entry. Each XDG base folder takes its variable only when it is absolute, else a
 * fixed folder under home(). documents() and desktop() first look in user-dirs.dirs under
 * configHome(), then use a folder under home().
 */
#include "platform/base/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace zt::Paths {

namespace fs = std::filesystem;

namespace {

// An unset variable and an empty one both come back as an empty string, so callers only need to
// test for empty.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// An XDG base variable counts only when it holds an absolute path.
fs::path xdg(const char* name, const char* fallbackUnderHome) {
    // Example: XDG_CONFIG_HOME="cfg" is relative, so it is ignored and configHome() gives
    // home()/.config.
    std::string v = env(name);
    if (!v.empty() && v.front() == '/') return fs::path(v);
    return home() / fallbackUnderHome;
}

// One entry of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::optional<fs::path> userDir(const std::string& key) {
    // A missing or unreadable file yields no lines and so none. The first line that starts with
    // the key decides, even when its value turns out unusable.
    std::ifstream in(configHome() / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) != 0) continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // Example: "$HOME/Docs" has its quotes already stripped; the six characters "$HOME/" are
        // dropped, giving home()/Docs.
        if (value.rfind("$HOME", 0) == 0) return home() / value.substr(value.size() > 5 && value[5] == '/' ? 6 : 5);
        if (!value.empty() && value.front() == '/') return fs::path(value);
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

fs::path realHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // When sysconf reports no limit, a 16384-byte buffer is used; any failure of the lookup gives
    // the root folder.
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    struct passwd entry {};
    struct passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return fs::path(result->pw_dir);
    return fs::path("/");
}

fs::path home() {
    std::string h = env("HOME");
    if (!h.empty()) return fs::path(h);
    return realHome();
}

fs::path applicationSupport() { return xdg("XDG_DATA_HOME", ".local/share"); }
fs::path configHome() { return xdg("XDG_CONFIG_HOME", ".config"); }
fs::path stateHome() { return xdg("XDG_STATE_HOME", ".local/state"); }
fs::path cacheHome() { return xdg("XDG_CACHE_HOME", ".cache"); }

std::optional<fs::path> documents() {
    if (auto d = userDir("XDG_DOCUMENTS_DIR")) return d;
    // home() always returns a path, so this fallback always gives documents() a value.
    return home() / "Documents";
}

std::optional<fs::path> desktop() {
    if (auto d = userDir("XDG_DESKTOP_DIR")) return d;
    return home() / "Desktop";
}

fs::path logsFolder() { return stateHome() / "ZarvoTag" / "Logs"; }

fs::path contactsFolder() { return applicationSupport() / "contacts"; }

}  // namespace zt::Paths
