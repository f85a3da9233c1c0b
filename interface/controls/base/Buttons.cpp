/*
 * Three painted buttons. ZVButton keeps an optional text colour in its palette across title
 * changes. The switch keeps the state its owner sets apart from where the knob is drawn, and syncs
 * the two after resizes and clicks. The colour tile paints a rounded fill whose opacity
 * updateAppearance derives from its selected flag.
 */
#include "interface/controls/base/Buttons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "interface/controls/base/Colors.h"

namespace zt::ui {

ZVButton::ZVButton(QWidget* parent) : QPushButton(parent) {}

ZVButton::ZVButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {}

void ZVButton::setTextColor(std::optional<QColor> color) {
    textColor_ = color;
    applyTextColor();
}

void ZVButton::setTitle(const QString& title) {
    setText(title);
    applyTextColor();
}

void ZVButton::applyTextColor() {
    QPalette colours = palette();
    if (textColor_) {
        // Only the Active and Inactive groups get the colour; the Disabled group keeps the
        // style's.
        for (auto role : {QPalette::ButtonText, QPalette::WindowText}) {
            colours.setColor(QPalette::Active, role, *textColor_);
            colours.setColor(QPalette::Inactive, role, *textColor_);
        }
    } else {
        // With no colour the button gets a default palette, which also drops any other palette
        // change made on it.
        colours = QPalette();
    }
    setPalette(colours);
}

SwitchGeometry switchGeometry(QSizeF frame, qreal w, bool selected) {
    const qreal width = frame.width();
    const qreal height = frame.height();
    // Example: a 40 by 20 frame with line width 2 gives a knob of 20 - 12 = 8, at x 26 when
    // selected and 6 when not; the track is (2, 2, 36, 16) with radius 10.
    const qreal d = height - 6 * w;
    const qreal x = selected ? width - d - 3 * w : 3 * w;
    return SwitchGeometry{QRectF(w, w, width - 2 * w, height - 2 * w), height / 2, QRectF(x, 3 * w, d, d)};
}

ZVSwitcherButton::ZVSwitcherButton(QWidget* parent)
    : QAbstractButton(parent),
      borderColor(qColor(Settings::ColorsSettings::mainBlueColor)),
      switcherColor(qColor(Settings::ColorsSettings::mainOrangeColor)) {
    setCursor(Qt::PointingHandCursor);
}

void ZVSwitcherButton::setSelected(bool selected) {
    selected_ = selected;
    // The knob moves and repaints only when the new state differs from where it is drawn.
    if (knobOnRight_ == selected_) return;
    knobOnRight_ = selected_;
    update();
}

void ZVSwitcherButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    knobOnRight_ = selected_;
}

void ZVSwitcherButton::mouseReleaseEvent(QMouseEvent* event) {
    // The click is handled (and the owner's handler run) before the knob moves.
    QAbstractButton::mouseReleaseEvent(event);
    // The base release may emit clicked, whose handler sets selected_; this then puts the knob
    // where that state says and repaints.
    knobOnRight_ = selected_;
    update();
}

void ZVSwitcherButton::paintEvent(QPaintEvent*) {
    const SwitchGeometry g = switchGeometry(size(), lineWidth, knobOnRight_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(borderColor, lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(g.track, g.radius, g.radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(switcherColor);
    painter.drawEllipse(g.knob);
    // Reached with Tab: show where Space goes.
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), g.radius, g.radius);
    }
}

ZVSolidColoredButton::ZVSolidColoredButton(QWidget* parent) : QAbstractButton(parent) { updateAppearance(); }

void ZVSolidColoredButton::updateAppearance() {
    // Runs from the constructor too, so the first opacity matches the unselected start;
    // setSelected alone leaves the opacity as it is.
    opacity_ = selected_ ? 1.0 : 0.3;
    update();
}

void ZVSolidColoredButton::paintEvent(QPaintEvent*) {
    // An invalid colour draws nothing at all.
    if (!color_.isValid()) return;
    QPainter painter(this);
    painter.setOpacity(opacity_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
}

}  // namespace zt::ui
