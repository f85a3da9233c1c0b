#pragma once
// A tile server on 127.0.0.1 whose answers are too large: every request gets
// 200 without a length and a body that goes on until the client closes the
// connection; optionally every second body ends, past the tile bound, as a
// server that gives up. It serves from threads of its own, so it keeps streaming while
// the test's main thread is busy drawing, and it stops by itself after
// `maxConnections` connections, `budget` bytes sent in all, or `lifetime`.
// Also the process's peak resident memory, which a test can reset.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zt::ui::testing {

class EndlessTileServer {
public:
    struct Limits {
        int maxConnections = 300;
        long long budget = 2LL << 30;
        std::chrono::seconds lifetime{60};
        long long shortAnswerBytes = 0;  // every second answer ends after this many bytes; 0: none do
    };

    explicit EndlessTileServer(Limits limits) : limits_(limits), until_(Clock::now() + limits.lifetime) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_, 64) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    EndlessTileServer() : EndlessTileServer(Limits{}) {}
    ~EndlessTileServer() { stop(); }

    void stop() {
        stopping_ = true;
        if (acceptor_.joinable()) acceptor_.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(mutex_);
            workers.swap(workers_);
        }
        for (auto& worker : workers) worker.join();
        if (listen_ >= 0) ::close(listen_);
        listen_ = -1;
    }

    bool listening() const { return port_ != 0; }
    QString urlTemplate() const { return QString("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(port_); }
    int requests() const { return requests_; }
    long long bytesSent() const { return sent_; }
    // The most answers that were streaming at one time.
    int mostAtOnce() const { return mostAtOnce_; }

private:
    using Clock = std::chrono::steady_clock;

    bool over() const { return stopping_ || sent_ >= limits_.budget || Clock::now() >= until_; }

    void acceptLoop() {
        int accepted = 0;
        while (!over() && accepted < limits_.maxConnections) {
            pollfd ready{listen_, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++accepted;
            std::lock_guard lock(mutex_);
            workers_.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd) {
        // Short waits, so every loop below looks at the bounds often.
        const timeval wait{0, 100'000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384 && !over()) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) head.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
        }
        if (head.find("\r\n\r\n") != std::string::npos) {
            const bool ends = ++requests_ % 2 == 0 && limits_.shortAnswerBytes > 0;
            const int open = ++open_;
            for (int most = mostAtOnce_; open > most && !mostAtOnce_.compare_exchange_weak(most, open);) {
            }
            stream(fd, ends ? limits_.shortAnswerBytes : -1);
            --open_;
        }
        ::close(fd);
    }

    void stream(int fd, long long length) {
        static const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n";
        static const std::string chunk(64 * 1024, 'z');
        if (::send(fd, header.data(), header.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(header.size())) return;
        for (long long left = length; !over() && left != 0;) {
            const size_t size = left < 0 ? chunk.size() : static_cast<size_t>(std::min<long long>(left, chunk.size()));
            const ssize_t n = ::send(fd, chunk.data(), size, MSG_NOSIGNAL);
            if (n > 0 && left > 0) left -= n;
            if (n > 0) sent_ += n;
            else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            else return;  // the client closed the connection
        }
    }

    Limits limits_;
    Clock::time_point until_;
    int listen_ = -1;
    unsigned short port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::atomic<int> open_{0};
    std::atomic<int> mostAtOnce_{0};
    std::atomic<long long> sent_{0};
    std::mutex mutex_;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
};

// The process's peak resident memory (VmHWM) in bytes, and its reset.
inline long long peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    }
    return -1;
}
inline void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace zt::ui::testing
