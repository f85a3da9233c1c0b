#include "metadata/exiftool/ExifWorker.h"

#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "metadata/exiftool/ExifTool.h"
#include "metadata/exiftool/IptcCharset.h"
#include "platform/base/Bundle.h"
#include "platform/base/Numbers.h"
#include "platform/base/PrintLine.h"

namespace zt {

namespace {

constexpr const char* kFailurePrefix = "Exiftool: failed to write metadata: ";
constexpr const char* kWriteOptions = "-m\n-overwrite_original\n-IPTC:CodedCharacterSet=UTF8";
// Files whose IPTC is not marked UTF-8 get their old values converted first;
// doing it in the write itself would append to list tags instead of replacing.
// Dates and times are digits only and stay as stored: copied, a time without
// its zone would gain the zone of this machine.
constexpr const char* kIptcConversion =
    "-tagsFromFile\n@\n-IPTC:all\n--IPTC:Time:all\n-IPTC:CodedCharacterSet=UTF8\n-m\n-overwrite_original";
// When the quick look cannot tell, exiftool decides (the test costs a full read).
constexpr const char* kIptcConversionCondition = "-if\n$IPTC:all and ($IPTC:CodedCharacterSet // '') ne 'UTF8'\n";
constexpr const char* kSystemExifTool = "/usr/bin/exiftool";

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string withoutTrailingLineEnd(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

ExifWorker& ExifWorker::shared() {
    // Never destroyed: at exit the watchdog stops the child.
    static ExifWorker* const worker = new ExifWorker();
    return *worker;
}

std::string ExifWorker::executablePath() {
    if (const char* env = ::getenv("ZT_EXIFTOOL"); env && env[0] == '/') return env;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string dir(self, static_cast<std::size_t>(n));
        dir.erase(dir.find_last_of('/') + 1);
        const std::string name = mainBundle().string("CFBundleName").value_or("ZarvoTag");
        const std::string shipped = dir + "../share/" + name + "/ExifTool/exiftool";
        if (isExecutableFile(shipped)) return shipped;
    }
    return kSystemExifTool;
}

void ExifWorker::setWriteTimeout(std::chrono::milliseconds timeout) { timeoutMs_.store(timeout.count()); }

std::chrono::milliseconds ExifWorker::writeTimeout() const { return std::chrono::milliseconds(timeoutMs_.load()); }

std::optional<pid_t> ExifWorker::childProcessId() const {
    std::lock_guard lock(useMutex_);
    ExifTool* tool = tool_.load();
    if (!tool || tool->childPid() <= 0) return std::nullopt;
    return tool->childPid();
}

void ExifWorker::createTool() {
    std::lock_guard lock(useMutex_);
    guardToolLocked();
}

void ExifWorker::restartDaemon() {
    std::lock_guard lock(useMutex_);
    restartDaemonLocked();
}

bool ExifWorker::guardTool() {
    std::lock_guard lock(useMutex_);
    return guardToolLocked();
}

void ExifWorker::restartDaemonLocked() {
    {
        std::lock_guard lock(startMutex_);
        if (starting_) return;  // one child at a time: the pending start will do
        starting_ = true;
    }
    // Cleared before the old bridge goes, so nobody picks up a deleted one.
    delete tool_.exchange(nullptr);
    const std::string path = executablePath();
    systemLogLine("Exiftool: Prepare daemon exec using path: " + path);
    try {
        std::thread([this, path] { startDaemonUsing(path); }).detach();
    } catch (const std::system_error&) {
        startDaemonUsing(path);  // no thread to be had: start here
    }
}

void ExifWorker::startDaemonUsing(const std::string& executablePath) {
    systemLogLine("Exiftool: Initiate daemon");
    ExifTool::setWatchdogSuppressed(false);
    auto* tool = new ExifTool(executablePath);
    {
        std::lock_guard lock(startMutex_);
        ExifTool* expected = nullptr;
        // Published once; a bridge already there stays.
        if (!tool_.compare_exchange_strong(expected, tool)) {
            delete tool;
        }
        starting_ = false;
    }
    started_.notify_all();
}

bool ExifWorker::guardToolLocked() {
    ExifTool* tool = tool_.load();
    if (!tool) {
        bool pending = false;
        {
            std::lock_guard lock(startMutex_);
            pending = starting_;
        }
        if (!pending) restartDaemonLocked();
        std::unique_lock lock(startMutex_);
        while (!(tool = tool_.load())) {
            systemLogLine("Exiftool: Waiting for daemon to start");
            started_.wait_for(lock, std::chrono::seconds(1), [this] { return tool_.load() != nullptr; });
        }
    }
    if (tool->isExifToolRunning()) return true;
    systemLogLine("Exiftool: Daemon presents but not running! applying restart!");
    restartDaemonLocked();
    return false;
}

// Runs one command and waits for it. False (with a line) when it did not
// complete; a time-out also restarts the child.
static bool runCommand(ExifTool& tool, int sent, double timeoutSeconds, bool& timedOut) {
    timedOut = false;
    if (sent == ExifTool::kRefusedFile) {
        printLine(std::string(kFailurePrefix) + "the file path cannot be passed to exiftool");
        return false;
    }
    if (sent < 0) {
        printLine(std::string(kFailurePrefix) + "the command could not be sent");
        return false;
    }
    const int completion = tool.awaitCompletion(timeoutSeconds);
    if (completion == ExifTool::kTimedOut) {
        timedOut = true;
        printLine(std::string(kFailurePrefix) + "no answer within " + numbers::formatShortest(timeoutSeconds) +
                  " s, applying restart!");
        return false;
    }
    if (completion < 0) {
        printLine(std::string(kFailurePrefix) + "exiftool stopped answering");
        return false;
    }
    if (!tool.stderrResponse().empty()) {
        printLine(std::string(kFailurePrefix) + withoutTrailingLineEnd(tool.stderrResponse()));
        return false;
    }
    return true;
}

bool ExifWorker::writeTags(const std::vector<ETag>& tags, const std::filesystem::path& imagePath) {
    std::lock_guard lock(useMutex_);
    if (!guardToolLocked()) return false;
    ExifTool& tool = *tool_.load();
    const std::string path = imagePath.string();

    int count = 0;
    for (const ETag& tag : tags) {
        const auto value = tag.stringValue();
        count = tool.addPendingTag(tag.name() ? std::optional<std::string_view>(*tag.name()) : std::nullopt,
                                   value ? std::optional<std::string_view>(*value) : std::nullopt);
    }
    if (static_cast<int>(tags.size()) != count) {
        tool.addPendingTag(std::nullopt, std::nullopt);
        printLine(std::string(kFailurePrefix) + "created tags count differs from count of values");
        return false;
    }

    const double timeoutSeconds = static_cast<double>(timeoutMs_.load()) / 1000.0;
    bool timedOut = false;
    bool ok = false;
    if (!ExifTool::isSendablePath(path)) {
        ok = runCommand(tool, ExifTool::kRefusedFile, timeoutSeconds, timedOut);
    } else {
        const IptcCharset charset = probeJpegIptcCharset(path);
        ok = true;
        if (charset == IptcCharset::Other || charset == IptcCharset::Unknown) {
            const std::string conversion =
                path + "\n" + (charset == IptcCharset::Unknown ? kIptcConversionCondition : "") + kIptcConversion;
            ok = runCommand(tool, tool.queueCommand(conversion), timeoutSeconds, timedOut);
        }
        if (ok) ok = runCommand(tool, tool.sendWriteCommand(path, kWriteOptions), timeoutSeconds, timedOut);
    }
    tool.addPendingTag(std::nullopt, std::nullopt);
    if (timedOut) restartDaemonLocked();
    return ok;
}

}  // namespace zt
