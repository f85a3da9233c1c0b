/*
 * Runs start-up in two phases, each calling only the steps that are set, then shows the splash and
 * later the main screen, reads configuration values, and appends the informational log.
 * prepareLaunching is meant to run before finishLaunching. FileLogDestination writes nothing until
 * setFile gives it a path, and it takes one mutex per line, so lines from different threads do not
 * interleave.
 */
#include "interface/app/Launch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include "platform/base/PrintLine.h"

namespace zt::ui {

// Steps run in field order, and an empty std::function is skipped.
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
    // A weak pointer, so the delayed task does not keep the splash alive; once the splash is gone,
    // lock() gives null.
    std::weak_ptr<WindowController> splash = store.state().currentController;
    InterfaceStore* target = &store;
    // The raw store pointer requires the store to outlive this queued task.
    queue.postAfter(splashMs, [target, splash] {
        auto shown = splash.lock();
        if (shown && target->state().currentController == shown) target->dispatch(InterfaceAction::displayMainScreen{});
    });
}

LogPlatformConfiguration logPlatformConfiguration(const Bundle& bundle) {
    // Each missing entry becomes an empty string.
    return LogPlatformConfiguration{bundle.string("LogPlatform", "AppID").value_or(""),
                                    bundle.string("LogPlatform", "AppSecret").value_or(""),
                                    bundle.string("LogPlatform", "EncryptionKey").value_or("")};
}

std::string crashReportingSecret(const Bundle& bundle) {
    return bundle.string("CrashReporting", "AppSecret").value_or("");
}

std::optional<std::filesystem::path> setUpFileLogDestination(const std::filesystem::path& logsFolder) {
    std::error_code error;
    // Creates the folder only when it is not already a directory.
    if (!std::filesystem::is_directory(logsFolder, error)) {
        std::filesystem::create_directories(logsFolder, error);
        if (error) {
            printLine("Could not create the logs folder " + logsFolder.string() + ": " + error.message());
            return std::nullopt;
        }
    }
    return logsFolder / "ZarvoTag_SB.log";
}

void FileLogDestination::setFile(std::optional<std::filesystem::path> file) {
    std::lock_guard lock(mutex_);
    file_ = std::move(file);
}

void FileLogDestination::info(std::string_view message, std::string_view function) {
    // If localtime_r fails, the stamp stays empty and the line starts with " INFO".
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = std::string(stamp) + " INFO " + std::string(function) + ": ";
    // One entry, one line.
    for (char c : message) line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    // The line is built before the lock, so the lock covers only the check and the write.
    std::lock_guard lock(mutex_);
    if (!file_) return;
    // The file is reopened for every line, so a deleted log is created again; mode 0600 applies
    // only on creation.
    const int fd = ::open(file_->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        // A zero-length or failed write stops the loop and may leave a partial line.
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace zt::ui
