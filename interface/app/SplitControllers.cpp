/*
 * Builds the main window's two splits and keeps them in step with the interface store's
 * main-window state. Each new WindowInterface sets the thickness at once. Panel replacement is
 * posted through `later`, so it runs on the main queue after the store's callback returns. It
 * swaps only the slots whose Panel differs, then turns the Thickness into widget limits via
 * SplitLayout. The triad also shows or removes a full-screen map over its splitter and handles
 * that map's close. The centre controller reapplies its limits on every resize. The triad applies
 * its limits once per rebuild.
 */
#include "interface/app/SplitControllers.h"

#include <QResizeEvent>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "interface/app/SplitLayout.h"

namespace zt::ui {
namespace {

// Runs `fn` on the main queue while `target` lives: never inside the store's
// answer, whose gesture may belong to a panel that is about to be replaced.
template <class T, class Fn>
void later(PanelEnvironment& env, T* target, Fn fn) {
    // `target` may be destroyed between posting and running, so the posted call holds only a
    // QPointer and does nothing once it is null.
    QPointer<T> weak(target);
    auto run = [weak, fn = std::move(fn)] {
        if (weak) fn(weak.data());
    };
    if (env.mainQueue) {
        env.mainQueue->post(std::move(run));
    } else {
        // Without a main queue a zero-delay timer is used, with `target` as its context object, so
        // the call is dropped if `target` is deleted first.
        QTimer::singleShot(0, target, std::move(run));
    }
}

void applyLimits(QWidget* item, const SplitItemLimits& limits, Qt::Orientation orientation) {
    const int minimum = static_cast<int>(limits.minimum);
    // No maximum becomes QWIDGETSIZE_MAX, which also clears a fixed maximum left by an earlier
    // scene.
    const int maximum = limits.maximum ? static_cast<int>(*limits.maximum) : QWIDGETSIZE_MAX;
    if (orientation == Qt::Horizontal) {
        item->setMinimumWidth(minimum);
        item->setMaximumWidth(maximum);
    } else {
        item->setMinimumHeight(minimum);
        item->setMaximumHeight(maximum);
    }
}

}  // namespace

PanelSlot::PanelSlot(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void PanelSlot::setPanel(QWidget* panel) {
    if (panel_) {
        panel_->hide();
        // The old panel is hidden at once but deleted only when the event loop next runs, because
        // it may still be on the call stack.
        panel_->deleteLater();
    }
    panel_ = panel;
    if (panel) {
        panel->setParent(this);
        layout()->addWidget(panel);
        panel->show();
    }
}

CenterSplitViewController::CenterSplitViewController(PanelFactory& factory, QWidget* parent)
    : QWidget(parent), factory_(factory), splitter_(new QSplitter(Qt::Vertical, this)) {
    setObjectName("centerSplit");
    splitter_->setObjectName("centerSplitter");
    splitter_->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
    for (int i = 0; i < 2; ++i) {
        // Slot 0 is the top item and slot 1 the bottom one; `replaceCenterPanels` and
        // `applyThickness` rely on that order.
        slots_[i] = new PanelSlot(splitter_);
        slots_[i]->setObjectName(i == 0 ? "centerTopItem" : "centerBottomItem");
        splitter_->addWidget(slots_[i]);
    }
    // Its own minimum keeps the fixed bottom share from stopping the window shrinking.
    setMinimumHeight(1);
    if (InterfaceStore* store = factory_.environment().interfaceStore) {
        // The subscription is kept in `disposeBag_` alongside the controller; the callback uses
        // `this`.
        disposeBag_ << store->subscribe([this](const InterfaceState& state) { applyWindowInterface(state.mainWindow); });
    }
}

void CenterSplitViewController::applyWindowInterface(const std::shared_ptr<const WindowInterface>& interface) {
    // A null state, or the same shared pointer as last time, means nothing changed for this
    // controller.
    if (!interface || interface == interface_) return;
    interface_ = interface;
    auto layout = panelsState(interface->activeScene);
    // The thickness is stored now, but it is only turned into limits once the posted replacement
    // runs.
    thickness_ = layout->thickness;
    // The panels are captured by value, so each posted call uses its own state's panels. Posted
    // calls run in order, so the last state wins.
    later(factory_.environment(), this, [top = layout->centerTop, bottom = layout->centerBottom](CenterSplitViewController* self) {
        self->replaceCenterPanels(top, bottom);
    });
}

void CenterSplitViewController::replaceCenterPanels(Panel top, Panel bottom) {
    // An unchanged panel keeps its widget and whatever it shows. An empty optional (the first
    // call) always builds one.
    if (!topPanel_ || *topPanel_ != top) {
        topPanel_ = top;
        slots_[0]->setPanel(factory_.makePanel(top, slots_[0]));
    }
    if (!bottomPanel_ || *bottomPanel_ != bottom) {
        bottomPanel_ = bottom;
        slots_[1]->setPanel(factory_.makePanel(bottom, slots_[1]));
    }
    // Limits are reapplied after every replacement, even when neither panel changed.
    applyThickness();
}

void CenterSplitViewController::applyThickness() {
    if (!thickness_) return;
    // Share-based limits depend on the current height. For example, a share of 0.3 at height 500
    // fixes the item at 150 (min = max), so this also runs on every resize.
    const CenterLayout layout = centerLayout(*thickness_, height());
    applyLimits(slots_[0], layout.top, Qt::Vertical);
    applyLimits(slots_[1], layout.bottom, Qt::Vertical);
}

void CenterSplitViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyThickness();
}

ContentTriadSplitController::ContentTriadSplitController(PanelFactory& factory, QWidget* parent)
    : QWidget(parent), factory_(factory), splitter_(new QSplitter(Qt::Horizontal, this)) {
    setObjectName("contentTriad");
    splitter_->setObjectName("triadSplitter");
    splitter_->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
    left_ = new PanelSlot(splitter_);
    left_->setObjectName("leftItem");
    center_ = new CenterSplitViewController(factory_, splitter_);
    right_ = new PanelSlot(splitter_);
    right_->setObjectName("rightItem");
    splitter_->addWidget(left_);
    splitter_->addWidget(center_);
    splitter_->addWidget(right_);
    if (InterfaceStore* store = factory_.environment().interfaceStore) {
        disposeBag_ << store->subscribe([this](const InterfaceState& state) { applyWindowInterface(state.mainWindow); });
    }
}

void ContentTriadSplitController::applyWindowInterface(const std::shared_ptr<const WindowInterface>& interface) {
    if (!interface || interface == interface_) return;
    interface_ = interface;
    // Showing a new map and hiding one (released later) touch no widget that
    // could be delivering the gesture; the panels are replaced after it.
    if (interface->viewOnTop) {
        // Only a map view on top is handled here; any other kind of top view leaves the split as
        // it is.
        if (const auto* map = std::get_if<TopView::mapView>(&interface->viewOnTop->value)) showFullScreenMap(*map);
    } else {
        // A new scene without a view on top takes the map away; nothing is applied.
        removeFullScreenMap();
    }
    // Sidebar visibility changes at once, without waiting for the posted replacement.
    left_->setVisible(!interface->sidebarHidden);
    auto layout = panelsState(interface->activeScene);
    thickness_ = layout->thickness;
    later(factory_.environment(), this, [left = layout->left, right = layout->right](ContentTriadSplitController* self) {
        self->replaceSidePanels(left, right);
    });
}

void ContentTriadSplitController::replaceSidePanels(Panel left, Panel right) {
    if (!leftPanel_ || *leftPanel_ != left) {
        leftPanel_ = left;
        left_->setPanel(factory_.makePanel(left, left_));
    }
    if (!rightPanel_ || *rightPanel_ != right) {
        rightPanel_ = right;
        right_->setPanel(factory_.makePanel(right, right_));
    }
    // Clearing the flag lets the new scene's thickness be applied once more, even if the panels
    // did not change.
    thicknessApplied_ = false;
    applyThickness();
}

void ContentTriadSplitController::applyThickness() {
    // Once per rebuild: later layouts keep what the user dragged.
    if (!thickness_ || thicknessApplied_ || width() <= 0 || !isVisible()) return;
    thicknessApplied_ = true;
    const double w = width();
    const TriadLayout layout = triadLayout(*thickness_, w);
    applyLimits(left_, layout.left, Qt::Horizontal);
    applyLimits(right_, layout.right, Qt::Horizontal);
    center_->setMinimumWidth(static_cast<int>(layout.center.minimum));
    // Stretch indexes 0, 1 and 2 follow the order in which left, centre and right were added to
    // the splitter.
    splitter_->setStretchFactor(0, stretchForPriority(layout.left.holdingPriority));
    splitter_->setStretchFactor(1, stretchForPriority(layout.center.holdingPriority));
    splitter_->setStretchFactor(2, stretchForPriority(layout.right.holdingPriority));
    // Initial sizes are fractions of the width. With width 1000, no left thickness and a right
    // share of 0.3, the shares are 0.15, 0.55 and 0.3, giving sizes 150, 550 and 300.
    splitter_->setSizes({static_cast<int>(layout.left.fraction * w), static_cast<int>(layout.center.fraction * w),
                         static_cast<int>(layout.right.fraction * w)});
}

void ContentTriadSplitController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The map covers the whole controller, so it is resized with it.
    if (fullScreenMap_) fullScreenMap_->setGeometry(rect());
    applyThickness();
}

