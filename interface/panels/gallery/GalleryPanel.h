#pragma once
// The thumbnail grid in the centre of the main window, with its header (the
// selection count, the metadata filters, the hide-tagged button, the grid
// size), the item menu, the detector label, the indicator refresh and the
// preview's list. It keeps no state of its own beyond what it last drew:
// gestures become user intents, the stores' states are drawn.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppLogic/Store/Subscription.h"
#include "interface/app/PanelEnvironment.h"
#include "interface/controls/base/CollectionViews.h"
#include "interface/controls/base/QueuedDraw.h"
#include "interface/panels/gallery/GalleryControls.h"
#include "interface/panels/gallery/PreviewView.h"
#include "metadata/engine/MetadataUpdater.h"

class QLabel;
class QMenu;
class QSlider;
class QPushButton;
class QToolButton;

namespace zt::ui {

class CircularProgress;
class GalleryModel;
class GalleryView;
class ZVSolidColoredButton;
class ZVSwitcherButton;

// The panel is the key capture view around its grid: bare Space in the grid
// asks for the preview.
class GalleryPanel final : public KeyCaptureView, public PreviewController {
    Q_OBJECT
public:
    struct Options {
        // Reads a file's indicators on the refresh queue (the program's reader when empty).
        DetectorReader detectorReader;
        // The confirmation sound of the item menu (none: the program's).
        std::function<void()> playConfirmationSound;
    };

    explicit GalleryPanel(PanelEnvironment& environment, QWidget* parent = nullptr);
    GalleryPanel(PanelEnvironment& environment, Options options, QWidget* parent = nullptr);
    ~GalleryPanel() override;

    // --- What tests and the benchmark look at.
    GalleryView* grid() const { return view_; }
    GalleryModel* model() const { return model_; }
    const GalleryItems& items() const;
    bool isRefreshing() const { return refreshing_; }
    int updaterFinishCount() const { return updaterFinishes_; }
    CircularProgress* spinner() const { return spinner_; }
    CircularProgress* workerProgress() const { return circularProgress_; }
    QLabel* descriptionPanelLabel() const { return descriptionPanelLabel_; }
    // The item menu for a right click on `row` (sends the selection changes a
    // right click makes); none for no item. The caller owns it.
    QMenu* itemMenu(std::optional<int> row);
    // Requests thumbnails for the rows on screen and drops those of rows that left.
    void updateVisibleThumbnails();
    // Items whose big thumbnail the grid asked for (the rows on screen).
    std::size_t rowsOnScreen() const { return onScreen_.size(); }
    std::shared_ptr<MetadataUpdater> metadataUpdater() const { return updater_; }

    // --- PreviewController
    bool acceptsPreviewPanelControl() const override { return true; }
    void beginPreviewPanelControl(PreviewView& view) override;
    void endPreviewPanelControl(PreviewView& view) override;
    int numberOfPreviewItems() const override { return static_cast<int>(previewItems_.size()); }
    std::optional<std::filesystem::path> previewItem(int index) const override;
    bool handlePreviewKey(int key, Qt::KeyboardModifiers modifiers) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Bridge;

    void buildHeader(QWidget* header);
    void applyDataState(const DataState& state);
    void applyItems(GalleryItems items);
    void applyActiveData(const ActiveDataRef& active);
    void applySelection();
    void applyFilterControls(const DataState& state);
    void layoutFilterControls();
    void requestMetadataRefresh(const DataState& state);
    void applyGalleryInterface(const std::shared_ptr<const GalleryInterface>& interface);
    void showWorkerProgress();
    void hideWorkerProgress();
    void updateFilterButtonsEnabled();
    void updateSelectionCount();

    // Gestures.
    void cellClicked(std::optional<int> row, bool toggle, bool extend);
    void sendSelectionChange(const std::vector<int>& deactivate, const std::vector<int>& activate);
    void itemMenuDidSelect(int tag, const std::string& title, const GalleryItemRef& clicked);
    void indicatorHovered(int row, int indicator, const QRect& frame);
    void showDetectorDescription(int flag, const std::string& text, int x, int y);
    void perform(const UserAction& action);
    void track(const std::string& event);

    // Thumbnails and indicators (main thread, through the bridge).
    void thumbnailDidUpdate(const GalleryItemRef& item);
    int bigThumbnailSide() const;
    void requestBigThumbnail(const GalleryItemRef& item);
    void releaseBigThumbnail(const GalleryItemRef& item);
    void scheduleVisibleUpdate();
    void metadataUpdatesDidStart();
    void metadataUpdatesDidFinish();
    void galleryItemMetadataDidUpdate(const GalleryItemRef& item);

    std::vector<int> selectedRows() const;
    // The selection the store holds now, drawn or not.
    const ActiveDataRef& latestActive() const;
    GalleryItemSet itemsAt(const std::vector<int>& rows) const;

    PanelEnvironment& env_;
    Options options_;
    DisposeBag disposeBag_;
    std::shared_ptr<Bridge> bridge_;
    std::shared_ptr<MetadataUpdater> updater_;

    GalleryModel* model_ = nullptr;
    GalleryView* view_ = nullptr;
    QLabel* descriptionTitle_ = nullptr;
    QSlider* sizeSlider_ = nullptr;
    QPushButton* hideTaggedButton_ = nullptr;
    ZVSwitcherButton* filterSwitcherButton_ = nullptr;
    ZVSolidColoredButton* filterButtons_[4] = {};
    QToolButton* filterClearButton_ = nullptr;
    QWidget* filtersStack_ = nullptr;
    QWidget* spinnerPadding_ = nullptr;
    CircularProgress* spinner_ = nullptr;
    QLabel* descriptionPanelLabel_ = nullptr;
    QPointer<CircularProgress> circularProgress_;

    // What was last drawn.
    ActiveDataRef activeData_;
    std::shared_ptr<const GalleryInterface> interface_;
    MetadataDetector filter_;
    std::size_t selectedCount_ = 0;
    bool hasFolder_ = false;
    bool taggedHidden_ = false;
    bool refreshing_ = false;
    int updaterFinishes_ = 0;
    std::vector<std::string> people_, relationships_, locations_;
    std::function<GalleryItems()> previewItemsBlock_;
    GalleryItems previewItems_;
    GalleryItemRef anchor_;  // where Shift+click extends from
    std::vector<GalleryItemRef> onScreen_;
    bool visibleUpdatePending_ = false;
    bool applyingState_ = false;
    // The stores' states, drawn after the gesture that caused them (the
    // subscriptions end in the destructor, before these go).
    QueuedDraw<DataState> dataDraw_{[this](const DataState& state) { applyDataState(state); }};
    QueuedDraw<std::shared_ptr<const GalleryInterface>> interfaceDraw_{
        [this](const std::shared_ptr<const GalleryInterface>& interface) { applyGalleryInterface(interface); }};
};

}  // namespace zt::ui
