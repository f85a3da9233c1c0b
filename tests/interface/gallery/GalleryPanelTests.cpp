#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTextDocument>
#include <QToolButton>
#include <QWindow>

#include <atomic>
#include <fstream>
#include <set>
#include <chrono>
#include <random>
#include <thread>

#include "interface/controls/base/Buttons.h"
#include "interface/controls/base/CollectionViews.h"
#include "interface/panels/gallery/GalleryCell.h"
#include "interface/panels/gallery/GalleryControls.h"
#include "platform/fakes/TempFolder.h"
#include "platform/vips/VipsThumbnailRenderer.h"
#include "tests/interface/gallery/GalleryTestSupport.h"

namespace zt::ui::test {
namespace {

// A click, then what the store answered drawn (the panel draws after the event).
template <class... Args>
void clickAndDraw(Args&&... args) {
    QTest::mouseClick(std::forward<Args>(args)...);
    QApplication::processEvents();
}

QPoint centreOf(GalleryPanel& panel, int row) {
    return panel.grid()->visualRect(panel.model()->index(row)).center();
}

void click(GalleryPanel& panel, int row, Qt::KeyboardModifiers mods = {}) {
    clickAndDraw(panel.grid()->viewport(), Qt::LeftButton, mods, centreOf(panel, row));
}

template <class T>
T* child(QWidget& panel, const char* name) {
    T* found = dynamic_cast<T*>(panel.findChild<QWidget*>(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(GalleryPanel, ClicksSendTheSelectionRulesAndTheGridShowsTheStoresSelection) {
    Harness h;
    GalleryPanel panel(h.env);
    showPanel(panel);
    h.open(Harness::makeItems({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}));
    ASSERT_EQ(panel.model()->rowCount(), 5);

    click(panel, 1);
    click(panel, 1);                          // re-click on the only selected cell: nothing
    click(panel, 3, Qt::ControlModifier);     // add
    click(panel, 4, Qt::ShiftModifier);       // extend from d
    click(panel, 1, Qt::ControlModifier);     // remove
    click(panel, 0);                          // alone
    EXPECT_EQ(h.performed, (std::vector<std::string>{"activate b.jpg", "activate d.jpg", "activate e.jpg",
                                                     "deactivate b.jpg", "deactivate d.jpg e.jpg", "activate a.jpg"}));
    EXPECT_EQ(h.selection(), "a.jpg");
    EXPECT_EQ(panel.grid()->selectionModel()->selectedIndexes().size(), 1);
    EXPECT_EQ(child<QLabel>(panel, "descriptionTitle")->text(), "1 of 5 images selected");
    EXPECT_TRUE(h.events.empty());  // selection sends no named event

    // A selection made elsewhere is drawn and sends nothing back.
    h.performed.clear();
    h.select({2, 4});
    EXPECT_TRUE(h.performed.empty());
    EXPECT_EQ(panel.grid()->selectionModel()->selectedIndexes().size(), 3);
    EXPECT_EQ(child<QLabel>(panel, "descriptionTitle")->text(), "3 of 5 images selected");

    // A new list (same files, new order) keeps the selection.
    auto items = h.state().gallery->items;
    std::reverse(items.begin(), items.end());
    h.interpret = false;
    GalleryItemSet selected = h.state().active->galleryItems;
    h.open(items);
    h.dispatch(DataAction::selectGalleryItems{selected});
    const auto rows = panel.grid()->selectionModel()->selectedRows();
    std::vector<std::string> shown;
    for (const auto& index : rows) shown.push_back(panel.model()->item(index.row())->imageUrl.filename().string());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"a.jpg", "c.jpg", "e.jpg"}));
    EXPECT_TRUE(h.performed.empty());
}

TEST(GalleryPanel, FiltersWorkOnlyWithAFolderAndSendTheirClicks) {
    Harness h;
    GalleryPanel panel(h.env);
    showPanel(panel);
    auto* date = child<ZVSolidColoredButton>(panel, "filterIndicatorDate");
    auto* keyword = child<ZVSolidColoredButton>(panel, "filterIndicatorKeyword");
    auto* clear = child<QToolButton>(panel, "filterClearButton");
    auto* hideTagged = child<QPushButton>(panel, "hideTaggedButton");
    EXPECT_FALSE(date->isEnabled());  // no folder
    EXPECT_TRUE(hideTagged->isEnabled());

    h.open(Harness::makeItems({"a.jpg"}));
    ASSERT_TRUE(date->isEnabled());
    clickAndDraw(date, Qt::LeftButton);
    EXPECT_TRUE(date->isSelected());
    EXPECT_EQ(clear->maximumWidth(), 0);  // one filter: no clear button
    clickAndDraw(keyword, Qt::LeftButton);
    EXPECT_EQ(clear->maximumWidth(), 25);
    EXPECT_EQ(h.state().globalImages->filter.rawValue(), 9);
    clickAndDraw(clear, Qt::LeftButton);
    EXPECT_EQ(h.state().globalImages->filter.rawValue(), 0);
    EXPECT_FALSE(date->isSelected());

    clickAndDraw(child<ZVSwitcherButton>(panel, "filterSwitcherButton"), Qt::LeftButton);
    EXPECT_EQ(child<QWidget>(panel, "filtersStackView")->maximumWidth(), 0);
    EXPECT_EQ(child<QWidget>(panel, "spinnerPadding")->maximumWidth(), 0);

    clickAndDraw(hideTagged, Qt::LeftButton);
    EXPECT_FALSE(hideTagged->isChecked());  // the state decides, and nothing changed it here

    EXPECT_EQ(h.events, (std::vector<std::string>{"MetaDataDetector-FilterButtonTapped",
                                                  "MetaDataDetector-FilterButtonTapped", "MetaDataDetector-Clear",
                                                  "MetaDataDetector-Switched", "Gallery_HideTagged"}));
    EXPECT_EQ(h.performed.back(), "gallery(ZarvoTag.GalleryUserAction.didClickHideTaggedButton)");

    // The recently-tagged folder cannot hide its tagged images.
    auto recent = std::make_shared<FolderItem>();
    recent->folderTypeInt = 1;
    h.open(Harness::makeItems({"a.jpg"}), recent);
    EXPECT_FALSE(hideTagged->isEnabled());
    h.open({}, nullptr);
    EXPECT_FALSE(date->isEnabled());
}

// The four filter tiles have rounded corners: a corner pixel is not the
// tile's colour.
TEST(GalleryPanel, FilterButtonsAreRoundedTiles) {
    Harness h;
    GalleryPanel panel(h.env);
    showPanel(panel);
    for (const char* name : {"filterIndicatorDate", "filterIndicatorLocation", "filterIndicatorKeyword",
                             "filterIndicatorDescription"}) {
        auto* button = child<ZVSolidColoredButton>(panel, name);
        const QImage drawn = button->grab().toImage();
        const QColor middle = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
        EXPECT_NE(drawn.pixelColor(0, 0), middle) << name;
        EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, 0), middle) << name;
    }
}

