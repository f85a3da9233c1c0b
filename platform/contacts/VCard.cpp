/*
 * Reads vCard 2.1, 3.0 and 4.0 text into contacts that carry only their names. unfold() first
 * joins physical lines into logical ones, through folding and quoted-printable soft breaks.
 * readVCards() then parses each logical line into name, parameters and value and tracks BEGIN and
 * END markers. From FN and N it decodes quoted-printable and the charset to UTF-8, unescapes the
 * text and cleans it. Each card ends either as a contact or, on its first problem, as one entry in
 * problems with the line of its BEGIN.
 */
#include "platform/contacts/VCard.h"

#include <cstdint>
#include <utility>

namespace zt {
namespace {

struct LogicalLine {
    // Lets problems point at where a folded line starts, not where it ends.
    int line = 0;  // first physical line, 1-based
    std::string text;
};

// ASCII only and independent of the locale; bytes of multibyte UTF-8 pass through unchanged.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string toUpper(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = upper(c);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

struct Parameter {
    // A bare 2.1 parameter such as ";QUOTED-PRINTABLE" has no "=", so it is kept with an empty
    // key.
    std::string key;    // upper case; empty for a bare 2.1 parameter
    std::string value;  // quotes removed
};

struct ContentLine {
    std::string name;  // upper case, group removed
    std::vector<Parameter> parameters;
    std::string value;
};

// None for a line without a colon outside quoted parameter values.
std::optional<ContentLine> parseContentLine(const std::string& text) {
    // Quotes toggle a flag and are dropped, while semicolons outside quotes start a new piece.
    // Example: item1.TEL;TYPE="a;b":123 gives pieces "item1.TEL" and "TYPE=a;b", so the name is
    // TEL, one parameter TYPE=a;b, and the value "123".
    std::vector<std::string> pieces(1);
    bool quoted = false;
    std::size_t colon = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && c == ':') {
            colon = i;
            break;
        }
        if (!quoted && c == ';') {
            pieces.emplace_back();
            continue;
        }
        pieces.back().push_back(c);
    }
    if (colon == std::string::npos) return std::nullopt;

    ContentLine line;
    std::string_view name = trimmed(pieces.front());
    // A group prefix is cut at the last dot.
    if (auto dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
    line.name = toUpper(name);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        if (auto equals = piece.find('='); equals != std::string::npos) {
            line.parameters.push_back({toUpper(trimmed(std::string_view(piece).substr(0, equals))),
                                       std::string(trimmed(std::string_view(piece).substr(equals + 1)))});
        } else {
            line.parameters.push_back({"", std::string(trimmed(piece))});
        }
    }
    // The value is everything after the colon, untrimmed, with escapes still in place.
    line.value = text.substr(colon + 1);
    return line;
}

bool isQuotedPrintable(const ContentLine& line) {
    for (const auto& p : line.parameters) {
        // Both "ENCODING=QUOTED-PRINTABLE" and the bare 2.1 form count, in any letter case.
        if ((p.key == "ENCODING" || p.key.empty()) && equalsIgnoringCase(p.value, "QUOTED-PRINTABLE")) return true;
    }
    return false;
}

// The logical line being unfolded, with what is known of it so far: each
// appended piece is looked at once, so a long folded value costs one pass.
struct Unfolding {
    LogicalLine line;
    std::size_t scanned = 0;  // bytes already searched for the value's colon
    bool quoted = false;      // inside a quoted parameter value at `scanned`
    bool valueFound = false;
    bool quotedPrintable = false;

    // A quoted-printable value ending in "=" goes on in the next line.
    bool endsInSoftBreak() {
        const std::string& text = line.text;
        // Scanning resumes at `scanned` and stops for good once the colon is found, so every
        // appended piece is looked at only once.
        for (; !valueFound && scanned < text.size(); ++scanned) {
            if (text[scanned] == '"') {
                quoted = !quoted;
            } else if (!quoted && text[scanned] == ':') {
                valueFound = true;
                // The parameters stand before the colon and never change after it.
                auto content = parseContentLine(text.substr(0, scanned + 1));
                quotedPrintable = content && isQuotedPrintable(*content);
            }
        }
        return valueFound && quotedPrintable && !text.empty() && text.back() == '=';
    }
};

