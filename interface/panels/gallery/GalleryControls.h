#pragma once
// The small controls of the gallery header: the on/off switch of the filters,
// the coloured filter tiles and an indeterminate circular progress (the
// header's spinner and the overlay while a worker blocks the gallery).
#include <QAbstractButton>
#include <QColor>
#include <QWidget>

class QTimer;

namespace zt::ui {

// A button that shows a selected state of its own (its owner sets it).
class SelectableButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SelectableButton(QWidget* parent = nullptr);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

private:
    bool selected_ = false;
};

// A pill-shaped track with a knob on the right while selected.
class SwitcherButton final : public SelectableButton {
    Q_OBJECT
public:
    using SelectableButton::SelectableButton;
    QSize sizeHint() const override { return {36, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A coloured tile: full colour while selected, dim (0.3) when not.
class SolidColorButton final : public SelectableButton {
    Q_OBJECT
public:
    SolidColorButton(QColor color, QWidget* parent = nullptr) : SelectableButton(parent), color_(color) {}
    QColor color() const { return color_; }
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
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
