#pragma once
// The windows' buttons: a push button with a coloured centred title, an on/off
// switch drawn as a pill with a round knob, and a solid colour tile that is
// dim while off.
#include <optional>

#include <QAbstractButton>
#include <QColor>
#include <QPushButton>
#include <QRectF>

namespace zt::ui {

class ZVButton : public QPushButton {
public:
    explicit ZVButton(QWidget* parent = nullptr);
    explicit ZVButton(const QString& title, QWidget* parent = nullptr);

    // None: the style's own colour. Kept across title changes.
    std::optional<QColor> textColor() const { return textColor_; }
    void setTextColor(std::optional<QColor> color);
    void setTitle(const QString& title);
    QString title() const { return text(); }

private:
    void applyTextColor();
    std::optional<QColor> textColor_;
};

// Where the switch draws its track and knob in a frame of the given size.
struct SwitchGeometry {
    QRectF track;     // stroked pill, corner radius = half the frame height
    qreal radius;
    QRectF knob;      // filled circle
};
SwitchGeometry switchGeometry(QSizeF frame, qreal lineWidth, bool selected);

class ZVSwitcherButton : public QAbstractButton {
public:
    explicit ZVSwitcherButton(QWidget* parent = nullptr);

    QColor borderColor;
    QColor switcherColor;
    qreal lineWidth = 2;

    // The owner flips this in its click handler (a click or the keyboard);
    // the knob always shows it.
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    // Where the knob is drawn now.
    bool knobOnRight() const { return knobOnRight_; }

    QSize sizeHint() const override { return {40, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool selected_ = false;
    bool knobOnRight_ = false;
};

class ZVSolidColoredButton : public QAbstractButton {
public:
    explicit ZVSolidColoredButton(QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }
    QColor color() const { return color_; }
    void setColor(QColor color) { color_ = color; }
    qreal cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(qreal radius) { cornerRadius_ = radius; }
    // Draws the colour, at full strength when selected, else at 0.3.
    void updateAppearance();
    qreal drawnOpacity() const { return opacity_; }

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_ = false;
    QColor color_ = Qt::white;
    qreal cornerRadius_ = 0;
    qreal opacity_ = 0.3;
};

}  // namespace zt::ui
