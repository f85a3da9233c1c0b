/*
 * Builds what the tagging panel shows from the current recognition result and the recently used
 * tags, and maps a pop-up choice back to the index of the recent value it stands for.
 * renderTagging fills the pop-up lists only when at least one image is selected.
 * reusedIndexForChoice relies on the placeIndexes recorded by renderTagging, because places
 * without an address are skipped, so pop-up positions and recent-place positions can differ.
 */
#include "interface/panels/languagetagging/TaggingRender.h"

#include <memory>

#include "AppLogic/Storage/RecentlyUsedNLTTags.h"
#include "tagging/places/Place.h"

namespace zt::ui {

namespace {

// Puts a comma and a space between names, with none before the first; {"a","b"} gives "a, b", and
// an empty list gives an empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

}  // namespace

TaggingView renderTagging(const DescribeData* describe, const RecentlyUsedNLTTags* recent, std::size_t selectedCount) {
    TaggingView view;
    if (selectedCount > 0 && recent) {
        for (const auto& names : recent->people) view.peopleItems.push_back(joined(names));
        for (std::size_t i = 0; i < recent->places.size(); ++i) {
            const auto& place = recent->places[i];
            if (!place || !place->location) continue;
            auto address = place->location->address();
            if (!address) continue;
            view.placeItems.push_back(*address);
            view.placeIndexes.push_back(static_cast<int>(i));
        }
        for (const auto& date : recent->dates) view.dateItems.push_back(mediumDateText(date));
    }
    view.buttonsEnabled = selectedCount > 0;
    if (describe) {
        view.text = describe->text;
        view.dateField = describe->formattedDate().value_or("");
        view.locationField = describe->place ? describe->place->searchText : "";
        view.peopleField = describe->people ? joined(*describe->people) : "";
    }
    return view;
}

std::optional<int> reusedIndexForChoice(TaggingValue value, int itemIndex, const std::vector<int>& placeIndexes) {
    // Example: with placeIndexes {0, 2}, where recent place 1 had no address, choosing item 2
    // gives slot 1 and index 2. A place title item (index 0) falls through to the last line and
    // gives -1, as any title does.
    if (value == TaggingValue::place && itemIndex >= 1) {
        const auto slot = static_cast<std::size_t>(itemIndex - 1);
        if (slot < placeIndexes.size()) return placeIndexes[slot];
        return std::nullopt;
    }
    return itemIndex - 1;
}

}  // namespace zt::ui
