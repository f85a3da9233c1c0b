#pragma once
#include <string>
#include <string_view>

namespace zt {

// Folds a text for matching: accents and case removed through ICU ("Kraków",
// "KRAKOW" -> "krakow", "Straße" -> "strasse"), every run of characters that
// are not letters or digits made one blank, no blank at either end. Thread-safe.
std::string foldForSearch(std::string_view text);

}  // namespace zt
