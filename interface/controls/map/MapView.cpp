/*
 * Implements the map widget: a MapCamera in world units is turned into pixels, and the base map,
 * the optional tile layer and the pins are painted in that order. Each camera change goes through
 * clampCamera and then layoutCallout, which keeps the zoom in range, keeps the view from leaving
 * the world vertically and keeps the callout host under the selected pin. Mouse input follows the
 * gesture chosen at press time: a press on a pin head selects or drags it, and elsewhere it pans
 * or is claimed by a long-press recogniser. A region set before the view has its final size is
 * kept and fitted again on resize or show.
 */
#include "interface/controls/map/MapView.h"

#include <QFrame>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "interface/controls/map/BaseMapLayer.h"
#include "interface/controls/map/TileLayer.h"

namespace zt::ui {
namespace {

// Pin geometry in pixels: the pin's point sits on the coordinate, and the head's centre is
// kPinHeight minus kPinHeadRadius above it.
constexpr double kPinHeight = 34.0;
constexpr double kPinHeadRadius = 8.0;
// Pixels a press must move before it pans or drags a pin, so a plain click is not read as a drag.
constexpr double kDragThreshold = 3.0;
constexpr double kCalloutGap = 10.0;

}  // namespace

MapView::MapView(QWidget* parent) : QWidget(parent), calloutHost_(new QFrame(this)) {
    setObjectName("mapView");
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    // paintEvent fills the whole rect first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Pinch gestures arrive as QEvent::Gesture and are handled in event().
    grabGesture(Qt::PinchGesture);
    calloutHost_->setObjectName("mapCallout");
    calloutHost_->setStyleSheet(
        "QFrame#mapCallout { background: white; border: 1px solid rgba(0,0,0,60); border-radius: 8px; }");
    // The host's layout holds the selected pin's detail view; its margins are added to calloutSize
    // in layoutCallout.
    auto* layout = new QVBoxLayout(calloutHost_);
    layout->setContentsMargins(8, 8, 8, 8);
    calloutHost_->hide();
    // Repaints once the shared base map data arrives, since earlier paints may come before it.
    connect(&BaseMapData::shared(), &BaseMapData::dataLoaded, this, qOverload<>(&QWidget::update));
}

MapView::~MapView() = default;

// ---- camera

double MapView::minimumZoom() const {
    // The world fills the view's height at least.
    const double h = std::max(1, height());
    // Example: a 512 pixel tall view gives log2(512 / 256) = 1, so the world is at least 512
    // pixels tall; views under 256 pixels give a negative log, which the clamp holds at 0.
    return std::clamp(std::log2(h / kTileSize), kMinZoom, kMaxZoom);
}

// Keeps the zoom in range, keeps the view inside the world vertically when the world is taller
// than the view, and wraps the centre's x into 0..1 because the world repeats sideways.
void MapView::clampCamera() {
    camera_.zoom = std::clamp(camera_.zoom, minimumZoom(), kMaxZoom);
    const QSizeF view = size();
    // Half the view's height in world units; example: 600 pixels at world size 1024 gives about
    // 0.29, so the centre's y stays within 0.29..0.71.
    const double halfHeight = view.height() / camera_.worldSize() / 2.0;
    if (halfHeight < 0.5) {
        camera_.center.setY(std::clamp(camera_.center.y(), halfHeight, 1.0 - halfHeight));
    } else {
        // A world no taller than the view is centred vertically.
        camera_.center.setY(0.5);
    }
    // Example: x = 1.3 becomes 0.3, and -0.2 becomes 0.8.
    camera_.center.setX(camera_.center.x() - std::floor(camera_.center.x()));
}

void MapView::setRegion(const MapRegion& region) {
    // Before the view is shown its size is not final: fit again once it is.
    if (!isVisible() || width() <= 0 || height() <= 0) pendingRegion_ = region;
    // The camera is fitted at once even when the region is pending, so region() and camera()
    // answer before the view is shown; resizeEvent or showEvent fit it again later.
    camera_ = cameraFittingRegion(region, size());
    // Stops resizeEvent from replacing this camera with the default world region.
    cameraSet_ = true;
    clampCamera();
    layoutCallout();
    update();
}

// The region depends on the current size, so the same camera gives a wider region in a wider view.
MapRegion MapView::region() const { return regionForCamera(camera_, size()); }

void MapView::setCamera(const MapCamera& camera) {
    camera_ = camera;
    cameraSet_ = true;
    // An explicit camera replaces any region still waiting for the final size.
    pendingRegion_.reset();
    clampCamera();
    layoutCallout();
    update();
}

void MapView::zoomBy(double levels, QPointF anchor) {
    // Example: zooming in one level at the right edge finds the world point there, doubles the
    // world size, then shifts the centre by the difference so that point is back under the anchor.
    const QPointF world = camera_.worldPoint(anchor, size());
    camera_.zoom = std::clamp(camera_.zoom + levels, minimumZoom(), kMaxZoom);
    // Keep `world` under the anchor.
    const QPointF after = camera_.worldPoint(anchor, size());
    camera_.center += world - after;
    pendingRegion_.reset();
    // Clamping afterwards can still move the anchored point when the zoom hits a limit or the view
    // would pass the world's top or bottom.
    clampCamera();
    layoutCallout();
    update();
}

void MapView::panBy(QPointF pixels) {
    // Pixels become world units by dividing by the world size, and subtracting makes the map
    // follow the drag; example: a 100 pixel drag to the right at world size 1024 moves the centre
    // about 0.098 to the left.
    camera_.center -= pixels / camera_.worldSize();
    pendingRegion_.reset();
    clampCamera();
    layoutCallout();
    update();
}

QPointF MapView::pointForCoordinate(ZVCoordinate2D coordinate) const {
    QPointF world = worldPointForCoordinate(coordinate);
    // The copy of the world nearest the view's centre.
    world.setX(world.x() + std::round(camera_.center.x() - world.x()));
    return camera_.viewPoint(world, size());
}

ZVCoordinate2D MapView::coordinateForPoint(QPointF point) const {
    QPointF world = camera_.worldPoint(point, size());
    // x is wrapped into 0..1 and y clamped to the world, so points outside the drawn world still
    // give a coordinate.
    world.setX(world.x() - std::floor(world.x()));
    world.setY(std::clamp(world.y(), 0.0, 1.0));
    return coordinateForWorldPoint(world);
}

// ---- annotations

MapView::Entry* MapView::entryFor(const MapAnnotationRef& annotation) {
    // Linear search that compares shared_ptr identity, not the annotations' contents.
    for (auto& e : entries_) {
        if (e.annotation == annotation) return &e;
    }
    return nullptr;
}

const MapView::Entry* MapView::entryFor(const MapAnnotationRef& annotation) const {
    for (const auto& e : entries_) {
        if (e.annotation == annotation) return &e;
    }
    return nullptr;
}

void MapView::addAnnotation(const MapAnnotationRef& annotation) {
    // Null and already added annotations are ignored, so each annotation has at most one entry.
    if (!annotation || entryFor(annotation)) return;
    Entry entry{annotation, {}, PinDragState::none};
    // Without an answer from viewForAnnotation the pin keeps PinView's defaults: not draggable and
    // with no callout.
    if (viewForAnnotation) {
        if (auto view = viewForAnnotation(annotation)) entry.view = *view;
    }
    if (entry.view.detailCalloutView) {
        entry.view.detailCalloutView->hide();
        // Reparenting into the callout host gives the map ownership; the view stays hidden until
        // layoutCallout shows it for the selected pin.
        entry.view.detailCalloutView->setParent(calloutHost_);
    }
    entries_.push_back(std::move(entry));
    update();
}

void MapView::removeAnnotation(const MapAnnotationRef& annotation) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.annotation == annotation; });
    if (it == entries_.end()) return;
    // Deselecting first lets layoutCallout take the detail view out of the host while its entry
    // still exists.
    if (selected_ == annotation) deselectAnnotation(annotation);
    // A pin removed in mid-press ends the gesture, so later moves and the release do nothing with
    // it.
    if (pressedPin_ == annotation) {
        pressedPin_.reset();
        gesture_ = Gesture::none;
    }
    if (it->view.detailCalloutView) it->view.detailCalloutView->deleteLater();
    entries_.erase(it);
    update();
}

