// The bridge and the worker against a stand-in exiftool script.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <set>
#include <sstream>
#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "metadata/exiftool/ExifTool.h"
#include "metadata/exiftool/ExifWorker.h"
#include "platform/base/PrintLine.h"
#include "tests/metadata/exiftool/ExifToolTestSupport.h"

namespace zt {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change to the wall clock cannot stretch or shrink the timing bounds
// the tests check.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The watchdog switch is static on ExifTool, so SetUp turns it off for every test and TearDown
// turns it back on. Tests that need a watchdog switch it on again before they build a tool.
class ExifToolFake : public ::testing::Test {
protected:
    void SetUp() override {
        ExifTool::setWatchdogSuppressed(true);
        fake_ = testing::writeFakeExifTool(dir_.path()).string();
    }
    void TearDown() override { ExifTool::setWatchdogSuppressed(false); }

    TempDir dir_;
    std::string fake_;
};

// Each mode gets a new tool, so its command numbers start again at 1 and rise by one.
// awaitCompletion returns the number of the command whose answer came in. queueCommand returns 0
// when it is given nothing to queue.
TEST_F(ExifToolFake, AnswersAreMatchedToTheirCommands) {
    for (const char* mode : {"normal", "split"}) {
        ExifTool tool(fake_, std::string(mode));
        ASSERT_TRUE(tool.isExifToolRunning()) << mode;
        const int first = tool.queueCommand("-ver");
        EXPECT_EQ(first, 1);
        EXPECT_EQ(tool.awaitCompletion(10), first) << mode;
        EXPECT_EQ(tool.stdoutResponse(), "1 image files updated\n") << mode;
        EXPECT_EQ(tool.stderrResponse(), "") << mode;
        const int second = tool.queueCommand("-ver");
        EXPECT_EQ(second, 2);
        EXPECT_EQ(tool.awaitCompletion(10), second) << mode;
        EXPECT_EQ(tool.lastCompletionResult(), second);
        EXPECT_EQ(tool.queueCommand(std::nullopt), 0);  // nothing queued
    }
}

TEST_F(ExifToolFake, StderrTextIsTheResponse) {
    ExifTool tool(fake_, std::string("warn"));
    const int n = tool.queueCommand("x");
    EXPECT_EQ(tool.awaitCompletion(10), n);
    EXPECT_EQ(tool.stderrResponse(), "Warning: Sample warning - /x.jpg\n");
}

// With the watchdog on, a child that dies is found well inside the 30 s limit. After that the tool
// refuses new commands with kNoChild and reports -1 for both pids. waitpid giving -1 for the old
// watchdog shows it was already reaped.
TEST_F(ExifToolFake, ChildDyingMidAnswerIsNoticedAtOnce) {
    ExifTool::setWatchdogSuppressed(false);
    ExifTool tool(fake_, std::string("die"));
    const pid_t watchdog = tool.watchdogPid();
    ASSERT_GT(watchdog, 0);
    tool.queueCommand("x");
    const auto start = Clock::now();
    EXPECT_EQ(tool.awaitCompletion(30), ExifTool::kNoChild);
    EXPECT_LT(secondsSince(start), 2.0);
    EXPECT_FALSE(tool.isExifToolRunning());
    EXPECT_EQ(tool.queueCommand("x"), ExifTool::kNoChild);
    EXPECT_EQ(tool.childPid(), -1);
    // The reaped pid may be reused: no watchdog is left to signal it.
    EXPECT_EQ(tool.watchdogPid(), -1);
    EXPECT_EQ(::waitpid(watchdog, nullptr, WNOHANG), -1);
}

// SIGINT is ignored here, and forked children inherit that setting. The 200 rounds give the short
// window between forking the watchdog and reaping the failed child many chances to go wrong.
TEST_F(ExifToolFake, WatchdogEndsAtOnceEvenWhenInterruptsAreIgnored) {
    ExifTool::setWatchdogSuppressed(false);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGINT, &ignore, &previous), 0);
    // A child that cannot start is reaped, and its watchdog signalled, right
    // after the watchdog is forked.
    const std::string missing = (dir_.path() / "missing-exiftool").string();
    for (int i = 0; i < 200; ++i) {
        ExifTool tool(missing);
        // Spins until the tool notices that its child could not start.
        while (tool.isExifToolRunning()) {
        }
        EXPECT_EQ(tool.watchdogPid(), -1);
    }
    ::sigaction(SIGINT, &previous, nullptr);
}

