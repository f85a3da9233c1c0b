// The journeys run the real program in this process, on a virtual screen of
// their own and with a home folder of their own, so nothing of the user's is
// read or written and no display is needed. Listing the tests needs neither.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <gtest/gtest.h>

#include "interface/app/Program.h"
#include "tests/interface/journeys/Journey.h"

namespace {

bool listingOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--gtest_list_tests") return true;
    return false;
}

// Xvfb picks a free display itself and writes its number once it accepts clients.
pid_t startVirtualScreen() {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The screen goes with the test, even when the test is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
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

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (listingOnly(argc, argv)) return RUN_ALL_TESTS();

    zt::journey::Home::make();
    const pid_t screen = startVirtualScreen();
    if (screen < 0) {
        std::fprintf(stderr, "journey: Xvfb could not be started\n");
        return 1;
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Dates are typed and read in one known style.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    int status = 1;
    {
        // Qt's own dialogs, whose fields the journeys fill in.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QApplication application(argc, argv);
        zt::ui::configureApplication(application);
        status = RUN_ALL_TESTS();
    }
    ::kill(screen, SIGTERM);
    ::waitpid(screen, nullptr, 0);
    zt::journey::Home::remove();
    return status;
}