TEST(GalleryPanel, ItemMenuSelectsTheClickedItemAndOffersEntriesPerSelection) {
    Harness h;
    GalleryPanel::Options options;
    int sounds = 0;
    options.playConfirmationSound = [&] { ++sounds; };
    GalleryPanel panel(h.env, options);
    showPanel(panel);
    h.open(Harness::makeItems({"a.jpg", "b.jpg", "c.jpg"}), std::make_shared<FolderItem>(), {},
           std::make_shared<const PeopleData>(std::vector<std::string>{"Zoe", "Ann"}));
    h.select({0, 1});
    h.performed.clear();

    std::unique_ptr<QMenu> menu(panel.itemMenu(2));
    ASSERT_TRUE(menu);
    EXPECT_EQ(h.performed, (std::vector<std::string>{"deactivate a.jpg b.jpg", "activate c.jpg"}));
    QStringList titles;
    for (QAction* action : menu->actions()) titles << (action->isSeparator() ? "|" : action->text());
    EXPECT_EQ(titles.join(","), "People,Relationships,Locations,|,Open,Show in Finder");
    QMenu* people = menu->actions()[0]->menu();
    ASSERT_NE(people, nullptr);
    EXPECT_EQ(people->actions()[0]->text(), "Ann");  // sorted
    EXPECT_FALSE(menu->actions()[1]->isEnabled());   // no relationships: nothing to apply

    h.performed.clear();
    people->actions()[1]->trigger();
    menu->actions()[5]->trigger();
    EXPECT_EQ(h.performed, (std::vector<std::string>{"tagging(ZarvoTag.TaggingUserAction.applyPeople(people: \"Zoe\"))",
                                                     "gallery(ZarvoTag.GalleryUserAction.showItemInFinder(item: "
                                                     "ZarvoTag.GalleryItem))"}));
    EXPECT_EQ(sounds, 2);

    // Right click inside a selection of two keeps it: no open or reveal.
    h.select({0});
    h.performed.clear();
    menu.reset(panel.itemMenu(0));
    EXPECT_EQ(h.performed, (std::vector<std::string>{"activate a.jpg"}));
    EXPECT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(panel.itemMenu(std::nullopt), nullptr);
}

