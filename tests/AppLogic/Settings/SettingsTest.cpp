/*
 * Checks the fixed Settings values and the one-time scaling of the thumbnail dimension. It also
 * checks how the settings and backup folders and the preferred languages are read from environment
 * variables, and how the program's property list is loaded into a bundle.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "AppLogic/Settings/Settings.h"
#include "platform/base/Bundle.h"
#include "platform/base/PrintLine.h"
#include "platform/plist/PlistBundle.h"

namespace fs = std::filesystem;
using namespace zt;

TEST(Settings, Constants) {
    EXPECT_EQ(Settings::SplashScreen::size.width, 900);
    EXPECT_EQ(Settings::SplashScreen::size.height, 600);
    EXPECT_EQ(Settings::GallerySettings::defaultGridItemSize, 275);
    auto types = Settings::Program::defaultImageTypes();
    ASSERT_EQ(types.size(), 5u);
    EXPECT_EQ(types.front(), ImageType::dng);
    EXPECT_EQ(imageTypeExtensions(ImageType::tiff), (std::vector<std::string>{"tif", "tiff"}));
    EXPECT_EQ(imageTypeExtensions(ImageType::heic), (std::vector<std::string>{"heic", "heif"}));
    // Raw value 5 gives no image type.
    EXPECT_FALSE(imageTypeFromRaw(5));
    EXPECT_EQ(std::string(Settings::PlacesSettings::fileName), "Locations.txt");
    EXPECT_EQ(std::string(Settings::PeopleSettings::gedcomFileName), "GEDCOM.txt");
}

// thumbnailDimension is fixed by the scale in effect at its first call. At scale 2.0 it is 800,
// and a later scale of 1.0 leaves it at 800. The test therefore relies on nothing earlier in the
// process having called it.
TEST(Settings, ThumbnailDimensionFollowsTheScreenScaleAtFirstUse) {
    Settings::setMainScreenScale(2.0);
    EXPECT_EQ(Settings::GallerySettings::thumbnailDimension(), 800);
    Settings::setMainScreenScale(1.0);  // fixed once made
    EXPECT_EQ(Settings::GallerySettings::thumbnailDimension(), 800);
}

// settingsFolder is built under XDG_DATA_HOME and ends in a separator. The backup folder is read
// after the variable is restored or unset. Its path also ends in a separator, so its filename is
// empty and its parent is Backups.
TEST(Settings, FoldersFollowXdg) {
    const char* oldData = std::getenv("XDG_DATA_HOME");
    std::string saved = oldData ? oldData : "";
    ::setenv("XDG_DATA_HOME", "/tmp/zt-data", 1);
    EXPECT_EQ(Settings::Program::settingsFolder(), fs::path("/tmp/zt-data/ZarvoTag/Settings/"));
    if (oldData) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    auto backup = Settings::Program::defaultBackupFolder();
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->filename(), "");
    EXPECT_EQ(backup->parent_path().filename(), "Backups");
}

// Entries from LANGUAGE, separated by colons, come first, followed by LANG. Underscores become
// hyphens, and codeset and modifier suffixes are dropped. A LANG value already listed by LANGUAGE
// is not repeated, and C or C.UTF-8 give en. LC_ALL and LC_MESSAGES are cleared so only the two
// set variables feed the result.
TEST(Settings, PreferredLanguagesFromTheEnvironment) {
    struct Case {
        const char* language;
        const char* lang;
        std::vector<std::string> expected;
    } cases[] = {
        {"", "de_DE.UTF-8", {"de-DE"}},
        {"fr:en_GB", "de_DE.UTF-8", {"fr", "en-GB", "de-DE"}},
        {"en_AU:en", "en_AU.UTF-8", {"en-AU", "en"}},
        {"", "sr_RS.UTF-8@latin", {"sr-RS"}},
        {"", "en_US", {"en-US"}},
        {"", "C", {"en"}},
        {"", "C.UTF-8", {"en"}},
    };
    for (auto& c : cases) {
        ::setenv("LANGUAGE", c.language, 1);
        ::setenv("LANG", c.lang, 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        EXPECT_EQ(Settings::preferredLanguages(), c.expected) << c.language << " " << c.lang;
    }
    ::unsetenv("LANGUAGE");
}

// ZT_BINARY_DIR is the build folder that holds the program's property list. A key holding empty
// text differs from a missing key, which gives no value. Each failed load prints one line, whether
// the file is broken or absent.
TEST(Bundle, ReadsTheProgramPropertyList) {
    auto bundle = loadPlistBundle(fs::path(ZT_BINARY_DIR) / "resources/Info.plist");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->string("CFBundleName"), "ZarvoTag");
    EXPECT_TRUE(bundle->string("CFBundleShortVersionString"));
    EXPECT_EQ(bundle->string("Google", "GeocoderApiKey"), "");
    EXPECT_FALSE(bundle->string("Google", "Missing"));

    auto dir = fs::temp_directory_path() / "zt-plist";
    fs::create_directories(dir);
    std::ofstream(dir / "broken.plist") << "not a property list";
    PrintLineCapture capture;
    EXPECT_FALSE(loadPlistBundle(dir / "broken.plist"));
    EXPECT_FALSE(loadPlistBundle(dir / "missing.plist"));
    EXPECT_EQ(capture.lines().size(), 2u);
    fs::remove_all(dir);

    // Without a property list the built-in name and version stand in.
    EXPECT_EQ(mainBundle().string("CFBundleName"), "ZarvoTag");
    EXPECT_EQ(Settings::bundleName(), "ZarvoTag");
}
