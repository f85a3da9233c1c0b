#pragma once
// The program's start-up, in its order: before launch finishes exiftool is
// up and crash reporting started; after it, the file logger, the log
// destinations, the integrations (database first) and the screens.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "AppLogic/Interface/InterfaceReducer.h"
#include "platform/base/Bundle.h"
#include "platform/base/MainQueue.h"

namespace zt::ui {

struct LaunchSteps {
    std::function<void()> createExifTool;
    std::function<void()> startCrashReporting;
    std::function<void()> startFileLogger;
    std::function<void()> setUpLogDestinations;
    std::function<void()> activateIntegrations;
    std::function<void()> showScreensAfterLaunch;
};

void prepareLaunching(const LaunchSteps& steps);
void finishLaunching(const LaunchSteps& steps);

// The splash now, the main screen `splashMs` later, but only while the splash
// is still the window on screen: a splash closed early is not followed by a
// second main window.
void showScreensAfterLaunch(InterfaceStore& store, MainQueue& queue, int splashMs);

// The identifiers of the crash reporting SDK and the cloud log, read from the
// program's configuration. They are handed to the local layers, which send
// nothing; they are never printed.
struct LogPlatformConfiguration {
    std::string appID;
    std::string appSecret;
    std::string encryptionKey;
};
LogPlatformConfiguration logPlatformConfiguration(const Bundle& bundle);
std::string crashReportingSecret(const Bundle& bundle);

// The file destination of the program's own log: "ZarvoTag_SB.log" in the
// logs folder, made when missing. None (with a printed line) when it cannot be.
std::optional<std::filesystem::path> setUpFileLogDestination(const std::filesystem::path& logsFolder);

// The informational log: whole lines appended to the file destination (made
// readable by the user only), from any thread. Without a file it drops them.
class FileLogDestination {
public:
    // Set once the logs folder is known; lines before that are dropped.
    void setFile(std::optional<std::filesystem::path> file);
    // "2026-12-13 09:41:07 INFO function: message"
    void info(std::string_view message, std::string_view function);

private:
    std::mutex mutex_;
    std::optional<std::filesystem::path> file_;
};

}  // namespace zt::ui
