/*
 * Places, moves and names the map's single pin. A search result arrives through searchPlaceChange
 * and is pinned by show with zoom. A long press or a finished drag calls dropPin, which pins the
 * point without zoom and starts an asynchronous reverse look-up; applyPlacemark puts the answer
 * into customCorvane and the callout. The request_ counter ties each answer to the pin that asked
 * for it: every cancel and every drop raises it, and an answer carrying an older number is
 * dropped. The callout is made in pinView and held through a QPointer, so each step that touches
 * it checks it first.
 */
#include "interface/panels/map/MapPinController.h"

#include "platform/base/PrintLine.h"
#include "tagging/places/Place.h"

namespace zt::ui {

// The map's view and drag callbacks capture this and are installed only here; the recognizer is
// built here and handed to the map.
MapPinController::MapPinController(MapView* map, QWidget* owner, MainQueue* mainQueue,
                                   std::shared_ptr<ReverseGeocoder> geocoder, Options options,
                                   LocationCalloutPanelDelegate* calloutDelegate)
    : QObject(owner),
      map_(map),
      owner_(owner),
      mainQueue_(mainQueue),
      geocoder_(std::move(geocoder)),
      options_(options),
      calloutDelegate_(calloutDelegate),
      press_(new LongPressRecognizer()) {
    press_->setObjectName("pressGestureRecognizer");
    press_->setMinimumPressDuration(600);
    press_->setAllowableMovement(10);
    press_->action = [this](LongPressRecognizer& r) { handleLongPress(r); };
    map_->addLongPressRecognizer(press_);
    map_->viewForAnnotation = [this](const MapAnnotationRef& a) { return pinView(a); };
    map_->didChangeDragState = [this](const MapAnnotationRef& a, PinDragState state, PinDragState) {
        dragStateChanged(a, state);
    };
}

// A look-up still running is told to stop; an answer that arrives anyway finds the QPointer in
// dropPin's callback empty and is ignored.
MapPinController::~MapPinController() {
    if (geocoder_) geocoder_->cancelGeocode();
}

void MapPinController::handleLongPress(LongPressRecognizer& recognizer) {
    // Only the began state drops a pin, so one press gives one pin, not one for each movement or
    // another on release.
    if (recognizer.state() != LongPressRecognizer::State::began) return;
    dropPin(map_->coordinateForPoint(recognizer.location()));
}

void MapPinController::show(const LocatedPlaceRef& place, bool zoom) {
    // A look-up still running belongs to the pin that goes now.
    cancelGeocoding();
    // Every call clears all annotations first, so the map holds at most one pin afterwards.
    map_->removeAnnotations();
    // The map is dimmed before the place is checked and brightened only once a position is known,
    // so a place without a location leaves an empty map, dimmed when the option is on.
    if (options_.dimWithoutPlace) map_->setMapOpacity(kDimmedMapOpacity);
    if (!place || !place->location || !place->location->location) return;
    map_->setMapOpacity(1.0);
    const ZVCoordinate2D coordinate{place->location->location->latitude, place->location->location->longitude};
    auto annotation = std::make_shared<MapAnnotation>(coordinate, " ");
    map_->addAnnotation(annotation);
    // Zoom marks a search result: the custom-place flag is reset and onZoomedToPlace runs after
    // the region is set; dropPin passes false, so its useCustomPlace stays true.
    if (zoom) {
        map_->setRegion(MapRegion{coordinate, kPlaceZoomSpan, kPlaceZoomSpan});
        useCustomPlace = false;
        if (onZoomedToPlace) onZoomedToPlace();
    }
    map_->selectAnnotation(annotation);
}

std::optional<LocatedPlaceRef> MapPinController::searchPlaceChange(const DataState& state) {
    // An unchanged active reference returns nothing without looking at its search; otherwise
    // state.active is dereferenced, so a changed active must be set. A new active whose main place
    // equals the held one still returns nothing, but it becomes the shown active.
    if (state.active == shownActive_) return std::nullopt;
    shownActive_ = state.active;
    LocatedPlaceRef next = state.active->placeSearch ? state.active->placeSearch->mainPlace : nullptr;
    if (!place_ && !next) return std::nullopt;
    if (place_ && next && place_->isEqual(*next)) return std::nullopt;
    place_ = next;
    return next;
}

void MapPinController::cancelGeocoding() {
    // Raising the counter is what voids an answer already posted to the main queue, which
    // cancelling the geocoder alone would not reach.
    ++request_;
    geocoding_ = false;
    if (geocoder_) geocoder_->cancelGeocode();
}

void MapPinController::dropPin(ZVCoordinate2D coordinate) {
    // Focus is only taken while the owner sits in a window.
    if (options_.focusOnDrop && owner_->window()) owner_->setFocus(Qt::OtherFocusReason);
    cancelGeocoding();
    useCustomPlace = true;
    auto record = ZVCorvane::corvaneUsingLocation(ZVLocation::locationUsing(coordinate.latitude, coordinate.longitude,
                                                                            std::nullopt));
    // A coordinate the record maker rejects yields no place, and show then leaves the map without
    // a pin.
    LocatedPlaceRef place = record ? std::make_shared<LocatedPlace>("", record) : nullptr;
    // The title is cleared before show, so a callout made for the new pin starts empty.
    locationTitle.clear();
    show(place, false);
    geocoding_ = true;
    if (callout_) {
        callout_->geocoding = true;
        callout_->updateGeocodingState();
    }
    // Without a geocoder the failure is applied at once, so the callout leaves its look-up state
    // and the pin still gets a position-only record.
    if (!geocoder_) {
        applyPlacemark({}, std::string("No geocoder"), coordinate);
        return;
    }
    // show has raised the counter again, so this number is newer than any earlier request. For
    // example, 4 becomes 5 in dropPin's cancel, 6 in show's cancel, and this look-up takes 7.
    const auto number = ++request_;
    // Only values are captured, because the callback may run after the controller is destroyed;
    // the QPointer then makes the answer a no-op.
    QPointer<MapPinController> self(this);
    MainQueue* queue = mainQueue_;
    geocoder_->reverseGeocodeLocation(
        coordinate, [self, queue, number, coordinate](std::vector<Placemark> placemarks, std::optional<std::string> error) {
            auto deliver = [self, number, coordinate, placemarks = std::move(placemarks), error = std::move(error)] {
                if (!self || self->request_ != number) return;
                self->applyPlacemark(placemarks, error, coordinate);
            };
            // With a queue the answer is applied on the main queue; without one it is applied on
            // whatever thread the geocoder calls back on.
            if (queue) {
                queue->post(std::move(deliver));
            } else {
                deliver();
            }
        });
}

void MapPinController::applyPlacemark(const std::vector<Placemark>& placemarks,
                                      const std::optional<std::string>& error, ZVCoordinate2D pin) {
    geocoding_ = false;
    if (callout_) {
        callout_->geocoding = false;
        callout_->updateGeocodingState();
    }
    // Only the first placemark is used. An error, an empty list or a placemark the record maker
    // rejects all fall through to the position-only record.
    if (!error && !placemarks.empty()) {
        if (auto record = ZVCorvane::corvaneUsingPlacemark(placemarks.front())) {
            customCorvane = record;
            if (callout_) callout_->setLocationTitle(record->address());
            return;
        }
    }
    // Only a real error is logged; an empty list without an error falls back silently.
    if (error) printLine("Reverse geocoding failed: " + *error);
    // The pin still names a place: a name typed now goes with its position.
    customCorvane =
        ZVCorvane::corvaneUsingLocation(ZVLocation::locationUsing(pin.latitude, pin.longitude, std::nullopt));
    if (callout_) callout_->setLocationTitle(std::string());
}

// The annotation is ignored, so every pin gets the same draggable view. Each call makes a new
// callout, gives it the current locationTitle and repoints callout_ to it.
std::optional<PinView> MapPinController::pinView(const MapAnnotationRef&) {
    PinView view;
    view.draggable = true;
    view.canShowCallout = true;
    auto* callout = new LocationCalloutPanel();
    callout->setLocationTitle(locationTitle);
    callout->delegate = calloutDelegate_;
    callout_ = callout;
    view.detailCalloutView = callout;
    view.calloutSize = QSize(300, 120);
    return view;
}

void MapPinController::dragStateChanged(const MapAnnotationRef& annotation, PinDragState state) {
    printLine("Map pin drag state " + std::to_string(static_cast<int>(state)));
    // When a drag ends, the drag state is reset and the pin is dropped again at its final
    // coordinate, which starts a new look-up.
    if (state == PinDragState::ending) {
        map_->setDragState(annotation, PinDragState::none);
        dropPin(annotation->coordinate);
    } else if (state == PinDragState::starting) {
        // The flag remembers whether this drag cut off a look-up. A drag that starts while none is
        // running leaves it false, and cancelling that drag does nothing.
        lookUpCancelledByDrag_ = geocoding_;
        cancelGeocoding();
    } else if (state == PinDragState::canceling && lookUpCancelledByDrag_) {
        // The pin is back where it was: look it up again, or its callout
        // would stay disabled for good.
        lookUpCancelledByDrag_ = false;
        // The pin is dropped anew at the coordinate it returned to.
        dropPin(annotation->coordinate);
    }
}

}  // namespace zt::ui
