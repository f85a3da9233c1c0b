#pragma once
// What the map panel and the full-screen map share: the place's pin, the pin
// the user drops by a long press or drags, the reverse look-up that names it,
// and the callout under it.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AppLogic/Actions/Payloads.h"
#include "AppLogic/Data/DataState.h"
#include "corvane/ZVCorvane.h"
#include "interface/controls/map/MapView.h"
#include "interface/panels/map/LocationCalloutPanel.h"
#include "platform/base/MainQueue.h"
#include "platform/gazetteer/Geocoder.h"

namespace zt::ui {

// The span a place is shown with, in degrees.
inline constexpr double kPlaceZoomSpan = 0.005;
// Opacity of the map while it shows no place (the panel's dimming).
inline constexpr double kDimmedMapOpacity = 0.5;

class MapPinController final : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool dimWithoutPlace = true;   // the panel dims an empty map
        bool focusOnDrop = true;       // the panel takes the keyboard focus on a drop
    };
    MapPinController(MapView* map, QWidget* owner, MainQueue* mainQueue, std::shared_ptr<ReverseGeocoder> geocoder,
                     Options options, LocationCalloutPanelDelegate* calloutDelegate);
    ~MapPinController() override;

    MapView* map() const { return map_; }
    LongPressRecognizer* pressGestureRecognizer() const { return press_; }
    LocationCalloutPanel* calloutViewController() const { return callout_.data(); }

    // Pins `place` (none or no position: no pin); with `zoom` the map closes in.
    void show(const LocatedPlaceRef& place, bool zoom);
    // Drops the user's pin at a coordinate and looks the point up.
    void dropPin(ZVCoordinate2D coordinate);
    void cancelGeocoding();
    bool isGeocoding() const { return geocoding_; }

    // The place the state's search settled on, when it differs from the one
    // held (both none, or equal places, are no change); it is held from then on.
    std::optional<LocatedPlaceRef> searchPlaceChange(const DataState& state);
    const LocatedPlaceRef& place() const { return place_; }

    std::string locationTitle;
    bool useCustomPlace = false;
    std::shared_ptr<ZVCorvane> customCorvane;
    // Runs after a search result was pinned with zoom (the panel's flag).
    std::function<void()> onZoomedToPlace;

private:
    std::optional<PinView> pinView(const MapAnnotationRef& annotation);
    void dragStateChanged(const MapAnnotationRef& annotation, PinDragState state);
    void handleLongPress(LongPressRecognizer& recognizer);
    void applyPlacemark(const std::vector<Placemark>& placemarks, const std::optional<std::string>& error,
                        ZVCoordinate2D pin);

    MapView* map_;
    QWidget* owner_;
    LocatedPlaceRef place_;
    ActiveDataRef shownActive_;
    MainQueue* mainQueue_;
    std::shared_ptr<ReverseGeocoder> geocoder_;
    Options options_;
    LocationCalloutPanelDelegate* calloutDelegate_;
    LongPressRecognizer* press_;
    QPointer<LocationCalloutPanel> callout_;
    // Answers of an older look-up (cancelled or overtaken) are dropped.
    unsigned long long request_ = 0;
    bool geocoding_ = false;
    bool lookUpCancelledByDrag_ = false;
};

}  // namespace zt::ui
