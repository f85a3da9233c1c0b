#pragma once
// Paints a widget's visible pixels in one colour, keeping each pixel's alpha
// (the gallery's spinner is tinted so).
#include <QColor>
#include <QGraphicsEffect>

class QWidget;

namespace zt::ui {

class SolidTintEffect final : public QGraphicsEffect {
public:
    explicit SolidTintEffect(QColor color, QObject* parent = nullptr);
    QColor color() const { return color_; }

    // The image with every pixel's colour replaced and its alpha kept.
    static QImage tinted(const QImage& source, QColor color);

protected:
    void draw(QPainter* painter) override;

private:
    QColor color_;
};

// Sets the tint; a colour with no RGB form (invalid) removes any earlier one.
void applySolidTint(QWidget* widget, QColor color);

}  // namespace zt::ui
