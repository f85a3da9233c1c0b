// The windows and the start-up screens: frame saving, closing, the preview's
// refused close, the splash's early close and the menu commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include "interface/app/Launch.h"
#include "interface/app/Menus.h"
#include "interface/app/PanelFactory.h"
#include "interface/app/Windows.h"
#include "platform/fakes/TempFolder.h"
#include "platform/qt/QtWindowPorts.h"
#include "tests/interface/app/QtTestApp.h"
#include "tests/interface/app/TestEnvironment.h"

namespace zt::ui {
namespace {

// Real windows made through the ports, counted.
struct CountingWindows {
    // Hands the ports three makers, for the splash, the main window and the preview, and each one
    // bumps its counter before building a real widget. The lambdas capture this and read test,
    // factory and settings only when called, which is after the constructor body has filled test
    // and factory.
    CountingWindows()
        : ports(QtWindowMakers{
              [this](Size size) -> QWidget* {
                  ++splashes;
                  // Kept in a guarded pointer so a test can see the replaced splash go: the
                  // pointer turns null once the widget is deleted.
                  splash = SplashWindow::make(test->env, QSize(int(size.width), int(size.height)));
                  return splash;
              },
              [this]() -> QWidget* {
                  ++mains;
                  // A new window on each call, all sharing the one settings file, so a frame saved
                  // by one window is what the next one reads.
                  return new MainWindowController(*factory, settings);
              },
              [this] {
                  preview = new PreviewWindow(test->env);
                  // The second member is the reload hook: each reloadData on the shared preview
                  // panel adds one to reloads.
                  return QtWindowMakers::Preview{preview, [this] { ++reloads; }};
              },
          }) {
        // Built only after ports exists, because the environment is made over those ports and the
        // makers reach back into it and into factory.
        test = std::make_unique<test::TestEnvironment>(ports);
        factory = std::make_unique<PanelFactory>(test->env);
    }
    // data() is null if Qt has already deleted the preview, and deleting null does nothing.
    ~CountingWindows() { delete preview.data(); }

