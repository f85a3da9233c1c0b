#include "metadata/exiftool/ExifWorker.h"

#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "metadata/exiftool/ExifTool.h"
#include "metadata/exiftool/ExifWriteOutcome.h"
#include "metadata/exiftool/IptcCharset.h"
#include "platform/base/Bundle.h"
#include "platform/base/Cores.h"
#include "platform/base/Numbers.h"
#include "platform/base/PrintLine.h"

namespace zt {

namespace {

constexpr const char* kFailurePrefix = "Exiftool: failed to write metadata: ";
constexpr const char* kWriteOptions = "-m\n-IPTC:CodedCharacterSet=UTF8\n";
// A file with other hard links is rewritten in place, so all its names keep
// showing the one file; otherwise exiftool replaces it by its written copy.
constexpr const char* kReplace = "-overwrite_original";
constexpr const char* kInPlace = "-overwrite_original_in_place";
constexpr const char* kSystemExifTool = "/usr/bin/exiftool";

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Prints the failure line; its reason (without `detail`) is the caller's when asked for.
bool failWith(std::string* failure, const std::string& reason, const std::string& detail = {}) {
    printLine(std::string(kFailurePrefix) + reason + detail);
    if (failure) *failure = reason;
    return false;
}

// The file a write goes into: the target of a symbolic link (the link stays
// a link), and whether it has to be rewritten in place.
struct WriteTarget {
    std::string path;
    bool inPlace = false;
};

std::optional<WriteTarget> writeTargetOf(const std::string& path) {
    WriteTarget target{path};
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const auto resolved = std::filesystem::canonical(path, ec);
        if (ec) return target;  // a dangling link: exiftool reports it
        target.path = resolved.string();
        if (!ExifTool::isSendablePath(target.path)) return std::nullopt;
    }
    target.inPlace = ::stat(target.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
    return target;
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
    // What a write cut short by the end of an earlier run left.
    leftovers_.removeLeft();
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
    if (tool && tool->isExifToolRunning()) return true;
    if (tool) {
        systemLogLine("Exiftool: Daemon presents but not running! applying restart!");
        restartDaemonLocked();
    } else {
        bool pending = false;
        {
            std::lock_guard lock(startMutex_);
            pending = starting_;
        }
        if (!pending) restartDaemonLocked();
    }
    // The write that asked goes on with the new child.
    std::unique_lock lock(startMutex_);
    while (!(tool = tool_.load())) {
        systemLogLine("Exiftool: Waiting for daemon to start");
        started_.wait_for(lock, std::chrono::seconds(1), [this] { return tool_.load() != nullptr; });
    }
    return tool->isExifToolRunning();
}

// Runs one command and waits for it. False (with a line) when it did not
// complete; `interrupted` when exiftool may have stopped in the middle of it
// (a time-out, which also restarts the child, or the child gone).
static bool runCommand(ExifTool& tool, int sent, double timeoutSeconds, bool& timedOut, bool& interrupted,
                       std::string* failure) {
    timedOut = false;
    interrupted = false;
    if (sent == ExifTool::kRefusedFile) return failWith(failure, "the file path cannot be passed to exiftool");
    if (sent < 0) return failWith(failure, "the command could not be sent");
    const int completion = tool.awaitCompletion(timeoutSeconds);
    if (completion == ExifTool::kTimedOut) {
        timedOut = interrupted = true;
        return failWith(failure, "no answer within " + numbers::formatShortest(timeoutSeconds) + " s",
                        ", applying restart!");
    }
    if (completion < 0) {
        interrupted = completion != ExifTool::kStderrLate;
        return failWith(failure, "exiftool stopped answering");
    }
    // The outcome is what exiftool did to the file; its warnings only go to the log.
    const ExifWriteOutcome outcome = parseWriteOutcome(tool.stdoutResponse(), tool.stderrResponse());
    for (const std::string& warning : outcome.warnings) printLine("Exiftool: " + warning);
    if (!outcome.written()) return failWith(failure, outcome.failureReason());
    return true;
}

bool ExifWorker::checkWritable(const std::filesystem::path& imagePath, std::string* failure) {
    const std::string path = imagePath.string();
    if (!ExifTool::isSendablePath(path)) return failWith(failure, "the file path cannot be passed to exiftool");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;  // exiftool reports it
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0)
        return failWith(failure, "the file is read-only", ": " + path);
    return true;
}

bool ExifWorker::writeTags(const std::vector<ETag>& tags, const std::filesystem::path& imagePath,
                           std::string* failure) {
    std::lock_guard lock(useMutex_);
    if (!guardToolLocked()) {
        if (failure) *failure = "exiftool could not be started";
        return false;
    }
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
        return failWith(failure, "created tags count differs from count of values");
    }

    const double timeoutSeconds = static_cast<double>(timeoutMs_.load()) / 1000.0;
    bool timedOut = false;
    bool interrupted = false;
    bool ok = false;
    std::optional<WriteTarget> target;
    if (checkWritable(imagePath, failure)) {
        target = writeTargetOf(path);
        if (!target) failWith(failure, "the file path cannot be passed to exiftool");
    }
    if (target) {
        leftovers_.removeLeft();
        // Anything there now is not ours: left unrecorded, and exiftool refuses to write over it.
        leftovers_.recordBefore(target->path);
        const std::string replace = target->inPlace ? kInPlace : kReplace;
        // Old IPTC text is converted in the write itself: a file is never left
        // converted but without the user's values.
        std::vector<std::string> names;
        for (const ETag& tag : tags) names.push_back(tag.name().value_or(std::string()));
        const IptcConversion conversion = planIptcConversion(readFileIptc(target->path), names);
        for (const auto& [name, value] : conversion.assignments) tool.addPendingTag(name, value);
        // This thread only waits while exiftool writes: on one core, neither
        // has to be woken on another for each file.
        const SharedCoreTurn turn(tool.childPid());
        ok = runCommand(tool, tool.sendWriteCommand(target->path, conversion.options + kWriteOptions + replace),
                        timeoutSeconds, timedOut, interrupted, failure);
    }
    tool.addPendingTag(std::nullopt, std::nullopt);
    if (interrupted) {
        // What the child left is final only once it is gone.
        if (timedOut || tool.isExifToolRunning()) restartDaemonLocked();
        leftovers_.keep();
    } else {
        leftovers_.forget();
    }
    return ok;
}

}  // namespace zt
