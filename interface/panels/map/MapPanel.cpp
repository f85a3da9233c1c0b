/*
 * Implements the map panel embedded in the window, and the factory that both maps share. The panel
 * holds a pin controller with both options on and a search box over its top edge. It subscribes to
 * the store only when it is first shown, then pins search results through a queued draw. Typed
 * searches and applied names become place actions, and a custom place is built from the pin's
 * location when the controller is using one.
 */
#include "interface/panels/map/MapPanel.h"

#include "interface/controls/map/TileLayer.h"
#include "tagging/places/Place.h"

namespace zt::ui {

// A tile layer is set only when a tile template is configured; otherwise none is set here.
MapView* makeMapView(QWidget* parent) {
    auto* map = new MapView(parent);
    const QString tiles = configuredTileTemplate();
    if (!tiles.isEmpty()) map->setTileLayer(new TileLayer(tiles));
    return map;
}

MapPanel::MapPanel(PanelEnvironment& env, QWidget* parent, std::shared_ptr<ReverseGeocoder> geocoder)
    : QWidget(parent), env_(env) {
    setObjectName("map");
    setFocusPolicy(Qt::ClickFocus);
    auto* map = makeMapView(this);
    pins_ = new MapPinController(map, this, env_.mainQueue, geocoder ? std::move(geocoder) : makeReverseGeocoder(),
                                 MapPinController::Options{true, true}, this);
    // The search box lies over the map's top edge.
    searchEditorPanel_ = new LocationSearchEditorPanel(env_, this);
    searchEditorPanel_->delegate = this;
    searchEditorPanel_->raise();
}

MapPanel::~MapPanel() = default;

void MapPanel::resizeEvent(QResizeEvent*) {
    map()->setGeometry(rect());
    searchEditorPanel_->setGeometry(0, 0, width(), searchEditorPanel_->sizeHint().height());
}

void MapPanel::showEvent(QShowEvent*) {
    // Only the first show sets things up, so showing the panel again keeps the single
    // subscription.
    if (appeared_) return;
    appeared_ = true;
    // No place first, then the state: the current search result, if any, is
    // drawn at once and stays.
    pins_->show(nullptr, false);
    if (env_.dataStore) {
        disposeBag_ << env_.dataStore->subscribe([this](const DataState& state) { stateChanged(state); });
        pinDraw_.drawNow();
    }
}

void MapPanel::stateChanged(const DataState& state) {
    if (auto place = pins_->searchPlaceChange(state)) pinDraw_.receive(*place);
}

void MapPanel::didEnterSearch(const std::string& text) {
    // A search is ignored while a long press on the map is in progress.
    if (pressGestureRecognizer()->state() == LongPressRecognizer::State::began) return;
    if (window()) setFocus(Qt::OtherFocusReason);
    env_.perform(UserAction::places{PlacesUserAction::didEnterLocationSearch{text}});
    pins_->locationTitle = text;
    env_.trackEvent("Places-EnteredSearchTerm");
}

void MapPanel::didApply(const std::string& name) {
    if (name.empty()) return;
    LocatedPlaceRef place;
    // With no custom pin location, the name is sent with a null place; otherwise the pin's
    // annotation is deselected once its location has been taken.
    if (pins_->useCustomPlace && pins_->customCorvane) {
        place = std::make_shared<LocatedPlace>(name, pins_->customCorvane);
        const auto annotations = map()->annotations();
        if (!annotations.empty()) map()->deselectAnnotation(annotations.front());
    }
    env_.perform(UserAction::places{PlacesUserAction::didApplyActivePlaceToPlaces{name, place}});
    env_.trackEvent("Places-AppliedSearchResult");
}

}  // namespace zt::ui
