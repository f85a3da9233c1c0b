#pragma once
// Names of the sibling sorting application that this program reads from.

namespace zt::sibling {

// Bundle identifiers of its first and second editions (the second is the
// first followed by "mac"), in the order they are searched.
inline constexpr const char* firstEditionIdentifier = "org.zarvotag.ZarvoDrop";
inline constexpr const char* secondEditionIdentifier = "org.zarvotag.ZarvoDropmac";
// Its settings file inside its Application Support folder.
inline constexpr const char* settingsFileName = ".targetFolder";

}  // namespace zt::sibling
