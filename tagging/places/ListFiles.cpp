#include "tagging/places/ListFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "corvane/Conversions.h"
#include "platform/base/PrintLine.h"

namespace zt {
namespace {

// Lines split on line feeds; one carriage return ending a line belongs to the
// line end, so files saved with CR LF read the same; empty lines are dropped.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

// The line end after an entry: an entry that itself ends in a carriage return
// gets one more, which the reader takes as part of the line end.
std::string_view lineEndAfter(std::string_view entry) {
    return !entry.empty() && entry.back() == '\r' ? "\r\n" : "\n";
}

// A place line is name "=" location text. "=" and a backslash inside either
// are written with a backslash before them, so the name ends at the first
// unescaped "=" and the location text follows the last one. Commas in a plain
// place's text get one too where the text would otherwise read as a location.
std::vector<std::string_view> splitAtUnescapedEquals(std::string_view line) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') {
            ++i;  // the escaped character is never a separator
        } else if (line[i] == '=') {
            pieces.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    pieces.push_back(line.substr(start));
    return pieces;
}

std::string escapeText(std::string_view text, bool commas) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '=' || (commas && c == ',')) out += '\\';
        out += c;
    }
    return out;
}

// A name or plain text back from the file: a backslash before a backslash,
// "=" or "," stands for that character; any other backslash stays as it stands.
std::string unescapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() &&
            (text[i + 1] == '\\' || text[i + 1] == '=' || text[i + 1] == ',')) {
            ++i;
        }
        out += text[i];
    }
    return out;
}

// The location text for the comma-separated reader: only the escaped "=" is
// ours to undo; escaped backslashes and commas are the reader's own.
std::string unescapeEquals(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            if (text[i + 1] != '=') out += text[i];
            out += text[++i];
        } else {
            out += text[i];
        }
    }
    return out;
}

// A coordinate field holds a number or nothing (blanks around it allowed).
bool isCoordinateField(std::string_view field) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!field.empty() && isBlank(field.front())) field.remove_prefix(1);
    while (!field.empty() && isBlank(field.back())) field.remove_suffix(1);
    if (field.empty()) return true;
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i;
        return i - from;
    };
    if (field[i] == '+' || field[i] == '-') ++i;
    std::size_t count = digits();
    if (i < field.size() && field[i] == '.') {
        ++i;
        count += digits();
    }
    if (count == 0) return false;
    if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
        ++i;
        if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == field.size();
}

// The location of a place line's location text. Text that is not a number
// gives no position: "Springfield, 2nd street" is no place at (0, 2).
std::shared_ptr<ZVCorvane> locationFromText(const std::string& text) {
    auto location = ZVCorvaneStringConversion::corvaneUsingString(text);
    if (!location || !location->location) return location;
    const std::size_t first = text.find(',');
    const std::size_t second = text.find(',', first + 1);
    if (isCoordinateField(std::string_view(text).substr(0, first)) &&
        isCoordinateField(std::string_view(text).substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                               : second - first - 1)))
        return location;
    return ZVCorvane::corvaneUsingSublocation(location->sublocation, location->city, location->state,
                                              location->postalCode, location->country, location->countryCode, nullptr);
}

// A place's line without its line end. Line breaks inside become blanks.
std::string placeLine(const Place& place) {
    std::string line;
    const auto located = [&](const std::string& name, const std::shared_ptr<ZVCorvane>& location) {
        // The location text's own escapes always pair a backslash with the
        // character after it, so only "=" needs one more.
        std::string text;
        for (char c : ZVCorvaneStringConversion::srtingRepresentationUsingCorvane(location)) {
            if (c == '=') text += '\\';
            text += c;
        }
        line = escapeText(name, false) + "=" + text;
    };
    if (const auto* named = dynamic_cast<const NamedPlace*>(&place)) {
        located(named->name, named->location);
    } else if (const auto* plain = dynamic_cast<const LocatedPlace*>(&place)) {
        located(plain->searchText, plain->location);
    } else {
        line = escapeText(place.searchText, false);
        if (locationFromText(unescapeEquals(line))) line = escapeText(place.searchText, true);
    }
    for (auto& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return line;
}

}  // namespace

