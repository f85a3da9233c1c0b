/*
 * Converts the settings' Rgba values to QColor, and looks up theme colours by name in a table
 * built once.
 */
#include "interface/controls/base/Colors.h"

#include <vector>

namespace zt::ui {

// The channels are passed as fractions, the range QColor::fromRgbF takes.
QColor qColor(const Rgba& rgba) { return QColor::fromRgbF(float(rgba.red), float(rgba.green), float(rgba.blue), float(rgba.alpha)); }

namespace {

struct NamedColor {
    std::string_view name;
    QColor color;
};

const std::vector<NamedColor>& themeColors() {
    // Built on the first call and kept for the rest of the program.
    static const std::vector<NamedColor> colors{
        {"MainTextBlue", qColor(Settings::ColorsSettings::mainBlueColor)},
        {"MainTextDark", QColor(0x8e, 0x8e, 0x93)},
        {"MainOrange", qColor(Settings::ColorsSettings::mainOrangeColor)},
        {"FolderSortedExif", QColor(0x5c, 0xc8, 0x5c)},
        {"FolderSortedFileName", QColor(0xc0, 0x8c, 0xff)},
    };
    return colors;
}

}  // namespace

QColor namedColor(std::string_view name, const QColor& fallback) {
    // A linear search; the first entry with the name wins.
    for (const auto& entry : themeColors())
        if (entry.name == name) return entry.color;
    return fallback;
}

}  // namespace zt::ui