void MapView::removeAnnotations() {
    // Iterates a copy, because removeAnnotation erases from entries_.
    const auto all = annotations();
    for (const auto& a : all) removeAnnotation(a);
}

std::vector<MapAnnotationRef> MapView::annotations() const {
    std::vector<MapAnnotationRef> list;
    for (const auto& e : entries_) list.push_back(e.annotation);
    return list;
}

void MapView::selectAnnotation(const MapAnnotationRef& annotation) {
    if (!entryFor(annotation)) return;
    // One selection at a time: deselecting the previous annotation also lays out the callout
    // again.
    if (selected_ && selected_ != annotation) deselectAnnotation(selected_);
    selected_ = annotation;
    layoutCallout();
    update();
}

void MapView::deselectAnnotation(const MapAnnotationRef& annotation) {
    // Null and any annotation other than the selected one are ignored.
    if (!annotation || selected_ != annotation) return;
    selected_.reset();
    layoutCallout();
    update();
}

const PinView* MapView::pinView(const MapAnnotationRef& annotation) const {
    const Entry* e = entryFor(annotation);
    return e ? &e->view : nullptr;
}

PinDragState MapView::dragState(const MapAnnotationRef& annotation) const {
    const Entry* e = entryFor(annotation);
    return e ? e->dragState : PinDragState::none;
}

