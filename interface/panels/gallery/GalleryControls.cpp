/*
 * Draws an endless spinner: a faint full ring with a 100-degree arc that turns. A 40 ms timer
 * advances the arc's angle and asks for a repaint. paintEvent draws nothing while the timer is
 * stopped, so the update() in stopAnimation clears the widget. The widget lets mouse events
 * through to whatever lies beneath it.
 */
#include "interface/panels/gallery/GalleryControls.h"

#include <QPainter>
#include <QTimer>


namespace zt::ui {

CircularProgress::CircularProgress(QColor color, QWidget* parent)
    : QWidget(parent), color_(color), timer_(new QTimer(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_->setInterval(40);
    connect(timer_, &QTimer::timeout, this, [this] {
        // It moves 24 degrees per tick, so a full turn takes 15 ticks, which is 600 ms.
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
    // The pen is at least 2 pixels wide, and the ring is inset by the pen width so the stroke
    // stays inside the widget.
    const qreal pen = std::max(2.0, side / 12.0);
    const QRectF ring = QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side)
                            .adjusted(pen, pen, -pen, -pen);
    QColor faint = color_;
    faint.setAlphaF(0.2f);
    p.setPen(QPen(faint, pen));
    p.drawEllipse(ring);
    p.setPen(QPen(color_, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arc angles in sixteenths of a degree. A negative start angle that grows each
    // tick makes the arc run clockwise.
    p.drawArc(ring, -angle_ * 16, 100 * 16);
}

}  // namespace zt::ui
