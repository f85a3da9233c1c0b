#pragma once
// exiftool writes into "<file>_exiftool_tmp" and renames that over the file;
// a write cut short (exiftool or the whole program killed) leaves it behind,
// and exiftool then refuses every later write of that file. So each write is
// recorded in the program's data folder before it starts and forgotten once it
// has ended: a later save, or the next start, removes what an unfinished write
// left, and never a file no write of ours made.
#include <filesystem>
#include <functional>
#include <string>

namespace zt {

class WriteLeftovers {
public:
    static constexpr const char* kTemporarySuffix = "_exiftool_tmp";

    // `folder` gives the folder of the records, asked at each use.
    explicit WriteLeftovers(std::function<std::filesystem::path()> folder = &WriteLeftovers::defaultFolder);

    // $XDG_DATA_HOME/ZarvoTag/Unfinished writes
    static std::filesystem::path defaultFolder();
    static std::string temporaryOf(const std::string& target) { return target + kTemporarySuffix; }

    // Removes the temporaries that unfinished writes of this process, or of
    // one that has ended, left, with a printed line for each, and drops their
    // records. Records of a process still running are kept: its write may be
    // under way. Call it only while no write of this process is.
    void removeLeft();
    // Before a write into `target`: records its temporary. False, and nothing
    // recorded, when a file is there already: that one is not ours.
    bool recordBefore(const std::string& target);
    // After a write that ended (done or refused): exiftool cleared up itself.
    void forget();
    // After a write cut short: its record stays for removeLeft.
    void keep() { current_.clear(); }

private:
    std::function<std::filesystem::path()> folder_;
    std::filesystem::path current_;  // the record of the write under way
};

}  // namespace zt
