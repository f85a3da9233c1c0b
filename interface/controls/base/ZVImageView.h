#pragma once
// An image view with an optional rounded border.
#include <optional>

#include <QColor>
#include <QLabel>

namespace zt::ui {

class ZVImageView : public QLabel {
public:
    explicit ZVImageView(QWidget* parent = nullptr);

    // The border is drawn only when a colour is set.
    void setBorder(std::optional<QColor> color, qreal width, qreal cornerRadius);
    std::optional<QColor> borderColor() const { return borderColor_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> borderColor_;
    qreal borderWidth_ = 0;
    qreal cornerRadius_ = 0;
};

}  // namespace zt::ui
