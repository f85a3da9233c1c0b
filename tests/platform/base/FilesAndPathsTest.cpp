/*
 * Tests the small filesystem and time helpers against real temporary folders and a changed
 * environment. Paths must follow HOME, the absolute XDG variables and the user-dirs.dirs file.
 * createDirectoryIfNeeded and writeFileAtomically must report failures without leaving partial
 * results behind. isPathInside must compare whole path components, and EXIF dates must parse
 * strictly and format back to the same text. Each test builds its own folder under the system
 * temporary directory and removes it at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/base/ExifDate.h"
#include "platform/base/FileManager.h"
#include "platform/base/Paths.h"
#include "platform/base/PrintLine.h"

namespace fs = std::filesystem;

namespace {

// Redirects HOME and the XDG variables for one test.
class ScopedEnv {
public:
    // Saves the current value of the variable, then sets it, or removes it when `value` is empty.
    // The destructor puts back the saved state, so each override lasts only until the end of its
    // scope.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    // Restores the variable in the same way: the saved text if one existed, otherwise it removes
    // the variable.
    ~ScopedEnv() {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    // Empty when the variable was unset on entry, so the destructor removes it again rather than
    // setting it to an empty string.
    std::optional<std::string> old_;
};

fs::path makeTempDir(const std::string& name) {
    // The process id in the folder name keeps parallel test processes apart. For name "home" and
    // pid 4242 the folder is <tmp>/zt-home-4242.
    auto dir = fs::temp_directory_path() / ("zt-" + name + "-" + std::to_string(::getpid()));
    // Clears anything left behind by an earlier run with the same pid, so each test starts from an
    // empty folder.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

}  // namespace

// With every XDG variable unset, all folders fall back to fixed places under HOME.
TEST(Paths, FollowXdgAndHome) {
    auto home = makeTempDir("home");
    ScopedEnv h("HOME", home.string());
    ScopedEnv d("XDG_DATA_HOME", std::nullopt);
    ScopedEnv s("XDG_STATE_HOME", std::nullopt);
    ScopedEnv c("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(zt::Paths::applicationSupport(), home / ".local/share");
    EXPECT_EQ(zt::Paths::logsFolder(), home / ".local/state/ZarvoTag/Logs");
    EXPECT_EQ(zt::Paths::documents(), home / "Documents");
    EXPECT_EQ(zt::Paths::desktop(), home / "Desktop");
    {
        // Only the inner scope sees these overrides. Once it closes, d and s bring back the unset
        // state.
        ScopedEnv d2("XDG_DATA_HOME", (home / "data").string());
        // A relative XDG_STATE_HOME is ignored, so stateHome falls back to HOME/.local/state, as
        // the next checks show.
        ScopedEnv s2("XDG_STATE_HOME", "relative/ignored");
        EXPECT_EQ(zt::Paths::applicationSupport(), home / "data");
        EXPECT_EQ(zt::Paths::stateHome(), home / ".local/state");
        EXPECT_EQ(zt::Paths::contactsFolder(), home / "data/contacts");
    }
    fs::create_directories(home / ".config");
    // "$HOME" in user-dirs.dirs expands to the redirected home, and an absolute entry is taken as
    // it stands. Comment lines starting with '#' are skipped.
    std::ofstream(home / ".config/user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\n";
    EXPECT_EQ(zt::Paths::desktop(), home / "Schreibtisch");
    EXPECT_EQ(zt::Paths::documents(), fs::path("/srv/docs"));
    fs::remove_all(home);
}

TEST(FileManager, CreateDirectoryIfNeeded) {
    auto dir = makeTempDir("mkdir");
    zt::PrintLineCapture capture;
    // An empty optional is accepted and does nothing. The check that no line was printed covers
    // this call too.
    zt::createDirectoryIfNeeded(std::nullopt);
    zt::createDirectoryIfNeeded(dir / "a/b/c");
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    // A second call on a folder that already exists prints nothing.
    zt::createDirectoryIfNeeded(dir / "a/b/c");
    EXPECT_TRUE(capture.lines().empty());
    std::ofstream(dir / "file") << "x";
    // A regular file stands where a parent folder should be, so creation fails. The failure shows
    // up as one printed line rather than an exception.
    zt::createDirectoryIfNeeded(dir / "file/sub");
    ASSERT_EQ(capture.lines().size(), 1u);
    // rfind(prefix, 0) returns 0 only when the line starts with the prefix, so this checks the
    // start of the message and ignores the OS error text that follows.
    EXPECT_EQ(capture.lines()[0].rfind("failed create a backup directory error: ", 0), 0u);
    fs::remove_all(dir);
}

TEST(FileManager, AtomicWriteReplacesWholeOrNothing) {
    auto dir = makeTempDir("atomic");
    auto file = dir / "Names.txt";
    // writeFileAtomically returns an empty value on success, so ASSERT_FALSE means "no error".
    ASSERT_FALSE(zt::writeFileAtomically(file, "Ann\nBob"));
    EXPECT_EQ(zt::readFile(file), "Ann\nBob");
    // An empty string is written as an empty file, and readFile returns an empty string rather
    // than no value.
    ASSERT_FALSE(zt::writeFileAtomically(file, ""));
    EXPECT_EQ(zt::readFile(file), "");
    // A folder in the way of the target: an error, and no temporary file left.
    std::ofstream(dir / "plain") << "x";
    // The parent "plain" is a file, so the write must fail.
    EXPECT_TRUE(zt::writeFileAtomically(dir / "plain/inside.txt", "y"));
    fs::create_directories(dir / "folder.txt");
    EXPECT_TRUE(zt::writeFileAtomically(dir / "folder.txt", "y"));
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++entries;
    // Only Names.txt, plain and folder.txt remain, so neither failed write left a temporary file
    // in the folder.
    EXPECT_EQ(entries, 3);
    EXPECT_FALSE(zt::readFile(dir / "missing"));
    // Both a missing path and a directory read as no value.
    EXPECT_FALSE(zt::readFile(dir));
    fs::remove_all(dir);
}

// A folder matches only on whole components. "/A/BC" is not inside "/A/B", and case counts. ".."
// is not resolved, so the path stays outside. Trailing slashes on either side do not matter.
TEST(FileManager, PathInsideComparesWholeComponents) {
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    } cases[] = {
        {"/A/B/c.jpg", "/A/B", true},   {"/A/BC/c.jpg", "/A/B", false}, {"/A/B", "/A/B/", true},
        {"/A/B/", "/A/B", true},        {"/A/b/c", "/A/B", false},       {"/A/B/../C/x", "/A/B", false},
        {"/P/Master Old/x.jpg", "/P/Master", false}, {"/A", "/A/B", false},
    };
    for (auto& c : cases) EXPECT_EQ(zt::isPathInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

TEST(ExifDate, StrictParsingAndLocalFormatting) {
    // A fixed zone with daylight saving time makes the local conversions repeatable. tzset makes
    // the C library pick up the new TZ.
    ScopedEnv tz("TZ", "Europe/Berlin");
    ::tzset();
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"2019:07:04 10:20:30", true}, {"2020:02:29 00:00:00", true}, {"2020:02:31 00:00:00", false},
        {"2019:02:29 00:00:00", false}, {"0000:00:00 00:00:00", false}, {"2019-07-04 10:20:30", false},
        {"2019:07:04 24:00:00", false}, {"2019:07:04 10:20", false},    {"２０19:07:04 10:20:30", false},
        {"2019:07:04 10:20:30 ", false},
    };
    for (auto& c : cases) {
        // Rejected inputs include February 29 in a non-leap year, a zero date, dashes, hour 24, a
        // missing seconds field, full-width digits and a trailing blank.
        auto date = zt::parseExifDate(c.text);
        EXPECT_EQ(date.has_value(), c.valid) << c.text;
        if (date) {
            // Each accepted text must format back to exactly the same characters.
            EXPECT_EQ(zt::formatExifDate(*date), c.text);
        }
    }
    auto date = zt::parseExifDate("2019:12:30 23:59:59");
    ASSERT_TRUE(date);
    EXPECT_EQ(zt::localFields(*date).year, 2019);
    EXPECT_DOUBLE_EQ(zt::secondsSinceReferenceDate(zt::dateFromReferenceSeconds(12.5)), 12.5);
    // The expected 0.0 shows that this Unix time is the reference date itself.
    EXPECT_DOUBLE_EQ(zt::secondsSinceReferenceDate(std::chrono::system_clock::from_time_t(978307200)), 0.0);
    ::unsetenv("TZ");
}
