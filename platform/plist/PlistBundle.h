#pragma once
// The program's information dictionary read from a property-list file.
#include <filesystem>
#include <memory>

#include "platform/base/Bundle.h"

namespace zt {

// Reads `path` (XML or binary property list). None when it cannot be read or
// is not a dictionary; a line is printed then.
std::shared_ptr<const Bundle> loadPlistBundle(const std::filesystem::path& path);

// Where the program's Info.plist is: beside the program in ../share/ZarvoTag/
// or ../resources/ (build tree), or $ZT_RESOURCES.
std::filesystem::path resourcesFolder();

// Installs the program's own bundle as the main bundle, keeping the built-in
// fallback (name and version) when the file is missing.
void installMainBundle();

}  // namespace zt
