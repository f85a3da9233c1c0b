#pragma once
// Runs a program with its arguments (no shell), standard output to /dev/null
// and the start of its error output kept, for the reference runs of the
// benchmarks. Long file lists go through an argument file (exiftool's -@) or
// are split over several commands, so no run fails on the length of its
// command line.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zt::bench {

struct RunResult {
    bool ok = false;
    std::string error;  // why it failed: the exit status and the first lines it wrote
};

inline RunResult runProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0) return {false, "no pipe"};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(errors[0]);
        ::close(errors[1]);
        return {false, "no process"};
    }
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) ::dup2(devnull, 1);
        ::dup2(errors[1], 2);
        ::execvp(args[0], args.data());
        const std::string why = std::string("cannot run ") + args[0] + ": " + std::strerror(errno) + "\n";
        (void)!::write(2, why.data(), why.size());
        ::_exit(127);
    }
    ::close(errors[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (text.size() < 2048) text.append(buffer, static_cast<std::size_t>(n));  // the rest is drained
    }
    ::close(errors[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    RunResult result;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!result.ok) {
        std::size_t lines = 0, end = 0;
        while (lines < 2 && end < text.size()) {
            end = text.find('\n', end);
            end = end == std::string::npos ? text.size() : end + 1;
            ++lines;
        }
        while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
        result.error = argv[0] + (WIFEXITED(status) ? " exited with " + std::to_string(WEXITSTATUS(status))
                                                    : std::string(" was killed")) +
                       (end ? ": " + text.substr(0, end) : std::string());
    }
    return result;
}

// True when the program exits with 0 (for making the corpus).
inline bool run(const std::vector<std::string>& argv) { return runProgram(argv).ok; }

// `argv` over `files` on `processes` processes at once. The files are taken in
// chunks from one list, so a process that finishes early takes more. Exiftool
// reads its chunk from an argument file (`argFileOption` "-@"); other programs
// get it on the command line in chunks of at most `chunkFiles`.
struct Split {
    std::vector<std::string> argv;
    unsigned processes = 1;
    std::size_t chunkFiles = 0;       // 0: the files shared out evenly, one chunk per process
    std::string argFileOption;        // "-@" for exiftool
    std::filesystem::path scratch;    // where argument files go
};

struct SplitResult {
    std::optional<double> seconds;  // none when a run failed
    std::string error;
};

inline SplitResult runSplit(const Split& split, const std::vector<std::filesystem::path>& files) {
    const unsigned processes = std::max(1u, split.processes);
    std::size_t chunk = split.chunkFiles;
    if (chunk == 0) chunk = (files.size() + processes - 1) / processes;
    // Command lines stay well below the system's limit on their length.
    if (split.argFileOption.empty()) chunk = std::min<std::size_t>(chunk, 2000);
    chunk = std::max<std::size_t>(chunk, 1);
    std::vector<std::vector<std::string>> commands;
    for (std::size_t first = 0; first < files.size(); first += chunk) {
        const std::size_t last = std::min(files.size(), first + chunk);
        std::vector<std::string> command = split.argv;
        if (!split.argFileOption.empty()) {
            const auto list = split.scratch / ("args-" + std::to_string(commands.size()) + ".txt");
            std::filesystem::create_directories(split.scratch);
            std::ofstream out(list);
            for (std::size_t i = first; i < last; ++i) out << files[i].string() << '\n';
            if (!out) return {std::nullopt, "cannot write " + list.string()};
            command.push_back(split.argFileOption);
            command.push_back(list.string());
        } else {
            for (std::size_t i = first; i < last; ++i) command.push_back(files[i].string());
        }
        commands.push_back(std::move(command));
    }
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> running;
    for (unsigned p = 0; p < std::min<std::size_t>(processes, commands.size()); ++p)
        running.emplace_back([&] {
            for (std::size_t i = next.fetch_add(1); i < commands.size(); i = next.fetch_add(1)) {
                RunResult result = runProgram(commands[i]);
                std::lock_guard lock(mutex);
                if (!result.ok && error.empty()) error = result.error;
            }
        });
    for (auto& t : running) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!error.empty()) return {std::nullopt, error};
    return {seconds, {}};
}

}  // namespace zt::bench
