/*
 * Routes the process's standard output and error into a dated log file in a logs folder, moves to
 * a numbered follow-up file when the active one reaches the size limit, and zips older files one
 * per timer tick. start must run first: it sets the folder, loads the existing log records, reuses
 * or opens today's file and schedules the size check on the main queue. The records live in
 * logFiles_, kept sorted by date and then number, and activeLogFile_ points at one of them. The
 * day text, the redirection and the zipping go through Options hooks, which the constructor fills
 * with the real implementations when they are left empty.
 */
#include "folders/logger/FileLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "platform/base/Bundle.h"
#include "platform/base/Paths.h"
#include "platform/base/PrintLine.h"

namespace zt {

namespace fs = std::filesystem;

namespace {

// An absent or empty bundle name gives no prefix, so log names then begin with the date itself.
std::string prefixFromBundle() {
    auto name = mainBundle().string("CFBundleName");
    if (!name || name->empty()) return "";
    return *name + "_";
}

// filesystem_error is used only to format the operation, the path and the error text into one
// message.
std::string errorText(const char* what, const fs::path& path, std::error_code ec) {
    return fs::filesystem_error(what, path, ec).what();
}

// Makes the folder and any missing parent, private to the user (the log
// holds paths, names and typed descriptions).
std::error_code makeFolder(const fs::path& folder) {
    std::error_code ec;
    // An existing folder is left as it is, permissions included.
    if (fs::is_directory(folder, ec)) return {};
    fs::path partial;
    // Each leading part of the path is made in turn; EEXIST on a parent that already exists is
    // fine, and any other error stops at that part.
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
    }
    // Catches a path whose last part exists but is not a directory.
    if (!fs::is_directory(folder, ec)) return ec ? ec : std::make_error_code(std::errc::not_a_directory);
    return {};
}

// Left-pads with zeros to the width, e.g. month 7 at width 2 gives "07"; a longer value is kept
// whole.
void appendDigits(std::string& out, int value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    out += digits;
}

}  // namespace

FileLogger::FileLogger() : FileLogger(Options{}) {}

// options_ is declared before maxFileSize_, so it has already been moved in when maxFileSize_
// reads from it.
FileLogger::FileLogger(Options options) : options_(std::move(options)), maxFileSize_(options_.maxFileSize) {
    logFilePrefix_ = options_.prefix ? *options_.prefix : prefixFromBundle();
    if (!options_.today) options_.today = &FileLogger::localDayText;
    if (!options_.redirect) options_.redirect = &FileLogger::redirectStandardStreams;
    if (!options_.archive) options_.archive = &FileLoggerZip::archiveFile;
}

FileLogger::~FileLogger() = default;

FileLogger& FileLogger::shared() {
    // Never released: output keeps flowing into the log until the very end.
    static FileLogger* logger = new FileLogger();
    return *logger;
}

std::string FileLogger::localDayText() { return dayText(std::chrono::system_clock::now()); }

std::string FileLogger::dayText(std::chrono::system_clock::time_point date) {
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets: 14 July 2021 gives
    // "2021-07-14".
    std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The calendar year, never the week-based one: around New Year that
    // would name today's file after the previous year's.
    std::string text;
    appendDigits(text, local.tm_year + 1900, 4);
    text += '-';
    appendDigits(text, local.tm_mon + 1, 2);
    text += '-';
    appendDigits(text, local.tm_mday, 2);
    return text;
}

bool FileLogger::redirectStandardStreams(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        systemLogLine(errorText("cannot open the log file", path, {errno, std::generic_category()}));
        return false;
    }
    // Text already buffered for the old target is flushed there, so it does not land in the log.
    std::fflush(stdout);
    std::fflush(stderr);
    bool ok = ::dup2(fd, STDERR_FILENO) >= 0 && ::dup2(fd, STDOUT_FILENO) >= 0;
    // errno is saved before close can overwrite it; if the new descriptor is itself 1 or 2, it is
    // now one of the streams and stays open.
    const int savedErrno = errno;
    if (fd != STDOUT_FILENO && fd != STDERR_FILENO) ::close(fd);
    if (!ok) {
        systemLogLine(errorText("cannot redirect output to the log file", path, {savedErrno, std::generic_category()}));
        return false;
    }
    // Whole lines reach the file even when the process dies right after.
    // A buffer of our own makes the C library reset the stream's write
    // area, so the new mode holds from the next character on.
    static char lineBuffer[BUFSIZ];
    std::setvbuf(stdout, lineBuffer, _IOLBF, sizeof lineBuffer);
    return true;
}

