/*
 * Classifies text as ASCII or strict UTF-8 and converts Windows-1252 bytes to UTF-8.
 * decodeUnmarkedIptcText chains them: text passing the UTF-8 check is kept as it is, any other
 * text is converted byte by byte. unmarkedIptcIsUtf8 applies the same check, so reader and writer
 * reach the same verdict.
 */
#include "platform/base/IptcText.h"

namespace zt {

bool isAsciiText(std::string_view text) {
    for (const unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t code = 0;
        char32_t least = 0;
        // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above
        // would exceed U+10FFFF, so they are refused outright.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2, code = c & 0x1F, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, code = c & 0x0F, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, code = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid.
        if (n - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        // Catches the overlong forms the lead byte can't: E0 80 80 decodes to 0, below the 0x800 a
        // three-byte form needs. ED A0 80 decodes to U+D800, a surrogate.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

bool unmarkedIptcIsUtf8(std::string_view text) { return !isAsciiText(text) && isValidUtf8(text); }

std::string decodeUnmarkedIptcText(std::string_view text) {
    // Plain ASCII is also valid UTF-8 and is returned unchanged either way.
    if (isAsciiText(text) || isValidUtf8(text)) return std::string(text);
    return windows1252ToUtf8(text);
}

std::string windows1252ToUtf8(std::string_view text) {
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (const unsigned char c : text) {
        // Bytes 0xA0-0xFF stand for the same code point, so only 0x80-0x9F need the table.
        const char16_t code = c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

}  // namespace zt