    // Each instance writes frames.ini in its own temporary folder, so no test reads a frame saved
    // by another.
    TempFolder folder{"zt-windows"};
    std::shared_ptr<QSettings> settings =
        std::make_shared<QSettings>(QString::fromStdString((folder.path() / "frames.ini").string()), QSettings::IniFormat);
    QtWindowPorts ports;
    std::unique_ptr<test::TestEnvironment> test;
    std::unique_ptr<PanelFactory> factory;
    // How many windows each maker built and how many preview reloads ran; tests compare these to
    // show that a step built exactly one window.
    int splashes = 0;
    int mains = 0;
    int reloads = 0;
    QPointer<QWidget> splash;
    QPointer<PreviewWindow> preview;
};

class WindowsTest : public ::testing::Test {
protected:
    // Every test needs the shared QApplication before it makes any widget.
    void SetUp() override { test::qtTestApp(); }
    // Three rounds of event processing let queued signals and zero-delay timers run; then deferred
    // deletes are flushed so windows passed to deleteLater are really gone and their QPointers
    // read null.
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Until a window manager would have framed it: moves before then are not the user's.
    static void framed(const MainWindowController& window) {
        // frameBeingRestored holds the frame still being applied, and the wait ends once it is
        // empty. Checking geometry before then would catch moves the user never made.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.frameBeingRestored(); }, 5000));
    }
};

TEST_F(WindowsTest, MainWindowStartsAtSixTenthsOfTheScreenAndReopensWhereItWasLeft) {
    CountingWindows w;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QRect left;
    {
        // The frame to apply is chosen before show: the screen's top-left at 0.6 of its size, so a
        // 1920 x 1080 screen gives 1152 x 648.
        MainWindowController first(*w.factory, w.settings);
        // The frame, title bar included, not only the window's own area (this
        // screen is smaller than the window's least size: only its corner is checked).
        EXPECT_EQ(first.frameBeingRestored(),
                  QRect(screen.topLeft(), QSize(int(0.6 * screen.width()), int(0.6 * screen.height()))));
        first.show();
        framed(first);
        EXPECT_EQ(first.frameGeometry().topLeft(), screen.topLeft());
        // This sets the window's own area, while saving and restoring work on the frame around it,
        // so the second window is checked against both.
        first.setGeometry(QRect(40, 50, 1200, 700));
        left = first.frameGeometry();
        // Saved explicitly here, before the closing brace destroys the first window.
        first.saveFrame();
    }
    MainWindowController second(*w.factory, w.settings);
    second.show();
    framed(second);
    EXPECT_EQ(second.frameGeometry(), left);
    EXPECT_EQ(second.geometry(), QRect(40, 50, 1200, 700));
}

TEST_F(WindowsTest, MovingTheWindowSavesItsFrameAfterAPause) {
    CountingWindows w;
    MainWindowController window(*w.factory, w.settings);
    window.show();
    framed(window);
    // No saveFrame call: the save has to come from the move itself, once the pause has passed.
    window.setGeometry(QRect(30, 30, 1200, 700));
    settle();
    QElapsedTimer waited;
    waited.start();
    while (!w.settings->contains(kMainWindowFrameKey) && waited.elapsed() < 3000) QCoreApplication::processEvents();
    ASSERT_TRUE(w.settings->contains(kMainWindowFrameKey));
    MainWindowController again(*w.factory, w.settings);
    again.show();
    framed(again);
    EXPECT_EQ(again.geometry(), QRect(30, 30, 1200, 700));
}

TEST_F(WindowsTest, ClosingTheMainWindowEndsTheProgramEvenWithAPreviewOpen) {
    CountingWindows w;
    auto* window = new MainWindowController(*w.factory, w.settings);
    window->show();
    // Opens the shared preview, so a second window is visible when the main one closes.
    w.ports.sharedPreviewPanel()->makeKeyAndOrderFront();
    ASSERT_TRUE(w.preview->isVisible());
    // A zero-delay timer makes the close happen inside exec below.
    QTimer::singleShot(0, window, [window] { window->close(); });
    // Only the window's own close ends the loop: the last-window rule is off.
    QTimer guard;
    guard.setSingleShot(true);
    bool timedOut = false;
    // If the close has not ended the loop after five seconds, the guard ends it with 3; exec
    // returning 0 and timedOut staying false together show that the close did it.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(3);
    });
    guard.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
    // The window was made with new and has no parent, so it is deleted here, after the loop.
    delete window;
}

TEST_F(WindowsTest, PreviewWindowRefusesItsCloseAndAsksTheStore) {
    CountingWindows w;
    PreviewPanel* panel = w.ports.sharedPreviewPanel();
    ASSERT_NE(panel, nullptr);
    panel->makeKeyAndOrderFront();
    panel->reloadData();
    EXPECT_EQ(w.reloads, 1);
    // close() returns false, so the window stays visible; instead of hiding, it reports a preview
    // close action.
    EXPECT_FALSE(w.preview->close());
    EXPECT_TRUE(w.preview->isVisible());
    EXPECT_EQ(w.test->performed, std::vector<std::string>{describe(UserAction(UserAction::preview{PreviewUserAction::close{}}))});
    // The store's close hides it without asking again.
    w.test->store->dispatch(InterfaceAction::app{AppAction::closePreview{}});
    EXPECT_FALSE(w.preview->isVisible());
    // Still one action: the store-driven hide performs nothing more.
    EXPECT_EQ(w.test->performed.size(), 1u);
    // The same window comes back for the next preview.
    EXPECT_EQ(w.ports.sharedPreviewPanel(), panel);
}

TEST_F(WindowsTest, SplashThenMainWindowAfterTwoSeconds) {
    CountingWindows w;
    // 2000 ms is the delay before the main window. The fake queue only moves time when it is
    // advanced, so 1999 ms builds nothing and the next 1 ms builds the main window.
    showScreensAfterLaunch(*w.test->store, w.test->queue, 2000);
    EXPECT_EQ(w.splashes, 1);
    ASSERT_TRUE(w.splash);
    EXPECT_TRUE(w.splash->isVisible());
    EXPECT_EQ(w.splash->size(), QSize(900, 600));
    w.test->queue.advance(1999);
    EXPECT_EQ(w.mains, 0);
    w.test->queue.advance(1);
    EXPECT_EQ(w.mains, 1);
    // Lets the splash's deferred delete run, so the guarded pointer reads null.
    settle();
    EXPECT_FALSE(w.splash) << "the replaced splash is deleted";
    // Once the timer has fired, the store's current controller is the one for the visible main
    // window.
    auto controller = std::dynamic_pointer_cast<QtWindowController>(w.test->store->state().currentController);
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(controller->window()->objectName(), "mainWindow");
}

