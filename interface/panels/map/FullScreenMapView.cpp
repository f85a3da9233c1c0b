/*
 * Implements the full-screen place picker: a map driven by a pin controller, a search box over it
 * and an optional close button. Typed searches go to the store as place actions. The pin
 * controller turns store updates into a found place, which is kept in customCorvane and pinned
 * through a queued draw. Applying a name builds a LocatedPlace from that name and the stored
 * location and hands it to the delegate. Closing shows the covered view again, detaches this view
 * and asks the store to close the top view.
 */
#include "interface/panels/map/FullScreenMapView.h"

#include <QPainter>
#include <QPixmap>

#include "interface/panels/map/MapPanel.h"
#include "tagging/places/Place.h"

namespace zt::ui {
namespace {

constexpr int kCloseButtonSize = 40;
constexpr int kCloseButtonInset = 16;
constexpr double kSearchBoxWidthShare = 0.7;

// Removes a view from the view tree; its owner keeps no use for it.
void removeFromSuperview(QWidget& view) {
    view.hide();
    view.setParent(nullptr);
    view.deleteLater();
}

}  // namespace

// Drawn at 80 by 80 pixels; the close button shows it at 40 by 40 through setIconSize.
QIcon closeButtonOrangeImage() {
    QPixmap pixmap(80, 80);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf5, 0x8a, 0x1f));
    p.drawEllipse(QRectF(2, 2, 76, 76));
    p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(27, 27), QPointF(53, 53));
    p.drawLine(QPointF(53, 27), QPointF(27, 53));
    p.end();
    return QIcon(pixmap);
}

FullScreenMapView::FullScreenMapView(PanelEnvironment& env, LocatedPlaceRef place, Options options, QWidget* parent)
    : QWidget(parent), env_(env) {
    setObjectName("fullScreenMapView");
    setFocusPolicy(Qt::ClickFocus);
    // Map and search box.
    auto* map = makeMapView(this);
    pins_ = new MapPinController(map, this, env_.mainQueue,
                                 options.geocoder ? std::move(options.geocoder) : makeReverseGeocoder(),
                                 MapPinController::Options{false, false}, this);
    searchEditorPanel_ = new LocationSearchEditorPanel(env_, this);
    searchEditorPanel_->delegate = this;
    searchEditorPanel_->raise();
    // Close button, only with its image.
    const QIcon image = options.closeImage ? options.closeImage() : QIcon();
    if (!image.isNull()) {
        closeButton_ = new QToolButton(this);
        closeButton_->setObjectName("closeFullScreenMapButton");
        closeButton_->setAutoRaise(true);
        closeButton_->setIcon(image);
        closeButton_->setIconSize(QSize(kCloseButtonSize, kCloseButtonSize));
        closeButton_->setFixedSize(kCloseButtonSize, kCloseButtonSize);
        closeButton_->setStyleSheet("QToolButton { border: none; background: transparent; }");
        closeButton_->setToolTip(tr("Close the map"));
        closeButton_->raise();
        connect(closeButton_, &QToolButton::clicked, this, &FullScreenMapView::didClickCloseFullScreenView);
    }
    // The long press is the pin controller's; then the store.
    if (env_.dataStore) {
        disposeBag_ << env_.dataStore->subscribe([this](const DataState& state) { stateChanged(state); });
        pinDraw_.drawNow();
    }
    // A given place is pinned with its search text as the callout title and its location in
    // customCorvane, so Apply works without a new search; without one the map starts with no pin.
    if (place) {
        pins_->locationTitle = place->searchText;
        pins_->customCorvane = place->location;
        pins_->show(place, true);
    } else {
        pins_->show(nullptr, false);
    }
}

FullScreenMapView::~FullScreenMapView() = default;

