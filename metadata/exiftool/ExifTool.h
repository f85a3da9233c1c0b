#pragma once
// The bridge to one exiftool child kept running in its stay-open mode: starts
// and stops it, numbers and sends commands over non-blocking pipes, waits for
// their completion and builds the write command from pending tag values.
// One thread at a time uses an instance; it has no lock of its own.
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "metadata/exiftool/ExifToolOutputReader.h"

namespace zt {

// One pending tag value.
struct TagInfo {
    std::optional<std::string> group[3];   // group names for the "0", "1", "2" prefixes
    std::optional<std::string> name;
    std::optional<std::string> value;      // none when absent or empty: the tag is deleted
    std::optional<std::string> numericValue;  // raw value written as "-Name#=value"
};

class ExifTool {
public:
    // Results of queueCommand / awaitCompletion / sendWriteCommand.
    enum : int {
        kTimedOut = 0,
        kNoChild = -1,
        kIoError = -2,
        kStderrLate = -4,
        kNoFile = -5,
        kRefusedFile = -6,
    };
    static constexpr int kMaxCommandNumber = 99999;
    static constexpr int kMaxTagNameLength = 100;

    // Starts the child: `executable` must be an absolute path (it is never
    // looked up in PATH); `extraArgument` goes right after it. When the start
    // fails the bridge exists without a child and every command gives kNoChild.
    explicit ExifTool(const std::string& executable,
                      const std::optional<std::string>& extraArgument = std::nullopt);
    // Stops the child (asks it to quit, then signals it) and the watchdog.
    virtual ~ExifTool();
    ExifTool(const ExifTool&) = delete;
    ExifTool& operator=(const ExifTool&) = delete;

    // Sends one command; returns its number (1..99,999), kNoChild or kIoError.
    // Without text it only pushes queued bytes: 0 when none remain, else the
    // last command number.
    int queueCommand(std::optional<std::string_view> text);
    // Waits for the last command's answer on stdout and stderr: its number,
    // kTimedOut, kNoChild, kIoError or kStderrLate.
    int awaitCompletion(double timeoutSeconds);
    bool isExifToolRunning();

    // Appends a pending tag; returns the pending list's new length. No name
    // clears the list and returns 0. An empty value means deletion.
    int addPendingTag(std::optional<std::string_view> name, std::optional<std::string_view> value);
    const std::vector<TagInfo>& pendingTags() const { return pending_; }
    // Builds and sends the write command for one file from `tags`, or from the
    // pending list when none are given (the pending list stays). kNoFile
    // without a path, kRefusedFile for a path that is not one safe line.
    int sendWriteCommand(std::optional<std::string_view> file, std::optional<std::string_view> options,
                         const std::vector<TagInfo>* tags = nullptr);

    // After a positive awaitCompletion: the texts before the markers.
    std::string_view stdoutResponse() const { return stdout_.response(); }
    std::string_view stderrResponse() const { return stderr_.response(); }

    int lastCompletionResult() const { return lastResult_; }
    int lastCommandNumber() const { return lastCommand_; }
    pid_t childPid() const { return childPid_; }
    pid_t watchdogPid() const { return watchdogPid_; }
    std::size_t queuedBytes() const { return queue_.size(); }

    // Process-wide: start without the watchdog (tests); the worker clears it.
    static void setWatchdogSuppressed(bool suppressed);

    // Pure pieces of the protocol.
    static int nextCommandNumber(int last);
    static std::string commandBytes(std::string_view text, int number);
    // The write command's text (without the numbered ending), none when the
    // path is refused.
    static std::optional<std::string> writeCommandText(std::string_view file, std::optional<std::string_view> options,
                                                       const std::vector<TagInfo>& tags);
    // A path is sent only when absolute and without a line feed, a trailing
    // carriage return or a NUL byte.
    static bool isSendablePath(std::string_view file);
    // XML escaping for "-ex"; returns true when anything needed escaping.
    static bool escapeValue(std::string_view value, std::string& out);

private:
    void start(const std::string& executable, const std::optional<std::string>& extraArgument);
    void stop();
    int flushQueue();
    bool childAlive();  // non-blocking reap; marks the child gone
    void reapChildBlocking();
    void childGone();
    void stopWatchdog();
    void settleAfterEndOfFile();

    ExifToolOutputReader stdout_;
    ExifToolOutputReader stderr_;
    int stdinFd_ = -1;
    pid_t childPid_ = -1;
    pid_t watchdogPid_ = -1;
    std::vector<TagInfo> pending_;
    std::string queue_;
    int lastResult_ = 0;
    int lastCommand_ = 0;
};

}  // namespace zt
