/*
 * Tests decodeMasterFolderSettings on keyed archives built in memory with KeyedArchiveWriter, and
 * loadSettings on archives that TestEnvironment writes into the sibling's folders. Each Member
 * helper adds one value to a writer and returns its object-table index, and settingsArchive
 * gathers them into a top-level dictionary. The table-driven test lists archives that decode,
 * archives that decode but name no usable master folder, and archives whose decoding fails as a
 * whole. Later tests cover which sibling folder is read, a damaged file, a FIFO in place of the
 * settings file, the watch paths and the raw values of both setting enumerations.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>

#include "folders/tree/FileURL.h"
#include "folders/tree/ZDMasterFolderSettings.h"
#include "platform/base/FileManager.h"
#include "platform/base/PrintLine.h"
#include "tests/folders/tree/TestEnvironment.h"
#include "tests/platform/plist/KeyedArchiveWriter.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using testing::KeyedArchiveWriter;
using testing::TestEnvironment;

// One settings value written into the archive: gives the object-table index.
using Member = std::function<std::uint64_t(KeyedArchiveWriter&)>;

// Each helper captures its value by copy, so the Member stays usable after the argument is gone.
Member codedURL(std::string relative) {
    return [relative](KeyedArchiveWriter& w) { return w.addCodedURL(relative); };
}
Member textValue(std::string text) {
    return [text](KeyedArchiveWriter& w) { return w.addString(text); };
}
Member number(std::int64_t n) {
    return [n](KeyedArchiveWriter& w) { return w.addInteger(n); };
}

// Members are added in list order, each before the dictionary that refers to their indexes; binary
// is given the dictionary's index and returns the encoded bytes.
std::string settingsArchive(const std::vector<std::pair<std::string, Member>>& members) {
    KeyedArchiveWriter w;
    std::vector<std::pair<std::string, std::uint64_t>> entries;
    for (const auto& [key, make] : members) entries.emplace_back(key, make(w));
    return w.binary(w.addDictionary(entries));
}

class MasterFolderSettingsTest : public ::testing::Test {
protected:
    TestEnvironment env{"settings"};
    fs::path master = env.makeFolder("Pictures/Master Folder");
};

TEST_F(MasterFolderSettingsTest, DecodesTheArchivedForms) {
    const fs::path plainFile = env.root() / "Pictures" / "file.txt";
    std::ofstream(plainFile) << "x";
    const std::string masterURL = fileURLText(master);  // "file:///…/Master%20Folder/"

    // Fields after decodes default to what an archive without those keys yields: no master folder,
    // original naming, simple tree style; rows that do not decode leave them unused.
    struct Case {
        const char* name;
        std::string archive;
        bool decodes;
        std::optional<fs::path> masterFolder{};
        SettingFileNaming fileNaming = SettingFileNaming::original;
        SettingTreeStyle treeStyle = SettingTreeStyle::simple;
    };
    // Short aliases keep each case row readable.
    const auto D = SettingFileNaming::dates;
    const auto O = SettingFileNaming::original;
    const auto E = SettingTreeStyle::extended;
    const auto S = SettingTreeStyle::simple;
    // Decoding reads fileNaming 7 as dates even though settingFileNamingFromRaw(7) gives no value,
    // as the last test shows; a path reaching the master through .. is refused although it names
    // the same folder.
    std::vector<Case> cases{
        {"full", settingsArchive({{"masterFolder", codedURL(masterURL)}, {"fileNaming", number(1)}, {"treeStyle", number(1)}}),
         true, master, D, E},
        {"fileNaming 7 reads as dates", settingsArchive({{"masterFolder", codedURL(masterURL)}, {"fileNaming", number(7)}}),
         true, master, D, S},
        {"treeStyle missing reads as simple", settingsArchive({{"masterFolder", codedURL(masterURL)}, {"fileNaming", number(0)}}),
         true, master, O, S},
        {"masterFolder missing keeps the others", settingsArchive({{"fileNaming", number(1)}, {"treeStyle", number(1)}}),
         true, std::nullopt, D, E},
        {"plain absolute path", settingsArchive({{"masterFolder", textValue(master.string())}}), true, master, O, S},
        {"file URL text", settingsArchive({{"masterFolder", textValue(masterURL)}}), true, master, O, S},
        {"relative text on a base URL",
         [&] {
             // The base URL is the Pictures folder and the second URL holds only Master%20Folder/
             // relative to it, which resolves to the master.
             KeyedArchiveWriter w;
             const auto base = w.addCodedURL(fileURLText(env.root() / "Pictures") );
             const auto url = w.addCodedURL("Master%20Folder/", base);
             return w.binary(w.addDictionary({{"masterFolder", url}}));
         }(),
         true, master, O, S},
        {"archived URL object",
         [&] {
             KeyedArchiveWriter w;
             return w.binary(w.addDictionary({{"masterFolder", w.addNSURL(masterURL)}}));
         }(),
         true, master, O, S},
        {"plain object with its own keys",
         [&] {
             // An object with a class name carries its values inline, the URL as a reference and
             // the two numbers as plain integers.
             KeyedArchiveWriter w;
             const auto url = w.addCodedURL(masterURL);
             return w.binary(w.addObject("ZDMasterFolderSettings", {{"masterFolder", KeyedArchiveWriter::ref(url)},
                                                                    {"fileNaming", KeyedArchiveWriter::integer(1)},
                                                                    {"treeStyle", KeyedArchiveWriter::integer(0)}}));
         }(),
         true, master, D, S},
        {"master folder is a file", settingsArchive({{"masterFolder", codedURL(fileURLText(plainFile))}}), true,
         std::nullopt},
        {"master folder is relative", settingsArchive({{"masterFolder", textValue("Pictures/Master Folder")}}), true,
         std::nullopt},
        {"master folder does not exist", settingsArchive({{"masterFolder", textValue("/zt/no/such/folder")}}), true,
         std::nullopt},
        {"master folder climbs out", settingsArchive({{"masterFolder", textValue((master / ".." / "Master Folder").string())}}),
         true, std::nullopt},
        {"master folder on another host", settingsArchive({{"masterFolder", textValue("file://elsewhere" + master.string())}}),
         true, std::nullopt},
        {"master folder of another scheme", settingsArchive({{"masterFolder", textValue("https://example.org/M")}}), true,
         std::nullopt},
        {"fileNaming of the wrong type", settingsArchive({{"masterFolder", codedURL(masterURL)}, {"fileNaming", textValue("1")}}),
         false},
        {"masterFolder of the wrong type", settingsArchive({{"masterFolder", number(3)}}), false},
        {"URL object without its text",
         [&] {
             // A URL dictionary holding only base and no text makes the whole decode fail.
             KeyedArchiveWriter w;
             const auto url = w.addDictionary({{"base", 0}});
             return w.binary(w.addDictionary({{"masterFolder", url}}));
         }(),
         false},
        {"garbage", "\x00\x01 definitely not an archive", false},
        {"reference out of range",
         [&] {
             // Index 500 lies past the object table, so decoding fails even though fileNaming is
             // valid.
             KeyedArchiveWriter w;
             return w.binary(w.addDictionary({{"masterFolder", 500}, {"fileNaming", w.addInteger(1)}}));
         }(),
         false},
    };
    // SCOPED_TRACE names the failing row; ASSERT_EQ ends the whole test at the first row whose
    // success differs, and rows that decode compare all three fields.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = decodeMasterFolderSettings(c.archive);
        ASSERT_EQ(settings.has_value(), c.decodes);
        if (!settings) continue;
        EXPECT_EQ(settings->masterFolder, c.masterFolder);
        EXPECT_EQ(settings->fileNaming, c.fileNaming);
        EXPECT_EQ(settings->treeStyle, c.treeStyle);
    }
}

TEST_F(MasterFolderSettingsTest, ReadsOnlyTheFirstExistingSiblingFolder) {
    const std::string second = settingsArchive({{"masterFolder", textValue(master.string())}, {"fileNaming", number(1)}});
    // No sibling folder exists yet, so there is nothing to read.
    EXPECT_FALSE(ZDMasterFolderSettingsExportProvider::loadSettings());

    // The first edition's folder is a plain file: the second is read.
    std::ofstream(env.siblingFolder(sibling::firstEditionIdentifier)) << "not a folder";
    env.writeSiblingSettings(second, sibling::secondEditionIdentifier);
    auto settings = ZDMasterFolderSettingsExportProvider::loadSettings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->masterFolder, master);
    EXPECT_EQ(settings->fileNaming, SettingFileNaming::dates);

    // Once the first edition's folder exists it is the only one consulted,
    // even without a settings file.
    fs::remove(env.siblingFolder(sibling::firstEditionIdentifier));
    fs::create_directories(env.siblingFolder(sibling::firstEditionIdentifier));
    EXPECT_FALSE(ZDMasterFolderSettingsExportProvider::loadSettings());

    // An archive with only treeStyle still decodes, with no master folder.
    env.writeSiblingSettings(settingsArchive({{"treeStyle", number(1)}}), sibling::firstEditionIdentifier);
    settings = ZDMasterFolderSettingsExportProvider::loadSettings();
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->masterFolder);
    EXPECT_EQ(settings->treeStyle, SettingTreeStyle::extended);
}

TEST_F(MasterFolderSettingsTest, ADamagedSettingsFileReadsAsNoSettingsWithOneLine) {
    // ZT_FIXTURES names the folder of test fixtures; this file holds a key with a NUL byte.
    auto bytes = readFile(std::string(ZT_FIXTURES) + "/keyed-archive-nul-in-key.plist");
    ASSERT_TRUE(bytes);
    env.writeSiblingSettings(*bytes);
    PrintLineCapture capture;
    EXPECT_FALSE(ZDMasterFolderSettingsExportProvider::loadSettings());
    // Exactly one line is printed, naming the reason.
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"The master-folder settings cannot be read: text holding a NUL byte"});
}

TEST_F(MasterFolderSettingsTest, ASettingsNameThatIsNoPlainFileIsNotWaitedOn) {
    fs::create_directories(env.siblingFolder());
    const fs::path pipe = env.siblingFolder() / sibling::settingsFileName;
    // Opening a FIFO for reading waits for a writer, so a loader that opened it would hang;
    // running loadSettings on another thread with a ten-second wait keeps the test from hanging
    // too.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto pending = std::async(std::launch::async, [] { return ZDMasterFolderSettingsExportProvider::loadSettings(); });
    const bool finished = pending.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!finished) {
        // Let a reader that waits for a writer go.
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    EXPECT_TRUE(finished);
    // get() waits for the task, which the write end opened above has let go if it was waiting.
    EXPECT_FALSE(pending.get());
}

// Both settings files come first, then both sibling folders, all under the application-support
// folder.
TEST_F(MasterFolderSettingsTest, WatchPathsAreTheFilesThenTheFolders) {
    const auto support = env.applicationSupport();
    EXPECT_EQ(ZDMasterFolderSettingsExportProvider::dropSettingsWatchPaths(),
              (std::vector<std::string>{
                  (support / "org.zarvotag.ZarvoDrop" / ".targetFolder").string(),
                  (support / "org.zarvotag.ZarvoDropmac" / ".targetFolder").string(),
                  (support / "org.zarvotag.ZarvoDrop").string(),
                  (support / "org.zarvotag.ZarvoDropmac").string(),
              }));
}

TEST(SettingEnumerations, OnlyTheirOwnRawValuesMakeAValue) {
    EXPECT_EQ(settingFileNamingFromRaw(0), SettingFileNaming::original);
    EXPECT_EQ(settingFileNamingFromRaw(1), SettingFileNaming::dates);
    EXPECT_EQ(settingTreeStyleFromRaw(1), SettingTreeStyle::extended);
    // Raw values outside the ones shown above give no value for either enumeration.
    for (std::int64_t raw : {-1, 2, 7}) {
        EXPECT_FALSE(settingFileNamingFromRaw(raw));
        EXPECT_FALSE(settingTreeStyleFromRaw(raw));
    }
}

}  // namespace
}  // namespace zt