void FileLogger::start(MainQueue& mainQueue) {
    mainQueue_ = &mainQueue;
    const fs::path folder = options_.logsFolder ? *options_.logsFolder : Paths::logsFolder();
    if (std::error_code ec = makeFolder(folder)) {
        // Without a folder the program goes on writing where it always did.
        systemLogLine(errorText("cannot create the logs folder", folder, ec));
    } else {
        logsFolderURL_ = folder;
    }
    // Without a folder, both calls return at once and nothing is redirected.
    scanLogsFolder();
    openLogFile(false);
    // A reused file of today that is already at the limit is replaced at once, not at the first
    // tick.
    if (activeLogFile_ && !isValidSizeOfLogFile(*logsFolderURL_ / activeLogFile_->fileName)) openLogFile(true);
    // The timer captures this; the shared logger is never destroyed, so the capture outlives every
    // tick.
    timer_ = std::make_unique<RepeatingTimer>(mainQueue, kCheckIntervalMs, [this] { checkSizeOfLogFile(); });
}

void FileLogger::scanLogsFolder() {
    if (!logsFolderURL_) return;
    std::error_code ec;
    fs::directory_iterator it(*logsFolderURL_, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        if (auto file = LogFile::fromFileName(it->path().filename().string(), logFilePrefix_))
            logFiles_.push_back(std::make_shared<LogFile>(std::move(*file)));
    }
    // The order by date and then number is what upper_bound in openLogFile relies on.
    std::stable_sort(logFiles_.begin(), logFiles_.end(),
                     [](const std::shared_ptr<LogFile>& a, const std::shared_ptr<LogFile>& b) { return *a < *b; });
}

void FileLogger::openLogFile(bool forceNew) {
    if (!logsFolderURL_) return;
    const std::string today = options_.today();

    std::shared_ptr<LogFile> last;
    // The list is sorted, so the last match is today's highest number.
    for (const auto& file : logFiles_)
        if (file->date == today) last = file;

    // An archived record's text file is gone, so a new number follows; e.g. with today's numbers 0
    // and 1 on disk, number 1 is reused, while forceNew makes number 2.
    if (last && !forceNew && !last->archived) {
        if (redirectOutput(*last)) activeLogFile_ = last;
        return;
    }
    auto file = std::make_shared<LogFile>(logFilePrefix_, today, last ? last->number + 1 : 0, false);
    // On failure the record is not added and the active file stays as it was.
    if (!redirectOutput(*file)) return;
    auto at = std::upper_bound(logFiles_.begin(), logFiles_.end(), file,
                               [](const std::shared_ptr<LogFile>& a, const std::shared_ptr<LogFile>& b) { return *a < *b; });
    logFiles_.insert(at, file);
    activeLogFile_ = file;
}

bool FileLogger::redirectOutput(const LogFile& logFile) {
    if (!logsFolderURL_) return false;
    return options_.redirect(*logsFolderURL_ / logFile.fileName);
}

bool FileLogger::isValidSizeOfLogFile(const fs::path& path) const {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        printLine("Error: " + errorText("cannot read the size of the log file", path, ec));
        // An unreadable size counts as within the limit, so a failing size query never opens a new
        // file every 5 seconds.
        return true;
    }
    return size < maxFileSize_;
}

void FileLogger::checkSizeOfLogFile() {
    if (!activeLogFile_ || !logsFolderURL_) return;
    if (!isValidSizeOfLogFile(*logsFolderURL_ / activeLogFile_->fileName)) openLogFile(true);
    // The archiving step runs on every tick, whether or not the size check switched files.
    archiveOldLogFiles();
}

void FileLogger::archiveOldLogFiles() {
    if (!activeLogFile_ || !logsFolderURL_ || !mainQueue_) return;
    // The first match in sorted order is the oldest file; the archieving flag keeps a zip still
    // running from being started again on the next tick.
    auto candidate = std::find_if(logFiles_.begin(), logFiles_.end(), [this](const std::shared_ptr<LogFile>& file) {
        return !file->archieving && !file->archived && !file->unzippable && !(*file == *activeLogFile_);
    });
    if (candidate == logFiles_.end()) return;

    std::shared_ptr<LogFile> file = *candidate;
    file->archieving = true;
    const fs::path path = *logsFolderURL_ / file->fileName;
    // The record is held by the completion, so it stays valid whatever
    // happens to the list meanwhile.
    options_.archive(path, *mainQueue_, [file, path](std::optional<FileLoggerZipError> error) {
        if (!error) {
            std::error_code ec;
            // If the removal fails, the record stays unarchived and becomes a candidate again once
            // archieving is cleared.
            if (fs::remove(path, ec) && !ec) file->archived = true;
        } else {
            // Tried again, it would hold back every later file for good.
            file->unzippable = true;
            printLine("Skipping the log file " + path.string() + ": " + error->localizedDescription);
        }
        file->archieving = false;
    });
}

}  // namespace zt
