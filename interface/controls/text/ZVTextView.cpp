/*
 * Keeps the multi-line view's font size, text colour and border in fields and pushes each into the
 * font or palette. The border is stroked over the viewport after the base class has painted the
 * text, so it lies on top of the content.
 */
#include "interface/controls/text/ZVTextView.h"

#include <QApplication>
#include <QPainter>

namespace zt::ui {

ZVTextView::ZVTextView(QWidget* parent) : QPlainTextEdit(parent) { setFontSize(fontSize_); }

void ZVTextView::setFontSize(qreal size) {
    fontSize_ = size;
    QFont font = QApplication::font();
    font.setPointSizeF(size);
    setFont(font);
}

void ZVTextView::setFontColor(const QColor& color) {
    fontColor_ = color;
    QPalette p = palette();
    p.setColor(QPalette::Text, color.isValid() ? color : QApplication::palette().color(QPalette::Text));
    setPalette(p);
}

void ZVTextView::setBorder(const QColor& color, qreal width, qreal cornerRadius) {
    borderColor_ = color;
    borderWidth_ = width;
    cornerRadius_ = cornerRadius;
    if (borderColor_.isValid()) setFrameShape(QFrame::NoFrame);
    viewport()->update();
}

void ZVTextView::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (!borderColor_.isValid() || borderWidth_ <= 0) return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(borderColor_, borderWidth_));
    // Inset by half the pen, since a stroke straddles its path: with width 2 the rectangle shrinks
    // by 1 on each side, and the stroke ends exactly at the viewport's edge.
    const qreal inset = borderWidth_ / 2;
    painter.drawRoundedRect(QRectF(viewport()->rect()).adjusted(inset, inset, -inset, -inset), cornerRadius_,
                            cornerRadius_);
}

}  // namespace zt::ui
