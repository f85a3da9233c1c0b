// The Qt ports: the main queue across threads, the desktop opener's guard and
// the window controllers' replacement rules.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include "platform/base/PrintLine.h"
#include "platform/qt/QtMainQueue.h"
#include "platform/qt/QtSound.h"
#include "platform/qt/QtWindowPorts.h"
#include "platform/qt/QtWorkspace.h"
#include "tests/interface/app/QtTestApp.h"

namespace zt {
namespace {

class QtPortsTest : public ::testing::Test {
protected:
    // qtTestApp runs before every test, ahead of any widget or queue the test builds.
    void SetUp() override { test::qtTestApp(); }
    static bool runUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
};

TEST_F(QtPortsTest, WorkPostedFromAnyThreadRunsOnTheMainThreadInOrder) {
    QtMainQueue queue;
    std::vector<int> order;
    std::atomic<bool> offMain{false};
    QThread* main = QThread::currentThread();
    // All posting happens on a worker that is joined before any events are processed, so the 50
    // items are queued before any can run.
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            queue.post([&, i] {
                // The thread is only recorded here and checked after all items have run.
                if (QThread::currentThread() != main) offMain = true;
                order.push_back(i);
            });
        }
    });
    worker.join();
    EXPECT_TRUE(order.empty()) << "nothing runs before the main thread's events do";
    ASSERT_TRUE(runUntil([&] { return order.size() == 50; }));
    EXPECT_FALSE(offMain);
    // Items must run in posting order, 0 through 49.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST_F(QtPortsTest, DelayedWorkWaitsItsTimeAndDiesWithTheQueue) {
    QElapsedTimer clock;
    clock.start();
    qint64 ranAfter = -1;
    {
        QtMainQueue queue;
        // postAfter is called from another thread; the 120 ms delay is checked against 110 to
        // allow for timer slack.
        std::thread([&] { queue.postAfter(120, [&] { ranAfter = clock.elapsed(); }); }).join();
        ASSERT_TRUE(runUntil([&] { return ranAfter >= 0; }));
        EXPECT_GE(ranAfter, 110);
    }
    bool ran = false;
    {
        QtMainQueue queue;
        queue.post([&] { ran = true; });
        queue.postAfter(0, [&] { ran = true; });
    }
    // A condition that never holds just processes events for 100 ms, giving any surviving posted
    // work the chance to run.
    runUntil([] { return false; }, 100);
    EXPECT_FALSE(ran) << "work left in a destroyed queue is dropped";
}

TEST_F(QtPortsTest, OnlyWebPagesMailAndFilesGoToTheDesktop) {
    struct Case {
        const char* url;
        bool openable;
    };
    const Case cases[] = {
        {"https://www.zarvotag.org/support/", true},
        {"http://example.org/a?b=c", true},
        {"mailto:someone@example.org", true},
        {"file:///home/user/Pictures/a%20b.jpg", true},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"/home/user/Pictures", false},
        {"", false},
        {"https://exa mple.org/", false},
    };
    // Only http(s), mailto and file URLs pass. javascript, smb, bare paths, the empty string and a
    // host with a space are all refused.
    for (const Case& c : cases) EXPECT_EQ(isOpenableUrl(c.url), c.openable) << c.url;

    std::vector<std::string> opened;
    // The injected opener records each URL it receives and reports success.
    QtWorkspace workspace([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    PrintLineCapture capture;
    // A refused URL never reaches the opener and prints the refusal line checked below.
    workspace.openUrl("javascript:alert(1)");
    workspace.openUrl("https://www.zarvotag.org/support/");
    // Revealing a file opens its folder as a file URL, with the file name dropped and the space in
    // the folder name percent-encoded.
    workspace.revealInFileManager("/home/user/My Pictures/a.jpg");
    EXPECT_EQ(opened, (std::vector<std::string>{"https://www.zarvotag.org/support/", "file:///home/user/My%20Pictures"}));
    ASSERT_FALSE(capture.lines().empty());
    EXPECT_EQ(capture.lines().front(), "Workspace: refused to open a link that is not a web page or a file");
}

TEST_F(QtPortsTest, ReplacedWindowsAreHiddenThenDeletedLater) {
    auto* window = new QWidget;
    // QPointer becomes null once the widget is deleted, which lets the test see when deletion
    // happens.
    QPointer<QWidget> watched(window);
    QtWindowController controller(window);
    controller.showWindow();
    EXPECT_TRUE(window->isVisible());
    controller.orderOutWindow();
    controller.dismiss();
    EXPECT_TRUE(watched) << "not deleted under a handler that may still run";
    EXPECT_FALSE(window->isVisible());
    // Runs pending deferred deletions; only after this may the widget be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watched);
    EXPECT_FALSE(controller.hasWindow());
}

TEST_F(QtPortsTest, SoundWithoutItsFileSaysSoAndPlaysNothing) {
    // The default path must end in the bundled sound's file name.
    EXPECT_EQ(QtSound::defaultFile().filename(), "Next.wav");
    PrintLineCapture capture;
    QtSound sound("/nonexistent/Next.wav");
    // A missing file prints exactly one line naming the path and plays nothing.
    sound.play();
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"Sound: no sound file at /nonexistent/Next.wav"});
}

}  // namespace
}  // namespace zt