// Names from a list and from a file are shown as they are: "&" is no
// shortcut mark in a menu, a file name is no markup in the hover label.
TEST(GalleryPanel, NamesFromListsAndFilesAreShownAsTheyAre) {
    Harness h;
    GalleryPanel panel(h.env);
    showPanel(panel);
    const std::string marked = "<font color=red size=6>RED.jpg";
    h.open(Harness::makeItems({marked, "b.jpg"}), std::make_shared<FolderItem>(), {},
           std::make_shared<const PeopleData>(std::vector<std::string>{"Tom & Jerry", "AT&T Crew"}));
    std::unique_ptr<QMenu> menu(panel.itemMenu(0));
    ASSERT_TRUE(menu);
    QMenu* people = menu->actions()[0]->menu();
    ASSERT_NE(people, nullptr);
    QStringList shown;
    for (QAction* action : people->actions()) shown << action->iconText();  // the text drawn, marks taken out
    EXPECT_EQ(shown, (QStringList{"AT&T Crew", "Tom & Jerry"}));
    h.performed.clear();
    people->actions()[1]->trigger();
    EXPECT_EQ(h.performed, (std::vector<std::string>{"tagging(ZarvoTag.TaggingUserAction.applyPeople(people: \"Tom & Jerry\"))"}));

    QTextDocument hover;
    hover.setHtml(panel.model()->index(panel.model()->rowOf(h.state().gallery->items[0]->imageUrl))
                      .data(Qt::ToolTipRole)
                      .toString());
    EXPECT_EQ(hover.toPlainText().toStdString(), marked);
}

