/*
 * Paints the world map behind the map views: sea, land, borders and coasts from topology files,
 * then a graticule and city names. BaseMapData is one shared, mutex-guarded store. It loads each
 * detail level and the city list on the global thread pool, returns whatever is ready, and emits
 * dataLoaded when a load ends. paintBaseMap draws every sideways copy of the world the view
 * reaches, clipped to the view, then the grid and the cities chosen by placeCities.
 */
#include "interface/controls/map/BaseMapLayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

#include "interface/controls/map/MapCities.h"
#include "platform/base/PrintLine.h"

namespace zt::ui {
namespace {

// Indexed by Level, so the order runs from the coarsest file to the finest, matching the loops
// that start at level 0.
const char* const kLevelFiles[] = {"countries-110m.json", "countries-50m.json", "countries-10m.json"};

// A loading task on the thread pool: an exception out of it would end the
// program, so the map goes without what failed, and the log says so.
template <class Load>
auto guarded(const char* what, Load&& load) -> decltype(load()) {
    try {
        return load();
    } catch (const std::exception& e) {
        printLine(std::string("Map: ") + what + " could not be loaded: " + e.what());
    } catch (...) {
        printLine(std::string("Map: ") + what + " could not be loaded");
    }
    // Reached only after an exception; the null result tells the caller nothing was loaded.
    return nullptr;
}

const QColor kSea(0xc9, 0xdd, 0xec);
const QColor kLand(0xf4, 0xf1, 0xe8);
const QColor kCoast(0x8c, 0xa9, 0xbd);
const QColor kBorder(0xb0, 0x9a, 0xa8);
const QColor kGraticule(0x90, 0xa8, 0xb8, 70);
const QColor kCityDot(0x40, 0x40, 0x40);
const QColor kCityText(0x30, 0x30, 0x30);

// Sutherland-Hodgman against one edge of an axis-aligned rectangle.
template <class Inside, class Cross>
QPolygonF clipEdge(const QPolygonF& in, Inside inside, Cross cross) {
    QPolygonF out;
    const int n = in.size();
    if (n == 0) return out;
    out.reserve(n + 4);
    // Each edge runs from the previous point to the current one, starting with the closing edge
    // from the last point.
    QPointF prev = in[n - 1];
    bool prevIn = inside(prev);
    for (int i = 0; i < n; ++i) {
        const QPointF cur = in[i];
        const bool curIn = inside(cur);
        // Example: a square spanning x 0 to 10, clipped at x 5, keeps its two right corners and
        // gains the two crossings on x 5.
        if (curIn) {
            if (!prevIn) out.append(cross(prev, cur));
            out.append(cur);
        } else if (prevIn) {
            out.append(cross(prev, cur));
        }
        prev = cur;
        prevIn = curIn;
    }
    return out;
}

// Clipping keeps the painter's coordinates small at every zoom.
QPolygonF clipToRect(const QPolygonF& ring, const QRectF& r) {
    auto atX = [](QPointF a, QPointF b, double x) {
        // cross runs only for an edge with one end on each side of the line, so a.x() and b.x()
        // differ and the division is defined.
        const double t = (x - a.x()) / (b.x() - a.x());
        return QPointF(x, a.y() + t * (b.y() - a.y()));
    };
    auto atY = [](QPointF a, QPointF b, double y) {
        const double t = (y - a.y()) / (b.y() - a.y());
        return QPointF(a.x() + t * (b.x() - a.x()), y);
    };
    // Four passes, left, right, top and bottom, each feeding the next; a ring wholly outside ends
    // empty.
    QPolygonF p = clipEdge(ring, [&](QPointF q) { return q.x() >= r.left(); },
                           [&](QPointF a, QPointF b) { return atX(a, b, r.left()); });
    p = clipEdge(p, [&](QPointF q) { return q.x() <= r.right(); },
                 [&](QPointF a, QPointF b) { return atX(a, b, r.right()); });
    p = clipEdge(p, [&](QPointF q) { return q.y() >= r.top(); },
                 [&](QPointF a, QPointF b) { return atY(a, b, r.top()); });
    p = clipEdge(p, [&](QPointF q) { return q.y() <= r.bottom(); },
                 [&](QPointF a, QPointF b) { return atY(a, b, r.bottom()); });
    return p;
}

// The runs of a line whose segments reach into the clip rectangle.
void addVisibleRuns(QPainterPath& path, const QPolygonF& points, bool closed, const QRectF& clip) {
    const int n = points.size();
    const int segments = closed ? n : n - 1;
    QPolygonF run;
    for (int i = 0; i < segments; ++i) {
        const QPointF a = points[i];
        const QPointF b = points[(i + 1) % n];
        // The half-unit margin gives horizontal and vertical segments an area, so their boxes can
        // still intersect the clip.
        const QRectF box = QRectF(a, b).normalized().adjusted(-0.5, -0.5, 0.5, 0.5);
        // Consecutive hits join into one run and a miss ends it, so each run becomes its own open
        // subpath.
        if (box.intersects(clip)) {
            if (run.isEmpty()) run.append(a);
            run.append(b);
        } else if (!run.isEmpty()) {
            path.addPolygon(run);
            run.clear();
        }
    }
    if (run.size() > 1) path.addPolygon(run);
}

struct ViewTransform {
    double scale;
    double dx;
    double dy;
    QPointF operator()(QPointF w) const { return {w.x() * scale + dx, w.y() * scale + dy}; }
    QRectF operator()(const QRectF& w) const {
        return QRectF(w.left() * scale + dx, w.top() * scale + dy, w.width() * scale, w.height() * scale);
    }
};

void paintShapes(QPainter& painter, const BaseMapShapes& shapes, const ViewTransform& t, const QRectF& clip) {
    QPainterPath land;
    // Odd-even filling lets a shape's inner rings cut holes in it.
    land.setFillRule(Qt::OddEvenFill);
    QPainterPath coast;
    for (const auto& shape : shapes.land) {
        if (!t(shape.bounds).intersects(clip)) continue;
        for (const auto& ring : shape.rings) {
            QPolygonF mapped(ring.size());
            for (int i = 0; i < ring.size(); ++i) mapped[i] = t(ring[i]);
            if (!mapped.boundingRect().intersects(clip)) continue;
            const QPolygonF clipped = clipToRect(mapped, clip);
            // Fewer than three points after clipping enclose no area.
            if (clipped.size() < 3) continue;
            land.addPolygon(clipped);
            land.closeSubpath();
            // The coastline is drawn from the unclipped ring.
            addVisibleRuns(coast, mapped, true, clip);
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(kLand);
    painter.drawPath(land);

    QPen borderPen(kBorder, 1.0);
    // A cosmetic pen stays one device pixel wide whatever the painter's transform.
    borderPen.setCosmetic(true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(borderPen);
    QPainterPath borders;
    for (std::size_t b = 0; b < shapes.borders.size(); ++b) {
        if (!t(shapes.borderBounds[b]).intersects(clip)) continue;
        const auto& line = shapes.borders[b];
        QPolygonF mapped(line.size());
        for (int i = 0; i < line.size(); ++i) mapped[i] = t(line[i]);
        addVisibleRuns(borders, mapped, false, clip);
    }
    painter.drawPath(borders);

    QPen coastPen(kCoast, 1.0);
    coastPen.setCosmetic(true);
    painter.setPen(coastPen);
    painter.drawPath(coast);
}

void paintGraticule(QPainter& painter, const MapCamera& camera, QSizeF view) {
    const double step = graticuleStepForZoom(camera.zoom);
    const QRectF world = camera.visibleWorld(view);
    const ZVCoordinate2D topLeft = coordinateForWorldPoint(world.topLeft());
    const ZVCoordinate2D bottomRight = coordinateForWorldPoint(world.bottomRight());
    QPen pen(kGraticule, 1.0);
    pen.setCosmetic(true);
    painter.setPen(pen);
    // The first meridian sits on the step multiple at or west of the view's left edge; with step
    // 10 and a left edge at -23 degrees it is -30.
    for (double lon = std::floor(topLeft.longitude / step) * step; lon <= bottomRight.longitude; lon += step) {
        const double x = camera.viewPoint(worldPointForCoordinate({0, lon}), view).x();
        painter.drawLine(QPointF(x, 0), QPointF(x, view.height()));
    }
    // Parallels stay within the latitudes the Mercator world covers.
    const double south = std::max(bottomRight.latitude, -kMaxMercatorLatitude);
    const double north = std::min(topLeft.latitude, kMaxMercatorLatitude);
    for (double lat = std::floor(south / step) * step; lat <= north; lat += step) {
        // floor can put the first parallel south of the view; that one is skipped.
        if (lat < south) continue;
        const double y = camera.viewPoint(worldPointForCoordinate({lat, 0}), view).y();
        painter.drawLine(QPointF(0, y), QPointF(view.width(), y));
    }
}

void paintCities(QPainter& painter, const std::vector<MapCity>& cities, const MapCamera& camera, QSizeF view) {
    QFont font = painter.font();
    // One point smaller than the painter's font, never under 8 points.
    font.setPointSizeF(std::max(8.0, font.pointSizeF() - 1));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const auto placed = placeCities(cities, camera, view, metrics);
    painter.setPen(QPen(Qt::white, 1.0));
    painter.setBrush(kCityDot);
    for (const auto& p : placed) painter.drawEllipse(p.point, 2.5, 2.5);
    // A light halo keeps the names legible over borders and tiles; glyphs
    // drawn as text stay cached, unlike outlines.
    const QColor halo(255, 255, 255, 170);
    for (const auto& p : placed) {
        // Text is drawn from its baseline, which lies one descent above the label's bottom.
        const QPointF base(p.label.left(), p.label.bottom() - metrics.descent());
        painter.setPen(halo);
        for (const QPointF offset : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
            painter.drawText(base + offset, p.city->name);
        painter.setPen(kCityText);
        painter.drawText(base, p.city->name);
    }
}

}  // namespace

BaseMapData& BaseMapData::shared() {
    // Created once and never deleted; it is moved to the application's thread when one exists,
    // whichever thread first calls this.
    static BaseMapData* data = [] {
        auto* d = new BaseMapData();
        if (QCoreApplication::instance()) d->moveToThread(QCoreApplication::instance()->thread());
        return d;
    }();
    return *data;
}

QString BaseMapData::dataFolder() {
    // The ZT_MAP_DATA variable wins. Otherwise the installed share folder beside the program is
    // used, and last the data folder beside it.
    const QByteArray env = qgetenv("ZT_MAP_DATA");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    const QDir program(QCoreApplication::applicationDirPath());
    const QString installed = program.absoluteFilePath("../share/ZarvoTag/world-atlas");
    if (QFileInfo::exists(installed)) return installed;
    return program.absoluteFilePath("../data/world-atlas");
}

BaseMapData::Level BaseMapData::levelForZoom(double zoom) {
    if (zoom < 3.5) return coarse;
    if (zoom < 6.0) return medium;
    return fine;
}

std::shared_ptr<const BaseMapShapes> BaseMapData::shapes(Level wanted) {
    std::vector<Level> toStart;
    std::shared_ptr<const BaseMapShapes> best;
    {
        std::lock_guard lock(mutex_);
        // best ends as the finest level already loaded up to the one wanted, and stays null when
        // none is.
        for (int l = 0; l <= wanted; ++l) {
            if (levels_[l]) best = levels_[l];
        }
        // The coarse level is always asked for too, so a coarser picture can stand in while a
        // finer one loads.
        for (Level l : {coarse, wanted}) {
            if (!levels_[l] && !started_[l]) {
                // started_ is set under the lock, so concurrent calls start each file once. It
                // stays set when a load fails, so shapes() does not try that level again.
                started_[l] = true;
                toStart.push_back(l);
            }
        }
    }
    for (Level l : toStart) {
        QThreadPool::globalInstance()->start([this, l] {
            auto shapes = guarded("the base map", [&] {
                return readTopologyFile(QDir(dataFolder()).absoluteFilePath(kLevelFiles[l]));
            });
            if (!shapes) return;
            {
                std::lock_guard lock(mutex_);
                // A level already present, as after replace or loadNow, is kept.
                if (!levels_[l]) levels_[l] = shapes;
            }
            emit dataLoaded();
        });
    }
    return best;
}

std::shared_ptr<const BaseMapShapes> BaseMapData::loadNow(Level level) {
    {
        std::lock_guard lock(mutex_);
        if (levels_[level]) return levels_[level];
    }
    // Reads on the calling thread and outside the lock, so another load may store the level
    // meanwhile; the stored one is then kept.
    auto shapes = readTopologyFile(QDir(dataFolder()).absoluteFilePath(kLevelFiles[level]));
    std::lock_guard lock(mutex_);
    if (shapes && !levels_[level]) {
        levels_[level] = shapes;
        started_[level] = true;
    }
    // Null when shapes is null and no other load has stored the level.
    return levels_[level];
}

std::shared_ptr<const std::vector<MapCity>> BaseMapData::cities(bool load) {
    {
        std::lock_guard lock(mutex_);
        // When the list is loaded, a load is running or load is false, this returns what is there,
        // possibly null. Only the first call allowed to load starts one.
        if (cities_ || citiesStarted_ || !load) return cities_;
        citiesStarted_ = true;
    }
    QThreadPool::globalInstance()->start([this] {
        auto list = guarded("the map's places", [] {
            return std::make_shared<const std::vector<MapCity>>(gazetteerMapCities());
        });
        if (!list) return;
        {
            std::lock_guard lock(mutex_);
            if (!cities_) cities_ = list;
        }
        emit dataLoaded();
    });
    // The caller gets null now, and the list after dataLoaded.
    return nullptr;
}

std::shared_ptr<const std::vector<MapCity>> BaseMapData::loadCitiesNow() {
    {
        std::lock_guard lock(mutex_);
        if (cities_) return cities_;
    }
    auto list = std::make_shared<const std::vector<MapCity>>(gazetteerMapCities());
    std::lock_guard lock(mutex_);
    if (!cities_) cities_ = list;
    citiesStarted_ = true;
    return cities_;
}

void BaseMapData::replace(std::shared_ptr<const BaseMapShapes> shapes,
                          std::shared_ptr<const std::vector<MapCity>> cities) {
    {
        std::lock_guard lock(mutex_);
        for (int l = 0; l < 3; ++l) {
            // The same shapes serve all three levels, and each is marked started, so shapes()
            // starts no file loads afterwards.
            levels_[l] = shapes;
            started_[l] = true;
        }
        cities_ = std::move(cities);
        citiesStarted_ = true;
    }
    emit dataLoaded();
}

std::uint32_t minimumPopulationForZoom(double zoom) {
    // Example: zoom 4.5 keeps only places of at least 400,000 people; from zoom 10 every place
    // qualifies.
    if (zoom < 3) return 3'000'000;
    if (zoom < 4) return 1'000'000;
    if (zoom < 5) return 400'000;
    if (zoom < 6) return 150'000;
    if (zoom < 7) return 50'000;
    if (zoom < 8) return 20'000;
    if (zoom < 9) return 8'000;
    if (zoom < 10) return 3'000;
    return 0;
}

double graticuleStepForZoom(double zoom) {
    if (zoom < 3) return 30;
    if (zoom < 4.5) return 10;
    if (zoom < 5.5) return 5;
    if (zoom < 7) return 2;
    if (zoom < 8) return 1;
    if (zoom < 9) return 0.5;
    if (zoom < 10) return 0.25;
    if (zoom < 11) return 0.1;
    if (zoom < 13) return 0.05;
    if (zoom < 14) return 0.02;
    return 0.01;
}

std::vector<PlacedCity> placeCities(const std::vector<MapCity>& cities, const MapCamera& camera, QSizeF view,
                                    const QFontMetricsF& metrics) {
    std::vector<PlacedCity> placed;
    const std::uint32_t minimum = minimumPopulationForZoom(camera.zoom);
    const QRectF bounds(QPointF(0, 0), view);
    const double size = camera.worldSize();
    const QRectF world = camera.visibleWorld(view);
    // One label per 9000 square pixels, from 8 to 120; a 600 by 400 view gets 26.
    const std::size_t budget = static_cast<std::size_t>(std::clamp(view.width() * view.height() / 9000.0, 8.0, 120.0));
    for (const auto& city : cities) {
        // The loop ends at the first city under the minimum, so a list is fully considered only in
        // falling population order. It also ends once the budget is used.
        if (city.population < minimum || placed.size() >= budget) break;
        // The world repeats sideways; take the copy inside the view.
        double x = city.world.x();
        // World x repeats every 1, so this shifts x by whole widths to the first copy at or right
        // of the view's left edge; a left edge of 2.3 and an x of 0.5 give 2.5.
        x += std::ceil(world.left() - x);
        if (x > world.right()) continue;
        const QPointF point((x - camera.center.x()) * size + view.width() / 2.0,
                            (city.world.y() - camera.center.y()) * size + view.height() / 2.0);
        if (!bounds.contains(point)) continue;
        const QSizeF text(metrics.horizontalAdvance(city.name), metrics.height());
        const QRectF label(point.x() + 5, point.y() - text.height() / 2.0, text.width(), text.height());
        // The footprint joins the label and dot with a small margin. A city whose footprint
        // touches an earlier city's label or dot is dropped, so earlier places in the list win.
        const QRectF footprint = label.united(QRectF(point.x() - 3, point.y() - 3, 6, 6)).adjusted(-2, -1, 2, 1);
        bool overlaps = false;
        for (const auto& p : placed) {
            if (p.label.united(QRectF(p.point.x() - 3, p.point.y() - 3, 6, 6)).intersects(footprint)) {
                overlaps = true;
                break;
            }
        }
        if (overlaps) continue;
        placed.push_back({&city, point, label});
    }
    return placed;
}

void paintBaseMap(QPainter& painter, const MapCamera& camera, QSizeF view) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(QRectF(QPointF(0, 0), view), kSea);
    auto& data = BaseMapData::shared();
    const auto shapes = data.shapes(BaseMapData::levelForZoom(camera.zoom));
    const double size = camera.worldSize();
    // Grown by 4 pixels so the edges that clipping adds lie outside the view.
    const QRectF clip = QRectF(QPointF(0, 0), view).adjusted(-4, -4, 4, 4);
    if (shapes) {
        const QRectF world = camera.visibleWorld(view);
        // Each copy of the world that the view reaches, side by side.
        // Shapes that cross the antimeridian reach past the world's edges.
        for (double k = std::floor(world.left()) - 1.0; k < world.right() + 1.0; k += 1.0) {
            // Example: a visible world from x -0.2 to 1.3 draws the copies k = -2, -1, 0, 1 and 2,
            // each shifted k world widths.
            const ViewTransform t{size, (k - camera.center.x()) * size + view.width() / 2.0,
                                  -camera.center.y() * size + view.height() / 2.0};
            paintShapes(painter, *shapes, t, clip);
        }
    }
    paintGraticule(painter, camera, view);
    // Cities are drawn only when a list is already held; otherwise the painting goes on without
    // them.
    if (const auto cities = data.cities()) paintCities(painter, *cities, camera, view);
    painter.restore();
}

}  // namespace zt::ui
