#pragma once
// The date forms of one language: ISO and numeric dates in the locale's order,
// day-month-year and month-day-year with month names or abbreviations, month
// with year, and a year alone. Only the full forms give a day; the others are
// recognised so that their words are not read as anything else.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/textrecognition/Tokens.h"

namespace zt::textrecognition {

struct RecognizedDate {
    int year = 0, month = 0, day = 0;
    std::size_t firstToken = 0, endToken = 0;  // the tokens it was read from
    bool valid = true;  // false: written like a date, but no such day
    bool dayGiven = true;  // false: a month with year, or a year alone (day and month then 1)
};

class DateRules {
public:
    // None when ICU has no data for the language of `languageTag` ("en", "de-AT").
    static std::shared_ptr<const DateRules> forLanguage(const std::string& languageTag);

    // The first full date of the text; else its first month with year; else
    // its first year alone.
    std::optional<RecognizedDate> find(const std::vector<Token>& tokens) const;

    bool monthBeforeDay() const { return monthBeforeDay_; }

private:
    std::optional<RecognizedDate> fullDateAt(const std::vector<Token>& tokens, std::size_t i) const;
    std::optional<RecognizedDate> monthYearAt(const std::vector<Token>& tokens, std::size_t i) const;
    std::optional<int> monthAt(const std::vector<Token>& tokens, std::size_t i) const;

    bool monthBeforeDay_ = false;
    std::unordered_map<std::string, int> months_;  // folded name or abbreviation -> 1...12
};

bool isValidDate(int year, int month, int day);

// Midnight starting that day in `timeZone` (an ICU zone id; empty: the
// default zone).
std::optional<std::chrono::system_clock::time_point> startOfDay(int year, int month, int day, const std::string& timeZone);

}  // namespace zt::textrecognition
