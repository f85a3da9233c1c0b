/*
 * Turns the text of a TopoJSON topology into land shapes and country border lines in world units.
 * readTopologyFile bounds the file's size and prints the reason for a refusal, readTopology turns
 * any exception into a refusal, and readShapesOf parses the JSON, decodes every arc once into
 * world points, then builds land rings from arc indices and keeps as borders the arcs that two or
 * more countries use. One Budget travels through all of it: the first point or nesting limit
 * crossed records a reason, later steps stop, and the whole read yields nothing.
 */
#include "interface/controls/map/BaseMapShapes.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <optional>
#include <map>
#include <nlohmann/json.hpp>

#include "interface/controls/map/GeoMath.h"
#include "platform/base/PrintLine.h"

namespace zt::ui {
namespace {

using Json = nlohmann::json;

// Arcs decoded once, in the order of the file's "arcs" array; an entry with no readable point is
// still pushed as an empty arc, so later indices keep lining up.
struct Topology {
    std::vector<std::vector<QPointF>> arcs;  // world units
};

// What reading the shapes may take: collections nest so deep, and the rings
// and borders hold so many points in all (an arc counts each time it is used).
struct Budget {
    std::size_t points = 0;
    std::string damage;  // why the data is refused; empty while it is not
    // Adds to the running total and answers whether reading may go on; once damage is set it stays
    // set, so every later call returns false as well.
    bool spend(std::size_t count) {
        points += count;
        if (points > kMaxTopologyPoints && damage.empty())
            damage = "its shapes hold more than " + std::to_string(kMaxTopologyPoints) + " points";
        return damage.empty();
    }
};

// The member of an object, none when absent or of another kind: by reference,
// where value() would copy a whole nested array at every level.
const Json* member(const Json& object, const char* key, Json::value_t kind) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it != object.end() && it->type() == kind ? &*it : nullptr;
}

const std::string& typeOf(const Json& geometry) {
    static const std::string none;
    const Json* type = member(geometry, "type", Json::value_t::string);
    return type ? type->get_ref<const std::string&>() : none;
}

// Fails only when "arcs" is missing or not an array; a malformed arc or point inside it is left
// empty or skipped instead.
bool readArcs(const Json& root, Topology& topology) {
    const auto arcs = root.find("arcs");
    if (arcs == root.end() || !arcs->is_array()) return false;
    double sx = 1, sy = 1, tx = 0, ty = 0;
    bool quantized = false;
    // The transform is used only when scale and translate are both two-number arrays; otherwise
    // positions are read as plain longitude and latitude.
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
                // A malformed point is skipped without moving the running position, so the next
                // delta adds to the last good one.
                if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number()) continue;
                // Quantized arcs are deltas from the previous position.
                if (quantized) {
                    x += p[0].get<double>();
                    y += p[1].get<double>();
                } else {
                    x = p[0].get<double>();
                    y = p[1].get<double>();
                }
                // Example: with scale 0.01 and translate −180, a summed x of 100 gives longitude
                // 100 × 0.01 − 180 = −179.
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
bool appendArc(const Topology& topology, const Json& index, QPolygonF& ring, Budget& budget) {
    // A non-integer or out-of-range index, or an exhausted budget, fails here, and readPolygon
    // then drops the whole polygon.
    if (!index.is_number_integer()) return false;
    const long long i = index.get<long long>();
    const bool reversed = i < 0;
    // Example: index −1 names arc 0 reversed, and −3 names arc 2 reversed.
    const long long n = reversed ? ~i : i;
    if (n < 0 || n >= static_cast<long long>(topology.arcs.size())) return false;
    const auto& arc = topology.arcs[static_cast<std::size_t>(n)];
    if (!budget.spend(arc.size())) return false;
    // After the first arc of a ring, each arc's first point is skipped because it repeats the
    // previous arc's last point.
    const int start = ring.isEmpty() ? 0 : 1;  // arcs share their end points
    const int count = static_cast<int>(arc.size());
    for (int k = start; k < count; ++k) ring.append(arc[static_cast<std::size_t>(reversed ? count - 1 - k : k)]);
    return true;
}

// Keeps a line continuous where it crosses the antimeridian: a step of more
// than half the world is the same step the short way round, so the line runs
// on past the world's edge (the map draws the world side by side).
void unwrap(QPolygonF& line) {
    // Each point is shifted after the one before it, so a line crossing the edge more than once
    // stays continuous. Example: x 0.99 then 0.01 is a step of −0.98, rounded to −1, so the second
    // point becomes 1.01.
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
    // After unwrap a ring that closes normally ends near where it began; a drift of half a world
    // or more means it went round a pole.
    const double drift = ring.back().x() - ring.front().x();
    if (std::abs(drift) < 0.5) return;
    double sumY = 0;
    for (const auto& p : ring) sumY += p.y();
    // World y grows southward, so a mean y above 0.5 puts the ring in the southern half and it
    // closes along the bottom edge at 1.0; otherwise along the top at 0.0.
    const double edge = sumY / ring.size() > 0.5 ? 1.0 : 0.0;
    ring.append(QPointF(ring.back().x(), edge));
    ring.append(QPointF(ring.front().x(), edge));
}

// A malformed ring or arc index discards the whole polygon, while a ring of fewer than three
// points is only left out; a polygon with no ring left is none.
std::optional<MapShape> readPolygon(const Topology& topology, const Json& rings, Budget& budget) {
    if (!rings.is_array()) return std::nullopt;
    MapShape shape;
    for (const auto& ringArcs : rings) {
        if (!ringArcs.is_array()) return std::nullopt;
        QPolygonF ring;
        for (const auto& index : ringArcs) {
            if (!appendArc(topology, index, ring, budget)) return std::nullopt;
        }
        if (ring.size() < 3) continue;
        unwrap(ring);
        closeRoundThePole(ring);
        // The bounds start from the first ring kept and grow to cover every later one, holes
        // included.
        shape.bounds = shape.bounds.isNull() ? ring.boundingRect() : shape.bounds.united(ring.boundingRect());
        shape.rings.push_back(std::move(ring));
    }
    if (shape.rings.empty()) return std::nullopt;
    return shape;
}

void readShapes(const Topology& topology, const Json& geometry, std::vector<MapShape>& out, Budget& budget,
                int depth = 0) {
    // Stops at once when an earlier geometry already broke the budget, so nothing more is read
    // after a refusal.
    if (!budget.damage.empty()) return;
    if (depth > kMaxTopologyDepth) {
        budget.damage = "its collections nest deeper than " + std::to_string(kMaxTopologyDepth) + " levels";
        return;
    }
    const std::string& type = typeOf(geometry);
    if (type == "GeometryCollection") {
        if (const Json* geometries = member(geometry, "geometries", Json::value_t::array))
            for (const auto& g : *geometries) readShapes(topology, g, out, budget, depth + 1);
        return;
    }
    // Any other geometry type, or one without an "arcs" array, adds nothing.
    const Json* arcs = member(geometry, "arcs", Json::value_t::array);
    if (!arcs) return;
    if (type == "Polygon") {
        if (auto shape = readPolygon(topology, *arcs, budget)) out.push_back(std::move(*shape));
    } else if (type == "MultiPolygon") {
        for (const auto& polygon : *arcs) {
            if (auto shape = readPolygon(topology, polygon, budget)) out.push_back(std::move(*shape));
            if (!budget.damage.empty()) return;
        }
    }
}

// Every arc index a geometry's rings use.
void collectArcs(const Json& geometry, std::vector<long long>& out) {
    // Stores the arc each index names, so a reversed and a forward use count as the same arc;
    // indices past the end are kept here and checked by the caller.
    const std::string& type = typeOf(geometry);
    const Json* arcs = member(geometry, "arcs", Json::value_t::array);
    if (!arcs) return;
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
        for (const auto& r : *arcs) ring(r);
    } else if (type == "MultiPolygon") {
        for (const auto& p : *arcs) {
            if (p.is_array()) {
                for (const auto& r : p) ring(r);
            }
        }
    }
}

