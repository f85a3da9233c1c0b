#pragma once
// Sends the process's standard output and standard error into one log file
// per day in the logs folder, moves to a numbered follow-up file when the
// active one grows too big, and zips older files one at a time.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "folders/logger/LogFile.h"
#include "platform/base/MainQueue.h"
#include "platform/libzip/FileLoggerZip.h"

namespace zt {

class FileLogger {
public:
    static constexpr std::uintmax_t kMaxFileSize = 15744000;
    static constexpr int kCheckIntervalMs = 5000;

    // Everything has a default, so tests can put the folder, the day, the
    // size limit and the stream redirection in their own hands.
    struct Options {
        // None: the user's logs folder (Paths::logsFolder()), made when missing.
        std::optional<std::filesystem::path> logsFolder;
        // None: the bundle's "CFBundleName" and "_", or "" without one.
        std::optional<std::string> prefix;
        // Today's "yyyy-MM-dd" text; default: the local date.
        std::function<std::string()> today;
        std::uintmax_t maxFileSize = kMaxFileSize;
        // Points standard error and output at the file; false when it cannot.
        std::function<bool(const std::filesystem::path&)> redirect;
        // Zips a file and reports on the main queue; default: FileLoggerZip.
        std::function<void(const std::filesystem::path&, MainQueue&, FileLoggerZip::Completion)> archive;
    };

    FileLogger();
    explicit FileLogger(Options options);
    ~FileLogger();
    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

    // The program's logger, made on first use with the defaults.
    static FileLogger& shared();

    // Once at launch, on the main thread: folder, scan, open, one size check,
    // then the size check every 5 seconds on `mainQueue`.
    void start(MainQueue& mainQueue);

    // The timer's action: the size check, then one archiving step.
    void checkSizeOfLogFile();
    // Whether the file is smaller than the limit; true when its size can't be read.
    bool isValidSizeOfLogFile(const std::filesystem::path& path) const;

    void scanLogsFolder();
    void openLogFile(bool forceNew);
    // False (and a line on standard error) when the file can't be opened;
    // the streams then stay where they were.
    bool redirectOutput(const LogFile& logFile);
    void archiveOldLogFiles();

    const std::optional<std::filesystem::path>& logsFolderURL() const { return logsFolderURL_; }
    const std::string& logFilePrefix() const { return logFilePrefix_; }
    const std::vector<std::shared_ptr<LogFile>>& logFiles() const { return logFiles_; }
    std::shared_ptr<const LogFile> activeLogFile() const { return activeLogFile_; }
    std::uintmax_t maxFileSize() const { return maxFileSize_; }

    // The date as "yyyy-MM-dd" in local time (calendar year, ASCII digits).
    static std::string dayText(std::chrono::system_clock::time_point date);
    static std::string localDayText();
    // The real redirection: the file opened for appending (made 0600 when
    // new), put on standard error and then standard output, which becomes
    // line-buffered.
    static bool redirectStandardStreams(const std::filesystem::path& path);

private:
    void makeActive(std::shared_ptr<LogFile> file, bool append);

    Options options_;
    std::optional<std::filesystem::path> logsFolderURL_;
    std::string logFilePrefix_;
    std::vector<std::shared_ptr<LogFile>> logFiles_;
    std::shared_ptr<LogFile> activeLogFile_;
    std::unique_ptr<RepeatingTimer> timer_;
    std::uintmax_t maxFileSize_;
    MainQueue* mainQueue_ = nullptr;
};

}  // namespace zt
