#include "interface/controls/map/BaseMapShapes.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <optional>
#include <map>
#include <nlohmann/json.hpp>

#include "interface/controls/map/GeoMath.h"

namespace zt::ui {
namespace {

using Json = nlohmann::json;

struct Topology {
    std::vector<std::vector<QPointF>> arcs;  // world units
};

bool readArcs(const Json& root, Topology& topology) {
    const auto arcs = root.find("arcs");
    if (arcs == root.end() || !arcs->is_array()) return false;
    double sx = 1, sy = 1, tx = 0, ty = 0;
    bool quantized = false;
    if (auto t = root.find("transform"); t != root.end() && t->is_object()) {
        const auto& scale = t->value("scale", Json::array());
        const auto& translate = t->value("translate", Json::array());
        if (scale.size() == 2 && translate.size() == 2 && scale[0].is_number() && scale[1].is_number() &&
            translate[0].is_number() && translate[1].is_number()) {
            sx = scale[0].get<double>();
            sy = scale[1].get<double>();
            tx = translate[0].get<double>();
            ty = translate[1].get<double>();
            quantized = true;
        }
    }
    topology.arcs.reserve(arcs->size());
    for (const auto& arc : *arcs) {
        std::vector<QPointF> points;
        if (arc.is_array()) {
            points.reserve(arc.size());
            double x = 0, y = 0;
            for (const auto& p : arc) {
                if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number()) continue;
                // Quantized arcs are deltas from the previous position.
                if (quantized) {
                    x += p[0].get<double>();
                    y += p[1].get<double>();
                } else {
                    x = p[0].get<double>();
                    y = p[1].get<double>();
                }
                const double lon = quantized ? x * sx + tx : x;
                const double lat = quantized ? y * sy + ty : y;
                points.push_back(worldPointForCoordinate({lat, lon}));
            }
        }
        topology.arcs.push_back(std::move(points));
    }
    return true;
}

// The arc, reversed for a negative (one's complement) index.
bool appendArc(const Topology& topology, const Json& index, QPolygonF& ring) {
    if (!index.is_number_integer()) return false;
    const long long i = index.get<long long>();
    const bool reversed = i < 0;
    const long long n = reversed ? ~i : i;
    if (n < 0 || n >= static_cast<long long>(topology.arcs.size())) return false;
    const auto& arc = topology.arcs[static_cast<std::size_t>(n)];
    const int start = ring.isEmpty() ? 0 : 1;  // arcs share their end points
    const int count = static_cast<int>(arc.size());
    for (int k = start; k < count; ++k) ring.append(arc[static_cast<std::size_t>(reversed ? count - 1 - k : k)]);
    return true;
}

// Keeps a line continuous where it crosses the antimeridian: a step of more
// than half the world is the same step the short way round, so the line runs
// on past the world's edge (the map draws the world side by side).
void unwrap(QPolygonF& line) {
    for (int i = 1; i < line.size(); ++i) {
        const double step = line[i].x() - line[i - 1].x();
        if (step > 0.5) {
            line[i].rx() -= std::round(step);
        } else if (step < -0.5) {
            line[i].rx() -= std::round(step);
        }
    }
}

// A ring that went once round the world (round a pole) is closed along the
// world's top or bottom edge, on the side of its pole.
void closeRoundThePole(QPolygonF& ring) {
    const double drift = ring.back().x() - ring.front().x();
    if (std::abs(drift) < 0.5) return;
    double sumY = 0;
    for (const auto& p : ring) sumY += p.y();
    const double edge = sumY / ring.size() > 0.5 ? 1.0 : 0.0;
    ring.append(QPointF(ring.back().x(), edge));
    ring.append(QPointF(ring.front().x(), edge));
}

std::optional<MapShape> readPolygon(const Topology& topology, const Json& rings) {
    if (!rings.is_array()) return std::nullopt;
    MapShape shape;
    for (const auto& ringArcs : rings) {
        if (!ringArcs.is_array()) return std::nullopt;
        QPolygonF ring;
        for (const auto& index : ringArcs) {
            if (!appendArc(topology, index, ring)) return std::nullopt;
        }
        if (ring.size() < 3) continue;
        unwrap(ring);
        closeRoundThePole(ring);
        shape.bounds = shape.bounds.isNull() ? ring.boundingRect() : shape.bounds.united(ring.boundingRect());
        shape.rings.push_back(std::move(ring));
    }
    if (shape.rings.empty()) return std::nullopt;
    return shape;
}

void readShapes(const Topology& topology, const Json& geometry, std::vector<MapShape>& out) {
    const std::string type = geometry.value("type", "");
    if (type == "GeometryCollection") {
        for (const auto& g : geometry.value("geometries", Json::array())) readShapes(topology, g, out);
    } else if (type == "Polygon") {
        if (auto shape = readPolygon(topology, geometry.value("arcs", Json::array()))) out.push_back(std::move(*shape));
    } else if (type == "MultiPolygon") {
        for (const auto& polygon : geometry.value("arcs", Json::array())) {
            if (auto shape = readPolygon(topology, polygon)) out.push_back(std::move(*shape));
        }
    }
}

// Every arc index a geometry's rings use.
void collectArcs(const Json& geometry, std::vector<long long>& out) {
    const std::string type = geometry.value("type", "");
    const auto arcs = geometry.value("arcs", Json::array());
    auto ring = [&](const Json& r) {
        if (!r.is_array()) return;
        for (const auto& i : r) {
            if (i.is_number_integer()) {
                const long long v = i.get<long long>();
                out.push_back(v < 0 ? ~v : v);
            }
        }
    };
    if (type == "Polygon") {
        for (const auto& r : arcs) ring(r);
    } else if (type == "MultiPolygon") {
        for (const auto& p : arcs) {
            if (p.is_array()) {
                for (const auto& r : p) ring(r);
            }
        }
    }
}

}  // namespace

std::shared_ptr<const BaseMapShapes> readTopology(std::string_view text) {
    const Json root = Json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) return nullptr;
    const auto objects = root.find("objects");
    if (objects == root.end() || !objects->is_object()) return nullptr;
    const auto land = objects->find("land");
    const auto countries = objects->find("countries");
    if (land == objects->end() || countries == objects->end()) return nullptr;
    Topology topology;
    if (!readArcs(root, topology)) return nullptr;

    auto shapes = std::make_shared<BaseMapShapes>();
    readShapes(topology, *land, shapes->land);

    // A border is an arc that two different countries share.
    std::map<long long, int> owners;
    for (const auto& country : countries->value("geometries", Json::array())) {
        std::vector<long long> arcs;
        collectArcs(country, arcs);
        std::sort(arcs.begin(), arcs.end());
        arcs.erase(std::unique(arcs.begin(), arcs.end()), arcs.end());
        for (auto a : arcs) ++owners[a];
    }
    for (const auto& [arc, count] : owners) {
        if (count < 2 || arc >= static_cast<long long>(topology.arcs.size())) continue;
        const auto& points = topology.arcs[static_cast<std::size_t>(arc)];
        if (points.size() < 2) continue;
        QPolygonF line(points.begin(), points.end());
        unwrap(line);
        shapes->borderBounds.push_back(line.boundingRect());
        shapes->borders.push_back(std::move(line));
    }
    return shapes;
}

std::shared_ptr<const BaseMapShapes> readTopologyFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    const QByteArray bytes = file.readAll();
    return readTopology(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace zt::ui
