/*
 * Rules for the gallery as free functions with no state between calls: they turn store states,
 * click gestures and menu choices into text, header layout, selection changes, menu entries, user
 * actions and refresh candidates without touching widgets. clickOutcome returns the rows to
 * deactivate and activate plus the next anchor. itemMenuEntries builds menu entries whose tags
 * itemMenuAction maps back to a user action. refreshPlan picks the items whose indicators are read
 * again.
 */
#include "interface/panels/gallery/GalleryRules.h"

#include <algorithm>
#include <set>

#include "folders/tree/FolderItem.h"
#include "platform/base/PrintLine.h"
#include "tagging/places/Place.h"

namespace zt::ui::gallery {

// Always plural, e.g. 3 and 40 give "3 of 40 images selected", and 1 gives "1 of 40 images
// selected".
std::string selectionCountText(std::size_t selected, std::size_t total) {
    return std::to_string(selected) + " of " + std::to_string(total) + " images selected";
}

// Counts the kFilterFlags set in filter; e.g. two set flags give a last value of 25, while zero or
// one gives 0. With the switcher off all three values are 0.
FilterLayout filterLayout(bool switcherSelected, MetadataDetector filter) {
    if (!switcherSelected) return {0, 0, 0};
    int selected = 0;
    for (int flag : kFilterFlags)
        if (filter.contains(MetadataDetector(flag))) ++selected;
    // One selected filter is cleared by clicking it again: no clear button.
    return {98, 8, selected > 1 ? 25 : 0};
}

// No active folder counts as enabled; only folderTypeInt 1 disables the button.
bool hideTaggedEnabled(const FolderItem* activeFolder) {
    return !activeFolder || activeFolder->folderTypeInt != 1;
}

// An empty global filter reuses the state's precomputed list; any filter recomputes it from
// globalImages and gallery.
GalleryItems itemsToDisplay(const DataState& state) {
    if (state.globalImages->filter.isEmpty()) return state.displayedGalleryItems;
    return computeDisplayedGalleryItems(*state.globalImages, *state.gallery);
}

// Order matters; two entries match when they are the same pointer (both null included) or both are
// non-null with equal imageUrl.
bool sameItems(const GalleryItems& a, const GalleryItems& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && !(a[i] && b[i] && a[i]->imageUrl == b[i]->imageUrl)) return false;
    return true;
}

// Example: with {2,5} selected, a plain click on 5 deactivates 2, activates nothing and sets the
// anchor to 5; with {4} selected and anchor 3, Shift+click on 6 activates 3, 5 and 6 and keeps
// anchor 3.
ClickOutcome clickOutcome(const std::vector<int>& selected, std::optional<int> row, ClickModifiers modifiers,
                          std::optional<int> anchor) {
    ClickOutcome out;
    const std::set<int> current(selected.begin(), selected.end());
    if (!row) {
        // Empty space: a plain click clears the selection; with a modifier nothing changes.
        if (!modifiers.toggle && !modifiers.extend) out.deactivate = selected;
        out.anchor = anchor;
        return out;
    }
    const int r = *row;
    // Extend is checked before toggle, so Shift wins when both are held; Shift with no anchor
    // falls through to the toggle or plain-click rules.
    if (modifiers.extend && anchor) {
        // Shift adds the run from the anchor to the clicked cell.
        for (int i = std::min(*anchor, r); i <= std::max(*anchor, r); ++i)
            if (!current.count(i)) out.activate.push_back(i);
        out.anchor = anchor;
        return out;
    }
    if (modifiers.toggle) {
        if (current.count(r))
            out.deactivate.push_back(r);
        else
            out.activate.push_back(r);
        out.anchor = r;
        return out;
    }
    // Plain click: the clicked cell alone stays selected.
    for (int s : selected)
        if (s != r) out.deactivate.push_back(s);
    if (!current.count(r)) out.activate.push_back(r);
    out.anchor = r;
    return out;
}

// The three list entries always come first, in this order; Open and Show in Finder follow only for
// fewer than two selected items, with a separator before Open.
std::vector<MenuEntry> itemMenuEntries(std::size_t selectedCount, const std::vector<std::string>& people,
                                       const std::vector<std::string>& relationships,
                                       const std::vector<std::string>& locations) {
    auto entry = [](std::string title, int tag, bool separatorBefore) {
        MenuEntry made;
        made.title = std::move(title);
        made.tag = tag;
        made.separatorBefore = separatorBefore;
        return made;
    };
    auto listEntry = [&](std::string title, int tag, const std::vector<std::string>& list) {
        MenuEntry made = entry(std::move(title), tag, false);
        made.submenu = list;
        // An empty list has nothing to apply: choosing the entry would write its own title.
        made.enabled = !list.empty();
        return made;
    };
    std::vector<MenuEntry> entries{listEntry("People", kMenuPeople, people),
                                   listEntry("Relationships", kMenuRelationships, relationships),
                                   listEntry("Locations", kMenuLocations, locations)};
    if (selectedCount < 2) {
        entries.push_back(entry("Open", kMenuOpen, true));
        entries.push_back(entry("Show in Finder", kMenuShowInFinder, false));
    }
    return entries;
}

