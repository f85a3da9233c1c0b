/*
 * Removes properties that an XMP packet states more than once, working on the packet's text
 * without building a tree. First, namespace prefixes are gathered from the tags before the first
 * rdf:Description. Then each description's attributes and child elements are keyed by namespace
 * URI plus local name in one set shared across all descriptions, so the first occurrence in the
 * packet is kept and each later one becomes a text range to drop. Finally, the packet is copied
 * without those ranges. The result is none when there is no description, the text cannot be
 * followed, or nothing repeats.
 */
#include "platform/exiv2/RepeatedXmpProperties.h"

#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace zt {

namespace {

constexpr auto npos = std::string::npos;

// Bytes of 0x80 and above count, so names written in UTF-8 pass as whole names.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One past the '>' that ends the tag opened at `open`, quoted values skipped.
size_t tagEnd(const std::string& s, size_t open) {
    // Holds the open quote character, so a '>' inside an attribute value does not end the tag.
    char quote = 0;
    for (size_t i = open + 1; i < s.size(); ++i) {
        const char c = s[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return npos;
}

bool isSpecial(const std::string& s, size_t open) {
    return open + 1 < s.size() && (s[open + 1] == '!' || s[open + 1] == '?');
}

// One past a comment, CDATA section, processing instruction or declaration.
size_t specialEnd(const std::string& s, size_t open) {
    const auto until = [&](std::string_view end) {
        const size_t at = s.find(end, open);
        return at == npos ? npos : at + end.size();
    };
    // Other "<!" forms, such as a DOCTYPE, fall through to tagEnd.
    if (s.compare(open, 4, "<!--") == 0) return until("-->");
    if (s.compare(open, 9, "<![CDATA[") == 0) return until("]]>");
    if (s.compare(open, 2, "<?") == 0) return until("?>");
    return tagEnd(s, open);
}

// One past the end of the element whose start tag opens at `open`.
size_t elementEnd(const std::string& s, size_t open) {
    // Only tags are counted, not their names. For example, "<a><b/></a>" reaches depth 1 at "<a>",
    // leaves it unchanged at "<b/>", and returns after "</a>". A self-closing element at depth 0
    // ends at once.
    int depth = 0;
    for (size_t i = open; i < s.size();) {
        const size_t lt = s.find('<', i);
        if (lt == npos) return npos;
        if (isSpecial(s, lt)) {
            i = specialEnd(s, lt);
            if (i == npos) return npos;
            continue;
        }
        const size_t end = tagEnd(s, lt);
        if (end == npos) return npos;
        if (s[lt + 1] == '/') {
            if (--depth <= 0) return end;
        } else if (s[end - 2] != '/') {
            ++depth;
        } else if (depth == 0) {
            return end;
        }
        i = end;
    }
    return npos;
}

std::string elementName(const std::string& s, size_t open) {
    size_t i = open + 1;
    while (i < s.size() && isNameChar(s[i])) ++i;
    return s.substr(open + 1, i - open - 1);
}

struct Attribute {
    std::string name, value;
    // begin includes the blanks before the name, so cutting [begin, end) leaves the rest of the
    // tag well-formed.
    size_t begin, end;  // with the blanks before it
};

std::vector<Attribute> attributes(const std::string& s, size_t open, size_t end) {
    std::vector<Attribute> out;
    // Skips the element name so that parsing starts at the first attribute.
    size_t i = open + 1;
    while (i < end && isNameChar(s[i])) ++i;
    while (i < end) {
        const size_t begin = i;
        while (i < end && isSpace(s[i])) ++i;
        const size_t nameStart = i;
        while (i < end && isNameChar(s[i])) ++i;
        // Stops at anything that is not name="value", such as the "/" or ">" that ends the tag.
        if (i == nameStart) break;
        std::string name = s.substr(nameStart, i - nameStart);
        while (i < end && isSpace(s[i])) ++i;
        if (i >= end || s[i] != '=') break;
        ++i;
        while (i < end && isSpace(s[i])) ++i;
        if (i >= end || (s[i] != '"' && s[i] != '\'')) break;
        const size_t close = s.find(s[i], i + 1);
        if (close == npos || close >= end) break;
        out.push_back({std::move(name), s.substr(i + 1, close - i - 1), begin, close + 1});
        i = close + 1;
    }
    return out;
}

void declare(std::map<std::string, std::string>& prefixes, const std::vector<Attribute>& attrs) {
    for (const auto& a : attrs) {
        // A later declaration of the same prefix replaces the earlier one.
        if (a.name.rfind("xmlns:", 0) == 0) prefixes[a.name.substr(6)] = a.value;
    }
}

}  // namespace

std::optional<std::string> withoutRepeatedXmpProperties(const std::string& packet) {
    // Namespaces declared outside the descriptions (on the packet's outer elements).
    std::map<std::string, std::string> outer;
    const size_t first = packet.find("<rdf:Description");
    if (first == npos) return std::nullopt;
    // Start and special tags before the first description can declare prefixes. End tags and
    // special tags cannot, so they are skipped.
    for (size_t at = packet.find('<'); at != npos && at < first; at = packet.find('<', at + 1)) {
        if (isSpecial(packet, at) || packet.compare(at, 2, "</") == 0) continue;
        const size_t end = tagEnd(packet, at);
        if (end == npos) return std::nullopt;
        declare(outer, attributes(packet, at, end));
    }

    std::set<std::string> seen;
    std::vector<std::pair<size_t, size_t>> drop;
    // at is advanced to the end of the previous description before each search, so the search
    // moves forward.
    for (size_t at = first; at != npos; at = packet.find("<rdf:Description", at)) {
        const size_t end = tagEnd(packet, at);
        if (end == npos) return std::nullopt;
        const auto attrs = attributes(packet, at, end);
        // Copied for each description, so its own xmlns declarations do not carry over to the next
        // description.
        auto prefixes = outer;
        declare(prefixes, attrs);
        // If "a" and "b" are bound to the same URI, "a:x" and "b:x" give the same key and count as
        // one property. An unbound prefix keeps the raw name.
        const auto key = [&](const std::string& name) {
            const size_t colon = name.find(':');
            if (colon == npos) return name;
            const auto uri = prefixes.find(name.substr(0, colon));
            return uri == prefixes.end() ? name : uri->second + " " + name.substr(colon + 1);
        };
        const auto repeated = [&](const std::string& name) { return !seen.insert(key(name)).second; };
        for (const auto& a : attrs) {
            // Namespace declarations and rdf:/xml: attributes describe the description itself, so
            // they are never counted as properties.
            if (a.name.rfind("xmlns", 0) == 0 || a.name.rfind("rdf:", 0) == 0 || a.name.rfind("xml:", 0) == 0)
                continue;
            if (repeated(a.name)) drop.emplace_back(a.begin, a.end);
        }
        at = end;
        // A self-closing description has no child elements to scan.
        if (packet[end - 2] == '/') continue;
        // The properties written as elements, up to the description's end tag.
        for (;;) {
            const size_t lt = packet.find('<', at);
            if (lt == npos) return std::nullopt;
            if (isSpecial(packet, lt)) {
                at = specialEnd(packet, lt);
                if (at == npos) return std::nullopt;
                continue;
            }
            if (packet.compare(lt, 2, "</") == 0) {
                at = tagEnd(packet, lt);
                break;
            }
            const size_t childEnd = elementEnd(packet, lt);
            if (childEnd == npos) return std::nullopt;
            // The whole child element, nested content included, is dropped when its property was
            // already seen.
            if (repeated(elementName(packet, lt))) drop.emplace_back(lt, childEnd);
            at = childEnd;
        }
        // Set to npos when the description's end tag had no closing '>'.
        if (at == npos) return std::nullopt;
    }
    // Returning none lets the caller tell that the packet needs no change.
    if (drop.empty()) return std::nullopt;

    std::string kept;
    kept.reserve(packet.size());
    size_t from = 0;
    // The drop ranges are ascending and do not overlap, because attributes lie inside each tag and
    // children follow it, in document order, so one forward copy is enough.
    for (const auto& [begin, end] : drop) {
        kept.append(packet, from, begin - from);
        from = end;
    }
    kept.append(packet, from, npos);
    return kept;
}

}  // namespace zt