TEST(GalleryPanel, HoveringAnIndicatorShowsItsTextUntilTheGridScrolls) {
    Harness h;
    GalleryPanel panel(h.env);
    showPanel(panel, {700, 500});
    std::vector<std::string> files;
    for (int i = 0; i < 30; ++i) files.push_back("p" + std::to_string(i) + ".jpg");
    auto items = Harness::makeItems(files);
    items[0]->metadataDetectors = MetadataDetector(1 | 4);
    items[0]->metadataDetectorsDescriptions[MetadataDetector::date] = "4 Jul 2019";
    h.open(items);
    auto* view = panel.grid();
    const QRect cell = view->visualRect(panel.model()->index(0));
    const auto dots = indicatorRects(cell, gallery::indicatorVisibility(*items[0]->metadataDetectors));
    auto move = [&](QPoint at) {
        QMouseEvent event(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    };
    QLabel* label = panel.descriptionPanelLabel();
    move(dots[0].center());
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(label->text().contains("Date: ")) << label->text().toStdString();
    EXPECT_TRUE(label->text().contains("4 Jul 2019"));
    move(dots[0].center() + QPoint(1, 0));  // same dot: no second event
    move(dots[1].center());                 // partial location, no text stored
    EXPECT_EQ(h.events, (std::vector<std::string>{"Detectors-Date", "Detectors-PartialLocation"}));
    EXPECT_TRUE(label->isVisible());

    view->verticalScrollBar()->setValue(40);
    EXPECT_FALSE(label->isVisible());
    view->verticalScrollBar()->setValue(0);
    move(dots[1].center());  // hovering again shows it again
    EXPECT_EQ(h.events.size(), 3u);
    EXPECT_TRUE(label->isVisible());
    move(cell.center() - QPoint(0, 60));
    EXPECT_FALSE(label->isVisible());
}

TEST(GalleryPanel, OnlyRowsOnScreenGetBigThumbnailsAndRowsThatLeaveDropThem) {
    Harness h;
    GalleryPanel panel(h.env);
    showPanel(panel, {700, 500});
    std::vector<std::string> files;
    for (int i = 0; i < 200; ++i) files.push_back("p" + std::to_string(i) + ".jpg");
    h.open(Harness::makeItems(files));
    QApplication::processEvents();
    const std::size_t first = panel.rowsOnScreen();
    ASSERT_GT(first, 0u);
    ASSERT_LT(first, 30u);
    auto settle = [&] {
        galleryItemThumbnailQueue().waitUntilAllOperationsAreFinished();
        galleryItemThumbnailMiniQueue().waitUntilAllOperationsAreFinished();
        h.main->drain();
        QApplication::processEvents();
    };
    settle();
    const GalleryItemRef top = panel.items()[0];
    EXPECT_TRUE(top->thumbnailBig);
    EXPECT_TRUE(top->thumbnailMini);
    EXPECT_FALSE(panel.items()[150]->thumbnailBig);
    EXPECT_FALSE(panel.items()[150]->thumbnailBigOperation);

    panel.grid()->scrollToBottom();
    QApplication::processEvents();
    settle();
    EXPECT_FALSE(top->thumbnailBig);  // scrolled away: dropped
    EXPECT_TRUE(top->thumbnailMini);  // the mini one stays
    EXPECT_TRUE(panel.items()[199]->thumbnailBig);
    EXPECT_LE(panel.model()->pixmapCount(), panel.rowsOnScreen());

    // Another caller waiting on a row's thumbnail keeps it going when the row leaves.
    panel.grid()->scrollToTop();
    QApplication::processEvents();
    settle();
    h.renderer->hold();
    panel.grid()->scrollToBottom();
    QApplication::processEvents();
    GalleryItemRef last = panel.items()[199], before = panel.items()[195];
    ASSERT_TRUE(last->thumbnailBigOperation);
    bool inspectorGotIt = false;
    last->requestThumbnailBig([&](const ImageRef&) { inspectorGotIt = true; });
    panel.grid()->scrollToTop();
    QApplication::processEvents();
    EXPECT_TRUE(last->thumbnailBigOperation);    // kept for the other caller
    EXPECT_FALSE(before->thumbnailBigOperation);  // the grid's own request was dropped
    h.renderer->release();
    settle();
    EXPECT_TRUE(inspectorGotIt);
    EXPECT_FALSE(before->thumbnailBig);
}

ImageRef flatImage(QColor colour) {
    auto image = std::make_shared<RgbaImage>();
    image->width = image->height = 4;
    image->pixels.clear();
    for (int i = 0; i < 16; ++i)
        image->pixels.insert(image->pixels.end(), {static_cast<std::uint8_t>(colour.red()),
                                                   static_cast<std::uint8_t>(colour.green()),
                                                   static_cast<std::uint8_t>(colour.blue()), 255});
    return image;
}

QColor thumbnailColour(const GalleryModel& model, int row) {
    const QPixmap pixmap = model.index(row).data(GalleryModel::ThumbnailRole).value<QPixmap>();
    return pixmap.isNull() ? QColor() : pixmap.toImage().pixelColor(0, 0);
}

// The model alone holds its items: a new list frees the old ones, and the
// marks and pixmaps they leave must not be read through them (under
// AddressSanitizer a read of a freed item fails the test).
TEST(GalleryModel, ItemsThatLeaveTakeTheirMarksAndPixmapsWithoutBeingReadOnceFreed) {
    GalleryModel model;
    {
        GalleryItems first{GalleryItem::make("/photos/broken.jpg", nullptr), GalleryItem::make("/photos/blue.jpg", nullptr)};
        first[1]->thumbnailBig = flatImage(Qt::blue);
        model.setItems(std::move(first));
    }
    model.itemUnreadable(*model.item(0));
    EXPECT_TRUE(model.index(0).data(GalleryModel::UnreadableRole).toBool());
    EXPECT_EQ(thumbnailColour(model, 1), QColor(Qt::blue));
    ASSERT_EQ(model.pixmapCount(), 1u);

    // A list without them: both items are freed while the model sorts out what stays.
    model.setItems({GalleryItem::make("/photos/other.jpg", nullptr)});
    EXPECT_EQ(model.pixmapCount(), 0u);
    EXPECT_FALSE(model.index(0).data(GalleryModel::UnreadableRole).toBool());

    // The same files listed anew are new items: tried again, drawn from their own images.
    GalleryItems again{GalleryItem::make("/photos/broken.jpg", nullptr), GalleryItem::make("/photos/blue.jpg", nullptr)};
    again[1]->thumbnailBig = flatImage(Qt::red);
    model.setItems(again);
    EXPECT_FALSE(model.index(0).data(GalleryModel::UnreadableRole).toBool());
    EXPECT_FALSE(model.isUnreadable(*again[0]));
    EXPECT_EQ(thumbnailColour(model, 1), QColor(Qt::red));
    // A new image for the same item is drawn, not the pixmap of the one it replaced.
    again[1]->thumbnailBig = flatImage(Qt::green);
    EXPECT_EQ(thumbnailColour(model, 1), QColor(Qt::green));
    // Items that stay keep their marks across a new list.
    model.itemUnreadable(*again[0]);
    model.setItems({again[0], GalleryItem::make("/photos/new.jpg", nullptr)});
    EXPECT_TRUE(model.isUnreadable(*again[0]));
}

// A file no thumbnail can be made of, among real pictures, through the real decoder.
TEST(GalleryPanel, AnUnreadableFileSaysSoAndIsNotTriedAgainWhileTheOthersGetThumbnails) {
    Harness h;
    h.renderer->real = std::make_shared<VipsThumbnailRenderer>();
    TempFolder folder("zt-gallery");
    {
        std::ofstream(folder / "broken.jpg") << "not a picture, only its name says so";
    }
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    GalleryItems items{GalleryItem::make(folder / "broken.jpg", nullptr)};
    for (int i = 0; i < 11; ++i) {
        const fs::path file = folder / ("p" + std::to_string(i) + (i % 2 ? ".png" : ".jpg"));
        ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));
        items.push_back(GalleryItem::make(file, nullptr));
    }
    for (auto& item : items) item->metadataDetectors = MetadataDetector();
    GalleryPanel panel(h.env);
    showPanel(panel, {700, 500});
    h.open(items);
    auto settle = [&] {
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            galleryItemThumbnailQueue().waitUntilAllOperationsAreFinished();
            galleryItemThumbnailMiniQueue().waitUntilAllOperationsAreFinished();
            h.main->drain();
        }
    };
    auto triesOf = [&](const std::string& name) {
        const auto asked = h.renderer->requests();
        return std::count_if(asked.begin(), asked.end(), [&](const std::string& a) { return a.rfind(name + "@", 0) == 0; });
    };
    settle();
    GalleryModel& model = *panel.model();
    const int broken = model.rowOf(folder / "broken.jpg");
    ASSERT_GE(broken, 0);
    const QModelIndex at = model.index(broken);
    EXPECT_TRUE(at.data(GalleryModel::UnreadableRole).toBool());
    EXPECT_TRUE(at.data(GalleryModel::ThumbnailRole).value<QPixmap>().isNull());
    EXPECT_EQ(triesOf("broken.jpg"), 2);  // the big and the mini thumbnail, once each
    const std::size_t shown = panel.rowsOnScreen();
    ASSERT_GT(shown, 1u);
    for (int row = 0; row < static_cast<int>(shown); ++row) {
        if (row == broken) continue;
        EXPECT_FALSE(model.index(row).data(GalleryModel::UnreadableRole).toBool()) << row;
        EXPECT_FALSE(model.index(row).data(GalleryModel::ThumbnailRole).value<QPixmap>().isNull()) << row;
    }

    // Its tile carries the glyph and the caption, not the flat fill of a tile still loading.
    const QImage tile = panel.grid()->viewport()->grab(panel.grid()->visualRect(at)).toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < tile.height(); ++y)
        for (int x = 0; x < tile.width(); ++x) colours.insert(tile.pixel(x, y));
    EXPECT_GT(colours.size(), 8u);

    // Repaints, and its row leaving the screen and coming back, try it no more.
    const std::string firstGood = model.item(broken == 0 ? 1 : 0)->imageUrl.filename().string();
    const auto goodTries = triesOf(firstGood);
    for (int i = 0; i < 3; ++i) panel.grid()->viewport()->repaint();
    panel.grid()->scrollToBottom();
    settle();
    panel.grid()->scrollToTop();
    settle();
    EXPECT_EQ(triesOf("broken.jpg"), 2);
    EXPECT_GT(triesOf(firstGood), goodTries);  // a readable row that came back is made again
    EXPECT_TRUE(at.data(GalleryModel::UnreadableRole).toBool());

    // The preview says the same instead of waiting for ever.
    h.select({broken});
    PreviewView window;
    window.resize(400, 300);
    window.show();
    window.reloadData();
    ASSERT_EQ(window.currentFile(), folder / "broken.jpg");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isUnreadable(); }, 5000));
    EXPECT_FALSE(window.hasPicture());
    window.hide();

    // Another folder, then this one listed anew: it is tried again.
    h.open({});
    GalleryItems again;
    for (const auto& item : items) again.push_back(GalleryItem::make(item->imageUrl, nullptr));
    h.open(again);
    settle();
    EXPECT_EQ(triesOf("broken.jpg"), 4);
    EXPECT_TRUE(model.index(model.rowOf(folder / "broken.jpg")).data(GalleryModel::UnreadableRole).toBool());
}