// A timeout does not count as a completion, so lastCompletionResult stays 0, and the child is left
// running. The 0.29 floor leaves room for clock granularity against the 0.3 s limit.
TEST_F(ExifToolFake, SilentChildTimesOut) {
    ExifTool tool(fake_, std::string("silent"));
    tool.queueCommand("x");
    const auto start = Clock::now();
    EXPECT_EQ(tool.awaitCompletion(0.3), ExifTool::kTimedOut);
    const double took = secondsSince(start);
    EXPECT_GE(took, 0.29);
    EXPECT_LT(took, 2.0);
    EXPECT_EQ(tool.lastCompletionResult(), 0);
    EXPECT_TRUE(tool.isExifToolRunning());
}

// The stdout answer arrives but the rest of stderr never does. The wait gives up with kStderrLate
// in under 2 s instead of using the whole 30 s limit.
TEST_F(ExifToolFake, StderrTrailingTooLong) {
    ExifTool tool(fake_, std::string("nostderr"));
    tool.queueCommand("x");
    const auto start = Clock::now();
    EXPECT_EQ(tool.awaitCompletion(30), ExifTool::kStderrLate);
    EXPECT_LT(secondsSince(start), 2.0);
}

// 100001 bytes of stderr is more than a default Linux pipe holds. The answer can only arrive if
// stderr is drained while stdout is still awaited; otherwise the child would block on its write.
TEST_F(ExifToolFake, ChattyStderrCannotBlockTheAnswer) {
    ExifTool tool(fake_, std::string("chatty"));
    const int n = tool.queueCommand("x");
    EXPECT_EQ(tool.awaitCompletion(20), n);
    EXPECT_EQ(tool.stdoutResponse(), "1 image files updated\n");
    EXPECT_EQ(tool.stderrResponse().size(), 100001u);
}

// A 300000-byte argument to a slow reader must not block queueCommand. The bytes the pipe cannot
// take are kept, and the second command is queued behind them. When its answer arrives, the queue
// has been written out in full.
TEST_F(ExifToolFake, FullStdinPipeQueuesInsteadOfBlocking) {
    ExifTool tool(fake_, std::string("slowreader"));
    const std::string big = "-Caption-Abstract=" + std::string(300000, 'x');
    const auto start = Clock::now();
    const int n = tool.queueCommand(big);
    EXPECT_EQ(n, 1);
    EXPECT_LT(secondsSince(start), 0.3);
    EXPECT_GT(tool.queuedBytes(), 0u);
    const int again = tool.queueCommand("-ver");  // appended behind the queued bytes
    EXPECT_EQ(again, 2);
    EXPECT_EQ(tool.awaitCompletion(60), again);
    EXPECT_EQ(tool.queuedBytes(), 0u);
}

// dup2 leaves the new descriptor without close-on-exec, like a descriptor opened elsewhere in the
// program. In this mode the script prints its open descriptors. Only 0, 1 and 2 may appear, and 57
// must not.
TEST_F(ExifToolFake, ChildInheritsOnlyItsThreePipes) {
    // A descriptor some other part of the program opened without close-on-exec.
    const int opened = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(opened, 0);
    ASSERT_EQ(::dup2(opened, 57), 57);
    ExifTool tool(fake_, std::string("fds"));
    const int n = tool.queueCommand("x");
    ASSERT_EQ(tool.awaitCompletion(10), n);
    std::istringstream listed{std::string(tool.stdoutResponse())};
    std::set<int> fds;
    for (int fd; listed >> fd;) fds.insert(fd);
    EXPECT_TRUE(fds.count(0) && fds.count(1) && fds.count(2)) << tool.stdoutResponse();
    EXPECT_FALSE(fds.count(57)) << tool.stdoutResponse();
    ::close(57);
    ::close(opened);
}

