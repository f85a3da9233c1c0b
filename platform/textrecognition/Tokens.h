#pragma once
// A sentence cut into words, numbers and punctuation, each with its folded
// form for matching.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zt::textrecognition {

struct Token {
    enum class Kind { Word, Number, Punct };
    Kind kind;
    std::string text;    // as typed
    std::string folded;  // accents and case removed (words and numbers)
    bool spaceBefore = false;
    bool startsUpper = false;  // words: first letter is upper case

    bool isWord() const { return kind == Kind::Word; }
    bool isNumber() const { return kind == Kind::Number; }
    bool isPunct(std::string_view p) const { return kind == Kind::Punct && text == p; }
};

// Letters and digits split apart ("4th" gives "4" and "th"); every other
// non-blank character is a punctuation token of its own.
std::vector<Token> tokenize(std::string_view text);

// The folded words of a name or phrase, joined by one blank ("Anna-Maria" and
// "anna maria" both give "anna maria").
std::string foldedWords(std::string_view text);

}  // namespace zt::textrecognition
