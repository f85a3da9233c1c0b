/*
 * Converts between latitude and longitude and Web Mercator world units, where the world is a unit
 * square with x growing east from the antimeridian and y growing south from the top. A camera
 * holds a world center and a zoom; the world then spans kTileSize × 2^zoom pixels, and each
 * conversion between world and view scales by that size about the view's middle.
 * cameraFittingRegion and regionForCamera turn a region into a camera and a camera back into a
 * region.
 */
#include "interface/controls/map/GeoMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zt::ui {

QPointF worldPointForCoordinate(ZVCoordinate2D coordinate) {
    // The clamp keeps s away from ±1, where the log would be infinite at the poles. Example:
    // latitude 0 and longitude 0 give (0.5, 0.5); longitude −180 gives x 0.
    const double lat = std::clamp(coordinate.latitude, -kMaxMercatorLatitude, kMaxMercatorLatitude);
    const double x = (coordinate.longitude + 180.0) / 360.0;
    const double s = std::sin(lat * std::numbers::pi / 180.0);
    const double y = 0.5 - std::log((1.0 + s) / (1.0 - s)) / (4.0 * std::numbers::pi);
    return {x, y};
}

ZVCoordinate2D coordinateForWorldPoint(QPointF world) {
    const double longitude = world.x() * 360.0 - 180.0;
    // Inverse of the forward formula: y 0.5 gives n 0 and latitude 0.
    const double n = std::numbers::pi * (1.0 - 2.0 * world.y());
    const double latitude = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {latitude, longitude};
}

double worldSizeAtZoom(double zoom) { return kTileSize * std::exp2(zoom); }

QPointF MapCamera::viewPoint(QPointF world, QSizeF view) const {
    const double size = worldSize();
    // The camera center lands on the view's middle, and one world unit spans worldSize() pixels.
    return {(world.x() - center.x()) * size + view.width() / 2.0, (world.y() - center.y()) * size + view.height() / 2.0};
}

QPointF MapCamera::worldPoint(QPointF point, QSizeF view) const {
    const double size = worldSize();
    return {center.x() + (point.x() - view.width() / 2.0) / size, center.y() + (point.y() - view.height() / 2.0) / size};
}

QRectF MapCamera::visibleWorld(QSizeF view) const {
    const double size = worldSize();
    const double w = view.width() / size;
    const double h = view.height() / size;
    return {center.x() - w / 2.0, center.y() - h / 2.0, w, h};
}

MapCamera cameraFittingRegion(const MapRegion& region, QSizeF view) {
    MapCamera camera;
    camera.center = worldPointForCoordinate(region.center);
    const double halfLat = std::abs(region.latitudeDelta) / 2.0;
    const QPointF north = worldPointForCoordinate({region.center.latitude + halfLat, region.center.longitude});
    const QPointF south = worldPointForCoordinate({region.center.latitude - halfLat, region.center.longitude});
    const double spanX = std::abs(region.longitudeDelta) / 360.0;
    const double spanY = std::abs(south.y() - north.y());
    double zoom = kMaxZoom;
    // Example: 90° of longitude is spanX 0.25; in a view kTileSize wide this gives zoom log2(4) =
    // 2. Taking the smaller zoom makes both spans fit; a zero span or empty view leaves kMaxZoom
    // before the clamp.
    if (spanX > 0.0 && view.width() > 0.0) zoom = std::min(zoom, std::log2(view.width() / (kTileSize * spanX)));
    if (spanY > 0.0 && view.height() > 0.0) zoom = std::min(zoom, std::log2(view.height() / (kTileSize * spanY)));
    camera.zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    return camera;
}

MapRegion regionForCamera(const MapCamera& camera, QSizeF view) {
    const QRectF world = camera.visibleWorld(view);
    const ZVCoordinate2D topLeft = coordinateForWorldPoint(world.topLeft());
    const ZVCoordinate2D bottomRight = coordinateForWorldPoint(world.bottomRight());
    MapRegion region;
    region.center = coordinateForWorldPoint(camera.center);
    // The top edge has the smaller y and so the larger latitude, which makes both deltas positive
    // for a non-empty view.
    region.latitudeDelta = topLeft.latitude - bottomRight.latitude;
    region.longitudeDelta = bottomRight.longitude - topLeft.longitude;
    return region;
}

}  // namespace zt::ui
