#pragma once
// One log file of the logs folder: a day's text file or its zip.
#include <optional>
#include <string>
#include <string_view>

namespace zt {

class LogFile {
public:
    // prefix + date + ("." + number when not 0) + (".zip" or ".txt").
    LogFile(std::string_view prefix, std::string date, int number, bool archived);

    // A name found in the logs folder: prefix, date, an optional number and
    // "txt" or "zip", separated by dots, the date a real "yyyy-MM-dd" day.
    // None for a name that is not one of ours (so a foreign file is never
    // zipped or removed).
    static std::optional<LogFile> fromFileName(std::string_view fileName, std::string_view prefix);

    std::string date;       // "yyyy-MM-dd"
    int number = 0;         // 0 for the day's first file
    std::string fileName;
    bool archived = false;  // the file is a zip
    bool archieving = false;  // a zip of it is being written
    bool unzippable = false;  // a zip of it failed: left as it is for this run

private:
    LogFile() = default;
};

// Same day and number; the name and flags do not count.
bool operator==(const LogFile& a, const LogFile& b);
// By date text, then number.
bool operator<(const LogFile& a, const LogFile& b);

}  // namespace zt