// Destroying one tool must reap its own child and watchdog: waitpid then gives -1. The other tool
// must keep answering, and an unrelated child of this process must keep running: waitpid with
// WNOHANG gives 0.
TEST_F(ExifToolFake, StoppingSignalsOnlyItsOwnProcesses) {
    ExifTool::setWatchdogSuppressed(false);
    auto first = std::make_unique<ExifTool>(fake_, std::string("normal"));
    ExifTool second(fake_, std::string("normal"));
    const pid_t child = first->childPid(), watchdog = first->watchdogPid();
    ASSERT_GT(child, 0);
    ASSERT_GT(watchdog, 0);

    const pid_t bystander = ::fork();
    if (bystander == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(bystander, 0);

    first.reset();
    // Both reaped by the bridge itself: they are no longer our children.
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1);
    EXPECT_EQ(::waitpid(watchdog, nullptr, WNOHANG), -1);

    EXPECT_TRUE(second.isExifToolRunning());
    const int n = second.queueCommand("x");
    EXPECT_EQ(second.awaitCompletion(10), n);
    EXPECT_EQ(::waitpid(bystander, nullptr, WNOHANG), 0);
    ::kill(bystander, SIGKILL);
    ::waitpid(bystander, nullptr, 0);
}

// The child ignores the request to stop, yet leaving the scope ends it within 5 s, and the
// destructor reaps it.
TEST_F(ExifToolFake, ChildIgnoringTheStopRequestIsSignalled) {
    const auto start = Clock::now();
    pid_t child = -1;
    {
        ExifTool tool(fake_, std::string("stubborn"));
        child = tool.childPid();
        ASSERT_GT(child, 0);
    }
    EXPECT_LT(secondsSince(start), 5.0);
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1);
}

// The helper prints the child and watchdog pids on one line and keeps running. SIGKILL then ends
// it without any destructor, so only the watchdog can stop the child.
TEST_F(ExifToolFake, WatchdogStopsTheChildWhenTheProgramDies) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    std::string helper = ZT_WATCHDOG_HELPER;
    std::string fake = fake_;
    char* argv[] = {helper.data(), fake.data(), nullptr};
    const pid_t program = ::fork();
    if (program == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ::close(out[1]);
    // Reads byte by byte up to the first newline, because the helper does not close the pipe after
    // printing.
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    int child = 0, watchdog = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d", &child, &watchdog), 2) << line;
    ASSERT_GT(child, 0);
    ASSERT_GT(watchdog, 0);
    // Let the watchdog settle into its wait first.
    std::this_thread::sleep_for(300ms);
    // Checks the child is alive before the kill, so that its disappearance afterwards proves
    // something.
    EXPECT_FALSE(testing::processGone(child));

    const auto start = Clock::now();
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    EXPECT_TRUE(testing::waitUntilGone(child, 2500ms));
    EXPECT_TRUE(testing::waitUntilGone(watchdog, 2500ms));
    EXPECT_LT(secondsSince(start), 2.5);
}

// ---- the worker ----

