#pragma once
// The program's colour values as Qt colours.
#include <QColor>

#include <string_view>

#include "AppLogic/Settings/Settings.h"

namespace zt::ui {

QColor qColor(const Rgba& rgba);

// A named colour of the theme; `fallback` when the theme has none.
QColor namedColor(std::string_view name, const QColor& fallback);

}  // namespace zt::ui
