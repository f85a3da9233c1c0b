/*
 * Creates a per-process folder tree under the system temporary folder and points the process and
 * the default database at it, so tests touch no real user files. The constructor records the four
 * variables before overwriting them; the destructor closes the database, clears its configuration,
 * restores or unsets each variable and deletes the tree, in that order. The variables and the
 * database configuration are process-wide, so a second environment alive at the same time
 * overwrites the first one's settings.
 */
#pragma once
// A temporary home for a test: HOME and the XDG folders point into a fresh
// folder, the default database lives there, and everything is put back after.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "folders/tree/SiblingApplication.h"
#include "platform/sqlite/Database.h"

namespace zt::testing {

class TestEnvironment {
public:
    explicit TestEnvironment(const std::string& name) {
        // The process id keeps parallel test processes apart, and remove_all clears what an
        // earlier run with the same id left behind.
        root_ = std::filesystem::temp_directory_path() / ("zt-folders-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(home());
        std::filesystem::create_directories(applicationSupport());
        // A variable that was unset is saved as nullopt, so the destructor unsets it instead of
        // setting it to empty.
        for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
            const char* old = std::getenv(var);
            saved_.push_back({var, old ? std::optional<std::string>(old) : std::nullopt});
        }
        ::setenv("HOME", home().c_str(), 1);
        ::setenv("XDG_DATA_HOME", applicationSupport().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
        DatabaseConfiguration config;
        // The database file lies under applicationSupport, which is also XDG_DATA_HOME.
        config.fileURL = applicationSupport() / "ZarvoTag" / "default.realm";
        Database::setDefaultConfiguration(config);
    }
    ~TestEnvironment() {
        // The database is closed before its configuration is cleared and its folder deleted.
        Database::closeDefault();
        Database::setDefaultConfiguration({});
        for (const auto& [var, value] : saved_) {
            if (value) {
                ::setenv(var.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(var.c_str());
            }
        }
        std::filesystem::remove_all(root_);
    }

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path applicationSupport() const { return root_ / "data"; }
    // With no identifier given, the first edition's folder is used.
    std::filesystem::path siblingFolder(const char* identifier = sibling::firstEditionIdentifier) const {
        return applicationSupport() / identifier;
    }
    // Writes the sibling's settings archive into its folder.
    void writeSiblingSettings(const std::string& bytes, const char* identifier = sibling::firstEditionIdentifier) {
        std::filesystem::create_directories(siblingFolder(identifier));
        // Makes the folder first, then replaces any earlier settings file with the bytes as given.
        std::ofstream(siblingFolder(identifier) / sibling::settingsFileName, std::ios::binary) << bytes;
    }
    // Relative to the root, not the home folder.
    std::filesystem::path makeFolder(const std::string& relative) const {
        auto path = root_ / relative;
        std::filesystem::create_directories(path);
        return path;
    }

private:
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace zt::testing
