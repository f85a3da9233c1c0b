/*
 * A tree view whose selection its delegate controls. Presses and keys go through activate, which
 * either reports a click on the selected row or asks shouldSelectItem before selecting. Releases
 * and moves are swallowed, so dragging never selects. Without a delegate every event falls back to
 * QTreeView. The modifiers of each press or key are stored first, so the delegate can read them
 * during the same call. Rows are drawn by FolderRowView, branches are painted here with triangle
 * colours from the model's roles, and root rows may open a row menu whose first action carries the
 * row's item.
 */
#include "interface/panels/folders/ZVOutlineView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "interface/controls/base/ZVTableRowView.h"
#include "interface/panels/folders/FolderRules.h"

namespace zt::ui {

namespace {

// The folder rows of the program's row look, a little taller than text. A
// selected row shows the selection, not the row's own background.
class FolderRowView final : public ZVTableRowView {
public:
    using ZVTableRowView::ZVTableRowView;

protected:
    // The background brush is dropped on selected rows, so the selection colour shows instead of
    // the row's own.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        ZVTableRowView::initStyleOption(option, index);
        if (option->state & QStyle::State_Selected) option->backgroundBrush = Qt::NoBrush;
    }

public:
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = ZVTableRowView::sizeHint(option, index);
        // The row is at least 10 pixels taller than a line of text: with a 16-pixel font, the
        // height is at least 26.
        size.setHeight(std::max(size.height(), option.fontMetrics.height() + 10));
        return size;
    }
};

}  // namespace

// Double-click expansion is off because mouseDoubleClickEvent toggles the row itself. Editing is
// off because rows are only activated.
ZVOutlineView::ZVOutlineView(QWidget* parent) : QTreeView(parent) {
    setHeaderHidden(true);
    header()->setStretchLastSection(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setIndentation(16);
    setFrameShape(QFrame::NoFrame);
    auto* rows = new FolderRowView(this);
    rows->selectedColor = FolderRowColors::selected();
    rows->rootColor = FolderRowColors::root();
    rows->nestedColor = FolderRowColors::nested();
    rows->sepColor = FolderRowColors::separator();
    setItemDelegate(rows);
}

void ZVOutlineView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    QTreeView::dataChanged(topLeft, bottomRight, roles);
    // A tree repaints a single changed row without its branch area, where the
    // triangle's colour is drawn.
    viewport()->update();
}

// The hit area starts one indentation to the left of the cell, over the triangle, and is widened
// by the correction. With an indentation of 16 and a correction of 5 it is 21 pixels wide and
// reaches 5 pixels into the cell. A row with no visible rectangle gets an empty area.
QRect ZVOutlineView::disclosureRect(const QModelIndex& index) const {
    const QRect cell = visualRect(index);
    if (!cell.isValid()) return {};
    const int width = indentation() + int(disclosureWidthCorrection);
    return QRect(cell.left() - indentation(), cell.top(), width, cell.height());
}

QModelIndex ZVOutlineView::selectedRow() const {
    if (!selectionModel()) return {};
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

void ZVOutlineView::selectRow(const QModelIndex& index) {
    if (!selectionModel()) return;
    if (!index.isValid()) {
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The current index moves without touching the selection, so the keys start from the selected
    // row.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void ZVOutlineView::activate(const QModelIndex& index) {
    if (!index.isValid() || !delegate_) return;
    // A click on the selected row goes to didClickSelectedRow and leaves the selection as it is.
    if (index == selectedRow()) {
        delegate_->didClickSelectedRow(*this);
        return;
    }
    if (delegate_->shouldSelectItem(*this, index)) selectRow(index);
}

void ZVOutlineView::mousePressEvent(QMouseEvent* event) {
    // Stored before the delegate is asked, so eventModifiers() returns this press's keys.
    eventModifiers_ = event->modifiers();
    if (!delegate_) {
        QTreeView::mousePressEvent(event);
        return;
    }
    // The base handler does not run, so focus is taken here by hand.
    setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(event->position().toPoint());
    // Other buttons do nothing here; the row menu comes from contextMenuEvent.
    if (!index.isValid() || event->button() != Qt::LeftButton) return;
    // A click on the triangle of a row with children toggles it without activating the row.
    if (disclosureRect(index).contains(event->position().toPoint()) && model()->hasChildren(index)) {
        setExpanded(index, !isExpanded(index));
        return;
    }
    activate(index);
}

// Selection is the delegate's; dragging or releasing over rows changes nothing.
void ZVOutlineView::mouseReleaseEvent(QMouseEvent* event) {
    if (!delegate_) QTreeView::mouseReleaseEvent(event);
}

void ZVOutlineView::mouseMoveEvent(QMouseEvent* event) {
    if (!delegate_) QTreeView::mouseMoveEvent(event);
}

void ZVOutlineView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!delegate_) {
        QTreeView::mouseDoubleClickEvent(event);
        return;
    }
    // The first click of the pair has activated the row; the second opens it.
    const QModelIndex index = indexAt(event->position().toPoint());
    // Only rows with children toggle.
    if (index.isValid() && event->button() == Qt::LeftButton && model()->hasChildren(index))
        setExpanded(index, !isExpanded(index));
}