// Unlike changeDragState this does not call didChangeDragState, so an owner can set a state from
// inside its handler without a second report.
void MapView::setDragState(const MapAnnotationRef& annotation, PinDragState state) {
    if (Entry* e = entryFor(annotation)) {
        e->dragState = state;
        update();
    }
}

void MapView::changeDragState(Entry& entry, PinDragState state) {
    const PinDragState old = entry.dragState;
    entry.dragState = state;
    const MapAnnotationRef annotation = entry.annotation;  // `entry` may go away in the handler
    // The handler may remove the annotation, which invalidates entry; callers look the entry up
    // again afterwards.
    if (didChangeDragState) didChangeDragState(annotation, state, old);
    update();
}

QRectF MapView::pinHeadRect(const MapAnnotationRef& annotation) const {
    if (!entryFor(annotation)) return {};
    const QPointF p = pointForCoordinate(annotation->coordinate);
    const QPointF head(p.x(), p.y() - kPinHeight + kPinHeadRadius);
    // A 20 pixel wide box around the resting head, 12 pixels taller downward to take in part of
    // the stem; example: a head centred at 100,74 gives 90,64 to 110,96.
    return {head.x() - kPinHeadRadius - 2, head.y() - kPinHeadRadius - 2, 2 * kPinHeadRadius + 4,
            2 * kPinHeadRadius + 4 + 12};
}

MapAnnotationRef MapView::pinAt(QPointF point) const {
    // The topmost pin (drawn last) wins.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (pinHeadRect(it->annotation).contains(point)) return it->annotation;
    }
    return nullptr;
}

