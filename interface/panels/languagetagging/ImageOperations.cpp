/*
 * Builds new images by painting onto a transparent or converted premultiplied ARGB canvas: a
 * colour laid over an image's own alpha, a turn about the centre, and a drawn down-chevron. The
 * input image is only read.
 */
#include "interface/panels/languagetagging/ImageOperations.h"

#include <QPainter>
#include <QPainterPath>

namespace zt::ui {

QImage tinted(const QImage& image, const QColor& color) {
    if (image.isNull()) return image;
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    // SourceIn keeps each pixel's alpha and replaces its colour with `color`, so transparent
    // pixels stay transparent and every other pixel takes the colour at its own opacity.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), color);
    return out;
}

QImage rotated(const QImage& image, qreal degrees) {
    if (image.isNull()) return image;
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(image.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A painter on an image with a device pixel ratio works in device-independent units, so the
    // size is divided by it: a 64×64 image at ratio 2 is drawn as 32×32 units and still fills the
    // canvas.
    const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
    painter.translate(size.width() / 2, size.height() / 2);
    painter.rotate(degrees);
    painter.translate(-size.width() / 2, -size.height() / 2);
    painter.drawImage(QRectF(QPointF(0, 0), size), image);
    return out;
}

QImage chevronBottom(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the side but is never thinner than 1.5: side 16 gives 16 / 8 = 2, side
    // 8 gives 1.5.
    QPen pen(Qt::black, qMax(1.5, side / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath path;
    path.moveTo(side * 0.2, side * 0.38);
    path.lineTo(side * 0.5, side * 0.66);
    path.lineTo(side * 0.8, side * 0.38);
    painter.drawPath(path);
    return image;
}

}  // namespace zt::ui