TEST(GalleryPanel, WorkerOverlayIsOneAtATimeAndTheFadeRemovesOnlyItsOwn) {
    Harness h;
    GalleryPanel panel(h.env);
    showPanel(panel);
    h.open(Harness::makeItems({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}));
    auto overlays = [&] { return panel.grid()->findChildren<CircularProgress*>(QString(), Qt::FindDirectChildrenOnly).size(); };
    auto block = [&](bool on) {
        h.dispatch(InterfaceAction::gallery{GalleryInterfaceAction::blockInterface{
            on ? std::optional<WorkerBlocker>(WorkerBlocker{"Sorting"}) : std::nullopt}});
    };
    block(false);  // lifting a block that was never there does nothing
    EXPECT_EQ(overlays(), 0);
    block(true);
    block(true);
    EXPECT_EQ(overlays(), 1);
    block(false);
    block(true);  // within the fade
    EXPECT_EQ(overlays(), 1);
    QTest::qWait(350);
    QApplication::processEvents();
    EXPECT_EQ(overlays(), 1);
    ASSERT_NE(panel.workerProgress(), nullptr);
    block(false);
    QTest::qWait(350);
    QApplication::processEvents();
    EXPECT_EQ(overlays(), 0);

    // The grid size follows the interface state; the slider sends its own changes.
    h.dispatch(InterfaceAction::gallery{GalleryInterfaceAction::changeGridItem{200}});
    EXPECT_EQ(panel.grid()->cellSize(), 200);
    // The columns share the width: equal room around every cell of a row.
    auto cell = [&](int row) { return panel.grid()->visualRect(panel.model()->index(row)); };
    ASSERT_EQ(cell(3).top(), cell(0).top());
    EXPECT_EQ(cell(0).width(), 200);
    EXPECT_GT(cell(0).left(), 0);
    EXPECT_EQ(cell(1).left() - cell(0).right() - 1, 2 * cell(0).left());
    EXPECT_EQ(cell(3).left() - cell(2).right() - 1, 2 * cell(0).left());
    h.performed.clear();
    child<QSlider>(panel, "sizeSlider")->setValue(310);
    EXPECT_EQ(h.performed, (std::vector<std::string>{"gallery(ZarvoTag.GalleryUserAction.didChangeGridSlider(value: 310))"}));
    QApplication::processEvents();
    EXPECT_EQ(panel.grid()->cellSize(), 310);
}

