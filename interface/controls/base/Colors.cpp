#include "interface/controls/base/Colors.h"

namespace zt::ui {

QColor qColor(const Rgba& rgba) { return QColor::fromRgbF(float(rgba.red), float(rgba.green), float(rgba.blue), float(rgba.alpha)); }

}  // namespace zt::ui
