/*
 * Gives gallery tests a PanelEnvironment whose perform hook records each intent in short form and,
 * while interpret is set, turns it into store actions, so a click's effect is in the state after
 * the next event round. A test loads items with open(), which stores a whole DataState in forced_
 * and dispatches deactivateFolder, the action the test reducer answers with that stored state.
 * FlatRenderer replaces thumbnail rendering and can park worker threads between hold() and
 * release(). The destructor always releases the renderer before it waits on the thumbnail queues.
 */
#pragma once
// A gallery panel over stores of the test's own: a data reducer that selects,
// filters and replaces the state the test sets; an interface reducer for the
// grid size and the worker block; a recording intent sink that, like the
// program's interpreter, turns the gallery's intents into those store actions.
#include <QApplication>
#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AppLogic/Actions/ActionPrinter.h"
#include "AppLogic/Actions/Visit.h"
#include "folders/tree/FolderItem.h"
#include "interface/panels/gallery/GalleryModel.h"
#include "interface/panels/gallery/GalleryPanel.h"
#include "interface/panels/gallery/GalleryView.h"
#include "platform/fakes/ManualMainQueue.h"

namespace zt::ui::test {

namespace fs = std::filesystem;

// Flat thumbnails of the asked side, or the decoder's own when `real` is set;
// counts the files it was asked for.
class FlatRenderer final : public ThumbnailRenderer {
public:
    // Records "name@side" before it waits, so a test sees a request even while workers are held;
    // for example a.jpg at side 64 is recorded as "a.jpg@64". Rendering runs after the lock is
    // dropped, so workers do not block each other while decoding.
    ImageRef squareThumbnail(const fs::path& file, int side) override {
        {
            std::unique_lock lock(mutex);
            asked.push_back(file.filename().string() + "@" + std::to_string(side));
            // The predicate covers a release() that came before this wait and spurious wakeups
            // alike.
            released.wait(lock, [this] { return !held; });
        }
        if (real) return real->squareThumbnail(file, side);
        auto image = std::make_shared<RgbaImage>();
        image->width = image->height = side;
        // The cast makes the product a size_t; side 64 gives 64*64*4 = 16384 bytes of RGBA with
        // every channel at 180.
        image->pixels.assign(static_cast<std::size_t>(side) * side * 4, 180);
        return image;
    }
    // Returns a copy taken under the lock, so workers can keep appending while the test reads it.
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex);
        return asked;
    }
    void hold() {
        std::lock_guard lock(mutex);
        held = true;
    }
    void release() {
        std::lock_guard lock(mutex);
        held = false;
        // notify_all, because several thumbnail workers can be waiting at once.
        released.notify_all();
    }
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
    std::vector<std::string> asked;
    std::shared_ptr<ThumbnailRenderer> real;  // set before the first request
};

// Joins file names with single spaces and no leading one, in the set's iteration order; an empty
// set gives "".
inline std::string names(const GalleryItemSet& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : " ") + item->imageUrl.filename().string();
    return out;
}

// "activate a.jpg b.jpg", "deactivate c.jpg", or the printed form.
inline std::string brief(const UserAction& action) {
    // Only activate, deactivate and lastViewed get the short form; every other action, gallery
    // ones included, falls through to describe().
    if (auto* g = std::get_if<UserAction::gallery>(&action.value)) {
        if (auto* a = std::get_if<GalleryUserAction::activate>(&g->action.value)) return "activate " + names(a->galleryItems);
        if (auto* d = std::get_if<GalleryUserAction::deactivate>(&g->action.value))
            return "deactivate " + names(d->galleryItems);
    }
    if (auto* p = std::get_if<UserAction::preview>(&action.value)) {
        if (auto* l = std::get_if<PreviewUserAction::lastViewed>(&p->action.value))
            return "lastViewed " + l->item->imageUrl.filename().string();
    }
    return describe(action);
}

