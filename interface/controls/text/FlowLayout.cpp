/*
 * Places its items in rows, left to right, and starts a new row when the next item does not fit.
 * One routine, arrange, both places the items (from setGeometry) and measures the height for a
 * width (from heightForWidth), so the two always agree. The last item is widened to fill its row.
 * The layout owns its items and deletes each when it goes.
 */
#include "interface/controls/text/FlowLayout.h"

#include <QWidget>
#include <algorithm>

namespace zt::ui {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {}

// takeAt(0) hands back the first item until none is left, so every item is removed and deleted.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

void FlowLayout::insertWidget(int index, QWidget* widget) {
    addChildWidget(widget);
    // An index out of range is clamped: -5 inserts first, and 99 in a list of 3 appends.
    items_.insert(std::clamp(index, 0, static_cast<int>(items_.size())), new QWidgetItem(widget));
    invalidate();
}

// The widest and tallest item minimums plus the margins, which is room for one item per row; the
// real height comes from heightForWidth.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const { return minimumSize(); }

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Returns the height used, from the rect's top to the last row's bottom plus the bottom margin;
// with apply false it only measures. Example: area 200 wide at x 0, spacing 4, hints 120 and 90,
// last minimum 60: 120 goes at 0; 90 would end at 214, so it starts row two at 0; the last fits at
// 94 and is widened to 106.
int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (int i = 0; i < items_.size(); ++i) {
        QLayoutItem* item = items_.at(i);
        if (item->isEmpty()) continue;
        const bool last = i == items_.size() - 1;
        QSize hint = item->sizeHint();
        // The last item needs only its minimum width: it moves to a new row
        // when that much is not left on this one, and with none it never does.
        if (last) hint.setWidth(lastMinimum_);
        // An item wider than the area is cut to its width, at least 1, so it takes a row alone.
        hint.setWidth(std::min(hint.width(), std::max(area.width(), 1)));
        const bool fits = x + hint.width() <= area.right() + 1 || (last && lastMinimum_ == 0);
        // rowHeight 0 means nothing is on the row yet, so an item that does not fit stays there
        // rather than leaving an empty row.
        if (!fits && rowHeight > 0) {
            x = area.x();
            y += rowHeight + spacing_;
            rowHeight = 0;
        }
        // The last item reaches the row's end; the floor of 1 keeps a width when x is already past
        // it.
        if (last) hint.setWidth(std::max({hint.width(), area.right() + 1 - x, 1}));
        if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + spacing_;
        rowHeight = std::max(rowHeight, hint.height());
    }
    return y + rowHeight - rect.y() + contentsMargins().bottom();
}

}  // namespace zt::ui
