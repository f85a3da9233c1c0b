/*
 * Fixed addresses for the help menu. Each one reaches the interface store as an openUrl app action
 * through Performer::openPage in User.cpp.
 */
#pragma once
// The web pages the help menu opens.
namespace zt::HelpPages {

inline constexpr const char* userManual = "https://www.zarvotag.org/support/zarvotagmac/";
inline constexpr const char* tutorials = "https://video.zarvotag.org/zarvotag/playlists";
inline constexpr const char* feedback = "https://www.zarvotag.org/feedback.html?ZarvoTagMacMenu";
inline constexpr const char* mailingList = "https://forms.zarvotag.org/zarvotag-mailing-list";
inline constexpr const char* whatsNew = "https://www.zarvotag.org/support/redirects/zarvotagmac.html";
inline constexpr const char* support = "https://www.zarvotag.org/support/";

}  // namespace zt::HelpPages