class Harness {
public:
    // The data reducer captures this, so reduce can read forced_. configureGalleryItems receives
    // the fake main queue and renderer here, and the destructor calls it again with empty
    // services.
    Harness()
        : data_([this](const DataAction& a, const DataState& s) { return reduce(a, s); }, emptyState()),
          interface_([](const InterfaceAction& a, const InterfaceState& s) { return reduceInterface(a, s); },
                     initialInterfaceState()) {
        GalleryItemServices services;
        services.mainQueue = main;
        services.renderer = renderer;
        services.defaultBigThumbnailSide = 64;
        configureGalleryItems(services);
        // The intent is recorded before it is interpreted, so performed keeps the gesture order
        // even when interpreting dispatches more actions. With interpret false, a test sees
        // intents without their effect on the stores.
        env.perform = [this](const UserAction& action) {
            performed.push_back(brief(action));
            if (interpret) this->interpret_(action);
        };
        env.trackEvent = [this](const std::string& event) { events.push_back(event); };
        env.dataStore = &data_;
        env.interfaceStore = &interface_;
        env.statelessActions = &stateless_;
        env.mainQueue = main.get();
    }
    // Order matters: a held renderer would keep workers inside squareThumbnail and both waits
    // would never return; draining the main queue then runs what the workers posted while the
    // stores still exist; services are reset last.
    ~Harness() {
        renderer->release();
        galleryItemThumbnailQueue().waitUntilAllOperationsAreFinished();
        galleryItemThumbnailMiniQueue().waitUntilAllOperationsAreFinished();
        main->drain();
        configureGalleryItems({});
    }

    static DataState emptyState() {
        return DataState(std::make_shared<const FoldersData>(), std::make_shared<const GalleryData>(),
                         std::make_shared<const GlobalImagesData>(false, MetadataDetector(), GalleryItemSet{}),
                         std::make_shared<const ActiveData>(), std::make_shared<const PlacesData>(),
                         std::make_shared<const PeopleData>(), SettingsData::defaults());
    }

    // Items named as given, under /photos, with their indicators known (no flags).
    static GalleryItems makeItems(const std::vector<std::string>& files, bool known = true) {
        GalleryItems items;
        for (const auto& f : files) {
            items.push_back(GalleryItem::make("/photos/" + f, nullptr));
            if (known) items.back()->metadataDetectors = MetadataDetector();
        }
        return items;
    }

    // Replaces the data state, as opening a folder would.
    void open(GalleryItems items, FolderItemRef folder = std::make_shared<FolderItem>(), MetadataDetector filter = {},
              PeopleDataRef people = std::make_shared<const PeopleData>(),
              PlacesDataRef places = std::make_shared<const PlacesData>()) {
        // forced_ is kept, so any later deactivateFolder brings this state back and drops
        // selections made since.
        forced_ = DataState(std::make_shared<const FoldersData>(), std::make_shared<const GalleryData>(std::move(items)),
                            std::make_shared<const GlobalImagesData>(false, filter, GalleryItemSet{}),
                            std::make_shared<const ActiveData>(std::move(folder)), std::move(places),
                            std::move(people), SettingsData::defaults());
        data_.dispatch(DataAction::deactivateFolder{});
        drawn();
    }
    void select(const std::vector<int>& rows) {
        GalleryItemSet set;
        // Rows index the current items unchecked and must be in range. The reducer adds to the
        // current selection rather than replacing it.
        for (int r : rows) set.insert(data_.state().gallery->items[static_cast<std::size_t>(r)]);
        data_.dispatch(DataAction::selectGalleryItems{set});
        drawn();
    }
    void dispatch(const DataAction& action) {
        data_.dispatch(action);
        drawn();
    }
    void dispatch(const InterfaceAction& action) {
        interface_.dispatch(action);
        drawn();
    }
    // The panel draws a new state after the event that brought it.
    static void drawn() { QApplication::processEvents(); }
    const DataState& state() const { return data_.state(); }
    std::string selection() const { return names(data_.state().active->galleryItems); }

