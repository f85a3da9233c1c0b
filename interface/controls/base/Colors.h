#pragma once
// The program's colour values as Qt colours.
#include <QColor>

#include "AppLogic/Settings/Settings.h"

namespace zt::ui {

QColor qColor(const Rgba& rgba);

}  // namespace zt::ui