// Indicators read with random delays; a second state arrives while the first
// batch is under way, and the first batch's running reads end late.
TEST(GalleryPanel, IndicatorRefreshRaceEndsWithTheSpinnerStoppedAndFiltersEnabled) {
    Harness h;
    std::atomic<unsigned> seed{7};
    GalleryPanel::Options options;
    options.detectorReader = [&](const fs::path& path) -> std::optional<MetadataDetectorDescriptions> {
        thread_local std::mt19937 random(seed.fetch_add(1));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
        if (path.filename().string().rfind("bad", 0) == 0) return std::nullopt;
        return MetadataDetectorDescriptions{{MetadataDetector::date, "2020:01:01 00:00:00"}};
    };
    GalleryPanel panel(h.env, options);
    auto* date = child<ZVSolidColoredButton>(panel, "filterIndicatorDate");
    std::mt19937 random(11);
    for (int round = 0; round < 100; ++round) {
        std::vector<std::string> files{"bad.jpg"};
        for (int i = 0; i < 12; ++i) files.push_back("r" + std::to_string(round) + "-" + std::to_string(i) + ".jpg");
        const int finishesBefore = panel.updaterFinishCount();
        h.open(Harness::makeItems(files, false));
        ASSERT_TRUE(panel.isRefreshing());
        ASSERT_FALSE(date->isEnabled()) << "round " << round;
        // Let part of the first batch run, then a new state starts a second one.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 800));
        h.main->drain();
        h.select({0});
        ASSERT_TRUE(h.main->drainUntil([&] { return !panel.isRefreshing(); }, 10000)) << "round " << round;
        panel.metadataUpdater()->metadataUpdateQueue().waitUntilAllOperationsAreFinished();
        h.main->drain();
        ASSERT_FALSE(panel.isRefreshing()) << "round " << round;
        ASSERT_FALSE(panel.spinner()->isAnimating());
        ASSERT_TRUE(date->isEnabled()) << "round " << round;
        ASSERT_LE(panel.updaterFinishCount() - finishesBefore, 1) << "round " << round;
        for (const auto& item : h.state().gallery->items) ASSERT_TRUE(item->metadataDetectors) << round;
        // An unreadable file is looked at once: the next state reads nothing.
        ASSERT_EQ(*h.state().gallery->items[0]->metadataDetectors, MetadataDetector());
        h.select({1});
        ASSERT_FALSE(panel.isRefreshing());
    }
}

