#pragma once
// The rules the gallery applies, apart from its widgets: the header line, the
// filter controls' layout, which cells a click selects, the item menu, the
// detector label and which items the indicator refresh reads.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "AppLogic/Actions/UserAction.h"
#include "AppLogic/Data/DataState.h"
#include "metadata/reading/MetadataDetector.h"

namespace zt::ui::gallery {

// "3 of 10 images selected"
std::string selectionCountText(std::size_t selected, std::size_t total);

// The filter buttons' flags, in header order: date, location, keyword, description.
inline constexpr int kFilterFlags[4] = {1, 2, 8, 16};

// Widths of the header's collapsible parts.
struct FilterLayout {
    int filtersWidth;     // the four filter buttons
    int spinnerPadding;   // gap before the spinner
    int clearWidth;       // the clear button
    friend bool operator==(const FilterLayout&, const FilterLayout&) = default;
};
FilterLayout filterLayout(bool switcherSelected, MetadataDetector filter);

// The hide-tagged button is off only in the pinned recently-tagged folder.
bool hideTaggedEnabled(const FolderItem* activeFolder);

// The items the grid shows: the state's list, made again from the items'
// current indicators while a filter is on (the indicators arrive after the
// state that listed the folder).
GalleryItems itemsToDisplay(const DataState& state);

// Same files in the same order (identity is the exact path).
bool sameItems(const GalleryItems& a, const GalleryItems& b);

// Click rules of the grid. `selected` holds the selected rows in ascending
// order; `row` is none for a click on empty space.
struct ClickModifiers {
    bool toggle = false;  // Ctrl
    bool extend = false;  // Shift
};
struct ClickOutcome {
    std::vector<int> deactivate;  // sent first
    std::vector<int> activate;
    std::optional<int> anchor;    // where the next Shift+click extends from
};
ClickOutcome clickOutcome(const std::vector<int>& selected, std::optional<int> row, ClickModifiers modifiers,
                          std::optional<int> anchor);

// The item menu: "People", "Relationships", "Locations" with the user's lists
// as submenus (an empty list disables its entry), then, for fewer than two
// selected cells, a separator, "Open" and "Show in Finder".
enum MenuTag { kMenuOpen = 0, kMenuShowInFinder = 1, kMenuPeople = 2, kMenuRelationships = 3, kMenuLocations = 4 };
struct MenuEntry {
    std::string title;
    int tag;
    bool separatorBefore = false;
    bool enabled = true;
    std::vector<std::string> submenu;
};
std::vector<MenuEntry> itemMenuEntries(std::size_t selectedCount, const std::vector<std::string>& people,
                                       const std::vector<std::string>& relationships,
                                       const std::vector<std::string>& locations);

// What choosing a menu entry sends: open and reveal act on the clicked item
// (none without one), the lists apply the chosen title. An unknown tag prints
// a line and sends nothing.
std::optional<UserAction> itemMenuAction(int tag, const std::string& title, const GalleryItemRef& clicked);

// The menu's lists from a state: people sorted, relationships as listed, the
// places' search texts as listed.
std::vector<std::string> sortedPeople(const PeopleData& people);
std::vector<std::string> locationTitles(const PlacesData& places);

// The bold prefix of the detector label: "Date: ", "Location: ",
// "Keywords: ", "Description: ", nothing for another flag.
std::string detectorPrefix(int flag);
// The label's left edge: kept inside the view, never left of 5.
int detectorLabelX(int x, int labelWidth, int viewWidth);

// A hovered indicator (0 date, 1 location, 2 keywords, 3 description): the
// flag whose text is shown and the analytics event; flag 0 and no event for
// another index.
struct IndicatorHover {
    int flag;
    std::string event;
};
IndicatorHover indicatorHover(int index, bool partialLocation);

// Which indicators a cell shows for the item's flags (date, location,
// keywords, description), and whether the location one is partial (bordered).
struct IndicatorVisibility {
    bool shown[4];
    bool partialLocation;
};
IndicatorVisibility indicatorVisibility(MetadataDetector flags);

// The indicator refresh a state asks for: just-written items are always read
// again; otherwise the gallery's items whose indicators are not known yet.
struct RefreshPlan {
    GalleryItems candidates;
    bool start = false;  // the spinner runs (some item is to be read)
};
RefreshPlan refreshPlan(const DataState& state);

}  // namespace zt::ui::gallery
