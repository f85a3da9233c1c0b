#include "tagging/places/ListFiles.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "corvane/Conversions.h"
#include "platform/base/PrintLine.h"

namespace zt {
namespace {

// Lines split on line feeds; one carriage return ending a line is dropped, so
// files saved with CR LF read the same; empty lines are dropped.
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
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t end = line.find('=', start);
        if (end == std::string_view::npos) {
            pieces.push_back(line.substr(start));
            break;
        }
        pieces.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    std::string name(pieces.front());
    if (characterCount(name) <= 3) {
        printLine("skiping place \"" + name + "\" - not enought characters in place description");
        return nullptr;
    }
    if (auto location = ZVCorvaneStringConversion::corvaneUsingString(std::string(pieces.back()))) {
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
        text += '\n';
    }
    return text;
}

std::string joinPlaces(const std::vector<std::shared_ptr<Place>>& places) {
    std::string text;
    for (const auto& place : places) {
        if (!place) continue;
        if (auto named = std::dynamic_pointer_cast<NamedPlace>(place)) {
            text += named->name + "=" + ZVCorvaneStringConversion::srtingRepresentationUsingCorvane(named->location);
        } else if (auto located = std::dynamic_pointer_cast<LocatedPlace>(place)) {
            text += located->searchText + "=" +
                    ZVCorvaneStringConversion::srtingRepresentationUsingCorvane(located->location);
        } else {
            text += place->searchText;
        }
        text += '\n';
    }
    return text;
}

}  // namespace zt