// Open and Show in Finder need a clicked item; the list tags pass the chosen title on as the value
// to apply.
std::optional<UserAction> itemMenuAction(int tag, const std::string& title, const GalleryItemRef& clicked) {
    switch (tag) {
    case kMenuOpen:
        if (!clicked) return std::nullopt;
        return UserAction(UserAction::gallery{GalleryUserAction::openItemInDefaultApp{clicked}});
    case kMenuShowInFinder:
        if (!clicked) return std::nullopt;
        return UserAction(UserAction::gallery{GalleryUserAction::showItemInFinder{clicked}});
    case kMenuPeople:
        return UserAction(UserAction::tagging{TaggingUserAction::applyPeople{title}});
    case kMenuRelationships:
        return UserAction(UserAction::tagging{TaggingUserAction::applyRelationship{title}});
    case kMenuLocations:
        return UserAction(UserAction::tagging{TaggingUserAction::applyLocation{title}});
    default:
        printLine("Failed to determinate user action in gallery item menu. Unsupported tag found");
        return std::nullopt;
    }
}

// Sorts a copy with std::string's operator<, so the order is byte-wise and case-sensitive.
std::vector<std::string> sortedPeople(const PeopleData& people) {
    std::vector<std::string> sorted = people.people;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Null places are skipped, so there can be fewer titles than places.
std::vector<std::string> locationTitles(const PlacesData& places) {
    std::vector<std::string> titles;
    titles.reserve(places.places.size());
    for (const auto& place : places.places)
        if (place) titles.push_back(place->searchText);
    return titles;
}

// Flags 2 and 4 share one prefix; any other flag gives an empty prefix.
std::string detectorPrefix(int flag) {
    switch (flag) {
    case 1: return "Date: ";
    case 2:
    case 4: return "Location: ";
    case 8: return "Keywords: ";
    case 16: return "Description: ";
    default: return "";
    }
}

// Shifts the label left until its right edge fits, then keeps it at least 5 in; e.g. x 380, width
// 100, view 400 gives 300, and a label wider than the view gives 5.
int detectorLabelX(int x, int labelWidth, int viewWidth) {
    if (x + labelWidth > viewWidth) x = viewWidth - labelWidth;
    return std::max(5, x);
}

// Only index 1 depends on partialLocation, choosing flag 4 or flag 2.
IndicatorHover indicatorHover(int index, bool partialLocation) {
    switch (index) {
    case 0: return {1, "Detectors-Date"};
    case 1: return partialLocation ? IndicatorHover{4, "Detectors-PartialLocation"}
                                   : IndicatorHover{2, "Detectors-FullLocation"};
    case 2: return {8, "Detectors-Keywords"};
    case 3: return {16, "Detectors-Description"};
    default: return {0, ""};
    }
}

// The location indicator shows for either location flag; the second value says whether the
// location is partial.
IndicatorVisibility indicatorVisibility(MetadataDetector flags) {
    const auto has = [&](MetadataDetector f) { return flags.contains(f); };
    return {{has(MetadataDetector::date), has(MetadataDetector::fullLocation) || has(MetadataDetector::partialLocation),
             has(MetadataDetector::keyword), has(MetadataDetector::describe)},
            has(MetadataDetector::partialLocation)};
}

// Just-updated items take precedence and always start a refresh; otherwise the candidates are
// non-null items whose metadataDetectors tests false, and an empty list means no start.
RefreshPlan refreshPlan(const DataState& state) {
    RefreshPlan plan;
    const auto& justUpdated = state.active->justUpdatedGalleryItems;
    if (!justUpdated.empty()) {
        plan.candidates.assign(justUpdated.begin(), justUpdated.end());
        plan.start = true;
        return plan;
    }
    for (const auto& item : state.gallery->items)
        if (item && !item->metadataDetectors) plan.candidates.push_back(item);
    plan.start = !plan.candidates.empty();
    return plan;
}

}  // namespace zt::ui::gallery
