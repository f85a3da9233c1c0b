#pragma once
// The shapes of the offline base map, read from a TopoJSON topology of the
// world (Natural Earth countries with their merged land), in world units.
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <memory>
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

// None when the text is not a topology with a "land" and a "countries"
// object; a geometry that cannot be read is skipped.
std::shared_ptr<const BaseMapShapes> readTopology(std::string_view json);
std::shared_ptr<const BaseMapShapes> readTopologyFile(const QString& path);

}  // namespace zt::ui