void MapView::layoutCallout() {
    const Entry* e = selected_ ? entryFor(selected_) : nullptr;
    // No callout shows when nothing is selected, the selected pin cannot show one, or its detail
    // view has been destroyed.
    QWidget* detail = e && e->view.canShowCallout ? e->view.detailCalloutView.data() : nullptr;
    auto* layout = calloutHost_->layout();
    // Only the selected pin's detail view sits in the host.
    for (const auto& other : entries_) {
        QWidget* w = other.view.detailCalloutView.data();
        if (w && w != detail) {
            layout->removeWidget(w);
            w->hide();
        }
    }
    if (!detail) {
        calloutHost_->hide();
        return;
    }
    // indexOf keeps the same view from being added to the layout twice.
    if (layout->indexOf(detail) < 0) layout->addWidget(detail);
    detail->show();
    const QSize body = e->view.calloutSize;
    const QMargins m = layout->contentsMargins();
    // Example: the default 300 by 120 body with 8 pixel margins gives a 316 by 136 host.
    const QSize hostSize(body.width() + m.left() + m.right(), body.height() + m.top() + m.bottom());
    const QPointF p = pointForCoordinate(selected_->coordinate);
    QPointF topLeft(p.x() - hostSize.width() / 2.0, p.y() + kCalloutGap);
    // Near the bottom edge the callout goes above the pin, so it stays whole.
    if (topLeft.y() + hostSize.height() > height() && p.y() - kPinHeight - kCalloutGap - hostSize.height() >= 0)
        topLeft.setY(p.y() - kPinHeight - kCalloutGap - hostSize.height());
    // Keeps 4 pixels from both sides; in a view narrower than the host the upper bound is held at
    // 4, so the clamp stays ordered and the left edge wins.
    topLeft.setX(std::clamp(topLeft.x(), 4.0, std::max(4.0, width() - hostSize.width() - 4.0)));
    calloutHost_->setGeometry(QRect(topLeft.toPoint(), hostSize));
    calloutHost_->show();
    // raise keeps the host above the map's other children.
    calloutHost_->raise();
}

// ---- appearance

void MapView::setMapOpacity(double opacity) {
    // Values outside 0..1 are clamped; paintEvent applies this after the background fill, so
    // dimming blends the map toward the window colour.
    opacity_ = std::clamp(opacity, 0.0, 1.0);
    update();
}

void MapView::addLongPressRecognizer(LongPressRecognizer* recognizer) {
    if (!recognizer) return;
    // Reparenting makes the map own the recogniser, so it is destroyed with the map.
    recognizer->setParent(this);
    longPresses_.push_back(recognizer);
}

void MapView::setTileLayer(TileLayer* layer) {
    if (tiles_ == layer) return;
    // The previous layer is deleted here, so a caller must not keep using it after passing another
    // one.
    delete tiles_;
    tiles_ = layer;
    if (tiles_) {
        tiles_->setParent(this);
        // Repaints only when a tile arrived; a failed tile changes nothing on screen.
        connect(tiles_, &TileLayer::tileFinished, this, [this](int, int, int, bool ok) {
            if (ok) update();
        });
    }
    update();
}

