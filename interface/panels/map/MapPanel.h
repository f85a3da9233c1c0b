#pragma once
// The map panel: the place the current search settled on as a red pin, a pin
// the user drops by a long press or drags, named by a reverse look-up, and a
// callout under the pin to add the named point to the user's places.
#include <QWidget>
#include <memory>
#include <string>

#include "AppLogic/Store/Subscription.h"
#include "interface/app/PanelEnvironment.h"
#include "interface/controls/base/QueuedDraw.h"
#include "interface/panels/map/LocationCalloutPanel.h"
#include "interface/panels/map/LocationSearchPanels.h"
#include "interface/panels/map/MapPinController.h"

namespace zt::ui {

// A map view with the configured tile server, if any.
MapView* makeMapView(QWidget* parent);

class MapPanel final : public QWidget, public LocationSearchEditorPanelDelegate, public LocationCalloutPanelDelegate {
    Q_OBJECT
public:
    // Without a geocoder, the gazetteer's reverse geocoder.
    explicit MapPanel(PanelEnvironment& env, QWidget* parent = nullptr, std::shared_ptr<ReverseGeocoder> geocoder = {});
    ~MapPanel() override;

    MapView* map() const { return pins_->map(); }
    LongPressRecognizer* pressGestureRecognizer() const { return pins_->pressGestureRecognizer(); }
    LocationCalloutPanel* calloutViewController() const { return pins_->calloutViewController(); }
    LocationSearchEditorPanel* searchEditorPanel() const { return searchEditorPanel_; }
    MapPinController& pins() const { return *pins_; }

    void didEnterSearch(const std::string& text) override;
    void didApply(const std::string& name) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void stateChanged(const DataState& state);

    PanelEnvironment& env_;
    // The found place, recorded as the store sends it and pinned after the gesture.
    QueuedDraw<LocatedPlaceRef> pinDraw_{[this](const LocatedPlaceRef& place) { pins_->show(place, true); }};
    DisposeBag disposeBag_;
    MapPinController* pins_;
    LocationSearchEditorPanel* searchEditorPanel_;
    bool appeared_ = false;
};

}  // namespace zt::ui
