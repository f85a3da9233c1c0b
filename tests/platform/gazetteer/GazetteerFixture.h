/*
 * Builds tiny gazetteers for tests by turning rows into text in dump format. That text goes
 * through gazetteer_index::build with a fixed list of first-level divisions, and the resulting
 * bytes load into a Gazetteer for a locale. A row's countryCode and admin1 pick its division name
 * from kFixtureDivisions.
 */
#pragma once
// Small gazetteers made from rows in the format of the GeoNames dump, through
// the same index builder as the program's own index.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Numbers.h"
#include "platform/gazetteer/Gazetteer.h"
#include "platform/gazetteer/GazetteerIndex.h"

namespace zt::testing {

struct PlaceRow {
    std::string name;
    std::string alternateNames;  // comma-separated
    // Unset fields default to zero or empty. featureCode defaults to "PPL".
    double latitude = 0, longitude = 0;
    std::string countryCode;
    std::string admin1;
    unsigned population = 0;
    std::string featureCode = "PPL";
};

// One line of the dump: 19 tab-separated columns.
inline std::string dumpLine(const PlaceRow& row) {
    // formatShortest keeps coordinates free of locale separators and trailing zeros, so 48.85341
    // stays "48.85341".
    auto number = [](double value) { return numbers::formatShortest(value); };
    // Every row gets the id "1". row.name fills both the second and third columns. Population goes
    // in the fifteenth column, and the other columns hold fixed or empty values.
    const std::vector<std::string> columns{"1",  row.name, row.name, row.alternateNames, number(row.latitude),
                                           number(row.longitude), "P", row.featureCode, row.countryCode, "",
                                           row.admin1, "", "", "", std::to_string(row.population), "", "0",
                                           "Etc/UTC", "2020-01-01"};
    std::string line;
    // Tabs go between columns only, never before the first.
    for (std::size_t i = 0; i < columns.size(); ++i) line += (i ? "\t" : "") + columns[i];
    return line + "\n";
}

inline std::string dump(const std::vector<PlaceRow>& rows) {
    std::string text;
    for (const PlaceRow& row : rows) text += dumpLine(row);
    return text;
}

// A division code is the country code, a dot and the admin1 value. For example, "FR" with "84"
// names Auvergne-Rhône-Alpes.
inline const char* kFixtureDivisions = R"([
  {"code": "US.ME", "name": "Maine"}, {"code": "US.OR", "name": "Oregon"},
  {"code": "US.TX", "name": "Texas"}, {"code": "US.IL", "name": "Illinois"},
  {"code": "US.MA", "name": "Massachusetts"}, {"code": "US.NY", "name": "New York"},
  {"code": "ES.51", "name": "Andalusia"}, {"code": "CO.29", "name": "Valle del Cauca"},
  {"code": "FR.11", "name": "Île-de-France"}, {"code": "FR.84", "name": "Auvergne-Rhône-Alpes"},
  {"code": "DE.02", "name": "Bavaria"}, {"code": "AU.04", "name": "Queensland"}
])";

inline std::shared_ptr<const Gazetteer> fixtureGazetteer(const std::vector<PlaceRow>& rows, const std::string& locale = "en") {
    auto bytes = gazetteer_index::build(dump(rows), kFixtureDivisions);
    // Returns nullptr when the index cannot be built from the rows.
    return bytes ? Gazetteer::fromIndex(*bytes, locale) : nullptr;
}

}  // namespace zt::testing
