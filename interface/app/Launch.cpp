#include "interface/app/Launch.h"

#include <system_error>

#include "platform/base/PrintLine.h"

namespace zt::ui {

void prepareLaunching(const LaunchSteps& steps) {
    if (steps.createExifTool) steps.createExifTool();
    if (steps.startCrashReporting) steps.startCrashReporting();
}

void finishLaunching(const LaunchSteps& steps) {
    if (steps.startFileLogger) steps.startFileLogger();
    if (steps.setUpLogDestinations) steps.setUpLogDestinations();
    if (steps.activateIntegrations) steps.activateIntegrations();
    if (steps.showScreensAfterLaunch) steps.showScreensAfterLaunch();
}

void showScreensAfterLaunch(InterfaceStore& store, MainQueue& queue, int splashMs) {
    store.dispatch(InterfaceAction::displaySplashScreen{});
    std::weak_ptr<WindowController> splash = store.state().currentController;
    InterfaceStore* target = &store;
    queue.postAfter(splashMs, [target, splash] {
        auto shown = splash.lock();
        if (shown && target->state().currentController == shown) target->dispatch(InterfaceAction::displayMainScreen{});
    });
}

LogPlatformConfiguration logPlatformConfiguration(const Bundle& bundle) {
    return LogPlatformConfiguration{bundle.string("LogPlatform", "AppID").value_or(""),
                                    bundle.string("LogPlatform", "AppSecret").value_or(""),
                                    bundle.string("LogPlatform", "EncryptionKey").value_or("")};
}

std::string crashReportingSecret(const Bundle& bundle) {
    return bundle.string("CrashReporting", "AppSecret").value_or("");
}

std::optional<std::filesystem::path> setUpFileLogDestination(const std::filesystem::path& logsFolder) {
    std::error_code error;
    if (!std::filesystem::is_directory(logsFolder, error)) {
        std::filesystem::create_directories(logsFolder, error);
        if (error) {
            printLine("Could not create the logs folder " + logsFolder.string() + ": " + error.message());
            return std::nullopt;
        }
    }
    return logsFolder / "ZarvoTag_SB.log";
}

}  // namespace zt::ui
