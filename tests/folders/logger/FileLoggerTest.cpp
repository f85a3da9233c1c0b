/*
 * Exercises FileLogger's day-based log rotation on a temporary folder. The fixture builds Options
 * with a day and size limit the test controls, plus a redirect that only records the target's name
 * and creates the file. It starts the logger on a ManualMainQueue, so the periodic check runs only
 * when the test advances the queue by kCheckIntervalMs. After start and after each tick, tests
 * compare three views: the logger's records, the folder's real contents and the list of redirects.
 * Zipping is seen through the default archiver, which a tick waits on, or through an archive
 * callback that holds completions for the test to call.
 */
#include "folders/logger/FileLogger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/base/Bundle.h"
#include "platform/base/PrintLine.h"
#include "platform/fakes/ManualMainQueue.h"
#include "platform/fakes/TempFolder.h"

namespace fs = std::filesystem;
using zt::FileLogger;
using zt::LogFile;

namespace {

using TempFolder = zt::TempFolder;

// The stream is a temporary, so the bytes are flushed and the file closed at the end of the
// statement; any earlier content is replaced.
void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
// Creates the file when it is absent; appending an empty string is how the fixture's redirect
// makes the target exist without touching its content.
void appendFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}
// A missing file gives an empty string, because the stream fails to open and rdbuf hands nothing
// to the stringstream.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sorted so results don't depend on directory order; the sort is byte-wise, so "P2019-03-04.1.txt"
// comes before "P2019-03-04.txt" because '1' < 't'.
std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> all;
    for (const auto& entry : fs::directory_iterator(folder)) all.push_back(entry.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
}

using Names = std::vector<std::string>;

// A logger on a temporary folder with the prefix "P", a day the test sets and
// a redirection that only records where output would go.
class FileLoggerTest : public ::testing::Test {
protected:
    // The today lambda reads the fixture field at each call, so changing `today` mid-test takes
    // effect at the next check. maxFileSize is copied here, so a test must set it before calling
    // start.
    FileLogger::Options options() {
        FileLogger::Options o;
        o.logsFolder = folder.path();
        o.prefix = "P";
        o.today = [this] { return today; };
        o.maxFileSize = maxFileSize;
        o.redirect = [this](const fs::path& path) {
            redirects.push_back(path.filename().string());
            appendFile(path, "");
            return true;
        };
        return o;
    }

    // Any earlier logger is destroyed first; the first file is picked and redirected inside start,
    // which is why tests check redirects straight after it.
    void start(FileLogger::Options o) {
        logger = std::make_unique<FileLogger>(std::move(o));
        logger->start(queue);
    }
    void start() { start(options()); }

    // True while any record has a zip in progress; tick waits for this to turn false.
    bool archiving() const {
        for (const auto& f : logger->logFiles())
            if (f->archieving) return true;
        return false;
    }

    // One timer tick, then the zip it may have started runs to its end.
    void tick() {
        // Fires the periodic check once, then runs queued work until no record is archiving, with
        // 10000 as drainUntil's bound; the assertion fails if that bound is reached first.
        queue.advance(FileLogger::kCheckIntervalMs);
        ASSERT_TRUE(queue.drainUntil([this] { return !archiving(); }, 10000));
    }

    // Kept in the logger's own order, which the tests show as date, then number: P2019-03-04.txt
    // before P2019-03-04.1.txt before P2019-03-05.txt.
    Names recordNames() const {
        Names all;
        for (const auto& f : logger->logFiles()) all.push_back(f->fileName);
        return all;
    }

    std::string activeName() const { return logger->activeLogFile() ? logger->activeLogFile()->fileName : "<none>"; }

    TempFolder folder;
    std::string today = "2019-03-05";
    std::uintmax_t maxFileSize = FileLogger::kMaxFileSize;
    Names redirects;
    zt::ManualMainQueue queue;
    std::unique_ptr<FileLogger> logger;
};

}  // namespace

