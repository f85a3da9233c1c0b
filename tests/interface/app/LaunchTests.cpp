// The start-up order with fakes: exiftool before analytics, the database
// before the stores; and the log configuration.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>

#include "AppLogic/User/AppGlobals.h"
#include "interface/app/Launch.h"
#include "platform/fakes/TempFolder.h"
#include "platform/local/UpdateChecker.h"
#include "tests/interface/app/TestEnvironment.h"

namespace zt::ui {
namespace {

// Each window request appends "splash" or "main" to the shared log, so the test sees where window
// creation falls among the other launch steps; the other ports do nothing and report no preview
// panel.
class NoWindows final : public WindowPorts {
public:
    explicit NoWindows(std::vector<std::string>& log) : log_(log) {}
    std::shared_ptr<WindowController> makeSplashController(Size) override {
        log_.push_back("splash");
        return std::make_shared<PlainWindowController>();
    }
    std::shared_ptr<WindowController> loadMainController() override {
        log_.push_back("main");
        return std::make_shared<PlainWindowController>();
    }
    void activateApplication() override {}
    bool previewPanelExists() const override { return false; }
    PreviewPanel* sharedPreviewPanel() override { return nullptr; }

private:
    // A reference into the test's vector, so the log must outlive this object; the test keeps this
    // by declaring the vector first.
    std::vector<std::string>& log_;
};

class NoUpdates final : public UpdateChecker {
public:
    // Does nothing, so no update check happens while the launch runs.
    void checkForUpdates() override {}
};

TEST(Launch, StepsRunInTheirOrderAndTheStoresComeAfterTheDatabase) {
    std::vector<std::string> log;
    NoWindows windows(log);
    test::RecordingWorkspace workspace;
    LocalAnalyticsTracker tracker;
    NoUpdates updates;
    MapBundle bundle;
    ManualMainQueue queue;
    // The CallbackIntegration logs "database" when the integrations are activated, and the
    // data-store factory logs "stores" and returns null; the expected log puts "database" before
    // "stores".
    AppServices services{tracker, windows, workspace, updates, bundle, {}, nullptr, {},
                         std::make_shared<CallbackIntegration>([&] { log.push_back("database"); }),
                         [&]() -> std::shared_ptr<DataStoreAccess> {
                             log.push_back("stores");
                             return nullptr;
                         }};
    AppGlobals globals(std::move(services));

    LaunchSteps steps;
    steps.createExifTool = [&] { log.push_back("exiftool"); };
    steps.startCrashReporting = [&] { log.push_back("analytics"); };
    steps.startFileLogger = [&] { log.push_back("file logger"); };
    steps.setUpLogDestinations = [&] { log.push_back("log destinations"); };
    // Running the integrations fires the callback above, which writes "database".
    steps.activateIntegrations = [&] { globals.integrations().activate(); };
    steps.showScreensAfterLaunch = [&] {
        // Asking for the data store calls the factory, which writes "stores"; it runs before the
        // screens are scheduled, so "stores" precedes "splash" and "main".
        globals.dataStore();
        showScreensAfterLaunch(globals.interfaceStore(), queue, 2000);
    };
    // Between them the two calls run every step in the expected log order: "exiftool",
    // "analytics", "file logger", "log destinations", "database", "stores".
    prepareLaunching(steps);
    finishLaunching(steps);
    // Advances the manual queue by the same 2000 passed to showScreensAfterLaunch, so the queued
    // window work runs before the log is checked.
    queue.advance(2000);
    EXPECT_EQ(log, (std::vector<std::string>{"exiftool", "analytics", "file logger", "log destinations", "database",
                                             "stores", "splash", "main"}));
}

// Each value is read by section and key from the bundle, and the crash-reporting secret comes from
// its own section.
TEST(Launch, IdentifiersComeFromTheConfiguration) {
    MapBundle bundle;
    bundle.set("LogPlatform", "AppID", "id1");
    bundle.set("LogPlatform", "AppSecret", "secret2");
    bundle.set("LogPlatform", "EncryptionKey", "key3");
    bundle.set("CrashReporting", "AppSecret", "guid4");
    const LogPlatformConfiguration log = logPlatformConfiguration(bundle);
    EXPECT_EQ(log.appID, "id1");
    EXPECT_EQ(log.appSecret, "secret2");
    EXPECT_EQ(log.encryptionKey, "key3");
    EXPECT_EQ(crashReportingSecret(bundle), "guid4");
    // A bundle with no entries gives an empty secret rather than failing.
    EXPECT_EQ(logPlatformConfiguration(MapBundle()).appSecret, "");
}

TEST(Launch, FileLogDestinationIsMadeInTheLogsFolder) {
    TempFolder folder("zt-launch");
    const auto logs = folder.path() / "state" / "ZarvoTag" / "Logs";
    // The missing folder chain is created, and the result is the log file's path inside it.
    EXPECT_EQ(setUpFileLogDestination(logs), logs / "ZarvoTag_SB.log");
    EXPECT_TRUE(std::filesystem::is_directory(logs));
    // A file where the folder should be: no destination.
    const auto blocked = folder.path() / "blocked";
    { std::ofstream(blocked) << "x"; }
    // Logs cannot be made under a regular file, so no destination is returned.
    EXPECT_EQ(setUpFileLogDestination(blocked / "Logs"), std::nullopt);
}

TEST(Launch, InformationLinesGoWholeIntoTheFileDestinationOnly) {
    TempFolder folder("zt-infolog");
    FileLogDestination log;
    // Written before any file is set, so it is lost; the final count of 200 proves it never
    // reaches the file.
    log.info("dropped: no file yet", "f()");
    const auto file = folder.path() / "ZarvoTag_SB.log";
    log.setFile(file);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&log, t] {
            // Four threads write 50 lines each. The embedded newline must come out as a space,
            // because the regex expects "line N second part" on a single line.
            for (int i = 0; i < 50; ++i) log.info("line " + std::to_string(t) + "\nsecond part", "parse(text:)");
        });
    }
    for (auto& w : writers) w.join();
    std::ifstream in(file);
    std::string line;
    int count = 0;
    // Each line must be a whole record: a date and time, INFO, the function, then the message. A
    // line split or interleaved by another thread would fail this.
    const std::regex shape(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} INFO parse\(text:\): line [0-3] second part)");
    while (std::getline(in, line)) {
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
        ++count;
    }
    // 4 threads × 50 lines = 200 records, with none lost and none merged.
    EXPECT_EQ(count, 200);
    // Masked with perms::all, so only the owner's read and write bits may be set on the log file.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace zt::ui
