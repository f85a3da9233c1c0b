/*
 * Builds the gallery panel: a header row of count, spinner, filter switcher, filter buttons, clear
 * button, hide-tagged button and size slider above a GalleryView grid backed by a GalleryModel.
 * Store states reach the panel through subscriptions that hand them to dataDraw_ and
 * interfaceDraw_. Gestures never change the grid directly: they become UserActions sent through
 * perform, and the grid's selection is drawn from the store's active data. A Bridge, held by the
 * items and the metadata updater, carries thumbnail and indicator callbacks back to the panel.
 * updateVisibleThumbnails requests thumbnails for rows that come into view and releases those that
 * leave. The panel also supplies the preview's item list and handles its keys.
 */
#include "interface/panels/gallery/GalleryPanel.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QItemSelection>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

#include "AppLogic/Settings/Settings.h"
#include "folders/tree/FolderItem.h"
#include "interface/controls/base/Buttons.h"
#include "interface/controls/base/PlainText.h"
#include "interface/panels/gallery/GalleryCell.h"
#include "interface/panels/gallery/GalleryControls.h"
#include "interface/panels/gallery/GalleryModel.h"
#include "interface/panels/gallery/GalleryRules.h"
#include "interface/panels/gallery/GalleryView.h"

namespace zt::ui {

using namespace gallery;

// Items and the indicator updater hold this weakly; it reaches the panel only
// while the panel lives. Both sides call it on the main thread.
class GalleryPanel::Bridge final : public GalleryItemDelegate, public MetadataUpdaterPanel {
public:
    // Each callback goes through a QPointer, which turns null once the panel is destroyed, so late
    // calls do nothing and bigThumbnailSide returns 0.
    explicit Bridge(GalleryPanel* panel) : panel_(panel) {}
    void galleryItemThumbnailDidUpdate(const GalleryItemRef& item) override {
        if (panel_) panel_->thumbnailDidUpdate(item);
    }
    void galleryItemThumbnailDidFail(const GalleryItemRef& item) override {
        // A failed thumbnail marks the item unreadable in the model, which repaints its row if it
        // is still shown.
        if (panel_ && item) panel_->model_->itemUnreadable(*item);
    }
    int bigThumbnailSide() const override { return panel_ ? panel_->bigThumbnailSide() : 0; }
    void galleryItemMetadataDidUpdate(const GalleryItemRef& item) override {
        if (panel_) panel_->galleryItemMetadataDidUpdate(item);
    }
    void metadataUpdatesDidFinish() override {
        if (!panel_) return;
        // The finish is counted before the panel handles it.
        ++panel_->updaterFinishes_;
        panel_->metadataUpdatesDidFinish();
    }

private:
    QPointer<GalleryPanel> panel_;
};

GalleryPanel::GalleryPanel(PanelEnvironment& environment, QWidget* parent)
    : GalleryPanel(environment, Options{}, parent) {}

GalleryPanel::GalleryPanel(PanelEnvironment& environment, Options options, QWidget* parent)
    : KeyCaptureView(parent), env_(environment), options_(std::move(options)) {
    setObjectName("galleryPanel");
    // The environment's sound is used only when the options supplied none.
    if (!options_.playConfirmationSound) options_.playConfirmationSound = env_.playConfirmationSound;
    bridge_ = std::make_shared<Bridge>(this);
    // The program's main queue outlives every panel.
    if (env_.mainQueue) {
        // The empty deleter means this shared_ptr never deletes the queue: it only lends the queue
        // to the updater.
        std::shared_ptr<MainQueue> mainQueue(env_.mainQueue, [](MainQueue*) {});
        // Without a main queue updater_ stays null, and requestMetadataRefresh then does nothing.
        updater_ = MetadataUpdater::make(bridge_, mainQueue, options_.detectorReader);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget(this);
    header->setObjectName("headerView");
    buildHeader(header);
    layout->addWidget(header);

    model_ = new GalleryModel(this);
    view_ = new GalleryView(this);
    view_->setModel(model_);
    // This default cell size holds until the first interface state sets the slider's size.
    view_->setCellSize(Settings::GallerySettings::defaultGridItemSize);
    layout->addWidget(view_, 1);

    connect(view_, &GalleryView::cellClicked, this, &GalleryPanel::cellClicked);
    // cellReached is handled as a click with no toggle, passing on only whether to extend.
    connect(view_, &GalleryView::cellReached, this,
            [this](int row, bool extend) { cellClicked(row, false, extend); });
    connect(view_, &GalleryView::selectAllRequested, this, [this] {
        // Select-all sends only the rows not yet selected, as a single activate. set_difference
        // needs both ranges sorted: all is ascending, and selectedRows sorts its result.
        std::vector<int> all(static_cast<std::size_t>(model_->rowCount()));
        for (int i = 0; i < model_->rowCount(); ++i) all[static_cast<std::size_t>(i)] = i;
        const auto selected = selectedRows();
        std::vector<int> missing;
        std::set_difference(all.begin(), all.end(), selected.begin(), selected.end(), std::back_inserter(missing));
        sendSelectionChange({}, missing);
    });
    KeyCaptureView::grid = view_;
    openPreview = [this] { perform(UserAction::gallery{GalleryUserAction::openPreview{}}); };
    // A request without an index passes no row, so itemMenu returns no menu.
    view_->menuForItem = [this](ItemMenuCollectionView*, std::optional<QModelIndex> index) {
        return itemMenu(index ? std::optional<int>(index->row()) : std::nullopt);
    };
    connect(view_, &GalleryView::indicatorHovered, this, &GalleryPanel::indicatorHovered);
    // When the grid reports that the indicators reset, the floating description label is hidden.
    connect(view_, &GalleryView::indicatorsReset, this, [this] { descriptionPanelLabel_->hide(); });
    connect(view_, &GalleryView::visibleRowsMayHaveChanged, this, &GalleryPanel::scheduleVisibleUpdate);

    // The detector label floats over the grid.
    descriptionPanelLabel_ = new QLabel(this);
    descriptionPanelLabel_->setObjectName("descriptionPanelLabel");
    descriptionPanelLabel_->setAlignment(Qt::AlignCenter);
    descriptionPanelLabel_->setTextFormat(Qt::RichText);
    descriptionPanelLabel_->setStyleSheet("QLabel { background-color: rgba(0, 0, 0, 178); color: white; }");
    descriptionPanelLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    descriptionPanelLabel_->hide();

    // The panel registers as preview controller here and unregisters in the destructor.
    registerPreviewController(this);

    // A click on the grid, a menu item or a button sends an action and the
    // store answers at once: what it answers is drawn after that gesture.
    if (env_.dataStore)
        disposeBag_ << env_.dataStore->subscribe([this](const DataState& state) { dataDraw_.receive(state); });
    if (env_.interfaceStore)
        disposeBag_ << env_.interfaceStore->subscribe(
            [this](const InterfaceState& state) { interfaceDraw_.receive(state.gallery); });
    // Both drawers are told to draw at once during construction, so the panel can show state from
    // the start rather than wait for the next change.
    dataDraw_.drawNow();
    interfaceDraw_.drawNow();
}

GalleryPanel::~GalleryPanel() {
    // The panel first stops acting as preview controller and drops its store subscriptions, so no
    // new state arrives while it is torn down. It then cancels pending indicator reads and
    // releases the big thumbnails of the rows on screen.
    unregisterPreviewController(this);
    disposeBag_.dispose();
    if (updater_) updater_->cancelAllOperations();
    for (const auto& item : onScreen_) releaseBigThumbnail(item);
}

const GalleryItems& GalleryPanel::items() const { return model_->items(); }

void GalleryPanel::buildHeader(QWidget* header) {
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(5);

    descriptionTitle_ = new QLabel(header);
    descriptionTitle_->setObjectName("descriptionTitle");
    // The count is read whole: the slider gives way before it does.
    descriptionTitle_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    row->addWidget(descriptionTitle_);
    row->addStretch(1);

    spinner_ = new CircularProgress(galleryColor("MainBlue"), header);
    spinner_->setObjectName("spinner");
    spinner_->setFixedSize(18, 18);
    row->addWidget(spinner_);
    spinnerPadding_ = new QWidget(header);
    spinnerPadding_->setObjectName("spinnerPadding");
    row->addWidget(spinnerPadding_);

    filterSwitcherButton_ = new ZVSwitcherButton(header);
    filterSwitcherButton_->setObjectName("filterSwitcherButton");
    filterSwitcherButton_->setToolTip("Show or hide the metadata filters");
    filterSwitcherButton_->setFixedSize(36, 20);
    filterSwitcherButton_->setSelected(true);
    // The switcher's on or off state is kept only in the button, not in the store. A click flips
    // it, lays the filter controls out again and clears the filter.
    connect(filterSwitcherButton_, &QAbstractButton::clicked, this, [this] {
        filterSwitcherButton_->setSelected(!filterSwitcherButton_->isSelected());
        layoutFilterControls();
        perform(UserAction::gallery{GalleryUserAction::didClearFilter{}});
        track("MetaDataDetector-Switched");
    });
    row->addWidget(filterSwitcherButton_);

    filtersStack_ = new QWidget(header);
    filtersStack_->setObjectName("filtersStackView");
    auto* stack = new QHBoxLayout(filtersStack_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    static const char* names[4] = {"filterIndicatorDate", "filterIndicatorLocation", "filterIndicatorKeyword",
                                   "filterIndicatorDescription"};
    static const char* tips[4] = {"Show only images without a date", "Show only images without a full location",
                                  "Show only images without keywords", "Show only images without a description"};
    const auto colors = detectorColors();
    for (int i = 0; i < 4; ++i) {
        auto* button = new ZVSolidColoredButton(filtersStack_);
        button->setColor(colors[static_cast<std::size_t>(i)]);
        button->setCornerRadius(2);
        button->updateAppearance();
        button->setObjectName(names[i]);
        button->setToolTip(tips[i]);
        button->setFixedSize(20, 20);
        // The flag is copied into the lambda, so each button sends its own detector.
        const int flag = kFilterFlags[i];
        connect(button, &QAbstractButton::clicked, this, [this, flag] {
            perform(UserAction::gallery{GalleryUserAction::didClickFilterButton{MetadataDetector(flag)}});
            track("MetaDataDetector-FilterButtonTapped");
        });
        filterButtons_[i] = button;
        stack->addWidget(button);
    }
    row->addWidget(filtersStack_);

    filterClearButton_ = new QToolButton(header);
    filterClearButton_->setObjectName("filterClearButton");
    filterClearButton_->setText("✕");
    filterClearButton_->setToolTip("Clear the filters");
    filterClearButton_->setAutoRaise(true);
    connect(filterClearButton_, &QToolButton::clicked, this, [this] {
        perform(UserAction::gallery{GalleryUserAction::didClearFilter{}});
        track("MetaDataDetector-Clear");
    });
    row->addWidget(filterClearButton_);

    row->addSpacing(8);
    hideTaggedButton_ = new QPushButton("Hide tagged", header);
    hideTaggedButton_->setObjectName("hideTaggedButton");
    hideTaggedButton_->setCheckable(true);
    hideTaggedButton_->setToolTip("Hide the images tagged since the program started");
    connect(hideTaggedButton_, &QPushButton::clicked, this, [this] {
        // The state says whether it is on; the click only asks.
        {
            QSignalBlocker block(hideTaggedButton_);
            // The blocker keeps this reset from emitting signals. applyFilterControls sets the
            // real checked state when the store answers.
            hideTaggedButton_->setChecked(taggedHidden_);
        }
        perform(UserAction::gallery{GalleryUserAction::didClickHideTaggedButton{}});
        track("Gallery_HideTagged");
    });
    row->addWidget(hideTaggedButton_);

    sizeSlider_ = new QSlider(Qt::Horizontal, header);
    sizeSlider_->setObjectName("sizeSlider");
    sizeSlider_->setRange(Settings::GallerySettings::minGridItemSize, Settings::GallerySettings::maxGridItemSize);
    sizeSlider_->setSingleStep(10);
    sizeSlider_->setPageStep(10);
    // Gives way first when the centre column is narrow.
    sizeSlider_->setMinimumWidth(60);
    sizeSlider_->setMaximumWidth(140);
    sizeSlider_->setToolTip("Thumbnail size");
    sizeSlider_->setValue(Settings::GallerySettings::defaultGridItemSize);
    connect(sizeSlider_, &QSlider::valueChanged, this, [this](int value) {
        // Values set while a state is being applied are not sent back to the store as gestures.
        if (applyingState_) return;
        perform(UserAction::gallery{GalleryUserAction::didChangeGridSlider{value}});
        track("Gallery_GridSliderChanged");
    });
    row->addWidget(sizeSlider_);

    // A click on a header control leaves the keyboard with the grid, where
    // Space opens the preview; the controls are still reached with Tab.
    for (QWidget* control : std::initializer_list<QWidget*>{filterSwitcherButton_, filterClearButton_,
                                                            hideTaggedButton_, sizeSlider_})
        control->setFocusPolicy(Qt::TabFocus);
    for (QWidget* button : filterButtons_) button->setFocusPolicy(Qt::TabFocus);
}

// --- Data state

void GalleryPanel::applyDataState(const DataState& state) {
    // applyingState_ stays true for the whole method, so control changes made here are not sent
    // back as actions.
    applyingState_ = true;
    relationships_ = state.people->relationships;
    people_ = sortedPeople(*state.people);
    locations_ = locationTitles(*state.places);

    filter_ = state.globalImages->filter;
    GalleryItems display = itemsToDisplay(state);
    // The model is reset only when the list to show differs. A state that changes only the
    // selection therefore does not reset the grid.
    if (!sameItems(display, model_->items())) applyItems(std::move(display));
    applyActiveData(state.active);
    if (filter_.isEmpty()) {
        previewItemsBlock_ = state.previewGalleryItemsBlock;
    } else {
        // The grid's list may be newer than the state's: preview what is shown.
        previewItemsBlock_ = [this] {
            return previewGalleryItems(activeData_ ? activeData_->galleryItems : GalleryItemSet{}, model_->items());
        };
    }
    applyFilterControls(state);
    // A refresh plan is worked out for each data state, and a new run cancels any run still going.
    requestMetadataRefresh(state);
    updateSelectionCount();
    applyingState_ = false;
}

void GalleryPanel::applyItems(GalleryItems items) {
    // Each item gets the bridge as its delegate before the model sees it, so its thumbnail
    // callbacks reach this panel.
    for (const auto& item : items) item->delegate = bridge_;
    model_->setItems(std::move(items));
    // A new list keeps the store's selection.
    applySelection();
    descriptionPanelLabel_->hide();
    scheduleVisibleUpdate();
    updateSelectionCount();
}

namespace {
// Compares the two sets element by element in their iteration order. Two entries match when they
// are the same pointer, or both non-null with equal paths.
bool sameSelection(const GalleryItemSet& a, const GalleryItemSet& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const GalleryItemRef& x, const GalleryItemRef& y) {
               return x == y || (x && y && x->imageUrl == y->imageUrl);
           });
}
}  // namespace

void GalleryPanel::applyActiveData(const ActiveDataRef& active) {
    // Active data is compared by pointer, so an identical new object still passes and updates the
    // count.
    if (active == activeData_) return;
    const ActiveDataRef previous = std::exchange(activeData_, active);
    // The count includes selected items that the current filter hides from the grid.
    selectedCount_ = active ? active->galleryItems.size() : 0;
    // The grid's selection is redrawn only when one side is null or the selected paths differ.
    if (!previous || !active || !sameSelection(previous->galleryItems, active->galleryItems)) applySelection();
}

void GalleryPanel::applySelection() {
    std::vector<int> rows = selectedRows();
    QItemSelection selection;
    // Sorted rows are grouped into contiguous ranges. For example, rows {2,3,4,7} become the
    // ranges 2..4 and 7..7, so only two selection ranges are added.
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
        selection.select(model_->index(rows[i]), model_->index(rows[j]));
        i = j + 1;
    }
    // Drawn from the state: nothing listens to the grid's own selection signals.
    view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

const ActiveDataRef& GalleryPanel::latestActive() const {
    // A state the drawer has received but not yet drawn takes precedence over the active data
    // already applied.
    const DataState* waiting = dataDraw_.waiting();
    return waiting ? waiting->active : activeData_;
}

std::vector<int> GalleryPanel::selectedRows() const {
    // The store's selection as it stands, on the rows shown: a second click
    // before the first one's answer is drawn builds on that answer.
    std::vector<int> rows;
    const ActiveDataRef& active = latestActive();
    if (!active) return rows;
    rows.reserve(active->galleryItems.size());
    for (const auto& item : active->galleryItems) {
        // Selected items that have no row in the grid, such as ones filtered out, are skipped.
        const int row = item ? model_->rowOf(item->imageUrl) : -1;
        if (row >= 0) rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

GalleryItemSet GalleryPanel::itemsAt(const std::vector<int>& rows) const {
    GalleryItemSet set;
    // Rows out of range are skipped.
    for (int row : rows)
        if (auto item = model_->item(row)) set.insert(std::move(item));
    return set;
}

void GalleryPanel::applyFilterControls(const DataState& state) {
    const FolderItemRef& folder = state.active->folder;
    hasFolder_ = folder != nullptr;
    hideTaggedButton_->setEnabled(hideTaggedEnabled(folder.get()));
    {
        QSignalBlocker block(hideTaggedButton_);
        // Signals are blocked so that setting the state's value does not look like a click.
        taggedHidden_ = state.globalImages->taggedHidden;
        hideTaggedButton_->setChecked(taggedHidden_);
    }
    for (int i = 0; i < 4; ++i) {
        // Each filter button shows as selected when the filter contains its flag.
        filterButtons_[i]->setSelected(filter_.contains(MetadataDetector(kFilterFlags[i])));
        filterButtons_[i]->updateAppearance();
    }
    updateFilterButtonsEnabled();
    layoutFilterControls();
}

void GalleryPanel::layoutFilterControls() {
    // filterLayout gives each widget a width, and a width of 0 also hides the widget.
    const FilterLayout layout = filterLayout(filterSwitcherButton_->isSelected(), filter_);
    auto apply = [](QWidget* widget, int width) {
        widget->setFixedWidth(width);
        widget->setVisible(width > 0);
    };
    apply(filtersStack_, layout.filtersWidth);
    apply(spinnerPadding_, layout.spinnerPadding);
    apply(filterClearButton_, layout.clearWidth);
}

void GalleryPanel::updateFilterButtonsEnabled() {
    // Filters need a folder, and wait while the indicators they filter by are read.
    const bool enabled = hasFolder_ && !refreshing_;
    for (auto* button : filterButtons_) button->setEnabled(enabled);
}

void GalleryPanel::updateSelectionCount() {
    // The title combines the selected count with the number of rows shown.
    descriptionTitle_->setText(QString::fromStdString(
        selectionCountText(selectedCount_, static_cast<std::size_t>(model_->rowCount()))));
}

// --- Indicator refresh

void GalleryPanel::requestMetadataRefresh(const DataState& state) {
    if (!updater_) return;  // no main queue to report on
    RefreshPlan plan = refreshPlan(state);
    // Every state starts from idle: the running read is cancelled, and the spinner and filter
    // buttons are reset before a new plan may start.
    updater_->cancelAllOperations();
    refreshing_ = false;
    spinner_->stopAnimation();
    updateFilterButtonsEnabled();
    if (!plan.start) return;
    metadataUpdatesDidStart();
    // Started at once, with the plan: a start put off to a later turn could be
    // dropped by the next state, and a just-saved image (its old indicators
    // still set) is in no later plan.
    updater_->updateItems(plan.candidates);
}

void GalleryPanel::metadataUpdatesDidStart() {
    refreshing_ = true;
    spinner_->startAnimation();
    updateFilterButtonsEnabled();
}

void GalleryPanel::metadataUpdatesDidFinish() {
    refreshing_ = false;
    spinner_->stopAnimation();
    updateFilterButtonsEnabled();
    // The indicators arrived after the state that listed the folder: filter again.
    if (!filter_.isEmpty() && env_.dataStore) {
        // The store's current state is read directly, because the state that listed the folder
        // came before these indicators.
        GalleryItems display = itemsToDisplay(env_.dataStore->state());
        if (!sameItems(display, model_->items())) applyItems(std::move(display));
    }
}

void GalleryPanel::galleryItemMetadataDidUpdate(const GalleryItemRef& item) {
    if (!item) return;
    // A row off screen reads its item when it is drawn: telling the grid of
    // each read of a large folder held the first screen's thumbnails back.
    const int row = model_->rowOf(item->imageUrl);
    // Only a row whose visual rectangle meets the viewport is repainted.
    if (row >= 0 && view_->viewport()->rect().intersects(view_->visualRect(model_->index(row))))
        model_->itemChanged(*item);
}

// --- Interface state

void GalleryPanel::applyGalleryInterface(const std::shared_ptr<const GalleryInterface>& interface) {
    // A null interface, or the same object again, is ignored.
    if (!interface || interface == interface_) return;
    if (interface_) {
        // The overlay changes only when blockedByWorker flips between two known interfaces, so the
        // first interface applied never shows it.
        if (interface_->blockedByWorker && !interface->blockedByWorker)
            hideWorkerProgress();
        else if (!interface_->blockedByWorker && interface->blockedByWorker)
            showWorkerProgress();
    }
    interface_ = interface;
    view_->setCellSize(interface->gridItemSize);
    applyingState_ = true;
    {
        // Signals are blocked so that echoing the state's size does not send didChangeGridSlider
        // back.
        QSignalBlocker block(sizeSlider_);
        sizeSlider_->setValue(interface->gridItemSize);
    }
    applyingState_ = false;
}

namespace {
// A square of the given side, centred in the widget in its own coordinates.
QRect centred(const QWidget* over, int side) {
    return QRect((over->width() - side) / 2, (over->height() - side) / 2, side, side);
}
}  // namespace

void GalleryPanel::showWorkerProgress() {
    if (circularProgress_) return;  // one overlay at a time
    // An overlay still fading out goes at once: only the new one shows.
    for (auto* fading : view_->findChildren<CircularProgress*>("workerProgressFading", Qt::FindDirectChildrenOnly))
        delete fading;
    auto* progress = new CircularProgress(galleryColor("MainBlue"), view_);
    progress->setObjectName("workerProgress");
    // The overlay is a 200-pixel square centred on the grid, and resizeEvent keeps it centred.
    progress->setGeometry(centred(view_, 200));
    progress->startAnimation();
    progress->show();
    progress->raise();
    circularProgress_ = progress;
}

void GalleryPanel::hideWorkerProgress() {
    CircularProgress* progress = circularProgress_.data();
    if (!progress) return;
    // The pointer is cleared first, so a show during the fade builds a fresh overlay. The new name
    // lets showWorkerProgress find this one and delete it.
    circularProgress_ = nullptr;
    progress->setObjectName("workerProgressFading");
    auto* effect = new QGraphicsOpacityEffect(progress);
    effect->setOpacity(1.0);
    progress->setGraphicsEffect(effect);
    // The animation is owned by the overlay, so deleting the overlay early also deletes the
    // animation and its finished connection.
    auto* fade = new QPropertyAnimation(effect, "opacity", progress);
    fade->setDuration(200);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // The end of this fade removes this overlay only.
    connect(fade, &QPropertyAnimation::finished, progress, [progress] { progress->deleteLater(); });
    fade->start();
}

void GalleryPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize hides the label, whose position was set for the old geometry, and re-centres every
    // overlay, including one that is fading out.
    descriptionPanelLabel_->hide();
    for (auto* progress : view_->findChildren<CircularProgress*>(QString(), Qt::FindDirectChildrenOnly))
        progress->setGeometry(centred(view_, 200));
}

// --- Gestures

void GalleryPanel::perform(const UserAction& action) {
    // Actions are dropped when the environment has no perform.
    if (env_.perform) env_.perform(action);
}

void GalleryPanel::track(const std::string& event) {
    if (env_.trackEvent) env_.trackEvent(event);
}

void GalleryPanel::cellClicked(std::optional<int> row, bool toggle, bool extend) {
    std::optional<int> anchorRow;
    // anchor_ is kept as an item, so it survives list changes. It resolves to its current row, or
    // to none when it is no longer shown.
    if (anchor_) {
        const int r = model_->rowOf(anchor_->imageUrl);
        if (r >= 0) anchorRow = r;
    }
    // clickOutcome works from the sorted selection, the clicked row (or none), the modifiers and
    // the anchor row, and returns which rows to deactivate and activate plus the new anchor.
    const ClickOutcome outcome = clickOutcome(selectedRows(), row, ClickModifiers{toggle, extend}, anchorRow);
    anchor_ = outcome.anchor ? model_->item(*outcome.anchor) : nullptr;
    // NoUpdate moves the current index for keyboard navigation without touching the selection,
    // which is drawn from the store.
    if (row) view_->selectionModel()->setCurrentIndex(model_->index(*row), QItemSelectionModel::NoUpdate);
    sendSelectionChange(outcome.deactivate, outcome.activate);
}

void GalleryPanel::sendSelectionChange(const std::vector<int>& deactivate, const std::vector<int>& activate) {
    // Both sets are read before the first is sent: the state changes in between.
    GalleryItemSet off = itemsAt(deactivate), on = itemsAt(activate);
    // Deactivation is sent before activation, and an empty set sends nothing.
    if (!off.empty()) perform(UserAction::gallery{GalleryUserAction::deactivate{std::move(off)}});
    if (!on.empty()) perform(UserAction::gallery{GalleryUserAction::activate{std::move(on)}});
}

// A right-click on a row outside the selection replaces the selection with that row, while a click
// inside it keeps the selection and activates the row again. Example: with rows {1,2} selected, a
// right-click on row 5 deactivates {1,2} and activates {5}, while a right-click on row 2 sends
// only an activate of {2}.
QMenu* GalleryPanel::itemMenu(std::optional<int> row) {
    const GalleryItemRef clicked = row ? model_->item(*row) : nullptr;
    if (!clicked) return nullptr;
    const std::vector<int> selected = selectedRows();
    // binary_search is valid because selectedRows returns sorted rows.
    if (!selected.empty() && !std::binary_search(selected.begin(), selected.end(), *row))
        perform(UserAction::gallery{GalleryUserAction::deactivate{itemsAt(selected)}});
    GalleryItemSet only;
    only.insert(clicked);
    perform(UserAction::gallery{GalleryUserAction::activate{std::move(only)}});

    // The selection as it stands now that the click was sent (the store has
    // answered; the grid shows it after this gesture).
    const std::size_t count = selectedRows().size();
    auto* menu = new QMenu(this);
    menu->setObjectName("itemMenu");
    for (const MenuEntry& entry : itemMenuEntries(count, people_, relationships_, locations_)) {
        if (entry.separatorBefore) menu->addSeparator();
        const int tag = entry.tag;
        // These tags get a submenu. Each of its actions carries the parent's tag and its own
        // title.
        if (tag == kMenuPeople || tag == kMenuRelationships || tag == kMenuLocations) {
            QMenu* sub = menu->addMenu(menuTitle(QString::fromStdString(entry.title)));
            sub->menuAction()->setData(tag);
            sub->menuAction()->setEnabled(entry.enabled);
            for (const std::string& title : entry.submenu) {
                QAction* action = sub->addAction(menuTitle(QString::fromStdString(title)));
                action->setData(tag);
                connect(action, &QAction::triggered, this,
                        [this, tag, title, clicked] { itemMenuDidSelect(tag, title, clicked); });
            }
            continue;
        }
        QAction* action = menu->addAction(menuTitle(QString::fromStdString(entry.title)));
        action->setData(tag);
        connect(action, &QAction::triggered, this,
                [this, tag, title = entry.title, clicked] { itemMenuDidSelect(tag, title, clicked); });
    }
    return menu;
}

void GalleryPanel::itemMenuDidSelect(int tag, const std::string& title, const GalleryItemRef& clicked) {
    // The confirmation sound plays for every choice, even one that itemMenuAction turns into no
    // action.
    if (options_.playConfirmationSound) options_.playConfirmationSound();
    // Open and reveal act on the clicked item while it is still shown.
    GalleryItemRef item = clicked && model_->rowOf(clicked->imageUrl) >= 0 ? clicked : nullptr;
    if (auto action = itemMenuAction(tag, title, item)) perform(*action);
}

void GalleryPanel::indicatorHovered(int row, int indicator, const QRect& frame) {
    const GalleryItemRef item = model_->item(row);
    if (!item) return;
    // A partial location is read from the item's detector flags, and unknown flags count as not
    // partial.
    const bool partial = item->metadataDetectors && item->metadataDetectors->contains(MetadataDetector::partialLocation);
    const IndicatorHover hover = indicatorHover(indicator, partial);
    if (!hover.event.empty()) track(hover.event);
    // A flag of 0 means there is nothing to describe, so the label is hidden.
    if (hover.flag == 0) {
        descriptionPanelLabel_->hide();
        return;
    }
    std::string text;
    auto it = item->metadataDetectorsDescriptions.find(MetadataDetector(hover.flag));
    if (it != item->metadataDetectorsDescriptions.end()) text = it->second;
    // frame is in viewport coordinates, and the label is a child of the panel, hence the mapping.
    const QPoint at = view_->viewport()->mapTo(this, frame.topLeft());
    showDetectorDescription(hover.flag, text, at.x(), at.y());
}

void GalleryPanel::showDetectorDescription(int flag, const std::string& text, int x, int y) {
    QFont regular = font();
    regular.setPixelSize(17);
    QFont bold = regular;
    bold.setBold(true);
    const QString prefix = QString::fromStdString(detectorPrefix(flag));
    QString body = QString::fromStdString(text);
    const int prefixWidth = QFontMetrics(bold).horizontalAdvance(prefix);
    // The 10 pixels are padding. When the text is too wide, the label takes the widest allowed
    // width, which is the panel's width less 10 but at least 40. Example: in a 300-pixel panel the
    // body is elided to 290 minus the prefix width minus 10.
    int width = prefixWidth + QFontMetrics(regular).horizontalAdvance(body) + 10;
    const int widest = std::max(40, this->width() - 10);
    if (width > widest) {
        // One line, cut at the tail.
        body = QFontMetrics(regular).elidedText(body, Qt::ElideRight, widest - prefixWidth - 10);
        width = widest;
    }
    descriptionPanelLabel_->setFont(regular);
    // Only the prefix is bold. Both parts are HTML-escaped, because the label renders rich text.
    descriptionPanelLabel_->setText("<b>" + prefix.toHtmlEscaped() + "</b>" + body.toHtmlEscaped());
    // The label sits on top of the hovered dot.
    descriptionPanelLabel_->setGeometry(detectorLabelX(x, width, this->width()), std::max(0, y - 25), width, 25);
    descriptionPanelLabel_->show();
    descriptionPanelLabel_->raise();
}

// --- Thumbnails

int GalleryPanel::bigThumbnailSide() const {
    const int size = interface_ ? interface_->gridItemSize : Settings::GallerySettings::defaultGridItemSize;
    // The side is in device pixels: a grid size of 150 at a ratio of 2 gives 300.
    return static_cast<int>(size * devicePixelRatioF());
}

void GalleryPanel::scheduleVisibleUpdate() {
    // Many visibility signals in one event-loop turn queue a single update, and the flag is
    // cleared when that update runs.
    if (visibleUpdatePending_) return;
    visibleUpdatePending_ = true;
    QMetaObject::invokeMethod(this, &GalleryPanel::updateVisibleThumbnails, Qt::QueuedConnection);
}

void GalleryPanel::updateVisibleThumbnails() {
    visibleUpdatePending_ = false;
    // visibleRows is used as the half-open range [begin, end).
    const auto [begin, end] = view_->visibleRows();
    std::vector<GalleryItemRef> now;
    now.reserve(static_cast<std::size_t>(std::max(0, end - begin)));
    for (int row = begin; row < end; ++row)
        if (auto item = model_->item(row)) now.push_back(std::move(item));
    std::unordered_set<const GalleryItem*> nowSet, before;
    for (const auto& item : now) nowSet.insert(item.get());
    for (const auto& item : onScreen_) {
        before.insert(item.get());
        // Rows that were on screen before but are not now release their big thumbnails.
        if (!nowSet.count(item.get())) releaseBigThumbnail(item);
    }
    for (const auto& item : now) {
        // An unreadable file is not tried again each time its row comes back.
        if (before.count(item.get()) || model_->isUnreadable(*item)) continue;
        item->requestThumbnailMini();
        requestBigThumbnail(item);
    }
    // The new visible list replaces the old one and is compared against on the next update.
    onScreen_ = std::move(now);
}

void GalleryPanel::requestBigThumbnail(const GalleryItemRef& item) {
    item->requestThumbnailBig();  // the item tells the bridge when it is stored
}

void GalleryPanel::releaseBigThumbnail(const GalleryItemRef& item) {
    if (const auto& operation = item->thumbnailBigOperation) {
        // Another caller (the inspector's title image) waits for it: let it finish.
        if (!operation->hasEnded() && operation->completionHandlerCount() > 1) return;
        operation->cancel();
    }
    // Releasing drops the operation, the big image and the model's pixmap for the row, so the
    // memory goes once the row leaves the screen.
    item->thumbnailBigOperation.reset();
    item->thumbnailBig.reset();
    const int row = model_->rowOf(item->imageUrl);
    if (row >= 0) model_->releasePixmap(row);
}

void GalleryPanel::thumbnailDidUpdate(const GalleryItemRef& item) {
    if (!item) return;
    if (item->thumbnailBig && !item->thumbnailBigOperation &&
        std::none_of(onScreen_.begin(), onScreen_.end(), [&](const GalleryItemRef& i) { return i == item; })) {
        // The late result of a request released when its row scrolled away.
        item->thumbnailBig.reset();
        return;
    }
    // The row repaints, and data() then builds a pixmap from the new image.
    model_->itemChanged(*item);
}

// --- Preview

void GalleryPanel::beginPreviewPanelControl(PreviewView&) {
    // The list is taken once when the preview begins, so the preview's indices keep pointing at
    // the same items throughout.
    previewItems_ = previewItemsBlock_ ? previewItemsBlock_() : GalleryItems{};
}

void GalleryPanel::endPreviewPanelControl(PreviewView& view) {
    const int index = view.currentPreviewItemIndex();
    if (index >= 0 && static_cast<std::size_t>(index) < previewItems_.size()) {
        GalleryItemRef item = previewItems_[static_cast<std::size_t>(index)];
        // Sent after the view is hidden: the selection follows the item.
        QPointer<GalleryPanel> self(this);
        auto send = [self, item] {
            if (self) self->perform(UserAction::preview{PreviewUserAction::lastViewed{item}});
        };
        // With a main queue the action runs on a later turn. Without one it is sent at once.
        if (env_.mainQueue)
            env_.mainQueue->post(send);
        else
            send();
    }
    // The list is cleared, so previewItem returns nothing once the preview ends.
    previewItems_.clear();
}

std::optional<std::filesystem::path> GalleryPanel::previewItem(int index) const {
    // An index out of range gives no path.
    if (index < 0 || static_cast<std::size_t>(index) >= previewItems_.size()) return std::nullopt;
    return previewItems_[static_cast<std::size_t>(index)]->imageUrl;
}

bool GalleryPanel::handlePreviewKey(int key, Qt::KeyboardModifiers modifiers) {
    // Space closes, also with Shift; with a command key it is not ours.
    if (key != Qt::Key_Space || (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return false;
    perform(UserAction::preview{PreviewUserAction::close{}});
    return true;
}

}  // namespace zt::ui
