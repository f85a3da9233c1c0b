/*
 * Table-driven tests pin down the gallery panel's pure rules: filter-button layout, click
 * selection, item context menus and their actions, detector labels and indicators, the header
 * text, which items need a metadata read, and which items the filter displays. Most tests loop
 * over a case array and tag each failing expectation with the case's inputs or name. stateWith
 * builds a DataState in which only the gallery items, the filter and the just-updated set vary, so
 * refresh and display rules run against real state objects.
 */
#include <gtest/gtest.h>

#include "AppLogic/Actions/ActionPrinter.h"
#include "folders/tree/FolderItem.h"
#include "interface/panels/gallery/GalleryRules.h"

namespace zt::ui::gallery {
namespace {

// Per these cases, the third field becomes 25 for 1|8 and for 31, but stays 0 for no flag, one
// flag or 2|4. Turning the switcher off zeroes every field.
TEST(GalleryRules, FilterLayoutFollowsTheSwitcherAndTheNumberOfFilters) {
    struct Case {
        bool switcher;
        int filter;
        FilterLayout expected;
    };
    const Case cases[] = {
        {true, 0, {98, 8, 0}},
        {true, 1, {98, 8, 0}},   // one filter: clicking it again clears it
        {true, 1 | 8, {98, 8, 25}},
        {true, 2 | 4, {98, 8, 0}},  // partial location has no button of its own
        {true, 31, {98, 8, 25}},
        {false, 1 | 8, {0, 0, 0}},
    };
    // Streaming the switcher and filter into the failure message shows which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(filterLayout(c.switcher, MetadataDetector(c.filter)), c.expected) << c.switcher << " " << c.filter;
}

TEST(GalleryRules, ClickRules) {
    // Each case gives the selection and anchor before the click, the clicked row (none for empty
    // space) and the modifiers, then the expected rows to deselect, rows to select and the next
    // anchor.
    struct Case {
        const char* name;
        std::vector<int> selected;
        std::optional<int> row;
        ClickModifiers modifiers;
        std::optional<int> anchor;
        std::vector<int> deactivate, activate;
        std::optional<int> nextAnchor;
    };
    // Take shift from anchor 2 to row 5 with {2} selected: rows 3 to 5 are added and the anchor
    // stays 2. A plain click on an already selected row drops the other rows, adds nothing and
    // moves the anchor to that row.
    const Case cases[] = {
        {"plain click on an unselected cell", {1, 4}, 2, {}, 1, {1, 4}, {2}, 2},
        {"re-click on the only selected cell", {2}, 2, {}, 2, {}, {}, 2},
        {"plain click on one of several selected", {1, 2, 4}, 2, {}, 1, {1, 4}, {}, 2},
        {"ctrl adds", {1}, 3, {true, false}, 1, {}, {3}, 3},
        {"ctrl removes", {1, 3}, 3, {true, false}, 1, {3}, {}, 3},
        {"shift extends from the anchor", {2}, 5, {false, true}, 2, {}, {3, 4, 5}, 2},
        {"shift extends backwards", {5}, 2, {false, true}, 5, {}, {2, 3, 4}, 5},
        {"shift without anchor is a plain click", {1}, 3, {false, true}, std::nullopt, {1}, {3}, 3},
        {"empty space clears", {1, 2}, std::nullopt, {}, 1, {1, 2}, {}, 1},
        {"ctrl on empty space keeps", {1, 2}, std::nullopt, {true, false}, 1, {}, {}, 1},
    };
    for (const auto& c : cases) {
        const ClickOutcome out = clickOutcome(c.selected, c.row, c.modifiers, c.anchor);
        EXPECT_EQ(out.deactivate, c.deactivate) << c.name;
        EXPECT_EQ(out.activate, c.activate) << c.name;
        EXPECT_EQ(out.anchor, c.nextAnchor) << c.name;
    }
}

// The helper flattens each entry as an optional "| " for a separator, the title, " (off)" if
// disabled, then the submenu size. One string thus checks order, separators, enabled state and
// submenu lengths. A count of 0 or 1 yields Open and Show in Finder; a count of 2 yields only the
// three tag menus. An empty name list disables its menu.
TEST(GalleryRules, ItemMenuEntriesPerSelectionAndEmptyListsDisabled) {
    const std::vector<std::string> people{"Ann", "Bob"}, none, places{"Home"};
    auto titles = [](const std::vector<MenuEntry>& entries) {
        std::string out;
        for (const auto& e : entries)
            out += std::string(e.separatorBefore ? "| " : "") + e.title + (e.enabled ? "" : " (off)") + "[" +
                   std::to_string(e.submenu.size()) + "] ";
        return out;
    };
    EXPECT_EQ(titles(itemMenuEntries(1, people, none, places)),
              "People[2] Relationships (off)[0] Locations[1] | Open[0] Show in Finder[0] ");
    EXPECT_EQ(titles(itemMenuEntries(0, people, none, places)),
              "People[2] Relationships (off)[0] Locations[1] | Open[0] Show in Finder[0] ");
    EXPECT_EQ(titles(itemMenuEntries(2, none, none, none)),
              "People (off)[0] Relationships (off)[0] Locations (off)[0] ");
}

// Open and Show in Finder need an item and give none without one. Tag menus carry the clicked
// title as the value. An unknown tag such as 9 gives none.
TEST(GalleryRules, ItemMenuActions) {
    auto item = GalleryItem::make("/photos/a.jpg", nullptr);
    auto printed = [](const std::optional<UserAction>& a) { return a ? describe(*a) : std::string("none"); };
    EXPECT_EQ(printed(itemMenuAction(kMenuOpen, "Open", item)),
              "gallery(ZarvoTag.GalleryUserAction.openItemInDefaultApp(item: ZarvoTag.GalleryItem))");
    EXPECT_EQ(printed(itemMenuAction(kMenuShowInFinder, "Show in Finder", item)),
              "gallery(ZarvoTag.GalleryUserAction.showItemInFinder(item: ZarvoTag.GalleryItem))");
    EXPECT_EQ(printed(itemMenuAction(kMenuOpen, "Open", nullptr)), "none");
    EXPECT_EQ(printed(itemMenuAction(kMenuPeople, "Ann", item)),
              "tagging(ZarvoTag.TaggingUserAction.applyPeople(people: \"Ann\"))");
    EXPECT_EQ(printed(itemMenuAction(kMenuRelationships, "Mother", item)),
              "tagging(ZarvoTag.TaggingUserAction.applyRelationship(relationship: \"Mother\"))");
    EXPECT_EQ(printed(itemMenuAction(kMenuLocations, "Home", item)),
              "tagging(ZarvoTag.TaggingUserAction.applyLocation(name: \"Home\"))");
    EXPECT_EQ(printed(itemMenuAction(9, "x", item)), "none");
}

TEST(GalleryRules, DetectorLabelTextAndPlace) {
    EXPECT_EQ(detectorPrefix(1), "Date: ");
    EXPECT_EQ(detectorPrefix(2), "Location: ");
    EXPECT_EQ(detectorPrefix(4), "Location: ");
    EXPECT_EQ(detectorPrefix(8), "Keywords: ");
    EXPECT_EQ(detectorPrefix(16), "Description: ");
    // A value with two flags, such as 3, has no prefix.
    EXPECT_EQ(detectorPrefix(3), "");
    // With a first argument of 380 and a width of 50, the label overruns 400 and is pulled back to
    // 400 - 50 = 350. The result never drops below 5, even when the label is wider than the view.
    EXPECT_EQ(detectorLabelX(100, 50, 400), 100);
    EXPECT_EQ(detectorLabelX(380, 50, 400), 350);  // moved left to fit
    EXPECT_EQ(detectorLabelX(2, 50, 400), 5);
    EXPECT_EQ(detectorLabelX(100, 600, 400), 5);  // wider than the view: never left of 5
}

TEST(GalleryRules, IndicatorsAndTheirHover) {
    // With 2|4|16, only slots 1 and 3 are shown, and partialLocation is set.
    const auto v = indicatorVisibility(MetadataDetector(2 | 4 | 16));
    EXPECT_FALSE(v.shown[0]);
    EXPECT_TRUE(v.shown[1]);
    EXPECT_FALSE(v.shown[2]);
    EXPECT_TRUE(v.shown[3]);
    EXPECT_TRUE(v.partialLocation);
    // Slot 1 maps to flag 4 and the partial event when the second argument is true, and to the
    // full-location event otherwise. Slot 4 is past the last slot and yields flag 0 with an empty
    // event.
    EXPECT_EQ(indicatorHover(1, true).flag, 4);
    EXPECT_EQ(indicatorHover(1, true).event, "Detectors-PartialLocation");
    EXPECT_EQ(indicatorHover(1, false).event, "Detectors-FullLocation");
    EXPECT_EQ(indicatorHover(0, false).event, "Detectors-Date");
    EXPECT_EQ(indicatorHover(2, false).flag, 8);
    EXPECT_EQ(indicatorHover(3, false).event, "Detectors-Description");
    EXPECT_EQ(indicatorHover(4, false).flag, 0);
    EXPECT_EQ(indicatorHover(4, false).event, "");
}

TEST(GalleryRules, HeaderLineAndHideTagged) {
    EXPECT_EQ(selectionCountText(3, 10), "3 of 10 images selected");
    // A null folder allows hiding tagged items, and so does a default folder; a folder whose
    // folderTypeInt is 1 does not.
    EXPECT_TRUE(hideTaggedEnabled(nullptr));
    FolderItem regular, recent;
    recent.folderTypeInt = 1;
    EXPECT_TRUE(hideTaggedEnabled(&regular));
    EXPECT_FALSE(hideTaggedEnabled(&recent));
}

// Every other part of the state is a default or empty object, so each test changes one input at a
// time.
DataState stateWith(GalleryItems items, MetadataDetector filter, GalleryItemSet justUpdated = {}) {
    return DataState(std::make_shared<const FoldersData>(), std::make_shared<const GalleryData>(std::move(items)),
                     std::make_shared<const GlobalImagesData>(false, filter, GalleryItemSet{}),
                     std::make_shared<const ActiveData>(nullptr, GalleryItemSet{}, nullptr, nullptr, nullptr,
                                                        std::move(justUpdated)),
                     std::make_shared<const PlacesData>(), std::make_shared<const PeopleData>(),
                     SettingsData::defaults());
}

TEST(GalleryRules, RefreshReadsUnknownItemsOrJustWrittenOnes) {
    auto known = GalleryItem::make("/p/known.jpg", nullptr), unknown = GalleryItem::make("/p/unknown.jpg", nullptr);
    // Items whose detectors were never set count as unread and become candidates, while an empty
    // detector value counts as read. start follows whether any candidate exists.
    known->metadataDetectors = MetadataDetector::date;
    auto plan = refreshPlan(stateWith({known, unknown}, {}));
    ASSERT_EQ(plan.candidates.size(), 1u);
    EXPECT_EQ(plan.candidates[0], unknown);
    EXPECT_TRUE(plan.start);

    unknown->metadataDetectors = MetadataDetector();  // read, nothing found
    plan = refreshPlan(stateWith({known, unknown}, {}));
    EXPECT_TRUE(plan.candidates.empty());
    EXPECT_FALSE(plan.start);

    GalleryItemSet written;
    written.insert(known);
    // An item in the just-updated set is read again even though its detectors are known.
    plan = refreshPlan(stateWith({known, unknown}, {}, written));
    ASSERT_EQ(plan.candidates.size(), 1u);
    EXPECT_EQ(plan.candidates[0], known);  // read again although known
    EXPECT_TRUE(plan.start);
}

TEST(GalleryRules, AFilteredListIsMadeAgainFromTheIndicatorsThatArrived) {
    auto a = GalleryItem::make("/p/a.jpg", nullptr), b = GalleryItem::make("/p/b.jpg", nullptr);
    // The state is built before any detectors arrive. Mutating the shared items afterwards and
    // calling itemsToDisplay recomputes the list without rebuilding the state.
    DataState state = stateWith({a, b}, MetadataDetector::date);
    EXPECT_TRUE(state.displayedGalleryItems.empty());  // nothing known yet: all hidden
    a->metadataDetectors = MetadataDetector();
    b->metadataDetectors = MetadataDetector::date;
    // Under the date filter, a (nothing found) stays and b (date found) is dropped.
    const GalleryItems shown = itemsToDisplay(state);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], a);
    // Identity is the exact path: letter case makes another file.
    EXPECT_FALSE(sameItems({GalleryItem::make("/p/IMG.jpg", nullptr)}, {GalleryItem::make("/p/img.JPG", nullptr)}));
    // A fresh item with the same exact path counts as the same item as a.
    EXPECT_TRUE(sameItems({GalleryItem::make("/p/a.jpg", nullptr)}, {a}));
}

}  // namespace
}  // namespace zt::ui::gallery
