/*
 * Cuts UTF-8 text into tokens by ICU character classes. A run of letters, with any combining marks
 * after them, is a word; a run of digits is a number; every other non-blank code point is a
 * punctuation token of its own. Blanks, control characters and malformed bytes make no token, but
 * they set the next token's spaceBefore. Words and numbers also get a folded form from
 * foldForSearch, and foldedWords joins those folded forms with single blanks.
 */
#include "platform/textrecognition/Tokens.h"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/gazetteer/Gazetteer.h"

namespace zt::textrecognition {

std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    bool space = false;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // U8_NEXT moves i past one code point; a malformed sequence gives a negative c and is
        // handled as a blank.
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || u_isUWhiteSpace(c) || u_iscntrl(c)) {
            space = true;
            continue;
        }
        // Any blank skipped since the last token sets spaceBefore here.
        Token token{Token::Kind::Punct, {}, {}, space, false};
        space = false;
        if (u_isdigit(c) || u_isalpha(c)) {
            const bool digits = u_isdigit(c);
            token.kind = digits ? Token::Kind::Number : Token::Kind::Word;
            // Only the first code point decides; title-case letters count as upper case.
            token.startsUpper = !digits && (u_isupper(c) || u_istitle(c));
            std::int32_t end = i;
            // A letter run never takes digits, and a digit run never takes letters, so "4th" gives
            // "4" then "th" with spaceBefore false.
            while (end < length) {
                std::int32_t next = end;
                UChar32 d = 0;
                U8_NEXT(bytes, next, length, d);
                // Combining marks belong to the letter before them.
                const bool sameKind = d >= 0 && (digits ? u_isdigit(d) != 0
                                                        : (u_isalpha(d) || u_charType(d) == U_NON_SPACING_MARK ||
                                                           u_charType(d) == U_COMBINING_SPACING_MARK));
                if (!sameKind) break;
                end = next;
            }
            i = end;
            token.text.assign(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
            token.folded = foldForSearch(token.text);
        } else {
            token.text.assign(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

std::string foldedWords(std::string_view text) {
    std::string out;
    for (const Token& token : tokenize(text)) {
        // Tokens whose folded form came out empty add no word and no blank.
        if (token.kind == Token::Kind::Punct || token.folded.empty()) continue;
        if (!out.empty()) out.push_back(' ');
        out += token.folded;
    }
    return out;
}

}  // namespace zt::textrecognition
