/*
 * The gallery grid view. It sends clicks, cursor keys and Select All out as signals and changes no
 * selection itself; only the current index moves under the keyboard. fitColumns spreads a fixed
 * cell side over the viewport width, and visibleRows works out the rows on screen from where the
 * first cells sit. The cell delegate holds the hovered row and indicator, and insideStack_ records
 * whether the mouse is over an indicator band. Resizing, scrolling and a changed grid emit
 * visibleRowsMayHaveChanged.
 */
#include "interface/panels/gallery/GalleryView.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

#include "interface/panels/gallery/GalleryCell.h"
#include "interface/panels/gallery/GalleryModel.h"

namespace zt::ui {

GalleryView::GalleryView(QWidget* parent) : ZVCollectionView(parent), cell_(new GalleryCell(this)) {
    setObjectName("imagesCollection");
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setSpacing(0);
    setSelectionRectVisible(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Mouse tracking makes mouseMoveEvent arrive with no button pressed, which the indicator hover
    // depends on.
    setMouseTracking(true);
    setItemDelegate(cell_);
    // Single-pass layout places every item at once, so visualRect is ready for any row that
    // visibleRows asks about.
    setLayoutMode(QListView::SinglePass);
    verticalScrollBar()->setSingleStep(30);
}

void GalleryView::setCellSize(int side) {
    // An unchanged side skips the relayout.
    if (side == side_) return;
    side_ = side;
    setIconSize(QSize(side, side));
    fitColumns();
}

void GalleryView::fitColumns() {
    // Until setCellSize runs, side_ is 0 and the column division below would divide by zero.
    if (side_ <= 0) return;
    // Cells keep their side; the columns share the width, so a row spreads
    // across the grid instead of leaving a band empty on the right. The width
    // is the list's own layout width, which keeps room for a vertical scroll
    // bar whether one shows or not.
    int width = maximumViewportSize().width() - 1;
    const QScrollBar* bar = verticalScrollBar();
    // A scroll bar that is not overlaid takes its extent from the width, and also the frame when
    // the style frames only the contents. This keeps the column count the same whether or not the
    // bar shows.
    if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
        !style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap, nullptr, bar)) {
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
        if (style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, this))
            width -= 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    }
    // Example: width 950 and side 200 give 4 columns of 237, so the four cells share the row. A
    // width narrower than one cell still gives 1 column, and the grid stays at least one side
    // wide.
    const int columns = std::max(1, width / side_);
    const QSize grid(std::max(side_, width / columns), side_);
    // An unchanged grid emits nothing.
    if (gridSize() == grid) return;
    setGridSize(grid);
    emit visibleRowsMayHaveChanged();
}

std::pair<int, int> GalleryView::visibleRows() const {
    const int count = model() ? model()->rowCount() : 0;
    if (count == 0) return {0, 0};
    // Uniform cells laid out row by row: the first row's positions give the
    // column count and the row height.
    const QRect first = visualRect(model()->index(0, 0));
    if (!first.isValid() || first.height() <= 0) return {0, 0};
    int columns = 1;
    while (columns < count && visualRect(model()->index(columns, 0)).top() == first.top()) ++columns;
    int rowHeight = first.height();
    // The row height is the gap between the first and second row tops, so spacing is included.
    // With one row it is the cell height, and the max keeps it from reaching 0.
    if (columns < count) rowHeight = std::max(1, visualRect(model()->index(columns, 0)).top() - first.top());
    const int viewportHeight = viewport()->height();
    // Example: first.top -450, row height 200, viewport 600 and 4 columns give firstRow 2 and
    // lastRow (599+450)/200 = 5, so the rows run from 8 to 24, capped at count.
    const int firstRow = std::max(0, (0 - first.top()) / rowHeight);
    const int lastRow = std::max(firstRow, (viewportHeight - 1 - first.top()) / rowHeight);
    const int begin = std::min(count, firstRow * columns);
    const int end = std::min(count, (lastRow + 1) * columns);
    return {begin, end};
}

void GalleryView::resetHover() {
    // The row is read before the hover is cleared so that the old cell can be repainted dim.
    const int row = cell_->hoverRow();
    insideStack_ = false;
    cell_->setHover(-1, -1);
    if (row >= 0 && model()) update(model()->index(row, 0));
    emit indicatorsReset();
}

