#pragma once
// A virtual X screen of a test's own, and optionally a window manager on it.
// Both end with the test process, even when it is killed.
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace zt::testing {

// Starts Xvfb on a free display it picks itself and sets DISPLAY once it
// accepts clients. -1 when it could not be started.
inline pid_t startVirtualScreen(const char* size = "1600x1000x24") {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size, "-nolisten", "tcp", "-noreset",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (pid < 0 || number.empty()) return -1;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    return pid;
}

// Starts openbox on DISPLAY and waits (up to 10 s) until it manages the
// screen. -1 when it could not be started.
inline pid_t startWindowManager() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid < 0) return -1;
    // A managing window manager names its check window on the root window.
    for (int i = 0; i < 100; ++i) {
        if (std::system("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'") == 0) return pid;
        ::usleep(100 * 1000);
    }
    ::kill(pid, SIGTERM);
    return -1;
}

}  // namespace zt::testing
