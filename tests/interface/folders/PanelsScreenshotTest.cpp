// Draws the toolbar, the folders sidebar with a few folders and the settings
// panel side by side and keeps the picture in the build folder
// (screenshots/sidebar-and-settings.png) for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>

#include "interface/panels/folders/FolderModel.h"
#include "interface/panels/folders/FoldersPanel.h"
#include "interface/panels/settings/SettingsPanel.h"
#include "interface/panels/toolbar/ToolbarPanel.h"
#include "tests/folders/tree/TestEnvironment.h"
#include "tests/interface/folders/PanelRecorder.h"

namespace zt::ui {
namespace {

namespace fs = std::filesystem;

// Creates the folder on disk and a FolderItem for it, with the title taken from the folder name.
std::shared_ptr<FolderItem> folder(const fs::path& root, const std::string& name, bool pinned, std::int64_t order,
                                   FolderSort sort = FolderSort::none) {
    auto item = std::make_shared<FolderItem>();
    fs::create_directories(root / name);
    item->path = (root / name).string();
    item->title = name;
    item->isPinned = pinned;
    item->order = order;
    item->realmBacked = true;
    item->sorting = static_cast<std::int64_t>(sort);
    return item;
}

TEST(PanelsScreenshot, SidebarToolbarAndSettings) {
    testing::TestEnvironment home{"screenshot"};
    const fs::path root = home.root() / "Pictures";
    // Holidays 2019 gets three sub-folders, so opening it later loads exactly three children.
    for (const char* sub : {"Holidays 2019/Crete", "Holidays 2019/Lisbon", "Holidays 2019/Rome", "Family/2018"})
        fs::create_directories(root / sub);

    // The entry has no path and no folder on disk.
    auto recent = std::make_shared<FolderItem>();
    recent->title = "RECENTLY TAGGED";
    recent->isPinned = true;
    recent->folderTypeInt = 1;
    auto desktop = folder(home.home(), "Desktop", true, -2);
    desktop->title = "DESKTOP FOLDER";
    auto master = std::make_shared<FolderItem>();
    master->title = "Photo Library";
    master->isPinned = true;
    master->order = -1;
    master->folderTypeInt = 2;
    auto holidays = folder(root, "Holidays 2019", false, 0);
    auto family = folder(root, "Family", false, 0, FolderSort::fileName);
    auto scans = folder(root, "Scans", false, 0);
    auto folders = std::make_shared<const FoldersData>(
        FoldersData::Items{recent, desktop, master, family, holidays, scans}, FoldersData::Items{recent});

    testing::PanelRecorder harness(testing::makeDataState(folders));
    InterfaceState interface = initialInterfaceState();
    // The main window state shows the settings scene, so the settings panel has its content to
    // draw.
    interface.mainWindow = std::make_shared<const WindowInterface>(UIScene::settings, false, std::nullopt);
    harness.showInterface(interface);

    QWidget window;
    window.setWindowTitle("ZarvoTag");
    // Zero margins and spacing: the toolbar sits above a row holding the 250-pixel sidebar and the
    // settings panel, which takes the remaining width.
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* toolbar = new ToolbarPanel(harness.environment, &window);
    column->addWidget(toolbar);
    auto* row = new QHBoxLayout;
    auto* sidebar = new FoldersPanel(harness.environment, &window);
    sidebar->setFixedWidth(250);
    row->addWidget(sidebar);
    row->addWidget(new SettingsPanel(harness.environment, &window), 1);
    column->addLayout(row, 1);
    window.resize(1000, 620);
    window.show();
    // Runs the work the panels queued while they were built and shown.
    harness.mainQueue.drain();

    // Holidays open, Crete sorted by capture date and active.
    auto& view = *sidebar->foldersList();
    auto& model = *sidebar->folderModel();
    QApplication::processEvents();
    // Expanding loads Holidays' children from disk; the assertion below needs that load to have
    // happened.
    view.expand(model.indexOf(*holidays));
    QApplication::processEvents();
    ASSERT_EQ(holidays->childItems.size(), 3u);
    // The sort is changed on the item itself, and the state below makes that child active, so it
    // is drawn selected with the capture-date sort.
    holidays->childItems.at(0)->sorting = static_cast<std::int64_t>(FolderSort::exifDate);
    harness.showState(testing::makeDataState(folders, std::make_shared<const ActiveData>(holidays->childItems.at(0))));
    // Several passes, so events posted while earlier ones were handled also run before the grab.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();

    // ZT_BINARY_DIR comes from the build, so the picture lands in the build folder.
    const fs::path out = fs::path(ZT_BINARY_DIR) / "screenshots";
    fs::create_directories(out);
    const QString file = QString::fromStdString((out / "sidebar-and-settings.png").string());
    // grab() renders the whole window offscreen; save() returns false if the file cannot be
    // written, which fails the test.
    ASSERT_TRUE(window.grab().save(file));
    // A valid selection shows that the active child got a row after Holidays was opened.
    EXPECT_TRUE(view.selectedRow().isValid());
}

}  // namespace
}  // namespace zt::ui