// Physical lines end in LF or CRLF; a line starting with a blank or a tab
// continues the one before it (that first character is dropped). A
// quoted-printable value ending in "=" goes on in the next line, whatever
// that line begins with.
std::vector<LogicalLine> unfold(std::string_view text) {
    // A leading UTF-8 byte order mark is skipped.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<LogicalLine> lines;
    std::optional<Unfolding> current;
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line feed runs to the end of the text.
        std::string_view physical = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        ++number;
        if (!physical.empty() && physical.back() == '\r') physical.remove_suffix(1);
        // The soft break is checked first, so it wins over a leading blank. The "=" is removed,
        // and the next line is appended whole, including any leading blank.
        if (current && current->endsInSoftBreak()) {
            current->line.text.pop_back();
            current->line.text.append(physical);
        } else if (!physical.empty() && (physical.front() == ' ' || physical.front() == '\t') && current) {
            current->line.text.append(physical.substr(1));
        } else {
            if (current) lines.push_back(std::move(current->line));
            current.emplace();
            current->line = {number, std::string(physical)};
        }
    }
    if (current) lines.push_back(std::move(current->line));
    return lines;
}

std::string charsetOf(const ContentLine& line) {
    for (const auto& p : line.parameters) {
        // The first CHARSET parameter decides; with none, the value is taken as UTF-8.
        if (p.key == "CHARSET") return toUpper(p.value);
    }
    return "UTF-8";
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = upper(c);
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Every "=" must be followed by two hex digits in either case: "A=3DB" becomes "A=B". Soft breaks
// were already joined by unfold(), so a trailing "=" here fails the whole value.
std::optional<std::string> decodeQuotedPrintable(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '=') {
            out.push_back(value[i]);
            continue;
        }
        if (i + 2 >= value.size()) return std::nullopt;
        int high = hexValue(value[i + 1]);
        int low = hexValue(value[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        int extra;
        std::uint32_t code;
        // The lead byte gives the count of continuation bytes that follow; any other lead,
        // including a stray continuation byte, is invalid.
        if ((byte & 0xE0) == 0xC0) {
            extra = 1;
            code = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            extra = 2;
            code = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            extra = 3;
            code = byte & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid.
        if (i + static_cast<std::size_t>(extra) >= text.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms, values above 0x10FFFF and surrogates. Example: C0 80 decodes to
        // 0, which is below 0x80.
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// Each Latin-1 byte is its own code point; bytes at or above 0x80 take two bytes, so 0xE9 becomes
// C3 A9.
std::string latin1ToUtf8(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

// The value's text in UTF-8 (escapes still in place), or why it cannot be read.
struct Decoded {
    std::string text;
    std::string error;
};

Decoded decodeValue(const ContentLine& line) {
    std::string bytes = line.value;
    // Quoted-printable is undone first, then the charset is applied to the resulting bytes. The
    // error texts say "name" because only FN and N are decoded.
    if (isQuotedPrintable(line)) {
        auto decoded = decodeQuotedPrintable(bytes);
        if (!decoded) return {"", "a name that is not valid quoted-printable"};
        bytes = std::move(*decoded);
    }
    std::string charset = charsetOf(line);
    // ASCII is checked as UTF-8, which accepts every ASCII byte.
    if (charset == "UTF-8" || charset == "UTF8" || charset == "US-ASCII" || charset == "ASCII") {
        if (!isValidUtf8(bytes)) return {"", "a name that is not valid UTF-8"};
        return {std::move(bytes), ""};
    }
    if (charset == "ISO-8859-1" || charset == "ISO8859-1" || charset == "LATIN1") return {latin1ToUtf8(bytes), ""};
    return {"", "a name in the unsupported character set " + charset};
}

// Splits at unescaped separators, escapes kept.
std::vector<std::string> splitEscaped(std::string_view text, char separator) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            parts.back().push_back(text[i]);
            parts.back().push_back(text[++i]);
        } else if (text[i] == separator) {
            parts.emplace_back();
        } else {
            parts.back().push_back(text[i]);
        }
    }
    return parts;
}

// \n and \N become a line feed, and any other escaped character stands for itself, so "\," gives
// ",". A trailing lone backslash is kept.
std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char next = text[++i];
            out.push_back(next == 'n' || next == 'N' ? '\n' : next);
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Names are one line: control characters become blanks; the ends are trimmed.
std::optional<std::string> cleanName(std::string text) {
    for (auto& c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Line feeds produced by \n become blanks here; bytes at or above 0x80 are left alone.
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    std::string_view kept = trimmed(text);
    if (kept.empty()) return std::nullopt;
    return std::string(kept);
}

// One component of N: its values (separated by unescaped commas) joined by blanks.
std::optional<std::string> nameComponent(std::string_view component) {
    std::string joined;
    for (const auto& value : splitEscaped(component, ',')) {
        auto clean = cleanName(unescape(value));
        if (!clean) continue;
        if (!joined.empty()) joined += ' ';
        joined += *clean;
    }
    if (joined.empty()) return std::nullopt;
    return joined;
}

bool isMarker(const ContentLine& line, std::string_view name) {
    // Callers pass an already upper-cased name; the value is trimmed and compared in any case.
    return line.name == name && equalsIgnoringCase(trimmed(line.value), "VCARD");
}

}  // namespace

std::optional<std::string> VCardContact::fullName() const {
    // FN wins; otherwise the given name then the family name, separated by a blank.
    if (formattedName) return formattedName;
    std::string name;
    if (givenName) name = *givenName;
    if (familyName) {
        if (!name.empty()) name += ' ';
        name += *familyName;
    }
    if (name.empty()) return std::nullopt;
    return name;
}

VCardReadResult readVCards(std::string_view text) {
    VCardReadResult result;
    std::vector<LogicalLine> lines = unfold(text);

    bool inCard = false;
    int cardLine = 0;
    VCardContact card;
    std::string problem;  // the first fault of the current card

    // A problem found inside the card wins over the one the closing reason supplies. The card and
    // its state are reset in either case for the next BEGIN.
    auto closeCard = [&](const std::string& endProblem) {
        if (problem.empty()) problem = endProblem;
        if (problem.empty()) {
            result.contacts.push_back(std::move(card));
        } else {
            result.problems.push_back({cardLine, problem});
        }
        card = VCardContact{};
        problem.clear();
        inCard = false;
    };

    for (const LogicalLine& logical : lines) {
        // Blank logical lines are skipped both inside and outside cards.
        if (trimmed(logical.text).empty()) continue;
        auto line = parseContentLine(logical.text);
        if (line && isMarker(*line, "BEGIN")) {
            // A BEGIN inside an open card rejects that card, then starts the new one.
            if (inCard) closeCard("no END:VCARD before the next BEGIN:VCARD");
            inCard = true;
            cardLine = logical.line;
            continue;
        }
        // This also ignores an END that has no BEGIN before it.
        if (!inCard) continue;  // text between cards is not ours to judge
        if (!line) {
            // Scanning goes on, so a later END still closes the card and the text stays in step.
            if (problem.empty()) problem = "a line without a colon at line " + std::to_string(logical.line);
            continue;
        }
        if (isMarker(*line, "END")) {
            closeCard("");
            continue;
        }
        // After a card's first problem, its other properties are not read, but markers still are.
        if (!problem.empty()) continue;
        if (line->name == "VERSION") {
            card.version = std::string(trimmed(line->value));
            // VERSION is not required; only a present VERSION with another value rejects the card.
            if (card.version != "2.1" && card.version != "3.0" && card.version != "4.0") {
                problem = "the unsupported version \"" + card.version + "\"";
            }
        } else if (line->name == "FN" && !card.formattedName) {
            Decoded decoded = decodeValue(*line);
            if (!decoded.error.empty()) {
                problem = decoded.error;
                continue;
            }
            card.formattedName = cleanName(unescape(decoded.text));
        } else if (line->name == "N" && !card.familyName && !card.givenName) {
            Decoded decoded = decodeValue(*line);
            if (!decoded.error.empty()) {
                problem = decoded.error;
                continue;
            }
            auto components = splitEscaped(decoded.text, ';');
            // splitEscaped always returns at least one part, so the first component is always
            // there. Components after the given name are ignored.
            card.familyName = nameComponent(components[0]);
            if (components.size() > 1) card.givenName = nameComponent(components[1]);
        }
    }
    // A card still open at the end of the text is rejected.
    if (inCard) closeCard("no END:VCARD before the end of the text");
    return result;
}

}  // namespace zt
