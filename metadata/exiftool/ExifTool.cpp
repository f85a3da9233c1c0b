#include "metadata/exiftool/ExifTool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zt {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStdoutBlock = 65536;
constexpr int kStderrBlock = 4096;
// How long a polite stop may take before the child is signalled.
constexpr auto kStopGrace = std::chrono::seconds(2);
// How long stderr may trail stdout.
constexpr auto kStderrGrace = std::chrono::seconds(1);
// Upper bound of one poll(2) sleep, so a child that dies without closing its
// pipes (a descendant holding them) is still noticed.
constexpr int kPollSliceMs = 100;

// -1 handler not installed, 0 installed, -2 installing failed, 1 a SIGPIPE arrived.
std::atomic<int> sigpipeState{-1};
std::atomic<bool> watchdogSuppressed{false};

extern "C" void onSigpipe(int) { sigpipeState.store(1); }

void installSigpipeHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = onSigpipe;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigpipeState.store(::sigaction(SIGPIPE, &action, nullptr) == 0 ? 0 : -2);
    });
}

// Moves a descriptor above the standard three, close-on-exec.
int aboveStdio(int fd) {
    if (fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

bool makePipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    fds[0] = aboveStdio(fds[0]);
    fds[1] = aboveStdio(fds[1]);
    if (fds[0] < 0 || fds[1] < 0) {
        if (fds[0] >= 0) ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
        return false;
    }
    return true;
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// In a forked child only async-signal-safe calls are allowed from here on.
void resetSignalsInChild() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        ::sigaction(sig, &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Forks with every signal blocked, so that none reaches the new child before it
// has reset its handlers (resetSignalsInChild unblocks them there): one that
// came earlier would run this program's handler, or be lost while ignored.
pid_t forkWithSignalsBlocked() {
    sigset_t all, saved;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &saved);
    const pid_t pid = ::fork();
    if (pid != 0) ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return pid;
}

void closeFromInChild(int first, int openMax) {
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 0U) == 0) return;
#endif
    for (int fd = first; fd < openMax; ++fd) ::close(fd);
}

int openMaxBound() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < 1048576)
        return static_cast<int>(limit.rlim_cur);
    return 65536;
}

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return static_cast<int>(std::min<long long>(left + 1, kPollSliceMs));
}

Clock::time_point deadlineAfter(double seconds) {
    // Anything beyond a year is "no practical limit".
    const double capped = std::clamp(seconds, 0.0, 365.0 * 24 * 3600);
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(capped));
}

bool hasLineBreak(std::string_view text) {
    return text.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos;
}

}  // namespace

// ---- construction and stop ----

ExifTool::ExifTool(const std::string& executable, const std::optional<std::string>& extraArgument) {
    start(executable, extraArgument);
}

ExifTool::~ExifTool() { stop(); }

void ExifTool::setWatchdogSuppressed(bool suppressed) { watchdogSuppressed.store(suppressed); }

