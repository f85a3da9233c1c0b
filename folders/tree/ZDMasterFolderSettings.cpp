#include "folders/tree/ZDMasterFolderSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "folders/tree/FileURL.h"
#include "folders/tree/SiblingApplication.h"
#include "folders/tree/ZDFileNamesProvider.h"
#include "platform/base/FileManager.h"
#include "platform/base/Paths.h"
#include "platform/base/PrintLine.h"
#include "platform/plist/KeyedArchive.h"

namespace zt {
namespace fs = std::filesystem;

std::optional<SettingFileNaming> settingFileNamingFromRaw(std::int64_t raw) {
    if (raw == 0 || raw == 1) return static_cast<SettingFileNaming>(raw);
    return std::nullopt;
}

std::optional<SettingTreeStyle> settingTreeStyleFromRaw(std::int64_t raw) {
    if (raw == 0 || raw == 1) return static_cast<SettingTreeStyle>(raw);
    return std::nullopt;
}

namespace {

constexpr int kMaxUrlDepth = 4;

// The text of a URL value: a text, or a URL object made of a relative text
// and an optional base URL. None for anything else.
std::optional<std::string> urlText(const ArchiveValue& value, int depth) {
    if (const auto* text = value.string()) return *text;
    const auto* dict = value.dictionary();
    if (!dict || depth >= kMaxUrlDepth) return std::nullopt;
    const bool archivedURL = dict->className == "NSURL";
    const ArchiveValue* relative = dict->find(archivedURL ? "NS.relative" : "relative");
    const ArchiveValue* base = dict->find(archivedURL ? "NS.base" : "base");
    if (!relative || !relative->string()) return std::nullopt;
    const std::string& rel = *relative->string();
    if (!base || base->isNull()) return rel;
    auto baseText = urlText(*base, depth + 1);
    if (!baseText) return std::nullopt;
    // An absolute relative part stands alone.
    if (!rel.empty() && (rel.front() == '/' || rel.find(':') != std::string::npos)) return rel;
    const auto slash = baseText->rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    return baseText->substr(0, slash + 1) + rel;
}

// The master folder accepted from another program's file: an absolute local
// path (a "file" URL or a plain path) that stays put after normalisation and
// names an existing folder.
std::optional<fs::path> acceptedFolder(const std::string& text) {
    if (text.empty() || text.find('\0') != std::string::npos) return std::nullopt;
    std::optional<fs::path> path;
    if (text.front() == '/') {
        path = fs::path(text);
    } else {
        path = pathFromFileURL(text);
    }
    if (!path || !path->is_absolute()) return std::nullopt;
    for (const auto& part : *path) {
        if (part == "..") return std::nullopt;
    }
    fs::path normal = path->lexically_normal();
    std::string normalText = normal.string();
    while (normalText.size() > 1 && normalText.back() == '/') normalText.pop_back();
    normal = normalText;
    std::error_code ec;
    if (!fs::is_directory(normal, ec)) return std::nullopt;
    return normal;
}

// An integer setting: absent or null gives 0; another type fails.
std::optional<std::int64_t> integerSetting(const ArchiveDictionary& dict, std::string_view key, bool& wrongType) {
    const ArchiveValue* value = dict.find(key);
    if (!value || value->isNull()) return 0;
    if (const auto* number = value->integer()) return *number;
    wrongType = true;
    return std::nullopt;
}

// The settings file of another program, read with a bound: a pipe or device
// under that name must not block, and a huge file must not be read whole on
// every look-up of the master folder. Past the archive cap the bytes are cut,
// which the decoder then refuses as too large.
std::optional<std::string> readSettingsFile(const fs::path& path) {
    const std::size_t limit = KeyedArchiveLimits{}.maxBytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[8192];
    while (bytes.size() <= limit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

}  // namespace

std::optional<ZDMasterFolderSettings> decodeMasterFolderSettings(std::string_view archive) {
    std::string error;
    auto root = decodeKeyedArchive(archive, "root", &error);
    if (!root) {
        printLine("The master-folder settings cannot be read: " + error);
        return std::nullopt;
    }
    const auto* dict = root->dictionary();
    if (!dict) return std::nullopt;

    ZDMasterFolderSettings settings;
    if (const ArchiveValue* master = dict->find("masterFolder"); master && !master->isNull()) {
        auto text = urlText(*master, 0);
        if (!text) return std::nullopt;
        settings.masterFolder = acceptedFolder(*text);
    }
    bool wrongType = false;
    const auto fileNaming = integerSetting(*dict, "fileNaming", wrongType);
    const auto treeStyle = integerSetting(*dict, "treeStyle", wrongType);
    if (wrongType) return std::nullopt;
    settings.fileNaming = *fileNaming == 0 ? SettingFileNaming::original : SettingFileNaming::dates;
    settings.treeStyle = *treeStyle == 0 ? SettingTreeStyle::simple : SettingTreeStyle::extended;
    return settings;
}

std::optional<ZDMasterFolderSettings> ZDMasterFolderSettingsExportProvider::loadSettings() {
    const fs::path support = Paths::applicationSupport();
    if (support.empty()) return std::nullopt;
    for (const auto& identifier : ZDFileNamesProvider::bundleIdentifiers()) {
        const fs::path folder = support / identifier;
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) continue;
        auto bytes = readSettingsFile(folder / sibling::settingsFileName);
        if (!bytes) return std::nullopt;
        return decodeMasterFolderSettings(*bytes);
    }
    return std::nullopt;
}

std::vector<std::string> ZDMasterFolderSettingsExportProvider::dropSettingsWatchPaths() {
    const fs::path support = Paths::applicationSupport();
    if (support.empty()) return {};
    std::vector<std::string> paths;
    for (const auto& identifier : ZDFileNamesProvider::bundleIdentifiers()) {
        paths.push_back((support / identifier / sibling::settingsFileName).string());
    }
    for (const auto& identifier : ZDFileNamesProvider::bundleIdentifiers()) {
        paths.push_back((support / identifier).string());
    }
    return paths;
}

}  // namespace zt
