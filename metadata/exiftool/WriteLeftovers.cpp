#include "metadata/exiftool/WriteLeftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/base/FileManager.h"
#include "platform/base/Paths.h"
#include "platform/base/PrintLine.h"

namespace zt {

namespace fs = std::filesystem;

namespace {

// A record names one path and a time; anything longer is not one of ours.
constexpr std::size_t kMaxRecordBytes = 8192;
// File times come from a coarser clock than the one read when recording.
constexpr long long kClockSlackNs = 2'000'000'000;

std::optional<long long> number(std::string_view text) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The start time of a process (clock ticks since boot), none when it is gone.
std::optional<long long> startTimeOf(long long pid) {
    const auto stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return std::nullopt;
    // Fields after the command name, which may hold blanks and parentheses.
    const auto close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::string_view rest = std::string_view(*stat).substr(close + 1);
    // The start time is field 22; field 3 is the first after the name.
    for (int field = 3; field <= 22; ++field) {
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        const auto blank = rest.find(' ');
        const std::string_view value = rest.substr(0, blank);
        if (field == 22) return number(value);
        if (blank == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(blank);
    }
    return std::nullopt;
}

// "<pid>-<start time>-" of this process.
const std::string& ownPrefix() {
    static const std::string prefix = [] {
        const long long pid = ::getpid();
        return std::to_string(pid) + "-" + std::to_string(startTimeOf(pid).value_or(0)) + "-";
    }();
    return prefix;
}

// Whether the process that made the record `name` still runs (this one excepted).
bool writerStillRuns(const std::string& name) {
    if (name.rfind(ownPrefix(), 0) == 0) return false;
    const auto first = name.find('-');
    const auto second = first == std::string::npos ? first : name.find('-', first + 1);
    if (second == std::string::npos) return false;
    const auto pid = number(std::string_view(name).substr(0, first));
    const auto start = number(std::string_view(name).substr(first + 1, second - first - 1));
    if (!pid || !start || *pid <= 0) return false;
    return startTimeOf(*pid) == start;
}

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Removes the temporary a record names when it appeared after the record was made.
void removeRecorded(const fs::path& record) {
    std::error_code ec;
    if (fs::file_size(record, ec) > kMaxRecordBytes || ec) return;
    const auto text = readFile(record);
    // A record cut short by a kill ends without its line feed: it names nothing.
    if (!text || text->empty() || text->back() != '\n') return;
    const auto tab = text->find('\t');
    if (tab == std::string::npos) return;
    const auto recorded = number(std::string_view(*text).substr(0, tab));
    const std::string temporary = text->substr(tab + 1, text->size() - tab - 2);
    const std::string_view suffix = WriteLeftovers::kTemporarySuffix;
    if (!recorded || temporary.empty() || temporary.front() != '/' || temporary.size() <= suffix.size() ||
        temporary.compare(temporary.size() - suffix.size(), suffix.size(), suffix) != 0)
        return;
    struct stat st {};
    if (::lstat(temporary.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return;
    const long long changed = static_cast<long long>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    if (changed + kClockSlackNs < *recorded) return;  // older than the write: not its file
    if (::unlink(temporary.c_str()) == 0)
        printLine("Exiftool: removed the temporary file an interrupted write left: " + temporary);
}

}  // namespace

WriteLeftovers::WriteLeftovers(std::function<fs::path()> folder) : folder_(std::move(folder)) {}

fs::path WriteLeftovers::defaultFolder() { return Paths::applicationSupport() / "ZarvoTag" / "Unfinished writes"; }

void WriteLeftovers::removeLeft() {
    const fs::path folder = folder_();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;  // no folder: nothing was recorded
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.' || writerStillRuns(name)) continue;
        removeRecorded(it->path());
        fs::remove(it->path(), ec);
    }
}

bool WriteLeftovers::recordBefore(const std::string& target) {
    const std::string temporary = temporaryOf(target);
    struct stat st {};
    if (::lstat(temporary.c_str(), &st) == 0) return false;
    static std::atomic<unsigned long long> sequence{0};
    const fs::path folder = folder_();
    createDirectoryIfNeeded(folder);
    const fs::path record = folder / (ownPrefix() + std::to_string(++sequence));
    const std::string text = std::to_string(nowNs()) + "\t" + temporary + "\n";
    const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Without a record the write still goes ahead: only a restart would lose track.
    if (fd < 0) {
        printLine("Exiftool: could not record the write in " + folder.string());
        return true;
    }
    const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!whole) {
        ::unlink(record.c_str());
        printLine("Exiftool: could not record the write in " + folder.string());
        return true;
    }
    current_ = record;
    return true;
}

void WriteLeftovers::forget() {
    if (current_.empty()) return;
    ::unlink(current_.c_str());
    current_.clear();
}

}  // namespace zt
