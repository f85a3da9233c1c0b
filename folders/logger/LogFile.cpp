#include "folders/logger/LogFile.h"

#include <charconv>
#include <limits>
#include <vector>

namespace zt {

namespace {

// "yyyy-MM-dd" naming a day that exists: only such names are our logs, so a
// "notes.txt" under the prefix is never zipped and deleted.
bool isDayText(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    int values[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8};
    const std::size_t lengths[3] = {4, 2, 2};
    for (int i = 0; i < 3; ++i) {
        const std::string_view digits = text.substr(starts[i], lengths[i]);
        for (char c : digits)
            if (c < '0' || c > '9') return false;
        std::from_chars(digits.data(), digits.data() + digits.size(), values[i]);
    }
    const int year = values[0], month = values[1], day = values[2];
    if (month < 1 || month > 12 || day < 1) return false;
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace

LogFile::LogFile(std::string_view prefix, std::string date_, int number_, bool archived_)
    : date(std::move(date_)), number(number_), archived(archived_) {
    fileName = std::string(prefix) + date;
    if (number != 0) fileName += "." + std::to_string(number);
    fileName += archived ? ".zip" : ".txt";
}

std::optional<LogFile> LogFile::fromFileName(std::string_view name, std::string_view prefix) {
    if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view rest = name.substr(prefix.size());

    std::vector<std::string_view> pieces;
    while (!rest.empty()) {
        auto dot = rest.find('.');
        std::string_view piece = rest.substr(0, dot);
        if (!piece.empty()) pieces.push_back(piece);
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    if (pieces.size() != 2 && pieces.size() != 3) return std::nullopt;

    // Only our own two kinds: anything else would be zipped over a real
    // archive of the same day and then deleted.
    const std::string_view kind = pieces.back();
    if (kind != "txt" && kind != "zip") return std::nullopt;
    if (!isDayText(pieces[0])) return std::nullopt;

    int number = 0;
    if (pieces.size() == 3) {
        const std::string_view digits = pieces[1];
        for (char c : digits)
            if (c < '0' || c > '9') return std::nullopt;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        // No number could follow it: the next file of the day has none.
        if (number == std::numeric_limits<int>::max()) return std::nullopt;
    }

    LogFile file;
    file.date = std::string(pieces[0]);
    file.number = number;
    file.fileName = std::string(name);
    file.archived = name.size() >= 4 && name.substr(name.size() - 4) == ".zip";
    return file;
}

bool operator==(const LogFile& a, const LogFile& b) { return a.date == b.date && a.number == b.number; }

bool operator<(const LogFile& a, const LogFile& b) {
    if (a.date != b.date) return a.date < b.date;
    return a.number < b.number;
}

}  // namespace zt
