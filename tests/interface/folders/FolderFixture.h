#pragma once
// A small folder tree on disk and the folder list of a sidebar over it:
// "RECENTLY TAGGED" (disabled), "DESKTOP FOLDER" (pinned, one sub-folder),
// then the user's roots "Alpha" (2019 with March, 2020, a hidden folder and a
// file) and "Empty" (a file only).
#include <filesystem>
#include <fstream>
#include <memory>

#include "folders/tree/FoldersData.h"
#include "platform/fakes/TempFolder.h"

namespace zt::testing {

struct FolderFixture {
    TempFolder temp{"zt-folders-panel"};
    std::shared_ptr<FolderItem> recentlyTagged = std::make_shared<FolderItem>();
    std::shared_ptr<FolderItem> desktop = std::make_shared<FolderItem>();
    std::shared_ptr<FolderItem> alpha = std::make_shared<FolderItem>();
    std::shared_ptr<FolderItem> empty = std::make_shared<FolderItem>();

    FolderFixture() {
        namespace fs = std::filesystem;
        for (const char* folder : {"Desktop/Shots", "Alpha/2019/March", "Alpha/2020", "Alpha/.hidden", "Empty"})
            fs::create_directories(temp / folder);
        std::ofstream(temp / "Alpha" / "file.jpg") << "x";
        std::ofstream(temp / "Empty" / "file.jpg") << "x";

        recentlyTagged->title = "RECENTLY TAGGED";
        recentlyTagged->isPinned = true;
        recentlyTagged->order = -3;
        recentlyTagged->folderTypeInt = 1;
        recentlyTagged->realmBacked = true;
        root(*desktop, "Desktop", true, -2);
        desktop->title = "DESKTOP FOLDER";
        root(*alpha, "Alpha", false, 0);
        root(*empty, "Empty", false, 0);
    }

    void root(FolderItem& item, const std::string& name, bool pinned, std::int64_t order) {
        item.path = (temp / name).string();
        item.title = name;
        item.isPinned = pinned;
        item.order = order;
        item.realmBacked = true;
    }

    std::shared_ptr<const FoldersData> folders() const {
        return std::make_shared<const FoldersData>(FoldersData::Items{recentlyTagged, desktop, alpha, empty},
                                                   FoldersData::Items{recentlyTagged});
    }
};

}  // namespace zt::testing