TEST(GalleryPanel, AFolderOpenedWithAFilterOnShowsItsItemsOnceTheirIndicatorsArrive) {
    Harness h;
    GalleryPanel::Options options;
    options.detectorReader = [](const fs::path& path) -> std::optional<MetadataDetectorDescriptions> {
        if (path.filename() == "dated.jpg") return MetadataDetectorDescriptions{{MetadataDetector::date, "x"}};
        return MetadataDetectorDescriptions{};
    };
    GalleryPanel panel(h.env, options);
    h.open(Harness::makeItems({"dated.jpg", "plain.jpg"}, false), std::make_shared<FolderItem>(), MetadataDetector::date);
    EXPECT_EQ(panel.model()->rowCount(), 0);
    ASSERT_TRUE(h.main->drainUntil([&] { return !panel.isRefreshing(); }));
    ASSERT_EQ(panel.model()->rowCount(), 1);
    EXPECT_EQ(panel.items()[0]->imageUrl.filename(), "plain.jpg");
}

TEST(GalleryPanel, PreviewStepsThroughTheListAndSpaceClosesIt) {
    Harness h;
    GalleryPanel panel(h.env);
    h.open(Harness::makeItems({"a.jpg", "b.jpg", "c.jpg"}));
    h.select({1});
    std::atomic<int> loads{0};
    PreviewView window([&](const fs::path&, int) {
        ++loads;
        auto image = std::make_shared<RgbaImage>();
        image->width = 30;
        image->height = 20;
        image->pixels.assign(30 * 20 * 4, 90);
        return ImageRef(image);
    });
    window.show();  // what the preview panel's opening does
    window.reloadData();
    ASSERT_EQ(window.controller(), &panel);
    EXPECT_EQ(window.currentFile()->filename(), "b.jpg");  // the selected item first
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.hasPicture(); }, 3000));
    QTest::keyClick(&window, Qt::Key_Right);
    EXPECT_EQ(window.currentFile()->filename(), "c.jpg");
    QTest::keyClick(&window, Qt::Key_Right);
    EXPECT_EQ(window.currentFile()->filename(), "a.jpg");
    QTest::keyClick(&window, Qt::Key_Right);  // the end: stays
    EXPECT_EQ(window.currentFile()->filename(), "a.jpg");

    h.performed.clear();
    QTest::keyClick(&window, Qt::Key_Space, Qt::ControlModifier);  // not the panel's
    EXPECT_TRUE(h.performed.empty());
    QTest::keyClick(&window, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(h.performed, (std::vector<std::string>{"preview(ZarvoTag.PreviewUserAction.close)"}));

    h.performed.clear();
    window.hide();  // what the reducer's close does
    h.main->drain();
    EXPECT_EQ(h.performed, (std::vector<std::string>{"lastViewed a.jpg"}));

    // Nothing to preview: closing reports no last item.
    h.open({});
    window.show();
    window.reloadData();
    h.performed.clear();
    window.hide();
    h.main->drain();
    EXPECT_TRUE(h.performed.empty());
}

