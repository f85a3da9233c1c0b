#pragma once
// What the free-text tagging panel shows for one state: the recognised
// values, the pop-ups of recently used values and whether it can act.
#include <optional>
#include <string>
#include <vector>

#include "AppLogic/Data/DataState.h"

namespace zt::ui {

// The value a label or pop-up stands for (its view tag).
enum class TaggingValue { date = 0, place = 1, people = 2 };

struct TaggingView {
    // Each list starts with its title item.
    std::vector<std::string> peopleItems{"People"};
    std::vector<std::string> placeItems{"Place"};
    std::vector<std::string> dateItems{"Date"};
    // For each place item after the title, its index in the recently used places.
    std::vector<int> placeIndexes;
    bool buttonsEnabled = false;
    // None: no recognition result; the input is cleared.
    std::optional<std::string> text;
    std::string dateField, locationField, peopleField;
};

TaggingView renderTagging(const DescribeData* describe, const RecentlyUsedNLTTags* recent, std::size_t selectedCount);

// The index sent for a choice in a pop-up: the item's position minus the
// title, read through the place items' own indexes.
std::optional<int> reusedIndexForChoice(TaggingValue value, int itemIndex, const std::vector<int>& placeIndexes);

}  // namespace zt::ui