    std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
    std::shared_ptr<FlatRenderer> renderer = std::make_shared<FlatRenderer>();
    PanelEnvironment env;
    std::vector<std::string> performed;
    std::vector<std::string> events;
    bool interpret = true;

private:
    // Copies every other ActiveData field unchanged and replaces only the selected items.
    static ActiveDataRef withSelection(const ActiveData& a, GalleryItemSet set) {
        return std::make_shared<const ActiveData>(a.folder, std::move(set), a.describe, a.imageEditing, a.placeSearch,
                                                  a.justUpdatedGalleryItems);
    }
    DataState reduce(const DataAction& action, const DataState& s) {
        return std::visit(
            Overloaded{
                [&](const DataAction::selectGalleryItems& c) {
                    // A union: selecting {b} over {a} gives {a, b}, and selecting a again changes
                    // nothing.
                    GalleryItemSet set = s.active->galleryItems;
                    set.insert(c.items.begin(), c.items.end());
                    return copyWithChanges(s, {.active = withSelection(*s.active, set)}, {});
                },
                [&](const DataAction::deselectGalleryItems& c) {
                    GalleryItemSet set = s.active->galleryItems;
                    // Erasing an item that is not selected does nothing.
                    for (const auto& item : c.items) set.erase(item);
                    return copyWithChanges(s, {.active = withSelection(*s.active, set)}, {});
                },
                [&](const DataAction::filterItems& c) {
                    // Keeps taggedHidden and taggedItems and replaces only the filter.
                    const auto& g = *s.globalImages;
                    return copyWithChanges(
                        s, {.globalImages = std::make_shared<const GlobalImagesData>(g.taggedHidden, c.filter, g.taggedItems)},
                        {});
                },
                [&](const DataAction::deactivateFolder&) { return forced_ ? *forced_ : s; },
                [&](const auto&) { return s; },
            },
            action.value);
    }
    // blockInterface keeps the grid size and sets the blocker; changeGridItem sets the size and
    // also clears any blocker.
    static InterfaceState reduceInterface(const InterfaceAction& action, const InterfaceState& s) {
        InterfaceState next = s;
        if (auto* g = std::get_if<InterfaceAction::gallery>(&action.value)) {
            if (auto* b = std::get_if<GalleryInterfaceAction::blockInterface>(&g->action.value))
                next.gallery = std::make_shared<const GalleryInterface>(s.gallery->gridItemSize, b->blocker);
            if (auto* c = std::get_if<GalleryInterfaceAction::changeGridItem>(&g->action.value))
                next.gallery = std::make_shared<const GalleryInterface>(c->size, std::nullopt);
        }
        return next;
    }
    // What the program's interpreter does with the gallery's intents.
    void interpret_(const UserAction& action) {
        // Non-gallery intents, such as lastViewed, are only recorded.
        auto* g = std::get_if<UserAction::gallery>(&action.value);
        if (!g) return;
        std::visit(Overloaded{
                       [&](const GalleryUserAction::activate& a) {
                           data_.dispatch(DataAction::selectGalleryItems{a.galleryItems});
                       },
                       [&](const GalleryUserAction::deactivate& a) {
                           data_.dispatch(DataAction::deselectGalleryItems{a.galleryItems});
                       },
                       [&](const GalleryUserAction::didClickFilterButton& a) {
                           // XOR toggles: a button whose value is already in the filter removes
                           // it, any other adds it to the rest.
                           data_.dispatch(DataAction::filterItems{
                               MetadataDetector(data_.state().globalImages->filter.rawValue() ^ a.value.rawValue())});
                       },
                       [&](const GalleryUserAction::didClearFilter&) {
                           data_.dispatch(DataAction::filterItems{MetadataDetector()});
                       },
                       [&](const GalleryUserAction::didChangeGridSlider& a) {
                           // Goes to the interface store, whose reducer clears the blocker along
                           // with the size change.
                           interface_.dispatch(InterfaceAction::gallery{GalleryInterfaceAction::changeGridItem{a.value}});
                       },
                       [&](const auto&) {},
                   },
                   g->action.value);
    }

    std::optional<DataState> forced_;
    DataStoreCore data_;
    InterfaceStore interface_;
    Variable<InterfaceStatelessAction> stateless_{InterfaceStatelessAction::initial};
};

// Shows a panel at a fixed size and lets the grid lay itself out.
inline void showPanel(QWidget& panel, QSize size = {900, 700}) {
    // Two rounds, so events posted while the first round handles the show and the resize are
    // handled as well.
    panel.resize(size);
    panel.show();
    QApplication::processEvents();
    QApplication::processEvents();
}

}  // namespace zt::ui::test