// Two files of the previous day exist. Start opens a new file for today and lists the old ones
// ahead of it, but zips nothing yet. Each tick then zips a single file: the .txt is replaced by a
// .zip with the same stem, while the record keeps its .txt name and sets archived. A third tick
// finds only the active file left and changes nothing.
TEST_F(FileLoggerTest, FirstRunOfADayOpensTodayAndZipsYesterdayOneFilePerTick) {
    writeFile(folder.path() / "P2019-03-04.txt", "yesterday\n");
    writeFile(folder.path() / "P2019-03-04.1.txt", "yesterday, later\n");

    start();

    EXPECT_EQ(redirects, Names{"P2019-03-05.txt"});
    EXPECT_EQ(activeName(), "P2019-03-05.txt");
    EXPECT_EQ(recordNames(), (Names{"P2019-03-04.txt", "P2019-03-04.1.txt", "P2019-03-05.txt"}));
    EXPECT_EQ(names(folder.path()), (Names{"P2019-03-04.1.txt", "P2019-03-04.txt", "P2019-03-05.txt"}));

    // Only the oldest record, P2019-03-04.txt with number 0, is zipped on this tick; the .1 file
    // waits for the next one.
    tick();
    EXPECT_EQ(names(folder.path()), (Names{"P2019-03-04.1.txt", "P2019-03-04.zip", "P2019-03-05.txt"}));
    EXPECT_TRUE(logger->logFiles()[0]->archived);
    EXPECT_EQ(logger->logFiles()[0]->fileName, "P2019-03-04.txt");  // the record keeps its name

    tick();
    EXPECT_EQ(names(folder.path()), (Names{"P2019-03-04.1.zip", "P2019-03-04.zip", "P2019-03-05.txt"}));
    EXPECT_TRUE(logger->logFiles()[1]->archived);

    tick();
    EXPECT_EQ(names(folder.path()), (Names{"P2019-03-04.1.zip", "P2019-03-04.zip", "P2019-03-05.txt"}));
    EXPECT_FALSE(logger->logFiles()[2]->archived);
    EXPECT_EQ(redirects, Names{"P2019-03-05.txt"});
}

