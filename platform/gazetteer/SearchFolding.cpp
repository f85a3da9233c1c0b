/*
 * Produces a comparison key for search: lower-case letters and digits, accents stripped, and each
 * run of other characters replaced by one blank. Pure-ASCII text takes a byte loop. Any other text
 * is case-folded with ICU, decomposed to NFD and stripped of non-spacing marks. Each remaining
 * code point then goes through appendFolded.
 */
#include "platform/gazetteer/SearchFolding.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace zt {

namespace {

// pendingBlank carries a separator across calls: a non-alphanumeric code point only sets it, and
// the blank is written just before the next kept character and never at the start. So "é-x" folds
// to "e x", and leading or trailing separators vanish.
void appendFolded(std::string& out, UChar32 c, bool& pendingBlank) {
    if (!u_isalnum(c)) {
        pendingBlank = true;
        return;
    }
    if (pendingBlank && !out.empty()) out.push_back(' ');
    pendingBlank = false;
    // Letters that carry their mark in the letter itself, not as a combining mark.
    switch (c) {
        case 0x0142: out.push_back('l'); return;           // ł
        case 0x00F8: out.push_back('o'); return;           // ø
        case 0x0111: out.push_back('d'); return;           // đ
        case 0x0127: out.push_back('h'); return;           // ħ
        case 0x0131: out.push_back('i'); return;           // dotless i
        case 0x00E6: out.append("ae"); return;             // æ
        case 0x0153: out.append("oe"); return;             // œ
        case 0x00FE: out.append("th"); return;             // þ
        case 0x00F0: out.push_back('d'); return;           // ð
        default: break;
    }
    // ASCII is written as one byte; other code points are re-encoded as UTF-8 of up to four bytes,
    // and dropped if encoding fails.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        return;
    }
    char buffer[4];
    int length = 0;
    UBool error = false;
    U8_APPEND(buffer, length, 4, c, error);
    if (!error) out.append(buffer, static_cast<std::size_t>(length));
}

}  // namespace

std::string foldForSearch(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingBlank = false;
    // A single byte of 0x80 or more sends the whole text through ICU.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        for (char ch : text) {
            char c = ch;
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
                if (pendingBlank && !out.empty()) out.push_back(' ');
                pendingBlank = false;
                out.push_back(c);
            } else {
                pendingBlank = true;
            }
        }
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    // If ICU cannot provide NFD, or normalizing fails, the result is the empty string.
    if (U_FAILURE(status)) return out;
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Case folding runs before decomposition, so full folds such as ß to ss are done first.
    unicode.foldCase();
    icu::UnicodeString decomposed = nfd->normalize(unicode, status);
    if (U_FAILURE(status)) return out;
    for (int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        // NFD splits é into e plus a combining accent; skipping the accent here leaves e.
        if (u_charType(c) == U_NON_SPACING_MARK) continue;
        appendFolded(out, c, pendingBlank);
    }
    return out;
}

}  // namespace zt
