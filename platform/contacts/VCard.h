#pragma once
// Reading contact names from vCard text (versions 2.1, 3.0 and 4.0): folded
// lines, quoted-printable values, UTF-8 or ISO-8859-1 names. Only the names
// are read; every other property is passed over.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

struct VCardContact {
    std::string version;                       // as written, "" when missing
    std::optional<std::string> formattedName;  // FN
    std::optional<std::string> familyName;     // N, first component
    std::optional<std::string> givenName;      // N, second component

    // FN, else the given and family names joined by a blank; none when the
    // card has neither.
    std::optional<std::string> fullName() const;
};

// A card that could not be read: where it begins (1-based physical line) and why.
struct VCardProblem {
    int line = 0;
    std::string reason;
};

struct VCardReadResult {
    std::vector<VCardContact> contacts;  // in text order
    std::vector<VCardProblem> problems;  // one per broken card, in text order
};

// Never fails as a whole: a broken card is reported and the next one is read.
VCardReadResult readVCards(std::string_view text);

}  // namespace zt