TEST_F(WindowsTest, ClosingTheSplashEarlyGivesOneMainWindow) {
    struct Case {
        const char* how;
        std::function<void(QWidget*)> close;
    };
    const Case cases[] = {
        {"button", [](QWidget* splash) { static_cast<SplashWindow*>(splash)->backMain(); }},
        {"window close (Alt+F4)", [](QWidget* splash) { EXPECT_FALSE(splash->close()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        CountingWindows w;
        showScreensAfterLaunch(*w.test->store, w.test->queue, 2000);
        ASSERT_TRUE(w.splash);
        c.close(w.splash);
        EXPECT_EQ(w.mains, 1);
        // Both ways send the same single event.
        EXPECT_EQ(w.test->events, std::vector<std::string>{"Splash-CloseSplash"});
        QWidget* main = std::dynamic_pointer_cast<QtWindowController>(w.test->store->state().currentController)->window();
        // Advancing to the original 2000 ms checks that the pending timer does nothing after an
        // early close.
        w.test->queue.advance(2000);
        EXPECT_EQ(w.mains, 1) << "the timer must not rebuild the main window";
        EXPECT_EQ(std::dynamic_pointer_cast<QtWindowController>(w.test->store->state().currentController)->window(), main);
        // Deferred deletes are cleared before the next case builds a new CountingWindows.
        settle();
    }
}

TEST_F(WindowsTest, MenuCommandsPerformThenSendTheirEvent) {
    CountingWindows w;
    bool updateChecked = false;
    w.test->env.checkForUpdates = [&] { updateChecked = true; };
    struct Expected {
        const char* objectName;
        std::optional<UserAction> performed;
        const char* event;
    };
    // Each row names the menu action by object name, the user action it must perform (none for the
    // splash and update commands) and the event sent afterwards; a null event means none is sent.
    const Expected table[] = {
        {"openManual", UserAction::openUserManual{}, "Menu-OpenedUserGuideLink"},
        {"openTutorials", UserAction::openTutorial{}, "Menu-TutorialLink"},
        {"openFeedback", UserAction::openFeedback{}, "Menu-OpenFeedback"},
        {"openMailingList", UserAction::openMailingList{}, "Menu-OpenMailingList"},
        {"openWhatsNew", UserAction::openWhatsNew{}, "MenuItem-openWhatsNew"},
        {"openSupport", UserAction::openSupport{}, "MenuItem-OpenSupport"},
        {"openLogsFolder", UserAction::openLogsFolder{}, nullptr},
        {"displaySplashScreen", std::nullopt, "Menu-OpenSplashScreen"},
        {"checkForUpdates", std::nullopt, "Menu-CheckForUpdates"},
    };
    MainWindowController window(*w.factory, w.settings);
    for (const Expected& e : table) {
        SCOPED_TRACE(e.objectName);
        // Cleared for each row, so every check sees only the output of that one action.
        w.test->performed.clear();
        w.test->events.clear();
        auto* action = window.menuBar()->findChild<QAction*>(e.objectName);
        ASSERT_NE(action, nullptr);
        action->trigger();
        if (e.performed) {
            EXPECT_EQ(w.test->performed, std::vector<std::string>{describe(*e.performed)});
        } else {
            EXPECT_TRUE(w.test->performed.empty());
        }
        EXPECT_EQ(w.test->events, e.event ? std::vector<std::string>{e.event} : std::vector<std::string>{});
    }
    // The update command reaches the environment's hook and performs no user action.
    EXPECT_TRUE(updateChecked);
    EXPECT_EQ(w.splashes, 1) << "the splash command goes straight to the interface store";
    settle();
}

}  // namespace
}  // namespace zt::ui