void GalleryView::mousePressEvent(QMouseEvent* event) {
    // Focus comes with any click so that the cursor keys reach this view.
    setFocus(Qt::MouseFocusReason);
    // Other buttons are accepted without the base handling, so they never change selection or the
    // current index.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const QModelIndex at = indexAt(event->position().toPoint());
    const auto mods = event->modifiers();
    // A click on empty space sends no row; Ctrl maps to toggle and Shift to extend.
    emit cellClicked(at.isValid() ? std::optional<int>(at.row()) : std::nullopt,
                     mods.testFlag(Qt::ControlModifier), mods.testFlag(Qt::ShiftModifier));
    event->accept();
}

// Release and double-click are swallowed so the base view neither selects nor activates.
void GalleryView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void GalleryView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void GalleryView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex at = indexAt(pos);
    QRect band;
    gallery::IndicatorVisibility visibility{};
    QRect cellRect;
    if (at.isValid()) {
        cellRect = visualRect(at);
        // The model's detector flags decide which dots the cell shows; the band is the area around
        // them.
        visibility = gallery::indicatorVisibility(MetadataDetector(at.data(GalleryModel::DetectorsRole).toInt()));
        band = indicatorStackRect(cellRect, visibility);
    }
    // Leaving the band clears the hover once; later moves outside it do nothing.
    if (band.isNull() || !band.contains(pos)) {
        if (insideStack_) resetHover();
        return;
    }
    // Entering means coming from outside any band, or from another cell's band.
    const bool entered = !insideStack_ || cell_->hoverRow() != at.row();
    insideStack_ = true;
    const auto rects = indicatorRects(cellRect, visibility);
    for (int i = 0; i < 4; ++i) {
        const QRect& r = rects[static_cast<std::size_t>(i)];
        if (r.isNull() || !r.contains(pos)) continue;
        // Entering reports even the recorded indicator; moving reports a change only.
        if (!entered && cell_->hoverIndicator() == i && cell_->hoverRow() == at.row()) return;
        const int oldRow = cell_->hoverRow();
        cell_->setHover(at.row(), i);
        // When the hover moves between cells, the previous cell is repainted too.
        if (oldRow >= 0 && oldRow != at.row()) update(model()->index(oldRow, 0));
        update(at);
        emit indicatorHovered(at.row(), i, r);
        return;
    }
    // Between two dots: the recorded one stays.
}

void GalleryView::leaveEvent(QEvent* event) {
    if (insideStack_) resetHover();
    ZVCollectionView::leaveEvent(event);
}

void GalleryView::keyPressEvent(QKeyEvent* event) {
    const auto mods = event->modifiers();
    if (event->matches(QKeySequence::SelectAll)) {
        emit selectAllRequested();
        event->accept();
        return;
    }
    // Only cursor keys are handled here; every other key goes to the base view.
    CursorAction action;
    switch (event->key()) {
    case Qt::Key_Left: action = MoveLeft; break;
    case Qt::Key_Right: action = MoveRight; break;
    case Qt::Key_Up: action = MoveUp; break;
    case Qt::Key_Down: action = MoveDown; break;
    case Qt::Key_Home: action = MoveHome; break;
    case Qt::Key_End: action = MoveEnd; break;
    case Qt::Key_PageUp: action = MovePageUp; break;
    case Qt::Key_PageDown: action = MovePageDown; break;
    default: ZVCollectionView::keyPressEvent(event); return;
    }
    // The base view works out the target cell from its own layout.
    const QModelIndex next = moveCursor(action, mods);
    if (next.isValid()) {
        selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);  // the selection stays the store's
        scrollTo(next);
        emit cellReached(next.row(), mods.testFlag(Qt::ShiftModifier));
    }
    event->accept();
}

void GalleryView::resizeEvent(QResizeEvent* event) {
    ZVCollectionView::resizeEvent(event);
    fitColumns();
    // Emitted even when the grid is unchanged, since the viewport height alone can change the
    // visible rows.
    emit visibleRowsMayHaveChanged();
}

void GalleryView::scrollContentsBy(int dx, int dy) {
    ZVCollectionView::scrollContentsBy(dx, dy);
    // The hovered dot moved away from the mouse: hovering it again shows its label.
    if (cell_->hoverRow() >= 0 || insideStack_) resetHover();
    emit visibleRowsMayHaveChanged();
}

}  // namespace zt::ui
