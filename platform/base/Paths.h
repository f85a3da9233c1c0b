#pragma once
// Where the user's folders are, after the XDG base-directory rules, so tests
// can redirect them with HOME and XDG_* variables. Read at each call.
#include <filesystem>
#include <optional>

namespace zt::Paths {

std::filesystem::path home();                  // $HOME, else the password entry
std::filesystem::path realHome();              // always the password entry (getpwuid)
std::filesystem::path applicationSupport();    // $XDG_DATA_HOME or ~/.local/share
std::filesystem::path configHome();            // $XDG_CONFIG_HOME or ~/.config
std::filesystem::path stateHome();             // $XDG_STATE_HOME or ~/.local/state
std::filesystem::path cacheHome();             // $XDG_CACHE_HOME or ~/.cache
// XDG user dirs (user-dirs.dirs); a missing entry falls back to ~/Documents and
// ~/Desktop. None only when no home can be found.
std::optional<std::filesystem::path> documents();
std::optional<std::filesystem::path> desktop();
// $XDG_STATE_HOME/ZarvoTag/Logs (not created here).
std::filesystem::path logsFolder();
// The user's contacts folder: $XDG_DATA_HOME/contacts
std::filesystem::path contactsFolder();

}  // namespace zt::Paths
