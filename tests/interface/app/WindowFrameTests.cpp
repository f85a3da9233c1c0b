// The main window's frame on a real X screen, once with a window manager
// (openbox, its title bar above the window's own area) and once without:
// the first start puts the whole frame at the screen's top-left corner at
// 0.6 of its size, and each later start puts it back exactly where it was.
// `--window-manager` runs the first case; the program makes its own screen.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <cstring>
#include <memory>

#include "interface/app/PanelFactory.h"
#include "interface/app/Windows.h"
#include "platform/fakes/TempFolder.h"
#include "tests/interface/app/TestEnvironment.h"
#include "tests/interface/support/VirtualScreen.h"

namespace zt::ui {
namespace {

bool withWindowManager = false;

class WindowFrame : public ::testing::Test {
protected:
    // Starts the window as the program does and waits until it is framed.
    std::unique_ptr<MainWindowController> start() {
        auto window = std::make_unique<MainWindowController>(*factory, settings);
        window->show();
        // Generous: a machine running the whole suite at once may take seconds
        // to map and frame the first window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->frameBeingRestored(); }, 30000));
        QTest::qWait(100);
        return window;
    }

    test::NoWindows ports;
    test::TestEnvironment environment{ports};
    std::unique_ptr<PanelFactory> factory = std::make_unique<PanelFactory>(environment.env);
    TempFolder folder{"zt-frame"};
    std::shared_ptr<QSettings> settings =
        std::make_shared<QSettings>(QString::fromStdString((folder.path() / "frames.ini").string()), QSettings::IniFormat);
};

TEST_F(WindowFrame, FirstStartPutsTheWholeFrameTopLeftAndLaterStartsPutItBack) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect wanted(screen.topLeft(), QSize(int(0.6 * screen.width()), int(0.6 * screen.height())));
    QRect moved;
    {
        auto first = start();
        EXPECT_EQ(first->frameGeometry(), wanted);
        if (withWindowManager) {
            // The title bar is on the screen, above the window's own area.
            EXPECT_GT(first->geometry().top(), 0);
        } else {
            EXPECT_EQ(first->geometry(), wanted);
        }
        first->move(120, 90);
        first->resize(1300, 800);
        EXPECT_TRUE(QTest::qWaitFor([&] { return first->frameGeometry().topLeft() == QPoint(120, 90); }, 3000));
        moved = first->frameGeometry();
        first->saveFrame();
    }
    // Three more starts: none moves it (no creeping down a title bar each time).
    for (int run = 0; run < 3; ++run) {
        auto again = start();
        EXPECT_EQ(again->frameGeometry(), moved) << "start " << run + 2;
        EXPECT_EQ(again->size(), QSize(1300, 800));
    }
}

}  // namespace
}  // namespace zt::ui

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--window-manager") == 0) zt::ui::withWindowManager = true;
    // Wide enough for 0.6 of it to hold the window's least width.
    const pid_t screen = zt::testing::startVirtualScreen("2400x1500x24");
    if (screen < 0) {
        std::fprintf(stderr, "window frame test: Xvfb could not be started\n");
        return 1;
    }
    pid_t manager = -1;
    if (zt::ui::withWindowManager && (manager = zt::testing::startWindowManager()) < 0) {
        std::fprintf(stderr, "window frame test: openbox could not be started\n");
        return 1;
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    int status = 1;
    {
        QApplication application(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        status = RUN_ALL_TESTS();
    }
    for (pid_t child : {manager, screen}) {
        if (child <= 0) continue;
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
    }
    return status;
}
