#pragma once
// The small controls of the gallery header: the on/off switch of the filters,
// the coloured filter tiles and an indeterminate circular progress (the
// header's spinner and the overlay while a worker blocks the gallery).
#include <QAbstractButton>
#include <QColor>
#include <QWidget>

class QTimer;

namespace zt::ui {

// A pill-shaped track with a knob on the right while selected.
class SwitcherButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitcherButton(QWidget* parent = nullptr);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    QSize sizeHint() const override { return {36, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_ = false;
};

// A coloured tile: full colour while selected, dim (0.3) when not.
class SolidColorButton final : public QAbstractButton {
    Q_OBJECT
public:
    SolidColorButton(QColor color, QWidget* parent = nullptr);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    QColor color() const { return color_; }
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    bool selected_ = false;
};

class CircularProgress final : public QWidget {
    Q_OBJECT
public:
    CircularProgress(QColor color, QWidget* parent = nullptr);
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    QTimer* timer_;
    int angle_ = 0;
};

}  // namespace zt::ui
