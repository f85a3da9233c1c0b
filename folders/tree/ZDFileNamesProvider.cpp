/*
 * Works out where the sibling sorting application files an item under its master folder. Undated
 * items go to "Undated". Dated ones go to a year folder and a month folder, formatted with ICU in
 * the given or default locale and time zone. With original naming the file keeps its name.
 * Otherwise the name is built from the date, a millisecond count in brackets and the old
 * extension. The short overload uses the default locale and zone.
 */
#include "folders/tree/ZDFileNamesProvider.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

#include "folders/tree/SiblingApplication.h"
#include "platform/base/Numbers.h"

namespace zt {
namespace fs = std::filesystem;

// Built once and returned by reference, in search order: first edition, then second.
const std::vector<std::string>& ZDFileNamesProvider::bundleIdentifiers() {
    static const std::vector<std::string> identifiers{sibling::firstEditionIdentifier,
                                                      sibling::secondEditionIdentifier};
    return identifiers;
}

namespace {

// Formats one date with ICU patterns in one locale and time zone. Calendar
// year ("yyyy") throughout: the week-based year would file the last days of
// December under the next year.
class DateTexts {
public:
    // An empty locale or zone id means the process defaults.
    DateTexts(const std::string& localeId, const std::string& timeZoneId) {
        locale_ = localeId.empty() ? icu::Locale::getDefault() : icu::Locale(localeId.c_str());
        if (timeZoneId.empty()) {
            zone_.reset(icu::TimeZone::createDefault());
        } else {
            zone_.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneId)));
        }
    }

    // A new formatter per call; a pattern ICU refuses gives none.
    std::optional<std::string> format(const char* pattern, UDate date) const {
        UErrorCode status = U_ZERO_ERROR;
        icu::SimpleDateFormat formatter(icu::UnicodeString::fromUTF8(pattern), locale_, status);
        if (U_FAILURE(status)) return std::nullopt;
        if (zone_) formatter.setTimeZone(*zone_);
        icu::UnicodeString text;
        formatter.format(date, text);
        std::string utf8;
        text.toUTF8String(utf8);
        return utf8;
    }

private:
    icu::Locale locale_;
    std::unique_ptr<icu::TimeZone> zone_;
};

}  // namespace

std::optional<fs::path> ZDFileNamesProvider::destinationURL(const std::optional<TimePoint>& date,
                                                            const ZDMasterFolderSettings& settings,
                                                            const fs::path& fileURL, const Clock& clock) {
    return destinationURL(date, settings, fileURL, clock, std::string(), std::string());
}

std::optional<fs::path> ZDFileNamesProvider::destinationURL(const std::optional<TimePoint>& date,
                                                            const ZDMasterFolderSettings& settings,
                                                            const fs::path& fileURL, const Clock& clock,
                                                            const std::string& localeId,
                                                            const std::string& timeZoneId) {
    // Without a master folder there is nowhere to file, so no destination.
    if (!settings.masterFolder) return std::nullopt;
    const fs::path& master = *settings.masterFolder;
    const fs::path fileName = fileURL.filename();
    if (!date) return master / "Undated" / fileName;

    const DateTexts texts(localeId, timeZoneId);
    // UDate counts milliseconds since the epoch, so the time point is converted to that unit.
    const UDate when =
        static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(date->time_since_epoch()).count());
    const auto year = texts.format("yyyy", when);
    // The extended style puts the month number before its name, giving "3 - March" in an English
    // locale; otherwise just "March".
    const auto month =
        texts.format(settings.treeStyle == SettingTreeStyle::extended ? "M - MMMM" : "MMMM", when);
    if (!year || !month) return std::nullopt;
    fs::path result = master / *year / *month;

    if (settings.fileNaming == SettingFileNaming::original) return result / fileName;

    std::int64_t milliseconds = 0;
    // The date's own milliseconds; when they are 0 or cannot be parsed, the clock's sub-second
    // part is used: a clock at 12.345 s gives 345.
    if (auto text = texts.format("SSS", when)) milliseconds = numbers::parseInt(*text).value_or(0);
    if (milliseconds == 0) {
        const auto sinceEpoch = clock.now().time_since_epoch();
        const auto fraction = sinceEpoch - std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
        milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(fraction).count();
    }
    // Gives "(yyyy-MM-dd) HH-mm-ss", then " [345]" for 345 milliseconds.
    const auto name = texts.format("'('yyyy-MM-dd')' HH-mm-ss", when);
    if (!name) return std::nullopt;
    std::string file = *name + " [" + numbers::formatInt(milliseconds) + "]";
    const std::string extension = fileName.extension().string();
    // A lone "." from a name like "a." is dropped; ".jpg" is kept.
    if (extension.size() > 1) file += extension;
    return result / file;
}

}  // namespace zt
