#pragma once
// The folder part of the data state: the sidebar's roots and the roots shown
// but not selectable. Changed in place by the data reducer; main thread only.
#include <memory>
#include <vector>

#include "folders/tree/FolderItem.h"

namespace zt {

class FoldersData {
public:
    using Items = std::vector<std::shared_ptr<FolderItem>>;

    FoldersData() = default;
    FoldersData(Items items, Items disabledItems)
        : items(std::move(items)), disabledItems(std::move(disabledItems)) {}

    Items items;
    Items disabledItems;

    // The initial state from the default database: stale "RECENTLY TAGGED"
    // and master records removed, the fixed records made on a first start,
    // the master record rebuilt from the sibling's settings. When the database
    // cannot be used, the same entries are built in memory after one line.
    static std::shared_ptr<FoldersData> loadFromRealm();

    static void sortByOrderAndTitle(Items& items) { zt::sortByOrderAndTitle(items); }

    void disableItem(FolderType type);
    void enableItem(FolderType type);
    bool isItemDisabled(FolderType type) const;

    // Re-lists every loaded item, depth first; unexpanded subtrees are skipped.
    static void reloadLoadedItems(const Items& items);

    // The branch of the first master entry down to `target`; empty without one.
    Items masterFolderBranch(const FolderItem& target) const;
};

}  // namespace zt
