/*
 * Routes log lines to standard output, or to standard error and syslog, with an optional stack of
 * test captures that record lines and can hold them back. Each line first passes through record(),
 * under the capture lock, which stores it in the active capture and decides whether it is still
 * written. Writing then happens under a separate output lock, so lines from different threads do
 * not interleave. Captures nest: each new one remembers the capture active before it.
 */
#include "platform/base/PrintLine.h"

#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace zt {

namespace {

std::mutex& outputMutex() {
    static std::mutex m;
    return m;
}

std::mutex& captureMutex() {
    static std::mutex m;
    return m;
}

PrintLineCapture::Impl*& activeCapture();

// Loops until every byte is out, because write() may accept only part of the buffer; an
// interrupted call is retried, and any other error drops the rest silently.
void writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

struct PrintLineCapture::Impl {
    bool echo;
    std::vector<std::string> lines;
    std::vector<std::string> systemLines;
    Impl* previous = nullptr;
};

namespace {
PrintLineCapture::Impl*& activeCapture() {
    static PrintLineCapture::Impl* capture = nullptr;
    return capture;
}

// Returns whether the line should still be written out.
bool record(std::string_view line, bool system) {
    std::lock_guard lock(captureMutex());
    auto* c = activeCapture();
    // Only the innermost capture sees the line; with no capture active, the line is always
    // written.
    if (!c) return true;
    (system ? c->systemLines : c->lines).emplace_back(line);
    return c->echo;
}
}  // namespace

void printLine(std::string_view line) {
    if (!record(line, false)) return;
    std::string text(line);
    text.push_back('\n');
    std::lock_guard lock(outputMutex());
    // stdio buffers may hold text from elsewhere; keep the order.
    std::fflush(stdout);
    writeAll(STDOUT_FILENO, text);
}

void systemLogLine(std::string_view line) {
    // A captured line with echo off reaches neither standard error nor syslog.
    if (!record(line, true)) return;
    // The copy lives outside the locked block so that syslog, called after the output lock is
    // released, can still use it.
    std::string text(line);
    {
        std::lock_guard lock(outputMutex());
        std::fflush(stderr);
        writeAll(STDERR_FILENO, text + "\n");
    }
    ::syslog(LOG_NOTICE, "%s", text.c_str());
}

PrintLineCapture::PrintLineCapture(bool echo) : impl_(new Impl{echo, {}, {}, nullptr}) {
    std::lock_guard lock(captureMutex());
    impl_->previous = activeCapture();
    activeCapture() = impl_;
}

PrintLineCapture::~PrintLineCapture() {
    {
        std::lock_guard lock(captureMutex());
        // Restores the previous capture only when this one is still the active one.
        if (activeCapture() == impl_) activeCapture() = impl_->previous;
    }
    delete impl_;
}

std::vector<std::string> PrintLineCapture::lines() const {
    std::lock_guard lock(captureMutex());
    return impl_->lines;
}

std::vector<std::string> PrintLineCapture::systemLines() const {
    std::lock_guard lock(captureMutex());
    return impl_->systemLines;
}

// Searches only the printLine lines, not the systemLogLine ones.
bool PrintLineCapture::contains(std::string_view line) const {
    std::lock_guard lock(captureMutex());
    return std::find(impl_->lines.begin(), impl_->lines.end(), line) != impl_->lines.end();
}

void PrintLineCapture::clear() {
    std::lock_guard lock(captureMutex());
    impl_->lines.clear();
    impl_->systemLines.clear();
}

}  // namespace zt
