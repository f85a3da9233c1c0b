#pragma once
// Decoding of IPTC text that carries no character-set mark. Many programs
// store UTF-8 there without saying so, older ones Windows-1252; the reader and
// the conversion on write both decide through this one rule.
#include <string>
#include <string_view>

namespace zt {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view text);
bool isAsciiText(std::string_view text);
// Text that is valid UTF-8 and holds non-ASCII bytes was written as UTF-8.
bool unmarkedIptcIsUtf8(std::string_view text);
// The text as UTF-8: kept when it was UTF-8 (or plain ASCII), else read as Windows-1252.
std::string decodeUnmarkedIptcText(std::string_view text);
// 0x80-0x9F are mostly letters and signs ("€", "–"); the five codes
// Windows-1252 leaves undefined keep their own value.
std::string windows1252ToUtf8(std::string_view text);

}  // namespace zt
