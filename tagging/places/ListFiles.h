#pragma once
// The user's list texts: one entry a line, line feeds after every entry. Parsing
// never fails; short entries are skipped with a printed line.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tagging/places/Place.h"

namespace zt {

// Places list: "name=<location text>" lines give named places, other lines
// with a name of 4 or more characters give plain places. "\=", "\\" (and in
// names "\,") stand for the character; the name ends at the first "=" that
// is not escaped, the location text follows the last one. None gives an empty
// list and prints nothing; otherwise prints start, total and end lines.
std::vector<std::shared_ptr<Place>> parsePlacesText(const std::optional<std::string>& text);

struct PlaceConverter {
    // None for a name of 3 characters or fewer (with a printed line).
    static std::shared_ptr<Place> placeFromLine(std::string_view line);
};

// Entries of 2 or more characters, each line as it stands; prints a line per
// skipped entry and the total.
std::vector<std::string> parsePeopleTokens(const std::optional<std::string>& text);
// parsePeopleTokens between start and end lines; none prints nothing.
std::vector<std::string> parsePeopleText(const std::optional<std::string>& text);

// Each entry followed by a line feed (after a carriage return ending the entry
// by one more, so that the entry reads back whole).
std::string joinLines(const std::vector<std::string>& lines);
// The places list text: "name=<location text>" for located places (a named
// place by its name), the search text alone for plain ones; "=" and "\"
// escaped as the reader expects, line breaks inside turned into blanks.
// Reading it back gives the same places.
std::string joinPlaces(const std::vector<std::shared_ptr<Place>>& places);

// Bounds of a list file: past either it is not loaded at all (so neither shown
// nor used for completion or recognition) and not written over.
constexpr std::uintmax_t kMaxListFileBytes = 16 * 1024 * 1024;
constexpr std::size_t kMaxListLineBytes = 4096;

struct ListFileText {
    std::optional<std::string> text;     // none when missing, unreadable or refused
    std::optional<std::string> refusal;  // why it was not loaded, as one line
};
// Reads a list file within the bounds; the file is never read whole when it
// is over the size bound.
ListFileText readListFile(const std::filesystem::path& path);

// User-perceived characters (grapheme clusters): "Zoë" is 3.
std::size_t characterCount(std::string_view utf8);

}  // namespace zt