void MapView::paintPin(QPainter& painter, const Entry& entry) const {
    const QPointF p = pointForCoordinate(entry.annotation->coordinate);
    // A pin in starting or dragging is drawn lifted 6 pixels, with its stem and head raised above
    // the shadow at its point.
    const bool lifted = entry.dragState == PinDragState::starting || entry.dragState == PinDragState::dragging;
    const QPointF head(p.x(), p.y() - kPinHeight + kPinHeadRadius - (lifted ? 6 : 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawEllipse(p, 5.0, 2.5);
    painter.setPen(QPen(QColor(90, 90, 90), 2.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(p.x(), p.y() - (lifted ? 6 : 0)), head);
    QRadialGradient gradient(head - QPointF(3, 3), kPinHeadRadius * 1.6);
    gradient.setColorAt(0, entry.view.color.lighter(160));
    gradient.setColorAt(1, entry.view.color);
    painter.setPen(QPen(entry.view.color.darker(140), 1.0));
    painter.setBrush(gradient);
    painter.drawEllipse(head, kPinHeadRadius, kPinHeadRadius);
}

void MapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Filled before the opacity is set, so the widget stays opaque and dimming blends over the
    // window colour.
    painter.fillRect(rect(), palette().window());
    painter.setOpacity(opacity_);
    paintBaseMap(painter, camera_, size());
    if (tiles_) tiles_->paint(painter, camera_, size());
    // Antialiasing is turned on only for the pins; the map layers draw with the default hints.
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const auto& e : entries_) paintPin(painter, e);
}

void MapView::resizeEvent(QResizeEvent*) {
    // Until a camera or region has been set the view shows a default region, and a pending region
    // is fitted again to each new size.
    if (pendingRegion_ || !cameraSet_) {
        // The default is centred at latitude 20 and longitude 0, spanning 140 by 360 degrees.
        camera_ = cameraFittingRegion(pendingRegion_.value_or(MapRegion{{20, 0}, 140, 360}), size());
        // The pending region is dropped only once the view is shown with a real size, since
        // earlier sizes may still change.
        if (isVisible() && width() > 0 && height() > 0) pendingRegion_.reset();
    }
    clampCamera();
    layoutCallout();
}

void MapView::showEvent(QShowEvent*) {
    // Fits the pending region when the view becomes visible without a resize that already fitted
    // it.
    if (pendingRegion_ && width() > 0 && height() > 0) {
        camera_ = cameraFittingRegion(*pendingRegion_, size());
        pendingRegion_.reset();
        clampCamera();
        layoutCallout();
    }
}

// ---- input

void MapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF point = event->position();
    // pressPoint_ measures the drag threshold, and lastPoint_ is the start of each pan step.
    pressPoint_ = lastPoint_ = point;
    moved_ = false;
    if (auto pin = pinAt(point)) {
        gesture_ = Gesture::pin;
        pressedPin_ = pin;
        // Offset from the cursor to the pin's point, so the pin does not jump to the cursor when
        // dragging starts.
        pinGrabOffset_ = pointForCoordinate(pin->coordinate) - point;
        // Kept so Escape can put the pin back.
        dragOrigin_ = pin->coordinate;
        return;
    }
    gesture_ = Gesture::pan;
    // Only presses off a pin reach the recognisers.
    for (auto* r : longPresses_) r->press(point);
}

void MapView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF point = event->position();
    if (gesture_ == Gesture::none) {
        // Hover only: the cursor shows whether a click would hit a pin.
        setCursor(pinAt(point) ? Qt::PointingHandCursor : Qt::OpenHandCursor);
        return;
    }
    const bool beyond = QLineF(pressPoint_, point).length() > kDragThreshold;
    if (gesture_ == Gesture::pin) {
        Entry* e = entryFor(pressedPin_);
        if (!e || !e->view.draggable) return;
        // Past the threshold a draggable pin goes from starting to dragging in a single move, and
        // each step is reported to the owner.
        if (e->dragState == PinDragState::none && beyond) {
            changeDragState(*e, PinDragState::starting);
            // Looked up again after each handler, since the handler may have removed the
            // annotation.
            e = entryFor(pressedPin_);
            if (!e) return;
            changeDragState(*e, PinDragState::dragging);
            e = entryFor(pressedPin_);
            if (!e) return;
        }
        // If the owner set another state in its handler, the pin does not move.
        if (e->dragState == PinDragState::dragging) {
            // The grab offset keeps the pin's point where it was relative to the cursor.
            e->annotation->coordinate = coordinateForPoint(point + pinGrabOffset_);
            layoutCallout();
            update();
        }
        return;
    }
    bool claimed = false;
    // Every recogniser sees the move; putting the call first keeps later recognisers from being
    // skipped once one claims it.
    for (auto* r : longPresses_) claimed = r->move(point) || claimed;
    // A recogniser that began on its timer while the mouse stood still also claims the gesture.
    for (auto* r : longPresses_) {
        if (r->state() == LongPressRecognizer::State::began || r->state() == LongPressRecognizer::State::changed)
            claimed = true;
    }
    if (claimed) {
        // Once claimed, the gesture stays longPress, so no later move pans.
        gesture_ = Gesture::longPress;
        return;
    }
    // moved_ keeps a pan going once it has started, even if the cursor comes back within the
    // threshold of the press.
    if (gesture_ == Gesture::pan && (moved_ || beyond)) {
        moved_ = true;
        setCursor(Qt::ClosedHandCursor);
        // The first pan step counts only from the previous move, because lastPoint_ also advances
        // while under the threshold.
        panBy(point - lastPoint_);
    }
    lastPoint_ = point;
}

