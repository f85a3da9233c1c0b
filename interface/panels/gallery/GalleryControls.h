#pragma once
// An indeterminate circular progress: the gallery header's spinner and the
// overlay while a worker blocks the gallery.
#include <QColor>
#include <QWidget>

class QTimer;

namespace zt::ui {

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
