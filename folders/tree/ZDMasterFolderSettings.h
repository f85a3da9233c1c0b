#pragma once
// The sibling sorting application's master-folder settings, read (never
// written) from the keyed archive ".targetFolder" in its folder under the
// user's Application Support folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

enum class SettingFileNaming : int { original = 0, dates = 1 };
std::optional<SettingFileNaming> settingFileNamingFromRaw(std::int64_t raw);

enum class SettingTreeStyle : int { simple = 0, extended = 1 };
std::optional<SettingTreeStyle> settingTreeStyleFromRaw(std::int64_t raw);

struct ZDMasterFolderSettings {
    // Only ever an absolute, normalised path of an existing folder.
    std::optional<std::filesystem::path> masterFolder;
    SettingFileNaming fileNaming = SettingFileNaming::original;
    SettingTreeStyle treeStyle = SettingTreeStyle::simple;
};

// Settings from the bytes of a keyed archive; none when the archive or one of
// the three values is unreadable. A master folder given in an accepted form
// that is not an existing local folder leaves `masterFolder` empty.
std::optional<ZDMasterFolderSettings> decodeMasterFolderSettings(std::string_view archive);

class ZDMasterFolderSettingsExportProvider {
public:
    // The settings of the first sibling folder that exists; none on any failure.
    static std::optional<ZDMasterFolderSettings> loadSettings();
    // The settings files, then the sibling folders, for each identifier in order.
    static std::vector<std::string> dropSettingsWatchPaths();
};

}  // namespace zt
