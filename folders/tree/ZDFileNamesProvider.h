#pragma once
// Where an image inside the master folder goes: year folder, month folder and
// the file's own name or one made from its capture date.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "folders/tree/ZDMasterFolderSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/ExifDate.h"

namespace zt {

class ZDFileNamesProvider {
public:
    // The sibling application's two bundle identifiers, in search order.
    static const std::vector<std::string>& bundleIdentifiers();

    // None without a master folder; master/Undated/<name> without a date;
    // otherwise master/<year>/<month>/<name>. Dates are formatted in the
    // user's locale and time zone; `clock` gives the millisecond number when
    // the date has none. No file-system access.
    static std::optional<std::filesystem::path> destinationURL(
        const std::optional<TimePoint>& date, const ZDMasterFolderSettings& settings,
        const std::filesystem::path& fileURL, const Clock& clock = SystemClock::shared());

    // The same with an explicit ICU locale ("de_DE") and time-zone id
    // ("Europe/Berlin"); an empty text means the user's own.
    static std::optional<std::filesystem::path> destinationURL(
        const std::optional<TimePoint>& date, const ZDMasterFolderSettings& settings,
        const std::filesystem::path& fileURL, const Clock& clock, const std::string& localeId,
        const std::string& timeZoneId);
};

}  // namespace zt
