/*
 * A centred QLabel that strokes an optional rounded border over its own painting.
 */
#include "interface/controls/base/ZVImageView.h"

#include <QPainter>

namespace zt::ui {

ZVImageView::ZVImageView(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignCenter); }

void ZVImageView::setBorder(std::optional<QColor> color, qreal width, qreal cornerRadius) {
    borderColor_ = color;
    borderWidth_ = width;
    cornerRadius_ = cornerRadius;
    update();
}

void ZVImageView::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    // No colour, or a width of zero or less, draws no border.
    if (!borderColor_ || borderWidth_ <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(*borderColor_, borderWidth_));
    // The pen straddles the path, so insetting by half the width keeps the whole stroke inside; a
    // width of 2 insets by 1.
    const qreal inset = borderWidth_ / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cornerRadius_, cornerRadius_);
}

}  // namespace zt::ui
