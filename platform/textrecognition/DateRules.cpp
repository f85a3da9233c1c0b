/*
 * Reads dates out of tokenized text for one language. forLanguage builds a table of folded month
 * names and abbreviations from ICU's date symbols and learns from the locale's short date pattern
 * whether the month comes before the day. fullDateAt and monthYearAt test one form at a token
 * position, using small helpers that check and skip single tokens. find makes three passes over
 * the tokens (full dates, then month with year, then a lone year), and an impossible full date
 * blocks its tokens from the later passes. startOfDay turns a found day into the midnight time
 * point of a time zone through a proleptic Gregorian calendar.
 */
#include "platform/textrecognition/DateRules.h"

#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <array>

#include "platform/gazetteer/Gazetteer.h"

namespace zt::textrecognition {

namespace {

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Gives the token's value only when it is a number of minDigits to maxDigits characters, all ASCII
// digits; "07" with 1..2 gives 7. Callers ask for at most four digits, so the sum cannot overflow.
std::optional<int> numberAt(const std::vector<Token>& tokens, std::size_t i, std::size_t minDigits, std::size_t maxDigits) {
    if (i >= tokens.size() || !tokens[i].isNumber()) return std::nullopt;
    const std::string& digits = tokens[i].folded;
    if (digits.size() < minDigits || digits.size() > maxDigits) return std::nullopt;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

bool wordAt(const std::vector<Token>& tokens, std::size_t i, std::initializer_list<std::string_view> words) {
    if (i >= tokens.size() || !tokens[i].isWord()) return false;
    return std::find(words.begin(), words.end(), tokens[i].folded) != words.end();
}

bool punctAt(const std::vector<Token>& tokens, std::size_t i, std::string_view p) {
    return i < tokens.size() && tokens[i].isPunct(p);
}

// "4th", "1st", "1er": a suffix written right after the day.
void skipOrdinal(const std::vector<Token>& tokens, std::size_t& j) {
    // Only a suffix with no space before it counts, so "4th" skips "th" but "4 th" does not.
    if (j < tokens.size() && !tokens[j].spaceBefore && wordAt(tokens, j, {"st", "nd", "rd", "th", "er"})) ++j;
}

void skipFiller(const std::vector<Token>& tokens, std::size_t& j) {
    if (wordAt(tokens, j, {"of", "de", "del"})) ++j;
}

void skipPunct(const std::vector<Token>& tokens, std::size_t& j, std::string_view p) {
    if (punctAt(tokens, j, p)) ++j;
}

// Impossible dates are still returned, marked not valid, so that find can block their tokens.
std::optional<RecognizedDate> made(int year, int month, int day, std::size_t first, std::size_t end) {
    return RecognizedDate{year, month, day, first, end, isValidDate(year, month, day)};
}

// Full dates are valid only for years 1000 to 2999; a lone four-digit number is read as a year
// only in the narrower range 1800 to 2100.
constexpr int kFirstYear = 1000, kLastYear = 2999;
constexpr int kFirstLoneYear = 1800, kLastLoneYear = 2100;

}  // namespace

// Leap years follow the Gregorian rule: 2000 is a leap year and 1900 is not, so 29 February 1900
// is rejected, as are years outside kFirstYear..kLastYear.
bool isValidDate(int year, int month, int day) {
    if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1) return false;
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = days[static_cast<std::size_t>(month - 1)] + (month == 2 && leap ? 1 : 0);
    return day <= last;
}

std::shared_ptr<const DateRules> DateRules::forLanguage(const std::string& languageTag) {
    std::string tag = languageTag;
    // Underscores become hyphens, so a tag written as "de_AT" reads as "de-AT".
    std::replace(tag.begin(), tag.end(), '_', '-');
    if (tag.empty()) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
    if (U_FAILURE(status) || locale.isBogus() || std::string(locale.getLanguage()).empty()) return nullptr;

    icu::DateFormatSymbols symbols(locale, status);
    if (U_FAILURE(status)) return nullptr;
    icu::Locale actual = symbols.getLocale(ULOC_ACTUAL_LOCALE, status);
    // When ICU lacks data it falls back to another locale. A fallback whose language differs from
    // the one asked for gives none rather than another language's month names.
    if (U_FAILURE(status) || std::string(actual.getLanguage()) != locale.getLanguage()) return nullptr;

    auto rules = std::shared_ptr<DateRules>(new DateRules());
    using Symbols = icu::DateFormatSymbols;
    // Four name lists are read: format and standalone, each wide and abbreviated. emplace keeps
    // the first month stored for a name, so a name repeated across lists is stored once.
    for (auto context : {Symbols::FORMAT, Symbols::STANDALONE}) {
        for (auto width : {Symbols::WIDE, Symbols::ABBREVIATED}) {
            int32_t count = 0;
            const icu::UnicodeString* names = symbols.getMonths(count, context, width);
            // At most twelve entries are read, so months_ only ever maps to 1...12.
            for (int32_t m = 0; names && m < count && m < 12; ++m) {
                std::string folded = foldForSearch(utf8(names[m]));
                // Names of more than one word or without letters are not matched.
                if (folded.empty() || folded.find(' ') != std::string::npos) continue;
                // Names made only of digits are skipped, so only names with letters enter the
                // table.
                if (std::all_of(folded.begin(), folded.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
                rules->months_.emplace(folded, m + 1);
            }
        }
    }
    // English also accepts "sept" for September.
    if (std::string(locale.getLanguage()) == "en") rules->months_.emplace("sept", 9);

    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
    if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get())) {
        icu::UnicodeString pattern;
        simple->toPattern(pattern);
        // The first 'M' and the first 'd' of the short pattern decide the order: "M/d/yy" gives 0
        // < 2, month first; "dd.MM.yy" gives day first. When the format is not a SimpleDateFormat,
        // or either letter is missing, the day comes first.
        const int32_t month = pattern.indexOf(u'M');
        const int32_t day = pattern.indexOf(u'd');
        rules->monthBeforeDay_ = month >= 0 && day >= 0 && month < day;
    }
    return rules;
}

std::optional<int> DateRules::monthAt(const std::vector<Token>& tokens, std::size_t i) const {
    if (i >= tokens.size() || !tokens[i].isWord()) return std::nullopt;
    auto it = months_.find(tokens[i].folded);
    if (it == months_.end()) return std::nullopt;
    return it->second;
}

// The forms are tried in a fixed order and the first that fits is returned. endToken is one past
// the last token read, so "2019-07-04" (2019, -, 07, -, 04) at i gives [i, i+5). Both separators
// must be the same character.
std::optional<RecognizedDate> DateRules::fullDateAt(const std::vector<Token>& tokens, std::size_t i) const {
    // Year first: 2019-07-04 (also with "/" or ".").
    if (auto year = numberAt(tokens, i, 4, 4)) {
        for (std::string_view sep : {"-", "/", "."}) {
            if (punctAt(tokens, i + 1, sep) && punctAt(tokens, i + 3, sep)) {
                auto month = numberAt(tokens, i + 2, 1, 2);
                auto day = numberAt(tokens, i + 4, 1, 2);
                if (month && day) return made(*year, *month, *day, i, i + 5);
            }
        }
    }
    if (auto first = numberAt(tokens, i, 1, 2)) {
        // Numbers in the locale's order: 04.07.2019, 7/4/2019.
        for (std::string_view sep : {".", "/", "-"}) {
            if (punctAt(tokens, i + 1, sep) && punctAt(tokens, i + 3, sep)) {
                auto second = numberAt(tokens, i + 2, 1, 2);
                auto year = numberAt(tokens, i + 4, 4, 4);
                if (second && year) {
                    // Example: "04.07.2019" with monthBeforeDay_ false gives day 4 and month 7;
                    // with it true, "7/4/2019" gives month 7 and day 4.
                    return monthBeforeDay_ ? made(*year, *first, *second, i, i + 5) : made(*year, *second, *first, i, i + 5);
                }
            }
        }
        // Day, month name, year: 4 July 2019, 4th of July 2019, 4. Juli 2019.
        std::size_t j = i + 1;
        // Trace of "4th of July 2019": j starts at "th", the ordinal is skipped, there is no ".",
        // "of" is skipped, July gives 7, and 2019 is the year, so the tokens are [i, j+1).
        skipOrdinal(tokens, j);
        skipPunct(tokens, j, ".");
        skipFiller(tokens, j);
        if (auto month = monthAt(tokens, j)) {
            ++j;
            skipPunct(tokens, j, ".");
            skipPunct(tokens, j, ",");
            skipFiller(tokens, j);
            if (auto year = numberAt(tokens, j, 4, 4)) return made(*year, *month, *first, i, j + 1);
        }
    }
    // Month name, day, year: July 4, 2019; Jul. 4th 2019.
    if (auto month = monthAt(tokens, i)) {
        // Trace of "Jul. 4th, 2019": the "." after the month, the day 4, the ordinal "th" and the
        // "," are taken in turn, then the four-digit year.
        std::size_t j = i + 1;
        skipPunct(tokens, j, ".");
        if (auto day = numberAt(tokens, j, 1, 2)) {
            ++j;
            skipOrdinal(tokens, j);
            skipPunct(tokens, j, ",");
            if (auto year = numberAt(tokens, j, 4, 4)) return made(*year, *month, *day, i, j + 1);
        }
    }
    return std::nullopt;
}

// The day is set to 1 only to fill the date; dayGiven is cleared so that callers make no time
// point from it. The date is still checked for year range and month.
std::optional<RecognizedDate> DateRules::monthYearAt(const std::vector<Token>& tokens, std::size_t i) const {
    auto month = monthAt(tokens, i);
    if (!month) return std::nullopt;
    std::size_t j = i + 1;
    skipPunct(tokens, j, ".");
    skipPunct(tokens, j, ",");
    skipFiller(tokens, j);
    if (auto year = numberAt(tokens, j, 4, 4)) {
        auto date = made(*year, *month, 1, i, j + 1);
        date->dayGiven = false;
        return date;
    }
    return std::nullopt;
}

std::optional<RecognizedDate> DateRules::find(const std::vector<Token>& tokens) const {
    // Tokens written as a full date that names no day (31/02/2019) give no
    // month or year either.
    std::vector<bool> blocked(tokens.size(), false);
    // The first pass returns the first valid full date. Each invalid one marks its tokens blocked:
    // in "31/02/2019 in May 2019" the tokens of 31/02/2019 are blocked and "May 2019" is found
    // next.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        auto date = fullDateAt(tokens, i);
        if (!date) continue;
        if (date->valid) return date;
        for (std::size_t k = date->firstToken; k < date->endToken; ++k) blocked[k] = true;
    }
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (blocked[i]) continue;
        auto date = monthYearAt(tokens, i);
        if (!date) continue;
        // The last token of a month with year may still be blocked even when its first token is
        // not. In "July 2019-02-31" the year 2019 belongs to the impossible full date, so no July
        // 2019 is made.
        if (date->valid && !blocked[date->endToken - 1]) return date;
    }
    // The third pass takes the first unblocked four-digit number in 1800..2100 that is not joined
    // to a neighbouring number.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (blocked[i]) continue;
        auto year = numberAt(tokens, i, 4, 4);
        if (!year || *year < kFirstLoneYear || *year > kLastLoneYear) continue;
        // Part of a longer number such as 1999-2001 or 12.2019.5 is no year.
        auto joined = [&](std::size_t p, std::size_t n) {
            return p < tokens.size() && n < tokens.size() && tokens[p].kind == Token::Kind::Punct &&
                   !tokens[p].isPunct(",") && tokens[n].isNumber();
        };
        // A year is joined when a punctuation mark other than a comma sits between it and another
        // number with no space: in "1999-2001", 2001 is joined before and 1999 is joined after, so
        // neither is taken. "Paris,2019" still gives 2019.
        const bool before = i >= 2 && !tokens[i].spaceBefore && joined(i - 1, i - 2);
        const bool after = i + 2 < tokens.size() && !tokens[i + 1].spaceBefore && joined(i + 1, i + 2);
        if (before || after) continue;
        // A lone year gives 1 January with dayGiven false.
        return RecognizedDate{*year, 1, 1, i, i + 1, true, false};
    }
    return std::nullopt;
}

