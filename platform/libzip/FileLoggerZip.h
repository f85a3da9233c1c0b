#pragma once
// Packs one log file into a zip archive beside it (deflate, highest level),
// off the main thread, and reports back on the main queue.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/base/MainQueue.h"

namespace zt {

struct FileLoggerZipError {
    std::string domain;                // "FileLoggerZip"
    int code = 0;
    std::string localizedDescription;  // names the zip path
};

class FileLoggerZip {
public:
    using Completion = std::function<void(std::optional<FileLoggerZipError> error)>;

    // Returns at once. The archive is written on a background thread to
    // zipPath(file), holding one entry named after the file's last component;
    // `completion` runs exactly once, on `mainQueue`. A zip already at that
    // path is replaced only when the new one is complete.
    static void archiveFile(const std::filesystem::path& file, MainQueue& mainQueue, Completion completion);

    // The same work, blocking, on the calling thread.
    static std::optional<FileLoggerZipError> archiveFileNow(const std::filesystem::path& file);

    // The file's path without its extension, with ".zip" appended.
    static std::filesystem::path zipPath(const std::filesystem::path& file);
};

}  // namespace zt