std::shared_ptr<const BaseMapShapes> readShapesOf(std::string_view text, std::string& why) {
    // With exceptions turned off, a parse error gives a discarded value instead of throwing.
    const Json root = Json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        why = "it is not JSON";
        return nullptr;
    }
    const Json* objects = member(root, "objects", Json::value_t::object);
    const Json* land = objects ? member(*objects, "land", Json::value_t::object) : nullptr;
    const Json* countries = objects ? member(*objects, "countries", Json::value_t::object) : nullptr;
    Topology topology;
    if (!land || !countries || !readArcs(root, topology)) {
        why = "it is not a topology with land and countries";
        return nullptr;
    }
    Budget budget;
    std::size_t arcPoints = 0;
    for (const auto& arc : topology.arcs) arcPoints += arc.size();
    // Arc points are otherwise counted only when a shape uses them; spending the whole total here
    // when it is already past the limit refuses the file before any land is built.
    if (arcPoints > kMaxTopologyPoints) budget.spend(arcPoints);

    auto shapes = std::make_shared<BaseMapShapes>();
    readShapes(topology, *land, shapes->land, budget);

    // A border is an arc that two different countries share.
    std::map<long long, int> owners;
    if (const Json* geometries = member(*countries, "geometries", Json::value_t::array)) {
        for (const auto& country : *geometries) {
            std::vector<long long> arcs;
            collectArcs(country, arcs);
            std::sort(arcs.begin(), arcs.end());
            // Duplicates are removed per country, so a country using one arc twice still counts
            // once toward that arc.
            arcs.erase(std::unique(arcs.begin(), arcs.end()), arcs.end());
            for (auto a : arcs) ++owners[a];
        }
    }
    for (const auto& [arc, count] : owners) {
        if (!budget.damage.empty()) break;
        // An arc only one country uses does not lie between two countries, so it is not a border.
        if (count < 2 || arc >= static_cast<long long>(topology.arcs.size())) continue;
        const auto& points = topology.arcs[static_cast<std::size_t>(arc)];
        if (points.size() < 2 || !budget.spend(points.size())) continue;
        QPolygonF line(points.begin(), points.end());
        unwrap(line);
        // borderBounds stays index-aligned with borders because both are pushed together here.
        shapes->borderBounds.push_back(line.boundingRect());
        shapes->borders.push_back(std::move(line));
    }
    if (!budget.damage.empty()) {
        why = budget.damage;
        return nullptr;
    }
    return shapes;
}

}  // namespace

