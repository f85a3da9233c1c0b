#pragma once
// The gallery grid. It changes no selection by itself: clicks and keys are
// reported to the panel, which sends them as user intents and applies the
// store's selection back. It also tracks the hovered indicator of a cell and
// which rows are on screen. The item menu comes from its owner (menuForItem)
// and the bare Space goes up to the key capture view around it.
#include "interface/controls/base/CollectionViews.h"

#include <optional>
#include <utility>

namespace zt::ui {

class GalleryCell;

class GalleryView final : public ZVCollectionView {
    Q_OBJECT
public:
    explicit GalleryView(QWidget* parent = nullptr);

    GalleryCell* cell() const { return cell_; }
    // Square cells of `side`; the grid's columns share the viewport's width.
    void setCellSize(int side);
    int cellSize() const { return side_; }

    // Rows [first, last) that intersect the viewport; empty when nothing shows.
    std::pair<int, int> visibleRows() const;

    // Forgets the hovered indicator and repaints it dim.
    void resetHover();

signals:
    // A left click on a cell (none: empty space) with Ctrl or Shift.
    void cellClicked(std::optional<int> row, bool toggle, bool extend);
    // The keyboard moved to a cell (Shift extends).
    void cellReached(int row, bool extend);
    void selectAllRequested();
    // Indicator hover: `frame` in the view's viewport coordinates.
    void indicatorHovered(int row, int indicator, const QRect& frame);
    void indicatorsReset();
    // Scrolling, resizing or new rows changed what is on screen.
    void visibleRowsMayHaveChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void fitColumns();

    GalleryCell* cell_;
    int side_ = 0;  // of a cell
    bool insideStack_ = false;  // the mouse is over a cell's indicator band
};

}  // namespace zt::ui