std::size_t characterCount(std::string_view utf8) {
    bool plain = true;
    for (char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') {
            plain = false;
            break;
        }
    }
    if (plain) return utf8.size();

    auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return static_cast<std::size_t>(text.countChar32());
    characters->setText(text);
    std::size_t count = 0;
    for (int32_t boundary = characters->next(); boundary != icu::BreakIterator::DONE;
         boundary = characters->next()) {
        ++count;
    }
    return count;
}

std::shared_ptr<Place> PlaceConverter::placeFromLine(std::string_view line) {
    const auto pieces = splitAtUnescapedEquals(line);
    std::string name = unescapeText(pieces.front());
    if (characterCount(name) <= 3) {
        printLine("skiping place \"" + name + "\" - not enought characters in place description");
        return nullptr;
    }
    if (auto location = locationFromText(unescapeEquals(pieces.back()))) {
        return std::make_shared<NamedPlace>(name, std::move(location), name);
    }
    return std::make_shared<Place>(name);
}

std::vector<std::shared_ptr<Place>> parsePlacesText(const std::optional<std::string>& text) {
    if (!text) return {};
    auto lines = splitLines(*text);
    printLine("Start parcing places string");
    std::vector<std::shared_ptr<Place>> places;
    for (const auto& line : lines) {
        if (auto place = PlaceConverter::placeFromLine(line)) places.push_back(std::move(place));
    }
    printLine("Places total: " + std::to_string(places.size()));
    printLine("End parcing places string");
    return places;
}

std::vector<std::string> parsePeopleTokens(const std::optional<std::string>& text) {
    if (!text) return {};
    std::vector<std::string> tokens;
    for (auto& line : splitLines(*text)) {
        if (characterCount(line) >= 2) {
            tokens.push_back(std::move(line));
        } else {
            printLine("skiping token \"" + line + "\" - not enought characters");
        }
    }
    printLine("Tokens total: " + std::to_string(tokens.size()));
    return tokens;
}

std::vector<std::string> parsePeopleText(const std::optional<std::string>& text) {
    if (!text) return {};
    printLine("Start parcing people string");
    auto tokens = parsePeopleTokens(text);
    printLine("End parcing people string");
    return tokens;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += lineEndAfter(line);
    }
    return text;
}

std::string joinPlaces(const std::vector<std::shared_ptr<Place>>& places) {
    std::string text;
    for (const auto& place : places) {
        if (!place) continue;
        text += placeLine(*place);
        text += '\n';
    }
    return text;
}

ListFileText readListFile(const std::filesystem::path& path) {
    ListFileText result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return result;
    const std::string name = path.filename().string();
    const auto refuse = [&](const std::string& why) {
        ::close(fd);
        result.refusal = name + " was not loaded: " + why + "; the file is left as it is";
        return result;
    };
    static const std::string tooLarge = "it is larger than " + std::to_string(kMaxListFileBytes >> 20) + " MiB";
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return result;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxListFileBytes) return refuse(tooLarge);
    // Read on past the size seen, up to one byte over the bound: the file may have grown.
    std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (got > kMaxListFileBytes) break;
            text.resize(std::min<std::size_t>(text.size() * 2, kMaxListFileBytes + 1));
        }
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return result;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > kMaxListFileBytes) return refuse(tooLarge);
    text.resize(got);
    std::size_t start = 0;
    std::size_t line = 1;
    while (start < text.size()) {
        const void* feed = std::memchr(text.data() + start, '\n', text.size() - start);
        const std::size_t end = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - text.data()) : text.size();
        if (end - start > kMaxListLineBytes)
            return refuse("line " + std::to_string(line) + " is longer than " + std::to_string(kMaxListLineBytes) +
                          " bytes");
        start = end + 1;
        ++line;
    }
    ::close(fd);
    result.text = std::move(text);
    return result;
}

}  // namespace zt