std::shared_ptr<const BaseMapShapes> readTopology(std::string_view text, std::string* why) {
    std::string reason;
    std::shared_ptr<const BaseMapShapes> shapes;
    try {
        shapes = readShapesOf(text, reason);
    } catch (const std::exception& e) {
        // Out of memory included: the map goes without its base map instead.
        shapes = nullptr;
        reason = std::string("reading it failed: ") + e.what();
    }
    // The reason is written on success too, where it is left empty.
    if (why) *why = reason;
    return shapes;
}

std::shared_ptr<const BaseMapShapes> readTopologyFile(const QString& path) {
    const auto refuse = [&](const std::string& why) {
        printLine("Base map: " + path.toStdString() + " is not drawn: " + why);
        return nullptr;
    };
    QFile file(path);
    // A file that cannot be opened returns none without printing, unlike the refusals below.
    if (!file.open(QIODevice::ReadOnly)) return nullptr;  // not installed: the map is drawn without it
    if (file.size() > kMaxTopologyBytes)
        return refuse("it is larger than " + std::to_string(kMaxTopologyBytes >> 20) + " MiB");
    // Reading one byte more than the bound catches a file that grew after its size was checked.
    const QByteArray bytes = file.read(kMaxTopologyBytes + 1);
    if (bytes.size() > kMaxTopologyBytes)
        return refuse("it is larger than " + std::to_string(kMaxTopologyBytes >> 20) + " MiB");
    std::string why;
    auto shapes = readTopology(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), &why);
    if (!shapes) return refuse(why);
    return shapes;
}

}  // namespace zt::ui
