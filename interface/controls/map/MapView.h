#pragma once
// The map: Web Mercator over the offline base map (and tiles when the user
// configured a tile server), panned by dragging, zoomed by the wheel and by
// pinching. It carries point annotations drawn as pins, a draggable pin with
// its drag states, a callout under the selected pin, whole-map dimming and
// long-press recognisers.
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/controls/map/GeoMath.h"
#include "interface/controls/map/LongPressRecognizer.h"

class QFrame;

namespace zt::ui {

class TileLayer;

// A point on the map with a title.
class MapAnnotation {
public:
    MapAnnotation(ZVCoordinate2D coordinate, std::string title) : coordinate(coordinate), title(std::move(title)) {}
    ZVCoordinate2D coordinate;
    std::string title;
};
using MapAnnotationRef = std::shared_ptr<MapAnnotation>;

enum class PinDragState { none = 0, starting = 1, dragging = 2, canceling = 3, ending = 4 };

// How an annotation is drawn; the map asks its owner for one per annotation.
struct PinView {
    QColor color{0xe0, 0x2a, 0x2a};
    bool draggable = false;
    bool canShowCallout = false;
    // Shown under the pin while it is selected; the map takes it over.
    QPointer<QWidget> detailCalloutView;
    QSize calloutSize{300, 120};
};

class MapView final : public QWidget {
    Q_OBJECT
public:
    explicit MapView(QWidget* parent = nullptr);
    ~MapView() override;

    // Camera.
    void setRegion(const MapRegion& region);
    MapRegion region() const;
    const MapCamera& camera() const { return camera_; }
    void setCamera(const MapCamera& camera);
    // Zooms by `levels` keeping the world point under `anchor` in place.
    void zoomBy(double levels, QPointF anchor);
    void panBy(QPointF pixels);
    double minimumZoom() const;

    // Point <-> coordinate, in this widget's coordinates.
    QPointF pointForCoordinate(ZVCoordinate2D coordinate) const;
    ZVCoordinate2D coordinateForPoint(QPointF point) const;

    // Annotations.
    void addAnnotation(const MapAnnotationRef& annotation);
    void removeAnnotation(const MapAnnotationRef& annotation);
    void removeAnnotations();
    std::vector<MapAnnotationRef> annotations() const;
    void selectAnnotation(const MapAnnotationRef& annotation);
    void deselectAnnotation(const MapAnnotationRef& annotation);
    MapAnnotationRef selectedAnnotation() const { return selected_; }
    // The pin view of an annotation on the map (none for a foreign one).
    const PinView* pinView(const MapAnnotationRef& annotation) const;
    PinDragState dragState(const MapAnnotationRef& annotation) const;
    void setDragState(const MapAnnotationRef& annotation, PinDragState state);
    // Where the pin's head is drawn (hit area), in widget coordinates.
    QRectF pinHeadRect(const MapAnnotationRef& annotation) const;
    // The frame around the selected pin's callout (hidden when none shows).
    QFrame* calloutHost() const { return calloutHost_; }

    // The owner's answers, as a map view's delegate gives them.
    std::function<std::optional<PinView>(const MapAnnotationRef&)> viewForAnnotation;
    std::function<void(const MapAnnotationRef&, PinDragState newState, PinDragState oldState)> didChangeDragState;

    // Whole-map dimming: 1 draws the map as it is, 0.5 dims it.
    void setMapOpacity(double opacity);
    double mapOpacity() const { return opacity_; }

    // Long presses on the map (not on a pin); the map owns them.
    void addLongPressRecognizer(LongPressRecognizer* recognizer);

    // Tiles drawn over the base map; none by default. The map owns the layer.
    void setTileLayer(TileLayer* layer);
    TileLayer* tileLayer() const { return tiles_; }

    QSize sizeHint() const override { return {640, 480}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Entry {
        MapAnnotationRef annotation;
        PinView view;
        PinDragState dragState = PinDragState::none;
    };
    Entry* entryFor(const MapAnnotationRef& annotation);
    const Entry* entryFor(const MapAnnotationRef& annotation) const;
    MapAnnotationRef pinAt(QPointF point) const;
    void changeDragState(Entry& entry, PinDragState state);
    void clampCamera();
    void layoutCallout();
    void paintPin(QPainter& painter, const Entry& entry) const;

    MapCamera camera_;
    bool cameraSet_ = false;
    std::optional<MapRegion> pendingRegion_;
    std::vector<Entry> entries_;
    MapAnnotationRef selected_;
    double opacity_ = 1.0;
    std::vector<LongPressRecognizer*> longPresses_;
    TileLayer* tiles_ = nullptr;
    QFrame* calloutHost_;

    // The mouse gesture in progress.
    enum class Gesture { none, pan, pin, longPress };
    Gesture gesture_ = Gesture::none;
    QPointF pressPoint_;
    QPointF lastPoint_;
    bool moved_ = false;
    MapAnnotationRef pressedPin_;
    QPointF pinGrabOffset_;
    ZVCoordinate2D dragOrigin_{};
};

}  // namespace zt::ui
