/*
 * Builds the base map's city list from the shared gazetteer, projecting each city once into world
 * units and ordering them by population with the largest first.
 */
#include "interface/controls/map/MapCities.h"

#include <algorithm>

#include "platform/gazetteer/Gazetteer.h"

namespace zt::ui {

std::vector<MapCity> gazetteerMapCities() {
    std::vector<MapCity> cities;
    const auto gazetteer = Gazetteer::shared();
    // No gazetteer yields an empty list.
    if (!gazetteer) return cities;
    cities.reserve(gazetteer->size());
    for (std::size_t i = 0; i < gazetteer->size(); ++i) {
        const auto& city = gazetteer->city(i);
        cities.push_back({worldPointForCoordinate({city.latitude, city.longitude}), QString::fromStdString(city.name),
                          city.population});
    }
    // Stable, so cities of equal population keep the gazetteer's order.
    std::stable_sort(cities.begin(), cities.end(),
                     [](const MapCity& a, const MapCity& b) { return a.population > b.population; });
    return cities;
}

}  // namespace zt::ui
