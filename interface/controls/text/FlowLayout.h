#pragma once
// Lays its items out left to right and wraps to a new line when a row is full;
// the last item may stretch to the end of its row (the token field's input).
#include <QLayout>
#include <QList>

namespace zt::ui {

class FlowLayout final : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 4);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    void insertWidget(int index, QWidget* widget);

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

    // The last item takes the rest of its row, at least this wide; with 0 it
    // stays on the row of the item before it, however little is left.
    void setLastItemMinimumWidth(int width) {
        lastMinimum_ = width;
        invalidate();
    }

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int spacing_;
    int lastMinimum_ = 60;
};

}  // namespace zt::ui
