#pragma once
// Small image operations shared by panels: one colour over an image's own
// shape, and a turn about the centre.
#include <QColor>
#include <QImage>

namespace zt::ui {

// The image's shape filled with `color` (its alpha kept); a null image comes back unchanged.
QImage tinted(const QImage& image, const QColor& color);
// The image turned by `degrees` about its centre, same size.
QImage rotated(const QImage& image, qreal degrees);
// The down-pointing chevron of the tagging panel's pop-ups, `side` pixels square.
QImage chevronBottom(int side);

}  // namespace zt::ui
