#include "interface/panels/gallery/GalleryControls.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "interface/panels/gallery/GalleryCell.h"

namespace zt::ui {

SelectableButton::SelectableButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void SelectableButton::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void SwitcherButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal w = 2;  // line width
    const QRectF track = QRectF(rect()).adjusted(w, w, -w, -w);
    p.setPen(QPen(galleryColor("MainBlue"), w));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = height() - 6 * w;
    const qreal x = isSelected() ? width() - d - 3 * w : 3 * w;
    p.setPen(Qt::NoPen);
    p.setBrush(galleryColor("MainOrange"));
    p.drawEllipse(QRectF(x, 3 * w, d, d));
}

void SolidColorButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setOpacity(isSelected() ? 1.0 : 0.3);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawRoundedRect(QRectF(rect()), 2, 2);
}

CircularProgress::CircularProgress(QColor color, QWidget* parent)
    : QWidget(parent), color_(color), timer_(new QTimer(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_->setInterval(40);
    connect(timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 24) % 360;
        update();
    });
}

void CircularProgress::startAnimation() {
    timer_->start();
    update();
}

void CircularProgress::stopAnimation() {
    timer_->stop();
    update();
}

bool CircularProgress::isAnimating() const { return timer_->isActive(); }

void CircularProgress::paintEvent(QPaintEvent*) {
    if (!isAnimating()) return;  // a stopped indicator is not drawn
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const int side = std::min(width(), height());
    const qreal pen = std::max(2.0, side / 12.0);
    const QRectF ring = QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side)
                            .adjusted(pen, pen, -pen, -pen);
    QColor faint = color_;
    faint.setAlphaF(0.2f);
    p.setPen(QPen(faint, pen));
    p.drawEllipse(ring);
    p.setPen(QPen(color_, pen, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, -angle_ * 16, 100 * 16);
}

}  // namespace zt::ui
