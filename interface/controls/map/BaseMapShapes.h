#pragma once
// The shapes of the offline base map, read from a TopoJSON topology of the
// world (Natural Earth countries with their merged land), in world units.
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zt::ui {

struct MapShape {
    std::vector<QPolygonF> rings;  // outer ring first, then holes
    QRectF bounds;
};

struct BaseMapShapes {
    std::vector<MapShape> land;         // filled, outlined as the coastline
    std::vector<QPolygonF> borders;     // lines between two countries
    std::vector<QRectF> borderBounds;
    bool empty() const { return land.empty() && borders.empty(); }
};

// Bounds of the map data: a larger file, deeper collections or more points
// (an arc counted each time a shape uses it) make it damaged data.
constexpr qint64 kMaxTopologyBytes = 16LL * 1024 * 1024;
constexpr int kMaxTopologyDepth = 32;
constexpr std::size_t kMaxTopologyPoints = 4'000'000;

// None when the text is not a topology with a "land" and a "countries"
// object, or is past the bounds (with the reason in `why`); a geometry that
// cannot be read is skipped. Never throws.
std::shared_ptr<const BaseMapShapes> readTopology(std::string_view json, std::string* why = nullptr);
// None, with a line saying why, for a file that is damaged or too large;
// none without a line when there is no such file.
std::shared_ptr<const BaseMapShapes> readTopologyFile(const QString& path);

}  // namespace zt::ui
