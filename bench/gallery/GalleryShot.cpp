// Shows the gallery over a folder of images (real thumbnails and indicators),
// selects two of them, hovers the first indicator it finds and saves a
// picture of the panel.
//
//   zt_gallery_shot FOLDER OUT.png [width height]
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "AppLogic/Actions/Visit.h"
#include "bench/gallery/QtMainQueue.h"
#include "folders/tree/FolderItem.h"
#include "interface/panels/gallery/GalleryCell.h"
#include "interface/panels/gallery/GalleryModel.h"
#include "interface/panels/gallery/GalleryPanel.h"
#include "interface/panels/gallery/GalleryView.h"
#include "tagging/places/Place.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: zt_gallery_shot FOLDER OUT.png [width height]\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const QString out = argv[2];
    // Width and height are read only when both are given, so a lone width falls back to 1200 by
    // 800; atoi turns a non-number into 0.
    const int width = argc > 4 ? std::atoi(argv[3]) : 1200, height = argc > 4 ? std::atoi(argv[4]) : 800;

    auto mainQueue = std::make_shared<zt::bench::QtMainQueue>();
    zt::GalleryItemServices services;
    services.mainQueue = mainQueue;
    zt::configureGalleryItems(services);
    auto folderItem = std::make_shared<zt::FolderItem>();
    folderItem->path = folder.string();
    zt::GalleryItems items;
    const std::set<std::string> types = {".jpg", ".jpeg", ".png", ".tif", ".tiff", ".heic", ".heif", ".dng"};
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string ext = entry.path().extension().string();
        // The extension is lowered so that ".JPG" matches the set; the cast through unsigned char
        // keeps tolower defined for bytes above 127.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // Only regular files with a listed extension are kept; this form of directory_iterator
        // throws if the folder cannot be opened.
        if (entry.is_regular_file() && types.count(ext)) items.push_back(zt::GalleryItem::make(entry.path(), folderItem));
    }
    // After sorting, items[1] below is the second item in GalleryItemLess order, not in directory
    // order.
    std::sort(items.begin(), items.end(), zt::GalleryItemLess{});

    std::vector<zt::PlaceRef> places{std::make_shared<zt::Place>("Home"), std::make_shared<zt::Place>("Lake house")};
    auto state = zt::DataState(
        std::make_shared<const zt::FoldersData>(), std::make_shared<const zt::GalleryData>(items),
        std::make_shared<const zt::GlobalImagesData>(false, zt::MetadataDetector(), zt::GalleryItemSet{}),
        std::make_shared<const zt::ActiveData>(folderItem), std::make_shared<const zt::PlacesData>(places),
        std::make_shared<const zt::PeopleData>(std::vector<std::string>{"Ann", "Bob"}), zt::SettingsData::defaults());
    // Selection only: enough to show the grid drawing the store's selection.
    zt::DataStoreCore store(
        [](const zt::DataAction& action, const zt::DataState& s) {
            // Only selectGalleryItems changes the state: the active data is rebuilt with the same
            // folder and the chosen items. Any other action returns the state unchanged.
            if (auto* select = std::get_if<zt::DataAction::selectGalleryItems>(&action.value)) {
                auto active = std::make_shared<const zt::ActiveData>(s.active->folder, select->items, nullptr, nullptr,
                                                                     nullptr, zt::GalleryItemSet{});
                return zt::copyWithChanges(s, {.active = active}, {});
            }
            return s;
        },
        state);
    zt::Variable<zt::InterfaceStatelessAction> stateless{zt::InterfaceStatelessAction::initial};
    zt::ui::PanelEnvironment env;
    env.perform = [](const zt::UserAction&) {};
    env.trackEvent = [](const std::string& event) { std::printf("event %s\n", event.c_str()); };
    env.dataStore = &store;
    env.statelessActions = &stateless;
    env.mainQueue = mainQueue.get();

    zt::ui::GalleryPanel panel(env);
    panel.setWindowTitle("Gallery");
    panel.resize(width, height);
    panel.show();

    // Pumps events until done() holds or ms have passed. The 10 ms timer wakes WaitForMoreEvents,
    // so the time limit is checked even when nothing else arrives. A done() that always returns
    // false just waits the full time.
    auto wait = [](auto done, int ms) {
        const auto start = std::chrono::steady_clock::now();
        QTimer tick;
        tick.start(10);
        while (!done() && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    // Ready when no refresh is running, at least one row is visible and every visible row has its
    // big thumbnail. After 20 s the shot is taken anyway.
    wait([&] {
        if (panel.isRefreshing()) return false;
        const auto [b, e] = panel.grid()->visibleRows();
        for (int r = b; r < e; ++r)
            if (!panel.items()[static_cast<std::size_t>(r)]->thumbnailBig) return false;
        return e > b;
    }, 20000);

    // The second item and the first photo-sized one (names starting "photo").
    zt::GalleryItemSet selected;
    // The set keeps one copy of each item, so if items[1] is also the first "photo" file, only one
    // item is selected.
    if (items.size() > 1) selected.insert(items[1]);
    for (const auto& item : items)
        if (item->imageUrl.filename().string().rfind("photo", 0) == 0) {
            selected.insert(item);
            break;
        }
    store.dispatch(zt::DataAction::selectGalleryItems{selected});
    // A fixed 200 ms lets the grid repaint the new selection.
    wait([] { return false; }, 200);

    // Hover the first dot found, to show the detector label.
    auto* view = panel.grid();
    for (int row = 0; row < panel.model()->rowCount(); ++row) {
        // The row's detector flags decide which indicators show; a null rect is an indicator that
        // is not shown.
        const auto flags = zt::MetadataDetector(panel.model()->index(row).data(zt::ui::GalleryModel::DetectorsRole).toInt());
        const auto dots = zt::ui::indicatorRects(view->visualRect(panel.model()->index(row)),
                                                 zt::ui::gallery::indicatorVisibility(flags));
        auto dot = std::find_if(dots.begin(), dots.end(), [](const QRect& r) { return !r.isNull(); });
        if (dot == dots.end()) continue;
        const QPoint at = dot->center();
        // A move with no buttons pressed, in viewport coordinates with its global position, is
        // enough to trigger hover.
        QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        break;
    }
    wait([] { return false; }, 200);
    // The panel picture's result is kept so that the exit status can report it.
    bool saved = panel.grab().save(out);

    // The preview over the selection, beside it.
    zt::ui::PreviewView preview;
    preview.resize(700, 500);
    preview.show();
    preview.reloadData();
    // The preview waits up to 10 s for its first picture.
    wait([&] { return preview.hasPicture(); }, 10000);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&preview, &right);  // on to the second selected image
    wait([&] { return preview.hasPicture(); }, 10000);
    wait([] { return false; }, 100);
    QString previewOut = out;
    // "shot.png" becomes "shot-preview.png"; a name without ".png" stays as it is, so the preview
    // is saved over the panel picture.
    previewOut.replace(".png", "-preview.png");
    // The preview is saved even if the panel save failed, because the save runs before the &&.
    saved = preview.grab().save(previewOut) && saved;
    std::printf("%zu images, %s\n", items.size(), saved ? "saved" : "not saved");
    // Exit 0 when both pictures were saved, 1 otherwise; 2 is kept for bad usage.
    return saved ? 0 : 1;
}
