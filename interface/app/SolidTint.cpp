/*
 * Gives a widget's drawn pixels one opaque colour while keeping each pixel's alpha. `draw` takes
 * the widget's rendering in device coordinates and recolours it with the static `tinted` helper.
 * It then paints the result back with an identity transform. `applySolidTint` installs the effect
 * on a widget or removes it.
 */
#include "interface/app/SolidTint.h"

#include <QPainter>
#include <QWidget>

namespace zt::ui {

SolidTintEffect::SolidTintEffect(QColor color, QObject* parent) : QGraphicsEffect(parent), color_(color) {}

QImage SolidTintEffect::tinted(const QImage& source, QColor color) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceIn paints the fill only where the image already has alpha, scaled by that alpha, so
    // transparent pixels stay transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    QColor opaque = color;
    // The tint's own alpha is dropped, so each output pixel's alpha is exactly the source pixel's.
    opaque.setAlpha(255);
    painter.fillRect(image.rect(), opaque);
    return image;
}

void SolidTintEffect::draw(QPainter* painter) {
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset);
    if (source.isNull()) return;
    const QTransform saved = painter->worldTransform();
    // The pixmap and offset are already in device pixels, so the painter's transform is cleared to
    // keep it from scaling or moving them a second time.
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, tinted(source.toImage(), color_));
    painter->setWorldTransform(saved);
}

void applySolidTint(QWidget* widget, QColor color) {
    if (!widget) return;
    if (!color.isValid()) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    widget->setGraphicsEffect(new SolidTintEffect(color.toRgb()));
}

}  // namespace zt::ui