std::optional<std::chrono::system_clock::time_point> startOfDay(int year, int month, int day, const std::string& timeZone) {
    if (!isValidDate(year, month, day)) return std::nullopt;
    std::unique_ptr<icu::TimeZone> zone;
    if (!timeZone.empty()) {
        zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
        // An unknown zone id gives ICU's unknown zone; it is dropped so that the default zone is
        // used instead, as for an empty id.
        if (zone && *zone == icu::TimeZone::getUnknown()) zone.reset();
    }
    if (!zone) zone.reset(icu::TimeZone::createDefault());
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone, so release() hands over ownership and the unique_ptr does not
    // delete it a second time.
    icu::GregorianCalendar calendar(zone.release(), status);  // adopts the zone
    if (U_FAILURE(status)) return std::nullopt;
    // Moving the Gregorian change far into the past makes years before 1582 Gregorian too, which
    // matches the leap rule of isValidDate.
    calendar.setGregorianChange(-8.64e15, status);  // proleptic: every year Gregorian
    calendar.clear();
    // ICU counts months from 0, so July is passed as 6.
    calendar.set(year, month - 1, day, 0, 0, 0);
    const UDate millis = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    // The clock reaches only some 292 years either side of 1970; a day beyond
    // that has no time point, and converting it would wrap into another date.
    const auto limit = static_cast<double>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::duration::max()).count());
    // The negated test also rejects a NaN result.
    if (!(millis > -limit && millis < limit)) return std::nullopt;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::milliseconds(static_cast<long long>(millis))));
}

}  // namespace zt::textrecognition
