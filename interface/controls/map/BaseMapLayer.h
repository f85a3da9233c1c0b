#pragma once
// The offline base map, always there: sea, land with its coastline, country
// borders, a light graticule and city dots with names, more of them as the
// map zooms in. The shapes come in three levels of detail, read once per
// process on a worker thread; a level not yet read leaves the coarser one.
#include <QFontMetricsF>
#include <QObject>
#include <QPainter>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "interface/controls/map/BaseMapShapes.h"
#include "interface/controls/map/GeoMath.h"

namespace zt::ui {

struct MapCity {
    QPointF world;  // world units
    QString name;
    std::uint32_t population = 0;
};

// The data of the base map, shared by every map view.
class BaseMapData final : public QObject {
    Q_OBJECT
public:
    enum Level { coarse = 0, medium = 1, fine = 2 };
    static BaseMapData& shared();

    // The folder holding "countries-110m.json", "countries-50m.json" and
    // "countries-10m.json": $ZT_MAP_DATA, else share/ZarvoTag/world-atlas
    // (installed) or data/world-atlas (build tree) beside the program's folder.
    static QString dataFolder();
    // The level a zoom calls for.
    static Level levelForZoom(double zoom);

    // The best level read so far, at most `wanted`; starts reading `wanted`
    // (and the coarse level) in the background when it is not there yet.
    std::shared_ptr<const BaseMapShapes> shapes(Level wanted);
    // Reads a level at once (tests and screenshots); none when it is missing.
    std::shared_ptr<const BaseMapShapes> loadNow(Level level);
    // The cities, largest first; empty until read. `load` starts reading.
    std::shared_ptr<const std::vector<MapCity>> cities(bool load = true);
    std::shared_ptr<const std::vector<MapCity>> loadCitiesNow();

    // For tests: other shapes and cities in place of the installed ones.
    void replace(std::shared_ptr<const BaseMapShapes> shapes, std::shared_ptr<const std::vector<MapCity>> cities);

signals:
    void dataLoaded();

private:
    BaseMapData() = default;
    std::mutex mutex_;
    std::array<std::shared_ptr<const BaseMapShapes>, 3> levels_{};
    std::array<bool, 3> started_{};
    std::shared_ptr<const std::vector<MapCity>> cities_;
    bool citiesStarted_ = false;
};

// Draws the base map for a camera into a view of the given size.
void paintBaseMap(QPainter& painter, const MapCamera& camera, QSizeF view);

// The cities whose names the map shows for a camera, largest first, no two
// labels overlapping (exposed for tests).
struct PlacedCity {
    const MapCity* city;
    QPointF point;
    QRectF label;
};
std::vector<PlacedCity> placeCities(const std::vector<MapCity>& cities, const MapCamera& camera, QSizeF view,
                                    const QFontMetricsF& metrics);
// The smallest population named at a zoom.
std::uint32_t minimumPopulationForZoom(double zoom);
// Degrees between graticule lines at a zoom.
double graticuleStepForZoom(double zoom);

}  // namespace zt::ui