void MapView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF point = event->position();
    // The gesture is read and reset first, so the handlers called below see no gesture in
    // progress.
    const Gesture gesture = gesture_;
    gesture_ = Gesture::none;
    setCursor(Qt::OpenHandCursor);
    if (gesture == Gesture::pin) {
        // Moved out, so pressedPin_ is empty after the release.
        MapAnnotationRef pin = std::move(pressedPin_);
        Entry* e = entryFor(pin);
        if (!e) return;
        // A dragged pin ends its drag, and a plain click toggles the selection.
        if (e->dragState == PinDragState::dragging) {
            changeDragState(*e, PinDragState::ending);
            // An owner that does not answer the end leaves the pin at rest.
            if (!didChangeDragState) setDragState(pin, PinDragState::none);
        } else {
            selected_ == pin ? deselectAnnotation(pin) : selectAnnotation(pin);
        }
        return;
    }
    bool claimed = false;
    // Every recogniser gets the release; true means it ended a long press.
    for (auto* r : longPresses_) claimed = r->release(point) || claimed;
    // A click on empty map, with no pan and no long press, clears the selection.
    if (gesture == Gesture::pan && !moved_ && !claimed && selected_) deselectAnnotation(selected_);
}

void MapView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Zooms in one level around the click unless it lands on a pin.
    if (event->button() == Qt::LeftButton && !pinAt(event->position())) {
        zoomBy(1.0, event->position());
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void MapView::wheelEvent(QWheelEvent* event) {
    // angleDelta is in eighths of a degree, 120 per usual notch, and each notch zooms half a
    // level; example: a delta of 240 zooms in one level.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0.0) zoomBy(steps * 0.5, event->position());
    // Accepted even with no vertical delta, so the wheel never reaches the parent.
    event->accept();
}

void MapView::keyPressEvent(QKeyEvent* event) {
    // Escape during a pin drag puts the pin back at dragOrigin_, reports canceling and then leaves
    // the pin at none.
    if (event->key() == Qt::Key_Escape && gesture_ == Gesture::pin) {
        MapAnnotationRef pin = pressedPin_;
        if (Entry* e = entryFor(pin); e && e->dragState == PinDragState::dragging) {
            e->annotation->coordinate = dragOrigin_;
            gesture_ = Gesture::none;
            pressedPin_.reset();
            // The gesture is cleared before the handler runs, so the release that follows does
            // nothing with the pin.
            changeDragState(*e, PinDragState::canceling);
            // setDragState does not call the handler, so the owner's last report is canceling.
            setDragState(pin, PinDragState::none);
            layoutCallout();
            return;
        }
    }
    // Plus and Equal both zoom in a whole level around the view's centre.
    if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal) {
        zoomBy(1.0, rect().center());
        return;
    }
    if (event->key() == Qt::Key_Minus) {
        zoomBy(-1.0, rect().center());
        return;
    }
    QWidget::keyPressEvent(event);
}

bool MapView::event(QEvent* event) {
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            // log2 turns the scale ratio into zoom levels, so 2 zooms in one level and 0.5 out
            // one; factors that are not positive are skipped, since their log is undefined.
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged && pinch->scaleFactor() > 0) {
                // centerPoint is in screen coordinates and is mapped into the widget.
                zoomBy(std::log2(pinch->scaleFactor()), mapFromGlobal(pinch->centerPoint().toPoint()));
            }
            gestures->accept(pinch);
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        auto* native = static_cast<QNativeGestureEvent*>(event);
        if (native->gestureType() == Qt::ZoomNativeGesture) {
            // 1 + value is taken as the ratio, with a floor of 0.1 so the log stays finite;
            // example: a value of 1 zooms in one level.
            zoomBy(std::log2(std::max(0.1, 1.0 + native->value())), native->position());
            return true;
        }
    }
    return QWidget::event(event);
}

}  // namespace zt::ui
