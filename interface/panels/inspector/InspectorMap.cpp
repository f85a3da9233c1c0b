/*
 * Supplies the inspector's map as a MapView wrapped in an InspectorMap. The wrapper remembers the
 * last pin, redraws the map around it and passes opacity through to the MapView.
 */
#include "interface/panels/inspector/InspectorMap.h"

#include <QVBoxLayout>
#include <memory>

#include "interface/controls/map/MapView.h"

namespace zt::ui {

namespace {

// The map widget showing at most one pin, centred on it.
class PinMap final : public InspectorMap {
public:
    // Zero layout margins let the MapView fill the whole widget.
    explicit PinMap(QWidget* parent) : InspectorMap(parent), map_(new MapView(this)) {
        setObjectName("mapView");
        map_->setObjectName("inspectorMapView");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(map_);
        // The small map takes the size it is given, not the big map's.
        map_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }

    // Annotations are removed on every call, so at most one pin is shown. An empty pin leaves the
    // region where it was.
    void showPin(const std::optional<InspectorMapPin>& pin) override {
        pin_ = pin;
        map_->removeAnnotations();
        if (!pin) return;
        const ZVCoordinate2D centre{pin->latitude, pin->longitude};
        map_->setRegion(MapRegion{centre, kSpanDegrees, kSpanDegrees});
        map_->addAnnotation(std::make_shared<MapAnnotation>(centre, pin->title.toStdString()));
    }
    std::optional<InspectorMapPin> pin() const override { return pin_; }
    // The hint is fixed, and the panel sets the height to 150 itself.
    QSize sizeHint() const override { return {260, 150}; }
    void setMapOpacity(double opacity) override { map_->setMapOpacity(opacity); }
    double mapOpacity() const override { return map_->mapOpacity(); }

private:
    MapView* map_;
    std::optional<InspectorMapPin> pin_;
};

}  // namespace

InspectorMap* makeInspectorMap(QWidget* parent) { return new PinMap(parent); }

}  // namespace zt::ui