void ExifTool::start(const std::string& executable, const std::optional<std::string>& extraArgument) {
    installSigpipeHandler();
    if (executable.empty() || executable.front() != '/' || executable.find('\0') != std::string::npos) return;

    // Everything the children need is prepared before fork: after it, only
    // async-signal-safe calls may run in them.
    std::vector<std::string> args{executable};
    if (extraArgument) args.push_back(*extraArgument);
    for (const char* a : {"-stay_open", "true", "-@", "-"}) args.emplace_back(a);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int openMax = openMaxBound();

    int in[2], out[2], err[2];
    if (!makePipe(in)) return;
    if (!makePipe(out)) {
        ::close(in[0]), ::close(in[1]);
        return;
    }
    if (!makePipe(err)) {
        ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
        return;
    }
    const pid_t appPid = ::getpid();
    const pid_t pid = forkWithSignalsBlocked();
    if (pid == 0) {
        resetSignalsInChild();
        // dup2 clears close-on-exec on the copies; every other descriptor goes.
        if (::dup2(in[0], 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0) ::_exit(0);
        closeFromInChild(3, openMax);
        ::execv(argv[0], argv.data());
        ::_exit(0);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        return;
    }
    childPid_ = pid;
    setNonBlocking(out[0]);
    setNonBlocking(err[0]);
    setNonBlocking(in[1]);
    stdout_.attach(out[0], kStdoutBlock);
    stderr_.attach(err[0], kStderrBlock);
    stdinFd_ = in[1];

    if (watchdogSuppressed.load()) return;
    const pid_t watchdog = forkWithSignalsBlocked();
    if (watchdog == 0) {
        resetSignalsInChild();
        // Holding no pipe end, so the child still sees end of file from us.
        closeFromInChild(3, openMax);
        while (::getppid() == appPid) ::sleep(1);
        ::kill(pid, SIGINT);
        ::_exit(0);
    }
    if (watchdog > 0) watchdogPid_ = watchdog;
}

void ExifTool::stop() {
    pending_.clear();
    // Queued bytes are the unsent rest of a command: anything sent now would be
    // read as the end of its last line and could run a cut-short write, so the
    // child is not asked to stop but closed off and signalled after the grace.
    const bool commandCutShort = !queue_.empty();
    queue_.clear();
    if (childPid_ > 0) {
        if (stdinFd_ >= 0 && !commandCutShort) queueCommand("-stay_open\nfalse\n");
        queue_.clear();
        closeFd(stdinFd_);
        const auto deadline = Clock::now() + kStopGrace;
        while (childAlive()) {
            // Keep the pipes drained so the child can finish writing and quit.
            const int out = stdout_.readToReadyMarker(lastCommand_);
            const int err = stderr_.readToReadyMarker(lastCommand_);
            if (Clock::now() >= deadline || out == ExifToolOutputReader::kReadError ||
                err == ExifToolOutputReader::kReadError) {
                ::kill(childPid_, SIGINT);
                const auto hard = Clock::now() + std::chrono::seconds(1);
                while (childAlive() && Clock::now() < hard) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (childPid_ > 0) ::kill(childPid_, SIGKILL);
                reapChildBlocking();
                break;
            }
            pollfd fds[2] = {{stdout_.fd(), POLLIN, 0}, {stderr_.fd(), POLLIN, 0}};
            if (stdout_.atEndOfFile()) fds[0].fd = -1;
            if (stderr_.atEndOfFile()) fds[1].fd = -1;
            ::poll(fds, 2, std::min(remainingMs(deadline), 10));
        }
    }
    closeFd(stdinFd_);
    stopWatchdog();
    stdout_.closeFd();
    stderr_.closeFd();
}

bool ExifTool::childAlive() {
    if (childPid_ <= 0) return false;
    int status = 0;
    const pid_t r = ::waitpid(childPid_, &status, WNOHANG);
    if (r == 0) return true;
    if (r < 0 && errno == EINTR) return true;
    // Reaped now, or not ours to wait for: either way it is gone.
    childGone();
    return false;
}

void ExifTool::childGone() {
    childPid_ = -1;
    // The pid is free for reuse now: the watchdog must not signal it later.
    stopWatchdog();
}

void ExifTool::stopWatchdog() {
    if (watchdogPid_ <= 0) return;
    ::kill(watchdogPid_, SIGINT);
    int status = 0;
    while (::waitpid(watchdogPid_, &status, 0) < 0 && errno == EINTR) {
    }
    watchdogPid_ = -1;
}

void ExifTool::settleAfterEndOfFile() {
    // The child closed its output: it is on its way out. Reap it if it goes
    // soon; otherwise the stop signals it.
    const auto end = Clock::now() + std::chrono::milliseconds(200);
    while (childAlive() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void ExifTool::reapChildBlocking() {
    if (childPid_ <= 0) return;
    int status = 0;
    while (::waitpid(childPid_, &status, 0) < 0 && errno == EINTR) {
    }
    childGone();
}

bool ExifTool::isExifToolRunning() { return childAlive() && !stdout_.atEndOfFile(); }

// ---- commands ----

int ExifTool::nextCommandNumber(int last) { return last >= kMaxCommandNumber || last < 0 ? 1 : last + 1; }

std::string ExifTool::commandBytes(std::string_view text, int number) {
    char ending[64];
    std::snprintf(ending, sizeof ending, "\n-echo4\n{ready%.5d}\n-execute%.5d\n", number, number);
    std::string bytes(text);
    bytes += ending;
    return bytes;
}

int ExifTool::flushQueue() {
    while (!queue_.empty()) {
        const ssize_t n = ::write(stdinFd_, queue_.data(), queue_.size());
        if (n > 0) {
            queue_.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        return kIoError;
    }
    std::string().swap(queue_);
    return 0;
}

int ExifTool::queueCommand(std::optional<std::string_view> text) {
    if (childPid_ <= 0 || stdinFd_ < 0 || stdout_.atEndOfFile()) return kNoChild;
    if (!childAlive()) return kNoChild;
    if (!queue_.empty() && flushQueue() < 0) return kIoError;
    if (!text) return queue_.empty() ? 0 : lastCommand_;

    const int number = nextCommandNumber(lastCommand_);
    const std::string bytes = commandBytes(*text, number);
    if (!queue_.empty()) {
        queue_ += bytes;
    } else {
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(stdinFd_, bytes.data() + written, bytes.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (written == 0) return kIoError;
            break;
        }
        // The pipe is full: the rest waits and goes with the next flush.
        if (written < bytes.size()) queue_.assign(bytes, written, std::string::npos);
    }
    lastCommand_ = number;
    return number;
}

int ExifTool::awaitCompletion(double timeoutSeconds) {
    const auto deadline = deadlineAfter(timeoutSeconds);
    const int expected = lastCommand_;
    auto finish = [this](int result) {
        lastResult_ = result;
        return result;
    };
    if (stdout_.fd() < 0) return finish(kNoChild);
    if (!queue_.empty() && flushQueue() < 0) return finish(kIoError);

    bool stderrDone = false;
    int result = 0;
    for (;;) {
        result = stdout_.readToReadyMarker(expected);
        if (result > 0) break;
        if (result == ExifToolOutputReader::kReadError) return finish(kIoError);
        if (result == ExifToolOutputReader::kEndOfFile) {
            settleAfterEndOfFile();
            return finish(kNoChild);
        }
        // Drain stderr meanwhile: a child blocked on a full stderr pipe would
        // never reach its answer on stdout.
        if (!stderrDone && !stderr_.atEndOfFile()) {
            const int err = stderr_.readToReadyMarker(expected);
            if (err > 0) stderrDone = true;
            if (err == ExifToolOutputReader::kReadError) return finish(kIoError);
        }
        if (!childAlive()) {
            result = stdout_.readToReadyMarker(expected);
            if (result > 0) break;
            return finish(kNoChild);
        }
        if (Clock::now() >= deadline) return finish(kTimedOut);
        if (!queue_.empty() && flushQueue() < 0) return finish(kIoError);

        pollfd fds[3] = {{stdout_.fd(), POLLIN, 0}, {stderr_.fd(), POLLIN, 0}, {stdinFd_, POLLOUT, 0}};
        if (stderrDone || stderr_.atEndOfFile()) fds[1].fd = -1;
        if (queue_.empty()) fds[2].fd = -1;
        ::poll(fds, 3, remainingMs(deadline));
    }

    if (!stderrDone) {
        const auto stderrDeadline = Clock::now() + kStderrGrace;
        for (;;) {
            const int err = stderr_.readToReadyMarker(expected);
            if (err > 0) break;
            if (err < 0) return finish(err == ExifToolOutputReader::kReadError ? kIoError : kNoChild);
            if (Clock::now() >= stderrDeadline) return finish(kStderrLate);
            pollfd fd{stderr_.fd(), POLLIN, 0};
            ::poll(&fd, 1, remainingMs(stderrDeadline));
        }
    }
    return finish(result);
}

// ---- the write command ----

int ExifTool::addPendingTag(std::optional<std::string_view> name, std::optional<std::string_view> value) {
    if (!name) {
        pending_.clear();
        return 0;
    }
    TagInfo tag;
    tag.name = std::string(*name);
    if (value && !value->empty()) tag.value = std::string(*value);
    pending_.push_back(std::move(tag));
    return static_cast<int>(pending_.size());
}

bool ExifTool::isSendablePath(std::string_view file) {
    if (file.empty() || file.front() != '/') return false;
    if (file.find('\n') != std::string_view::npos || file.find('\0') != std::string_view::npos) return false;
    return file.back() != '\r';
}

bool ExifTool::escapeValue(std::string_view value, std::string& out) {
    bool escaped = false;
    bool first = true;
    for (const char c : value) {
        switch (c) {
        case '\0':
            continue;  // no format keeps it
        case '&':
            out += "&amp;";
            escaped = true;
            break;
        case '\n':
            out += "&#10;";
            escaped = true;
            break;
        case '\r':
            out += "&#13;";
            escaped = true;
            break;
        case ' ':
            // exiftool drops one blank right after "=".
            if (first) {
                out += "&#32;";
                escaped = true;
            } else {
                out += c;
            }
            break;
        default:
            out += c;
        }
        first = false;
    }
    return escaped;
}

std::optional<std::string> ExifTool::writeCommandText(std::string_view file, std::optional<std::string_view> options,
                                                      const std::vector<TagInfo>& tags) {
    if (!isSendablePath(file)) return std::nullopt;
    std::string text(file);
    text += '\n';
    bool needsEx = false;
    for (const TagInfo& tag : tags) {
        if (!tag.name || tag.name->empty() || tag.name->size() > kMaxTagNameLength || *tag.name == "SourceFile" ||
            hasLineBreak(*tag.name))
            continue;
        if (!tag.value && tag.numericValue && hasLineBreak(*tag.numericValue)) continue;
        text += '-';
        for (int i = 0; i < 3; ++i) {
            const auto& group = tag.group[i];
            if (!group || group->size() >= kMaxTagNameLength || hasLineBreak(*group)) continue;
            text += static_cast<char>('0' + i);
            text += *group;
            text += ':';
        }
        text += *tag.name;
        if (tag.value) {
            text += '=';
            needsEx = escapeValue(*tag.value, text) || needsEx;
        } else if (tag.numericValue) {
            text += "#=";
            text += *tag.numericValue;
        } else {
            text += '=';
        }
        text += '\n';
    }
    if (needsEx) text += "-ex\n";
    text += "-sep\n, \n";
    if (options) {
        text += *options;
        text += '\n';
    }
    return text;
}

int ExifTool::sendWriteCommand(std::optional<std::string_view> file, std::optional<std::string_view> options,
                               const std::vector<TagInfo>* tags) {
    if (!file) return kNoFile;
    const auto text = writeCommandText(*file, options, tags ? *tags : pending_);
    if (!text) return kRefusedFile;
    return queueCommand(*text);
}

}  // namespace zt
