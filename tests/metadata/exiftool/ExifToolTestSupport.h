#pragma once
// Helpers for the tests that run a child: temporary folders, a stand-in
// exiftool script and a look at the process table.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "platform/fakes/TempFolder.h"

namespace zt::testing {

namespace fs = std::filesystem;

using TempDir = zt::TempFolder;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A stand-in that speaks the stay-open protocol. Its behaviour comes from the
// extra argument or, when started without one, from $ZT_FAKE_EXIFTOOL_MODE:
//   normal      "1 image files updated" on stdout, nothing on stderr
//   warn        a warning on stderr, the file updated
//   error       an error on stderr, no file updated
//   nocount     no summary and nothing on stderr
//   split       the stdout marker in two writes with a pause between
//   die         half an answer, then the process ends
//   silent      reads commands and never answers
//   chatty      100,000 bytes on stderr before the answer
//   slowreader  reads nothing for half a second
//   stubborn    ignores its input and keeps running until signalled
//   nostderr    answers on stdout only
//   fds         lists its open descriptors as the answer
inline fs::path writeFakeExifTool(const fs::path& dir) {
    const fs::path script = dir / "fake-exiftool";
    writeFile(script, R"(#!/bin/sh
mode="$1"
case "$mode" in -stay_open) mode="${ZT_FAKE_EXIFTOOL_MODE:-normal}" ;; esac
case "$mode" in
  stubborn) exec sleep 1000 ;;
  slowreader) sleep 0.5 ;;
esac
prev=""
while IFS= read -r line; do
  case "$line" in
    -execute*)
      n="${line#-execute}"
      case "$mode" in
        warn) printf 'Warning: Sample warning - /x.jpg\n{ready%s}\n' "$n" >&2; printf '1 image files updated\n{ready%s}\n' "$n" ;;
        error) printf 'Error: Sample error - /x.jpg\n{ready%s}\n' "$n" >&2
               printf '    0 image files updated\n    1 files weren'"'"'t updated due to errors\n{ready%s}\n' "$n" ;;
        nocount) printf '{ready%s}\n' "$n"; printf '{ready%s}\n' "$n" >&2 ;;
        split) printf '1 image files updated\n{rea'; sleep 0.3; printf 'dy%s}\n' "$n"; printf '{ready%s}\n' "$n" >&2 ;;
        die) printf '1 image files updated\n{rea'; exit 3 ;;
        silent) : ;;
        nostderr) printf '1 image files updated\n{ready%s}\n' "$n" ;;
        fds) printf '%s ' $(ls /proc/$$/fd); printf '\n{ready%s}\n' "$n"; printf '{ready%s}\n' "$n" >&2 ;;
        chatty) head -c 100000 /dev/zero | tr '\0' w >&2; printf '\n{ready%s}\n' "$n" >&2; printf '1 image files updated\n{ready%s}\n' "$n" ;;
        *) printf '1 image files updated\n{ready%s}\n' "$n"; printf '{ready%s}\n' "$n" >&2 ;;
      esac ;;
    false) [ "$prev" = "-stay_open" ] && exit 0 ;;
  esac
  prev="$line"
done
)");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// True when the process is gone or only a zombie is left of it.
inline bool processGone(pid_t pid) {
    if (pid <= 0) return true;
    if (::kill(pid, 0) != 0) return true;
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z');
}

inline bool waitUntilGone(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (processGone(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return processGone(pid);
}

// Live (not zombie) children of this process whose command name is `comm`.
inline std::vector<pid_t> liveChildrenNamed(const std::string& comm) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = readFile(entry.path() / "stat");
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid == ::getpid() && state != 'Z' && stat.substr(open + 1, close - open - 1) == comm)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

// Runs a program (no shell) and returns its standard output.
inline std::string runProgram(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe(out) != 0) return {};
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

}  // namespace zt::testing