void ContentTriadSplitController::showFullScreenMap(const TopView::mapView& view) {
    // One map at a time: a second request while one is shown keeps it.
    if (fullScreenMap_) return;
    QPointer<ContentTriadSplitController> self(this);
    // The close callback holds a QPointer, so a close that arrives after the controller is gone
    // does nothing.
    QWidget* map = factory_.makeFullScreenMap(view, this, [self](LocatedPlaceRef place, const std::string& name) {
        if (self) self->fullScreenMapViewDidClose(std::move(place), name);
    });
    fullScreenMap_ = map;
    map->setGeometry(rect());
    // The splitter is only hidden, so its panels and their state survive while the map is shown.
    splitter_->hide();
    map->show();
    map->raise();
}

void ContentTriadSplitController::removeFullScreenMap() {
    // The splitter is shown even when there is no map, so any call leaves the split visible.
    splitter_->show();
    if (!fullScreenMap_) return;
    QWidget* map = fullScreenMap_.data();
    // The pointer is cleared before the map is hidden and released, so a re-entrant close sees no
    // map and returns early.
    fullScreenMap_ = nullptr;
    map->hide();
    map->deleteLater();
}

void ContentTriadSplitController::fullScreenMapViewDidClose(LocatedPlaceRef place, const std::string& placeName) {
    if (!fullScreenMap_) return;  // already gone: a late second close does nothing
    PanelEnvironment& env = factory_.environment();
    // The place is applied while the map still exists. Once the top view is closed, the store's
    // next state finds no map, and `removeFullScreenMap` only shows the splitter.
    if (env.perform) env.perform(UserAction::tagging{TaggingUserAction::applyPlace{std::move(place), placeName}});
    removeFullScreenMap();
    if (env.perform) env.perform(UserAction::closeTopView{});
}

}  // namespace zt::ui
