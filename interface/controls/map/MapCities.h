#pragma once
// Where the base map's city dots come from.
#include <memory>
#include <vector>

#include "interface/controls/map/BaseMapLayer.h"

namespace zt::ui {

// The gazetteer's cities, largest first (empty when it holds none).
std::vector<MapCity> gazetteerMapCities();

}  // namespace zt::ui