class ExifWorkerFake : public ExifToolFake {
protected:
    // ZT_EXIFTOOL points the worker at the script, and the mode variable selects the script's
    // behaviour for the next child started.
    void SetUp() override {
        ExifToolFake::SetUp();
        ::setenv("ZT_EXIFTOOL", fake_.c_str(), 1);
        useMode("normal");
    }
    // ExifWorker::shared() outlives each test, so any timeout a test shortened is put back to 60
    // s.
    void TearDown() override {
        ExifWorker::shared().setWriteTimeout(60s);
        ::unsetenv("ZT_FAKE_EXIFTOOL_MODE");
        ExifToolFake::TearDown();
    }
    static void useMode(const char* mode) { ::setenv("ZT_FAKE_EXIFTOOL_MODE", mode, 1); }
    // The mode is set before the restart so that the new child starts in it. guardTool then waits
    // until that child is up.
    static void restartInMode(const char* mode) {
        useMode(mode);
        ExifWorker::shared().restartDaemon();
        ExifWorker::shared().guardTool();
    }
    std::vector<ETag> tags() const { return {ETag::tagUsingName("City", std::string("Paris"))}; }
    const std::string image = "/tmp/zt-not-touched.jpg";
};

// The first system line names the executable path. Every other system line must be one of the two
// start messages. A write with no tags also succeeds, and neither write prints an ordinary line.
TEST_F(ExifWorkerFake, StartLinesAndAWrite) {
    PrintLineCapture capture;
    ExifWorker::shared().restartDaemon();
    EXPECT_TRUE(ExifWorker::shared().guardTool());
    const auto system = capture.systemLines();
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(system[0], "Exiftool: Prepare daemon exec using path: " + fake_);
    // The start runs on its own thread: its line and the waiting line may come in either order.
    EXPECT_NE(std::find(system.begin(), system.end(), "Exiftool: Initiate daemon"), system.end());
    for (std::size_t i = 1; i < system.size(); ++i)
        EXPECT_TRUE(system[i] == "Exiftool: Initiate daemon" || system[i] == "Exiftool: Waiting for daemon to start")
            << system[i];
    EXPECT_TRUE(ExifWorker::shared().writeTags(tags(), image));
    EXPECT_TRUE(ExifWorker::shared().writeTags({}, image));
    EXPECT_TRUE(capture.lines().empty());
}

// However many restarts come in a row, only one child with the script's name may be left alive.
TEST_F(ExifWorkerFake, RestartsInARowLeaveOneChild) {
    for (int i = 0; i < 4; ++i) ExifWorker::shared().restartDaemon();
    EXPECT_TRUE(ExifWorker::shared().guardTool());
    EXPECT_TRUE(ExifWorker::shared().writeTags(tags(), image));
    EXPECT_EQ(testing::liveChildrenNamed("fake-exiftool").size(), 1u);
}

// Only an absolute ZT_EXIFTOOL is used. A bare name, or no variable at all, falls back to
// /usr/bin/exiftool.
TEST_F(ExifWorkerFake, ExecutableIsAnAbsolutePath) {
    EXPECT_EQ(ExifWorker::executablePath(), fake_);
    ::setenv("ZT_EXIFTOOL", "fake-exiftool", 1);  // not absolute: never looked up in PATH
    EXPECT_EQ(ExifWorker::executablePath(), "/usr/bin/exiftool");
    ::unsetenv("ZT_EXIFTOOL");
    EXPECT_EQ(ExifWorker::executablePath(), "/usr/bin/exiftool");
    ::setenv("ZT_EXIFTOOL", fake_.c_str(), 1);
}