// The title the window system shows: "%2" is not taken for the index, and
// "[*]" is not taken for the window's modified mark.
TEST(GalleryPanel, PreviewTitleShowsTheFileNameAsItIs) {
    Harness h;
    GalleryPanel panel(h.env);
    const std::string name = "Tom & Jerry %2 <b>bold [*].jpg";
    h.open(Harness::makeItems({"a.jpg", name, "c.jpg"}));
    h.select({1});
    PreviewView window([](const fs::path&, int) { return ImageRef(); });
    window.show();
    window.reloadData();
    ASSERT_TRUE(window.windowHandle());
    EXPECT_EQ(window.windowHandle()->title().toStdString(), name + " (1 of 3)");  // the selected item first
    QTest::keyClick(&window, Qt::Key_Right);
    EXPECT_EQ(window.windowHandle()->title().toStdString(), "c.jpg (2 of 3)");
    window.hide();
}

TEST(GalleryPanel, BareSpaceInTheGridAsksForThePreview) {
    Harness h;
    GalleryPanel panel(h.env);
    showPanel(panel);
    h.open(Harness::makeItems({"a.jpg"}));
    panel.grid()->setFocus();
    QTest::keyClick(panel.grid(), Qt::Key_Space);
    QTest::keyClick(panel.grid(), Qt::Key_Space, Qt::AltModifier);
    EXPECT_EQ(h.performed, (std::vector<std::string>{"gallery(ZarvoTag.GalleryUserAction.openPreview)"}));
}

// Clicking a header control leaves the keyboard with the grid, so Space still
// asks for the preview; the filter switch reached with Tab toggles with Space
// and its knob shows the new state.
TEST(GalleryPanel, HeaderControlsLeaveSpaceToTheGridAndTheSwitchShowsItsState) {
    Harness h;
    GalleryPanel panel(h.env);
    showPanel(panel);
    QApplication::setActiveWindow(&panel);
    h.open(Harness::makeItems({"a.jpg"}));
    auto* switcher = child<ZVSwitcherButton>(panel, "filterSwitcherButton");
    panel.grid()->setFocus();
    for (const char* name : {"filterSwitcherButton", "filterIndicatorDate", "filterClearButton", "hideTaggedButton",
                             "sizeSlider"}) {
        QWidget* control = child<QWidget>(panel, name);
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(3, control->height() / 2));
        EXPECT_EQ(QApplication::focusWidget(), panel.grid()) << name;
    }
    EXPECT_FALSE(switcher->isSelected());
    h.performed.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(h.performed, (std::vector<std::string>{"gallery(ZarvoTag.GalleryUserAction.openPreview)"}));

    switcher->setFocus(Qt::TabFocusReason);
    QTest::keyClick(switcher, Qt::Key_Space);
    EXPECT_TRUE(switcher->isSelected());
    EXPECT_TRUE(switcher->knobOnRight());
    QTest::keyClick(switcher, Qt::Key_Space);
    EXPECT_FALSE(switcher->isSelected());
    EXPECT_FALSE(switcher->knobOnRight());
}

// The grid is the program's item-menu collection view inside the key capture
// view: a right click asks the panel for the clicked item's menu, and the
// bare Space the grid passes up opens the preview.
TEST(GalleryPanel, TheGridIsTheItemMenuViewInsideTheKeyCaptureView) {
    Harness h;
    GalleryPanel panel(h.env);
    showPanel(panel);
    h.open(Harness::makeItems({"a.jpg", "b.jpg"}));
    auto* grid = panel.findChild<ZVCollectionView*>("imagesCollection");
    ASSERT_NE(grid, nullptr);
    auto* capture = dynamic_cast<KeyCaptureView*>(&panel);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->grid, grid);

    h.performed.clear();
    const QPoint at = grid->visualRect(panel.model()->index(1)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &event);
    auto* menu = panel.findChild<QMenu*>("itemMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(h.performed, (std::vector<std::string>{"activate b.jpg"}));
    menu->close();

    h.performed.clear();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(h.performed, (std::vector<std::string>{"gallery(ZarvoTag.GalleryUserAction.openPreview)"}));
}

}  // namespace
}  // namespace zt::ui::test

int main(int argc, char** argv) {
    // Widget tests draw offscreen (test discovery runs this too, with no display).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
