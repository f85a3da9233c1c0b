/*
 * Maps image types to names, extensions and raw values, and derives the program's fixed values
 * from the platform: folders, bundle texts, thumbnail size and the user's languages. Most results
 * are computed at the first call and kept in function statics, so later changes do not reach them.
 * The text recognition configuration is kept only once one is actually obtained.
 */
#include "AppLogic/Settings/Settings.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/base/Bundle.h"
#include "platform/base/Paths.h"
#include "platform/base/PrintLine.h"

namespace zt {

namespace fs = std::filesystem;

const char* imageTypeName(ImageType type) {
    switch (type) {
        case ImageType::dng: return "dng";
        case ImageType::tiff: return "tiff";
        case ImageType::png: return "png";
        case ImageType::jpg: return "jpg";
        case ImageType::heic: return "heic";
    }
    return "";
}

std::vector<std::string> imageTypeExtensions(ImageType type) {
    switch (type) {
        case ImageType::dng: return {"dng"};
        case ImageType::tiff: return {"tif", "tiff"};
        case ImageType::png: return {"png"};
        case ImageType::jpg: return {"jpg", "jpeg"};
        case ImageType::heic: return {"heic", "heif"};
    }
    return {};
}

std::optional<ImageType> imageTypeFromRaw(int raw) {
    // Raw values 0 through 4 are the five cases in declaration order; anything else, such as 5 or
    // -1, gives none.
    if (raw < 0 || raw > 4) return std::nullopt;
    return static_cast<ImageType>(raw);
}

std::vector<ImageType> allImageTypes() {
    return {ImageType::dng, ImageType::tiff, ImageType::png, ImageType::jpg, ImageType::heic};
}

namespace Settings {

namespace {
std::atomic<double> screenScale{1.0};
}

void setMainScreenScale(double scale) {
    // NaN, infinities, zero and negative scales are ignored, so the default of 1 stays.
    if (std::isfinite(scale) && scale > 0) screenScale.store(scale);
}

int GallerySettings::thumbnailDimension() {
    // Fixed at the first call: a scale of 2 gives 800, and 1.333 gives 533 after truncation; a
    // scale set later has no effect.
    static const int dimension = static_cast<int>(400.0 * screenScale.load());
    return dimension;
}

fs::path Program::settingsFolder() { return Paths::applicationSupport() / "ZarvoTag/Settings/"; }

std::optional<fs::path> Program::defaultBackupFolder() {
    auto documents = Paths::documents();
    if (!documents) return std::nullopt;
    return *documents / "ZarvoTag/Backups/";
}

std::vector<ImageType> Program::defaultImageTypes() { return allImageTypes(); }

std::shared_ptr<ZVTextRecognitionConfig> Program::textRecognitionConfig() {
    // Only a real configuration is kept: asked before the engine is installed,
    // the answer is none and the next call asks again.
    static std::mutex mutex;
    static std::shared_ptr<ZVTextRecognitionConfig> config;
    std::lock_guard lock(mutex);
    if (!config) {
        auto languages = preferredLanguages();
        // front() always has an element, because preferredLanguages falls back to "en".
        config = textRecognitionEngine().localConfigurationUsingLanguage(languages.front());
    }
    return config;
}

fs::path Program::userHomeDirectory() { return Paths::realHome(); }

namespace {
std::string bundleText(const char* key) {
    if (auto value = mainBundle().string(key)) return *value;
    // A missing key yields the empty text, which the callers' statics then keep for the rest of
    // the run.
    printLine(std::string("Missing ") + key + " in the program's information dictionary");
    return {};
}
}  // namespace

std::string bundleShortVersion() {
    static const std::string value = bundleText("CFBundleShortVersionString");
    return value;
}

std::string bundleName() {
    static const std::string value = bundleText("CFBundleName");
    return value;
}

bool usersDirectoryMissing() {
    std::error_code ec;
    // With an error code, a failed check returns false instead of throwing, so an unreadable /home
    // counts as missing.
    return !fs::is_directory("/home", ec);
}

std::vector<std::string> preferredLanguages() {
    std::vector<std::string> out;
    auto add = [&](std::string tag) {
        // "de_DE.UTF-8@euro" -> "de-DE": the region stays, it decides how
        // the user writes numeric dates.
        tag = tag.substr(0, tag.find_first_of(".@"));
        std::replace(tag.begin(), tag.end(), '_', '-');
        if (tag.empty() || tag == "C" || tag == "POSIX") return;
        for (auto& l : out)
            if (l == tag) return;
        out.push_back(tag);
    };
    if (const char* language = std::getenv("LANGUAGE"); language && *language) {
        std::string list(language);
        std::size_t start = 0;
        // The <= visits the piece after a trailing colon; that piece is empty and add drops it.
        // "de_DE:en" gives "de-DE", then "en".
        while (start <= list.size()) {
            auto end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            add(list.substr(start, end - start));
            start = end + 1;
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* v = std::getenv(name); v && *v) {
            add(v);
            // Only the first of the three variables that is set is read, even when add rejects it:
            // LC_ALL=C means LANG is never consulted.
            break;
        }
    }
    if (out.empty()) out.push_back("en");
    return out;
}

}  // namespace Settings
}  // namespace zt