// Each case lists the files present before start and the file the logger must open. Today's
// highest-numbered .txt is reused, and a .zip at the top makes the next number. Example: .txt plus
// .3.zip gives .4.txt. Files of other days don't count. A .zip numbered 2147483647 is not read as
// a log at all, so the folder counts as empty and number 0 is used.
TEST_F(FileLoggerTest, StartPicksTheFileOfToday) {
    struct Case {
        Names present;
        std::string active;
    };
    const Case cases[] = {
        {{}, "P2019-03-05.txt"},
        {{"P2019-03-05.txt"}, "P2019-03-05.txt"},
        {{"P2019-03-05.txt", "P2019-03-05.1.txt"}, "P2019-03-05.1.txt"},
        {{"P2019-03-05.zip"}, "P2019-03-05.1.txt"},
        {{"P2019-03-05.zip", "P2019-03-05.1.zip"}, "P2019-03-05.2.txt"},
        {{"P2019-03-05.zip", "P2019-03-05.1.txt"}, "P2019-03-05.1.txt"},
        {{"P2019-03-05.txt", "P2019-03-05.3.zip"}, "P2019-03-05.4.txt"},
        {{"P2019-03-06.txt", "P2019-03-04.2.txt"}, "P2019-03-05.txt"},
        {{"P2019-03-05.2147483647.zip"}, "P2019-03-05.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.active);
        // Each case gets its own folder but shares the fixture's queue and redirects list, which
        // is why redirects is cleared before each start.
        TempFolder caseFolder;
        for (const auto& name : c.present) writeFile(caseFolder.path() / name, "earlier\n");
        redirects.clear();
        auto o = options();
        o.logsFolder = caseFolder.path();
        start(o);

        EXPECT_EQ(redirects, Names{c.active});
        EXPECT_EQ(activeName(), c.active);
        EXPECT_TRUE(fs::exists(caseFolder.path() / c.active));
        // A reused file keeps what it had.
        if (std::find(c.present.begin(), c.present.end(), c.active) != c.present.end()) {
            EXPECT_EQ(readFile(caseFolder.path() / c.active), "earlier\n");
        }
        // Destroys the logger before caseFolder is removed at the end of the iteration.
        logger.reset();
    }
}

// With a limit of 100, 99 bytes keep the file and 100 bytes rotate it, so a file counts as full at
// size >= maxFileSize. A rotation names the new file for the current day and zips the full one in
// the same tick. After the day changes, output stays put until the file is full, and then moves to
// number 0 of the new day.
TEST_F(FileLoggerTest, PassingTheSizeLimitMovesToTheNextNumberThenToTheNewDay) {
    maxFileSize = 100;
    start();
    const fs::path first = folder.path() / "P2019-03-05.txt";

    appendFile(first, std::string(99, 'x'));
    tick();
    EXPECT_EQ(activeName(), "P2019-03-05.txt");

    appendFile(first, "x");  // now exactly the limit
    tick();
    EXPECT_EQ(activeName(), "P2019-03-05.1.txt");
    EXPECT_EQ(redirects, (Names{"P2019-03-05.txt", "P2019-03-05.1.txt"}));
    // The full file is no longer active, so the same tick zips it.
    EXPECT_EQ(names(folder.path()), (Names{"P2019-03-05.1.txt", "P2019-03-05.zip"}));

    // Past midnight output stays where it is until the file is full.
    today = "2019-03-06";
    // The day changed, but the .1 file holds 0 bytes, which is under the limit, so it stays
    // active.
    tick();
    EXPECT_EQ(activeName(), "P2019-03-05.1.txt");
    appendFile(folder.path() / "P2019-03-05.1.txt", std::string(150, 'y'));
    tick();
    EXPECT_EQ(activeName(), "P2019-03-06.txt");
    EXPECT_EQ(names(folder.path()), (Names{"P2019-03-05.1.zip", "P2019-03-05.zip", "P2019-03-06.txt"}));
}

// The 150-byte file is already past the limit at start, so start itself redirects twice, into the
// existing file and then into the next number, without waiting for a tick.
TEST_F(FileLoggerTest, AFileAlreadyFullAtStartIsLeftAtOnce) {
    maxFileSize = 100;
    writeFile(folder.path() / "P2019-03-05.txt", std::string(150, 'x'));

    start();

    EXPECT_EQ(redirects, (Names{"P2019-03-05.txt", "P2019-03-05.1.txt"}));
    EXPECT_EQ(activeName(), "P2019-03-05.1.txt");
}

// None of these names parse as a log under prefix "P": wrong extension, a non-numeric piece, no
// date, or the impossible date 2019-02-30. So four ticks leave their content as written. The old
// .zip is listed as a record beside the .txt of the same day and number, and only the .txt is
// zipped and removed.
TEST_F(FileLoggerTest, ForeignNamesAreLeftAlone) {
    const Names foreign = {".DS_Store", "P.DS_Store", "P2019-03-04.bak", "P2019-03-05.abc.txt", "Pjunk.x.y.z",
                           "notes.txt", "Pnotes.txt", "P2019-02-30.txt"};
    for (const auto& name : foreign) writeFile(folder.path() / name, "keep " + name);
    writeFile(folder.path() / "P2019-03-04.txt", "log\n");
    writeFile(folder.path() / "P2019-03-04.zip", "older archive");

    start();
    EXPECT_EQ(recordNames(), (Names{"P2019-03-04.txt", "P2019-03-04.zip", "P2019-03-05.txt"}));
    for (int i = 0; i < 4; ++i) tick();

    for (const auto& name : foreign) EXPECT_EQ(readFile(folder.path() / name), "keep " + name);
    EXPECT_FALSE(fs::exists(folder.path() / "P2019-03-04.txt"));
}

// The archive callback stores each path and completion, so a zip stays in progress until the test
// calls its completion. At most one zip starts per tick, and a file being zipped isn't offered
// again. A failure clears both flags, keeps the .txt, prints one "Skipping the log file" line and
// is never retried. Success sets archived.
TEST_F(FileLoggerTest, OneZipAtATimePerFileAndAFailedZipIsSkippedWithALine) {
    struct Job {
        std::string name;
        zt::FileLoggerZip::Completion completion;
    };
    std::vector<Job> jobs;
    auto o = options();
    o.archive = [&jobs](const fs::path& path, zt::MainQueue&, zt::FileLoggerZip::Completion completion) {
        jobs.push_back({path.filename().string(), std::move(completion)});
    };
    writeFile(folder.path() / "P2019-03-03.txt", "a\n");
    writeFile(folder.path() / "P2019-03-04.txt", "b\n");
    start(o);
    // Start never archives; the first candidate is asked for on the first tick.
    EXPECT_TRUE(jobs.empty());

    auto advance = [&] { queue.advance(FileLogger::kCheckIntervalMs); };
    auto jobNames = [&] {
        Names all;
        for (const auto& j : jobs) all.push_back(j.name);
        return all;
    };
    advance();
    EXPECT_EQ(jobNames(), Names{"P2019-03-03.txt"});
    advance();  // the first is still being zipped: the next one starts
    EXPECT_EQ(jobNames(), (Names{"P2019-03-03.txt", "P2019-03-04.txt"}));
    advance();  // both busy, the active file is never a candidate
    EXPECT_EQ(jobs.size(), 2u);

    zt::PrintLineCapture capture;
    // The error carries a domain, a code and a message; only the message appears after the path in
    // the printed line.
    jobs[0].completion(zt::FileLoggerZipError{"FileLoggerZip", 0, "Failed to add file to the zip file at x"});
    EXPECT_FALSE(logger->logFiles()[0]->archived);
    EXPECT_FALSE(logger->logFiles()[0]->archieving);
    EXPECT_TRUE(fs::exists(folder.path() / "P2019-03-03.txt"));
    EXPECT_EQ(capture.lines(), Names{"Skipping the log file " + (folder.path() / "P2019-03-03.txt").string() +
                                     ": Failed to add file to the zip file at x"});

    advance();  // the failed file is not asked for again
    EXPECT_EQ(jobs.size(), 2u);

    // A completion with no error counts as success.
    jobs[1].completion(std::nullopt);
    EXPECT_TRUE(logger->logFiles()[1]->archived);
    // The fake archiver wrote no zip, so the missing P2019-03-04.txt shows that the logger itself
    // removes the text file once a zip reports success.
    EXPECT_EQ(names(folder.path()), (Names{"P2019-03-03.txt", "P2019-03-05.txt"}));
    advance();
    EXPECT_EQ(jobs.size(), 2u);
}

// The directory named like a log fails to zip. The failure is printed once, and within three ticks
// the later day's log is still zipped and its .txt removed, while the directory stays.
TEST_F(FileLoggerTest, ALogThatCannotBeZippedDoesNotHoldBackTheLaterOnes) {
    // A folder with a log's name, then a real log of a later day.
    fs::create_directories(folder.path() / "P2019-03-03.txt");
    writeFile(folder.path() / "P2019-03-04.txt", "b\n");
    start();
    zt::PrintLineCapture capture;
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_TRUE(fs::is_directory(folder.path() / "P2019-03-03.txt"));
    EXPECT_FALSE(fs::exists(folder.path() / "P2019-03-04.txt"));
    EXPECT_TRUE(fs::exists(folder.path() / "P2019-03-04.zip"));
    ASSERT_EQ(capture.lines().size(), 1u);
    // rfind at position 0 is a starts-with test; the reason after ": " comes from the zip step and
    // is not pinned.
    EXPECT_EQ(capture.lines()[0].rfind("Skipping the log file " + (folder.path() / "P2019-03-03.txt").string() + ": ", 0),
              0u);
}

// The logs folder would sit under a plain file, so it can't be made. One system line is printed at
// start and nothing on the regular channel. No redirect happens, no folder or active file is
// reported, and later checks stay silent.
TEST_F(FileLoggerTest, WithoutALogsFolderOutputStaysWhereItWas) {
    writeFile(folder.path() / "plain-file", "");
    auto o = options();
    o.logsFolder = folder.path() / "plain-file" / "Logs";
    zt::PrintLineCapture capture;

    start(o);
    for (int i = 0; i < 3; ++i) queue.advance(FileLogger::kCheckIntervalMs);

    // Only the one system line; later ticks add nothing.
    EXPECT_EQ(capture.systemLines().size(), 1u);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_TRUE(redirects.empty());
    EXPECT_FALSE(logger->logsFolderURL().has_value());
    EXPECT_FALSE(logger->activeLogFile());
}

// The wrapper refuses while `refuse` is set. With the file past the limit and the redirect
// refused, the active file and the records stay unchanged, with no .1 record added. The next tick
// retries and moves on.
TEST_F(FileLoggerTest, AFailedRedirectKeepsTheActiveFileAndIsTriedAgain) {
    maxFileSize = 100;
    bool refuse = false;
    auto o = options();
    auto record = o.redirect;
    o.redirect = [&](const fs::path& path) { return refuse ? false : record(path); };
    start(o);

    appendFile(folder.path() / "P2019-03-05.txt", std::string(120, 'x'));
    refuse = true;
    tick();
    EXPECT_EQ(activeName(), "P2019-03-05.txt");
    EXPECT_EQ(recordNames(), Names{"P2019-03-05.txt"});

    refuse = false;
    tick();
    EXPECT_EQ(activeName(), "P2019-03-05.1.txt");
}

// Every missing level from the temp folder down is created with mode 0700. The loop checks the
// three levels the logger made, not the temp folder above them.
TEST_F(FileLoggerTest, AMissingLogsFolderIsMadePrivate) {
    const fs::path logs = folder.path() / "state" / "ZarvoTag" / "Logs";
    auto o = options();
    o.logsFolder = logs;
    start(o);

    ASSERT_EQ(logger->logsFolderURL(), logs);
    for (const fs::path& made : {logs.parent_path().parent_path(), logs.parent_path(), logs}) {
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
    EXPECT_TRUE(fs::exists(logs / "P2019-03-05.txt"));
}

// isValidSizeOfLogFile answers true when the size can't be read and prints one line starting with
// "Error: ". So a removed active file never triggers a rotation; each check prints one line and
// keeps the same file.
TEST_F(FileLoggerTest, UnreadableSizeCountsAsValid) {
    start();
    zt::PrintLineCapture capture;
    EXPECT_TRUE(logger->isValidSizeOfLogFile(folder.path() / "missing.txt"));
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].rfind("Error: ", 0), 0u) << capture.lines()[0];

    // The active file gone from under the logger: no rotation, one line a tick.
    fs::remove(folder.path() / "P2019-03-05.txt");
    capture.clear();
    queue.advance(FileLogger::kCheckIntervalMs);
    EXPECT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(activeName(), "P2019-03-05.txt");
}

// The prefix is the bundle's CFBundleName followed by "_", or empty when the name is empty or
// absent. The main bundle is process-wide, so the test ends by setting a named bundle again for
// any later test that needs it.
TEST(FileLoggerPrefix, ComesFromTheBundleName) {
    struct Case {
        std::optional<std::string> name;
        std::string prefix;
    };
    const Case cases[] = {{"ZarvoTag", "ZarvoTag_"}, {"", ""}, {std::nullopt, ""}};
    for (const auto& c : cases) {
        auto bundle = std::make_shared<zt::MapBundle>();
        if (c.name) bundle->set("CFBundleName", *c.name);
        zt::setMainBundle(bundle);
        EXPECT_EQ(FileLogger().logFilePrefix(), c.prefix);
    }
    auto program = std::make_shared<zt::MapBundle>();
    program->set("CFBundleName", "ZarvoTag");
    zt::setMainBundle(program);
}
