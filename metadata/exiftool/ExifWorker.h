#pragma once
// The program's single owner of the exiftool child: starts it, restarts it when
// it has died, and writes a list of tag values into one image file.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "metadata/exiftool/ETag.h"
#include "metadata/exiftool/WriteLeftovers.h"

namespace zt {

class ExifTool;

// What a writer needs from the worker; tests of other modules pass a fake.
class TagFileWriter {
public:
    virtual ~TagFileWriter() = default;
    // Writes the tags into the file in place; an empty value deletes the tag.
    // A failure prints a line and, when `failure` is given, leaves its reason
    // there as the line says it, for the user.
    virtual bool writeTags(const std::vector<ETag>& tags, const std::filesystem::path& imagePath,
                           std::string* failure = nullptr) = 0;
    // False, with a printed line (and its reason in `failure`), for a file
    // that must not be written: a name that cannot be passed on, or a file
    // without write permission. Asked before anything else is done to the file.
    virtual bool checkWritable(const std::filesystem::path& imagePath, std::string* failure = nullptr) {
        (void)imagePath;
        (void)failure;
        return true;
    }
};

class ExifWorker final : public TagFileWriter {
public:
    static ExifWorker& shared();

    ExifWorker(const ExifWorker&) = delete;
    ExifWorker& operator=(const ExifWorker&) = delete;

    // At launch: returns once the child process exists.
    void createTool();
    // Retires the current bridge and starts a new one on a detached thread.
    void restartDaemon();
    // Body of that thread.
    void startDaemonUsing(const std::string& executablePath);
    // Makes sure a live child exists; false when it had died (a restart is under way).
    bool guardTool();
    // Writes into the file itself: through a symbolic link into its target,
    // and in place for a file with several hard links, so links stay links.
    bool writeTags(const std::vector<ETag>& tags, const std::filesystem::path& imagePath,
                   std::string* failure = nullptr) override;
    // A file whose permission bits allow no writing counts as read-only even
    // for a user (root) the system would let write it.
    bool checkWritable(const std::filesystem::path& imagePath, std::string* failure = nullptr) override;

    // Longest wait for one answer of exiftool (default 60 s). On time-out the
    // child is restarted and the write fails.
    void setWriteTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds writeTimeout() const;

    // The absolute path of the exiftool program: $ZT_EXIFTOOL when it holds an
    // absolute path, else the copy shipped beside the program, else /usr/bin/exiftool.
    static std::string executablePath();

    // The running child's process id, none without a bridge (diagnostics, tests).
    std::optional<pid_t> childProcessId() const;

private:
    ExifWorker() = default;
    ~ExifWorker() = default;

    bool guardToolLocked();
    void restartDaemonLocked();
    mutable std::mutex useMutex_;        // one write or restart at a time
    std::mutex startMutex_;              // guards the start hand-over below
    std::condition_variable started_;
    bool starting_ = false;
    std::atomic<ExifTool*> tool_{nullptr};
    std::atomic<long long> timeoutMs_{60000};
    WriteLeftovers leftovers_;           // under useMutex_
};

}  // namespace zt
