// The redirection itself runs in forked children: in this process it would
// swallow the test runner's own output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "folders/logger/FileLogger.h"
#include "platform/base/PrintLine.h"
#include "platform/fakes/ManualMainQueue.h"
#include "platform/fakes/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using TempFolder = zt::TempFolder;

// A missing file gives an empty string, since the stream fails to open and nothing is copied.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The wait status of a child that runs `body`.
int inChild(const std::function<void()>& body) {
    // Flushing before fork keeps text still in the buffers from being written twice, once by each
    // process.
    std::fflush(stdout);
    std::fflush(stderr);
    // The child leaves with _exit(0), which skips exit handlers and stdio flushing; a body may end
    // the child earlier by abort or _Exit, and the parent tells which from the status.
    pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

}  // namespace

// Each case runs a logger in a child that prints through printLine, stderr and printf, then
// aborts. The parent expects SIGABRT, and the day file must hold any earlier content followed by
// all three lines in order. So the redirected streams keep nothing buffered at the abort. A new
// file must have mode 0600, and home names with non-ASCII bytes must work.
TEST(FileLoggerRedirect, EverythingPrintedLandsInTheDayFileUpToACrash) {
    struct Case {
        const char* what;
        std::optional<std::string> earlier;  // the file as an earlier run left it
        std::string home = "home";
    };
    const Case cases[] = {
        {"first run of the day", std::nullopt},
        {"restart on the same day", "earlier run\n"},
        {"home with accents", std::nullopt, "Zo\xc3\xab M\xc3\xbcller"},
        {"home in Latin-1 bytes", "earlier run\n", "Ren\xe9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path logs = folder.path() / c.home / "Logs";
        const fs::path day = logs / "ZarvoTag_2019-03-05.txt";
        if (c.earlier) {
            fs::create_directories(logs);
            // Written before the fork; the logger must reuse and append to it.
            std::ofstream(day) << *c.earlier;
        }

        int status = inChild([&] {
            zt::FileLogger::Options options;
            options.logsFolder = logs;
            options.prefix = "ZarvoTag_";
            options.today = [] { return std::string("2019-03-05"); };
            zt::ManualMainQueue queue;
            zt::FileLogger logger(options);
            logger.start(queue);
            zt::printLine("after the redirect");
            std::fputs("to standard error\n", stderr);
            // Still buffered text at the crash would be lost.
            std::printf("last line before the crash\n");
            std::abort();
        });

        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
        EXPECT_EQ(readFile(day), c.earlier.value_or("") +
                                     "after the redirect\nto standard error\nlast line before the crash\n");
        struct stat st {};
        ASSERT_EQ(::stat(day.c_str(), &st), 0);
        if (!c.earlier) {
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
    }
}

// With no logsFolder, the logger places its logs under XDG_STATE_HOME. A 10-byte limit is passed
// by the first 20-byte line, so one check rotates to .1, and after that both stdout and stderr
// land there. _Exit ends the child without running the logger's destructor or flushing stdio.
TEST(FileLoggerRedirect, RotationMovesBothStreamsToTheNextFileInTheUsersLogsFolder) {
    TempFolder folder;
    int status = inChild([&] {
        ::setenv("XDG_STATE_HOME", folder.path().c_str(), 1);
        ::setenv("APP_SANDBOX_CONTAINER_ID", "any", 1);  // means nothing here
        zt::FileLogger::Options options;
        options.prefix = "P";
        options.today = [] { return std::string("2019-03-05"); };
        options.maxFileSize = 10;
        // No zip thread in a forked child.
        options.archive = [](const fs::path&, zt::MainQueue&, zt::FileLoggerZip::Completion) {};
        zt::ManualMainQueue queue;
        zt::FileLogger logger(options);
        logger.start(queue);
        zt::printLine("into the first file");
        queue.advance(zt::FileLogger::kCheckIntervalMs);
        zt::printLine("into the second file");
        std::fputs("errors too\n", stderr);
        std::_Exit(0);
    });
    // Exit code 0 means the child reached _Exit instead of crashing.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const fs::path logs = folder.path() / "ZarvoTag" / "Logs";
    EXPECT_EQ(readFile(logs / "P2019-03-05.txt"), "into the first file\n");
    EXPECT_EQ(readFile(logs / "P2019-03-05.1.txt"), "into the second file\nerrors too\n");
}

// Runs in the test process, because the open fails before any stream is touched. stdout must still
// be the same file, with the same inode and device, and one system line reports the failure.
TEST(FileLoggerRedirect, AFileThatCannotBeOpenedLeavesTheStreamsAlone) {
    TempFolder folder;
    struct stat before {};
    ASSERT_EQ(::fstat(STDOUT_FILENO, &before), 0);
    zt::PrintLineCapture capture;

    EXPECT_FALSE(zt::FileLogger::redirectStandardStreams(folder.path() / "missing" / "P2019-03-05.txt"));

    EXPECT_EQ(capture.systemLines().size(), 1u);
    struct stat after {};
    ASSERT_EQ(::fstat(STDOUT_FILENO, &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_dev, after.st_dev);
}
