/*
 * An icon-mode list builds each item's context menu through its owner's callback. A subclass lets
 * the bare Space key go up to its parents, and a container catches that key and opens the preview
 * while the grid has the focus.
 */
#include "interface/controls/base/CollectionViews.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

namespace zt::ui {

ItemMenuCollectionView::ItemMenuCollectionView(QWidget* parent) : QListView(parent) {
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
}

void ItemMenuCollectionView::contextMenuEvent(QContextMenuEvent* event) {
    if (!menuForItem) {
        QListView::contextMenuEvent(event);
        return;
    }
    // Mouse menus arrive through the viewport, keyboard ones on the view itself.
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? viewport()->mapFrom(this, event->pos()) : event->pos();
    const QModelIndex hit = indexAt(at);
    QMenu* menu = menuForItem(this, hit.isValid() ? std::optional<QModelIndex>(hit) : std::nullopt);
    if (!menu) return;
    // The view owns each returned menu: popup does not block, and the menu deletes itself once
    // closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

ZVCollectionView::ZVCollectionView(QWidget* parent) : ItemMenuCollectionView(parent) {}

bool isBareSpace(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    // The text check keeps out keys reported as Space that produce anything other than a single
    // space.
    return key == Qt::Key_Space && text == QStringLiteral(" ");
}

void ZVCollectionView::keyPressEvent(QKeyEvent* event) {
    if (isBareSpace(event->key(), event->modifiers(), event->text())) {
        // Left to the parent chain (the key capture view opens the preview).
        event->ignore();
        return;
    }
    ItemMenuCollectionView::keyPressEvent(event);
}

KeyCaptureView::KeyCaptureView(QWidget* parent) : QWidget(parent) {}

void KeyCaptureView::keyPressEvent(QKeyEvent* event) {
    // Space from any other widget, or with no grid or callback set, gets the default handling.
    if (grid && grid->hasFocus() && openPreview && isBareSpace(event->key(), event->modifiers(), event->text())) {
        openPreview();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace zt::ui
