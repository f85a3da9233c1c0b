// Which temporaries the records of unfinished writes let the program remove.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "metadata/exiftool/WriteLeftovers.h"
#include "platform/base/PrintLine.h"
#include "tests/metadata/exiftool/ExifToolTestSupport.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

// Returns wall-clock time since the epoch in nanoseconds, the unit the test writes as the first
// field of each record.
long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "<pid>-<start time>-" of a running process, as the records name their writer.
std::string writerPrefix(pid_t pid) {
    // The second field of /proc/<pid>/stat is the command name in parentheses, and it may contain
    // spaces, so parsing starts after the last ')'; the +2 skips ") " and lands on field 3.
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    std::string rest = stat.substr(stat.rfind(')') + 2);
    // Each pass drops one field, 19 passes for fields 3 to 21, so rest then starts at field 22,
    // the process start time in clock ticks since boot.
    for (int field = 3; field < 22; ++field) rest = rest.substr(rest.find(' ') + 1);
    // For pid 4242 with start time 12345 this gives "4242-12345-"; the pid and the start time
    // together tell a live writer from an earlier process that had the same pid.
    return std::to_string(pid) + "-" + rest.substr(0, rest.find(' ')) + "-";
}

// Each Fixture gets its own temporary directory. The temporary's name is the image path with
// "_exiftool_tmp" appended. The lambda reads records through this, so it follows the directory of
// the Fixture it was built in.
struct Fixture {
    testing::TempDir dir;
    fs::path records = dir / "records";
    fs::path image = dir / "a.jpg";
    fs::path temporary = dir / "a.jpg_exiftool_tmp";
    WriteLeftovers leftovers{[this] { return records; }};
};

TEST(WriteLeftovers, ARecordedWriteThatEndedLeavesNoRecord) {
    Fixture f;
    // The records directory is not created here, so recordBefore must create it for the count
    // below to work.
    ASSERT_TRUE(f.leftovers.recordBefore(f.image.string()));
    EXPECT_EQ(std::distance(fs::directory_iterator(f.records), fs::directory_iterator()), 1);
    f.leftovers.forget();
    EXPECT_TRUE(fs::is_empty(f.records));

    // Someone else's temporary is there first: no record, and it stays.
    writeFile(f.temporary, "theirs");
    // A temporary that already exists before the write makes recordBefore refuse, returning false
    // and leaving no record.
    EXPECT_FALSE(f.leftovers.recordBefore(f.image.string()));
    EXPECT_TRUE(fs::is_empty(f.records));
    // With no records at all, removeLeft must leave the other writer's file untouched.
    f.leftovers.removeLeft();
    EXPECT_EQ(readFile(f.temporary), "theirs");
}

TEST(WriteLeftovers, RemovesOnlyWhatARecordedWriteOfAnEndedRunLeft) {
    struct Case {
        const char* what;
        std::string writer;          // record name prefix
        long long recordedLaterSec;  // the write recorded this long after the temporary appeared
        bool cutShortRecord;         // the record itself lost its end
        bool removed;
    };
    // self is this test process; running is its parent, which stays alive for the whole test.
    const std::string self = writerPrefix(::getpid());
    const std::string running = writerPrefix(::getppid());
    const Case cases[] = {
        {"an ended run (no such process)", "999999999-12345-", 0, false, true},
        {"an ended run whose number came back", running.substr(0, running.find('-')) + "-1-", 0, false, true},
        {"this run, cut short earlier", self, 0, false, true},
        {"a run still going: its write may be under way", running, 0, false, false},
        {"a temporary older than the write", "999999999-12345-", 3600, false, false},
        {"a record cut short", "999999999-12345-", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        writeFile(f.temporary, "half written");
        fs::create_directories(f.records);
        // For the older-temporary case this adds 3600 × 1'000'000'000 = 3.6e12 ns, so the record
        // claims the write began an hour after the temporary already existed.
        const long long recorded = nowNs() + c.recordedLaterSec * 1'000'000'000LL;
        std::string record = std::to_string(recorded) + "\t" + f.temporary.string() + "\n";
        // Dropping 5 characters removes the newline and the last four characters of the path. The
        // record then has no terminating newline and names a path that does not exist.
        if (c.cutShortRecord) record.resize(record.size() - 5);
        // The record file is named by the writer prefix plus "1", for example "999999999-12345-1".
        writeFile(f.records / (c.writer + "1"), record);

        PrintLineCapture capture;
        f.leftovers.removeLeft();
        EXPECT_EQ(!fs::exists(f.temporary), c.removed);
        // Each removal must also be reported through PrintLine, with the full path.
        EXPECT_EQ(capture.contains("Exiftool: removed the temporary file an interrupted write left: " +
                                   f.temporary.string()),
                  c.removed);
        // A record is dropped once handled; a running writer's stays.
        EXPECT_EQ(fs::is_empty(f.records), c.writer != running);
    }
}

}  // namespace
}  // namespace zt
