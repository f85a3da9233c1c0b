#pragma once
// Program-wide constants and derived locations. Nothing here changes after it
// is first made.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/TextRecognition.h"

namespace zt {

// The image types the gallery shows; raw values are stored.
enum class ImageType : int { dng = 0, tiff = 1, png = 2, jpg = 3, heic = 4 };

const char* imageTypeName(ImageType type);               // "dng", "tiff", ...
std::vector<std::string> imageTypeExtensions(ImageType type);  // lower case, no dot
std::optional<ImageType> imageTypeFromRaw(int raw);
std::vector<ImageType> allImageTypes();                   // raw-value order

struct Size {
    double width;
    double height;
};

struct Rgba {
    double red, green, blue, alpha;
};

namespace Settings {

struct SplashScreen {
    static constexpr Size size{900, 600};
    static constexpr double duration = 2.0;
};

struct GallerySettings {
    static constexpr int minGridItemSize = 150;
    static constexpr int maxGridItemSize = 400;
    static constexpr int defaultGridItemSize = 275;
    static constexpr int thumbnailMiniDimension = 40;
    // 400 times the main screen's scale, truncated, fixed at first use.
    static int thumbnailDimension();
};

// The main screen's scale: set by the interface before the first use of
// GallerySettings; 1 where there is no screen.
void setMainScreenScale(double scale);

struct Program {
    static std::filesystem::path settingsFolder();                  // Application Support + "ZarvoTag/Settings/"
    static std::optional<std::filesystem::path> defaultBackupFolder();  // Documents + "ZarvoTag/Backups/"
    static std::vector<ImageType> defaultImageTypes();
    static std::shared_ptr<ZVTextRecognitionConfig> textRecognitionConfig();
    static std::filesystem::path userHomeDirectory();               // the password entry's home
};

struct PlacesSettings {
    static constexpr const char* fileName = "Locations.txt";
};

struct PeopleSettings {
    static constexpr const char* peopleFileName = "Names.txt";
    static constexpr const char* relationshipsFileName = "Relationships.txt";
    static constexpr const char* gedcomFileName = "GEDCOM.txt";
};

struct ColorsSettings {
    static constexpr Rgba mainBlueColor{0.21875, 0.62109375, 0.96875, 1.0};
    static constexpr Rgba mainOrangeColor{0.9765625, 0.5703125, 0.21484375, 1.0};
};

// From the program's information dictionary, read once.
std::string bundleShortVersion();
std::string bundleName();
// True when the system has no users directory (/home here).
bool usersDirectoryMissing();

// The user's preferred languages, first first, with their regions when given
// ("en-GB", "de", ...), from LANGUAGE, LC_ALL, LC_MESSAGES, LANG; "en" when
// none is set.
std::vector<std::string> preferredLanguages();

}  // namespace Settings
}  // namespace zt