void ZVOutlineView::keyPressEvent(QKeyEvent* event) {
    eventModifiers_ = event->modifiers();
    if (!delegate_ || !model()) {
        QTreeView::keyPressEvent(event);
        return;
    }
    // Without a current index, the selected row is the starting point.
    const QModelIndex current = currentIndex().isValid() ? currentIndex() : selectedRow();
    auto moveTo = [this](const QModelIndex& target) {
        if (!target.isValid()) return;
        // The current index moves before activate. When the delegate refuses, the selection stays
        // where it was, but the next key moves on from the new row.
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
        scrollTo(target);
        activate(target);
    };
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        CursorAction action = MoveDown;
        switch (event->key()) {
        case Qt::Key_Up: action = MoveUp; break;
        case Qt::Key_Home: action = MoveHome; break;
        case Qt::Key_End: action = MoveEnd; break;
        case Qt::Key_PageUp: action = MovePageUp; break;
        case Qt::Key_PageDown: action = MovePageDown; break;
        default: break;
        }
        // With no starting row, any of these keys goes to the first row.
        const QModelIndex target = current.isValid() ? moveCursor(action, event->modifiers()) : model()->index(0, 0);
        // At an edge moveCursor returns the same row, and nothing is activated again.
        if (target != current) moveTo(target);
        break;
    }
    case Qt::Key_Right:
        if (current.isValid() && model()->hasChildren(current)) setExpanded(current, true);
        break;
    case Qt::Key_Left:
        // Left closes an open row first; on a closed child row it moves to the parent and
        // activates the parent.
        if (current.isValid() && isExpanded(current)) {
            setExpanded(current, false);
        } else if (current.isValid() && current.parent().isValid()) {
            moveTo(current.parent());
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activate(current);
        break;
    default:
        // No type-ahead: it would select rows behind the delegate's back.
        event->ignore();
        return;
    }
    event->accept();
}

QMenu* ZVOutlineView::menuForPosition(const QPoint& position) {
    const QModelIndex index = indexAt(position);
    // Only root rows can have a menu.
    if (!index.isValid() || index.parent().isValid()) return nullptr;
    if (!delegate_ || !delegate_->canShowMenu(*this, index)) return nullptr;
    if (!rowMenu_) return nullptr;
    const auto actions = rowMenu_->actions();
    // The row's item goes into the first action's data, where FoldersPanel::deleteMenuItemDidClick
    // reads it.
    if (!actions.isEmpty()) actions.first()->setData(index.data(kRepresentedObjectRole));
    return rowMenu_;
}

void ZVOutlineView::contextMenuEvent(QContextMenuEvent* event) {
    if (QMenu* menu = menuForPosition(event->pos())) menu->popup(event->globalPos());
    // Accepted even when no menu opens, so the event does not reach the parent widget.
    event->accept();
}

void ZVOutlineView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    // The branch area is filled like the row: the selection colour, or else the row's background
    // role.
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    const QVariant background = index.data(Qt::BackgroundRole);
    painter->save();
    if (selected) {
        painter->fillRect(rect, FolderRowColors::selected());
    } else if (background.canConvert<QBrush>()) {
        painter->fillRect(rect, background.value<QBrush>());
    }
    painter->fillRect(ZVTableRowView::separatorRect(rect), FolderRowColors::separator());
    if (model()->hasChildren(index)) {
        const bool open = isExpanded(index);
        QColor color = index.data(open ? kOpenTriangleRole : kClosedTriangleRole).value<QColor>();
        if (!color.isValid()) color = palette().color(QPalette::Text);
        // The triangle sits in the last indentation-wide column of the branch area, just left of
        // the cell.
        const QRect box(rect.right() - indentation() + 1, rect.top(), indentation(), rect.height());
        const QPointF c = QRectF(box).center();
        // With s = 4, the open triangle points down, 8 pixels wide and 5 tall; the closed one
        // points right, 5 wide and 8 tall.
        const qreal s = 4.0;
        QPainterPath triangle;
        if (open) {
            triangle.moveTo(c.x() - s, c.y() - s / 2);
            triangle.lineTo(c.x() + s, c.y() - s / 2);
            triangle.lineTo(c.x(), c.y() + s / 2 + 1);
        } else {
            triangle.moveTo(c.x() - s / 2, c.y() - s);
            triangle.lineTo(c.x() + s / 2 + 1, c.y());
            triangle.lineTo(c.x() - s / 2, c.y() + s);
        }
        triangle.closeSubpath();
        // Set inside the save and restore, so antialiasing stays limited to this branch.
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(triangle, color);
    }
    painter->restore();
}

}  // namespace zt::ui
