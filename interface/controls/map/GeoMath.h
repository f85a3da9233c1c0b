#pragma once
// Web Mercator: coordinates to world units (0..1 on both axes, x eastward,
// y southward) and the camera that turns world units into view pixels.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "corvane/Placemark.h"

namespace zt::ui {

// The latitude where the square world ends.
inline constexpr double kMaxMercatorLatitude = 85.0511287798066;
// Pixels across the world at zoom 0.
inline constexpr double kTileSize = 256.0;
inline constexpr double kMinZoom = 0.0;
inline constexpr double kMaxZoom = 19.0;

QPointF worldPointForCoordinate(ZVCoordinate2D coordinate);
ZVCoordinate2D coordinateForWorldPoint(QPointF world);
double worldSizeAtZoom(double zoom);

// A centre and a span in degrees, as a map region is given.
struct MapRegion {
    ZVCoordinate2D center;
    double latitudeDelta = 0.0;
    double longitudeDelta = 0.0;
};

struct MapCamera {
    QPointF center{0.5, 0.5};  // world units
    double zoom = 1.0;

    double worldSize() const { return worldSizeAtZoom(zoom); }
    QPointF viewPoint(QPointF world, QSizeF view) const;
    QPointF worldPoint(QPointF viewPoint, QSizeF view) const;
    // The world units seen by a view of this size (may reach beyond 0..1).
    QRectF visibleWorld(QSizeF view) const;
};

// The camera that shows the whole region in a view of this size: the
// region's centre in the middle, the tighter of its two spans filling its
// axis, so the other axis shows more than asked (the view's aspect wins).
MapCamera cameraFittingRegion(const MapRegion& region, QSizeF view);
// What a camera shows in a view of this size, as a region.
MapRegion regionForCamera(const MapCamera& camera, QSizeF view);

}  // namespace zt::ui