void FullScreenMapView::resizeEvent(QResizeEvent*) {
    mapView()->setGeometry(rect());
    const int searchHeight = searchEditorPanel_->sizeHint().height();
    if (closeButton_) {
        // With a close button the search box takes 70% of the width and keeps clear of the
        // top-right corner; at 1000 px wide the box is 700 px and the button sits at x = 944, y =
        // 16.
        searchEditorPanel_->setGeometry(0, 0, static_cast<int>(width() * kSearchBoxWidthShare), searchHeight);
        closeButton_->move(width() - kCloseButtonInset - kCloseButtonSize, kCloseButtonInset);
    } else {
        searchEditorPanel_->setGeometry(0, 0, searchEditorPanel_->sizeHint().width(), searchHeight);
    }
}

void FullScreenMapView::stateChanged(const DataState& state) {
    // An empty result means the search place did not change; an inner null clears customCorvane,
    // so Apply does nothing until a new place arrives.
    auto place = pins_->searchPlaceChange(state);
    if (!place) return;
    pins_->customCorvane = *place ? (*place)->location : nullptr;
    pinDraw_.receive(*place);
}

void FullScreenMapView::didEnterSearch(const std::string& text) {
    // A search is ignored while a long press on the map is in progress.
    if (pins_->pressGestureRecognizer()->state() == LongPressRecognizer::State::began) return;
    if (window()) setFocus(Qt::OtherFocusReason);
    env_.perform(UserAction::places{PlacesUserAction::didEnterLocationSearch{text}});
    pins_->locationTitle = text;
}

void FullScreenMapView::didApply(const std::string& name) {
    // Applying needs a non-empty name, a pin on the map and a location; otherwise nothing happens
    // and the map stays open.
    if (name.empty() || mapView()->annotations().empty() || !pins_->customCorvane) return;
    auto place = std::make_shared<LocatedPlace>(name, pins_->customCorvane);
    if (delegate) delegate->fullScreenMapViewDidClose(*this, place, name);
}

void FullScreenMapView::didClickCloseFullScreenView() { closeMap(); }

void FullScreenMapView::closeMap() {
    // Without a delegate there is no owner to hand the view back to, so it stays in place.
    if (!delegate) return;
    if (QWidget* split = delegate->splitView()) split->show();
    // The environment is held in a local reference, so the close action can still be performed
    // after this view is taken out of the tree.
    PanelEnvironment& env = env_;
    removeFromSuperview(*this);
    env.perform(UserAction::closeTopView{});
}

// The owned delegate is stored first, so the raw pointer always points at the live owned object.
void FullScreenMapView::adoptDelegate(std::unique_ptr<FullScreenMapViewDelegate> owned) {
    ownedDelegate_ = std::move(owned);
    delegate = ownedDelegate_.get();
}

namespace {

// The content controller's side: it applies the place, shows its split again
// and closes the view on top (the close button's closeTopView reaches it
// through the interface store).
class DidCloseDelegate final : public FullScreenMapViewDelegate {
public:
    explicit DidCloseDelegate(FullScreenMapDidCloseBlock didClose) : didClose_(std::move(didClose)) {}
    void fullScreenMapViewDidClose(FullScreenMapView&, const LocatedPlaceRef& place,
                                   const std::string& placeName) override {
        // An empty callback makes applying do nothing.
        if (didClose_) didClose_(place, placeName);
    }
    // Returning null makes closeMap skip showing a covered view.
    QWidget* splitView() override { return nullptr; }

private:
    FullScreenMapDidCloseBlock didClose_;
};

}  // namespace

QWidget* makeFullScreenMap(const TopView::mapView& view, PanelEnvironment& env, QWidget* parent,
                           FullScreenMapDidCloseBlock didClose) {
    // Uses the default Options, so the map gets the orange close button and the geocoder from
    // makeReverseGeocoder.
    auto* map = new FullScreenMapView(env, view.place, parent);
    map->adoptDelegate(std::make_unique<DidCloseDelegate>(std::move(didClose)));
    return map;
}

}  // namespace zt::ui