// Each path with a newline or a carriage return is refused, since it would break the argument into
// separate lines. In the first case the second line would be read as an -Artist assignment. A
// relative path and a tag list holding a default ETag are refused as well. Each refusal prints
// exactly one line.
TEST_F(ExifWorkerFake, RefusedWrites) {
    restartInMode("normal");
    struct Case {
        std::vector<ETag> tags;
        std::string path;
        std::string line;
    };
    const std::vector<Case> cases = {
        {tags(), "/tmp/e.jpg\n-Artist=Injected",
         "Exiftool: failed to write metadata: the file path cannot be passed to exiftool"},
        {tags(), "/tmp/e.jpg\r", "Exiftool: failed to write metadata: the file path cannot be passed to exiftool"},
        {tags(), "relative.jpg", "Exiftool: failed to write metadata: the file path cannot be passed to exiftool"},
        {{ETag::tagUsingName("City", std::string("Paris")), ETag()},
         image,
         "Exiftool: failed to write metadata: created tags count differs from count of values"},
    };
    for (const Case& c : cases) {
        PrintLineCapture capture;
        EXPECT_FALSE(ExifWorker::shared().writeTags(c.tags, c.path));
        EXPECT_EQ(capture.lines(), std::vector<std::string>{c.line});
    }
    // The refusals leave the worker usable: a valid write still succeeds.
    EXPECT_TRUE(ExifWorker::shared().writeTags(tags(), image));
}

// The result depends on what the script reports. For an error, the stderr text is passed back
// through the failure argument. When no updated-file count comes back, the write is reported as
// not done.
TEST_F(ExifWorkerFake, TheOutcomeIsWhatExiftoolDidToTheFile) {
    struct Case {
        const char* mode;
        bool written;
        std::vector<std::string> lines;
        std::string failure;
    };
    const std::vector<Case> cases = {
        // With -m a warning does not stop the write: the file was updated.
        {"warn", true, {"Exiftool: Warning: Sample warning - /x.jpg"}, ""},
        {"error", false, {"Exiftool: failed to write metadata: Error: Sample error - /x.jpg"}, "Error: Sample error - /x.jpg"},
        {"nocount", false, {"Exiftool: failed to write metadata: exiftool wrote no file"}, "exiftool wrote no file"},
    };
    for (const Case& c : cases) {
        restartInMode(c.mode);
        PrintLineCapture capture;
        std::string failure;
        EXPECT_EQ(ExifWorker::shared().writeTags(tags(), image, &failure), c.written) << c.mode;
        EXPECT_EQ(capture.lines(), c.lines) << c.mode;
        EXPECT_EQ(failure, c.failure) << c.mode;
    }
}

// The silent child never answers within the 400 ms limit. The write fails, the printed line gives
// the limit in seconds, and the worker starts a new child. The next write succeeds with a
// different pid.
TEST_F(ExifWorkerFake, TimeOutRestartsTheChild) {
    restartInMode("silent");
    const auto silentChild = ExifWorker::shared().childProcessId();
    useMode("normal");  // for the restarted child
    ExifWorker::shared().setWriteTimeout(400ms);
    PrintLineCapture capture;
    const auto start = Clock::now();
    EXPECT_FALSE(ExifWorker::shared().writeTags(tags(), image));
    EXPECT_LT(secondsSince(start), 5.0);
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"Exiftool: failed to write metadata: no answer within 0.4 s, applying restart!"});
    EXPECT_TRUE(ExifWorker::shared().writeTags(tags(), image));
    EXPECT_NE(ExifWorker::shared().childProcessId(), silentChild);
}

// The dying child fails only its own write. The next write finds the daemon present but not
// running, restarts it, and reports this as a system line, not an ordinary one.
TEST_F(ExifWorkerFake, ADyingChildFailsItsWriteAndTheNextGoesToANewChild) {
    restartInMode("die");
    useMode("normal");
    {
        PrintLineCapture capture;
        EXPECT_FALSE(ExifWorker::shared().writeTags(tags(), image));
        EXPECT_EQ(capture.lines(),
                  std::vector<std::string>{"Exiftool: failed to write metadata: exiftool stopped answering"});
    }
    PrintLineCapture capture;
    EXPECT_TRUE(ExifWorker::shared().writeTags(tags(), image));
    const auto system = capture.systemLines();
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(system[0], "Exiftool: Daemon presents but not running! applying restart!");
    EXPECT_TRUE(capture.lines().empty());
}

}  // namespace
}  // namespace zt
