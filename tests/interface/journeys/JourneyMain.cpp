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
#include "tests/interface/support/VirtualScreen.h"

namespace {

bool listingOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--gtest_list_tests") return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (listingOnly(argc, argv)) return RUN_ALL_TESTS();

    zt::journey::Home::make();
    const pid_t screen = zt::testing::startVirtualScreen();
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
