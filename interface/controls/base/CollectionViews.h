#pragma once
// The gallery grid's views: a grid that asks its owner for each item's context
// menu, one that hands the bare Space key to its parent, and the view that
// turns that Space into "open the preview".
#include <functional>
#include <optional>

#include <QListView>
#include <QModelIndex>
#include <QPointer>
#include <QWidget>

class QMenu;

namespace zt::ui {

class ItemMenuCollectionView : public QListView {
public:
    explicit ItemMenuCollectionView(QWidget* parent = nullptr);

    // The menu for the item under the mouse (none over empty space); the view
    // shows it and deletes it afterwards. Null: no menu.
    std::function<QMenu*(ItemMenuCollectionView* view, std::optional<QModelIndex> index)> menuForItem;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

class ZVCollectionView : public ItemMenuCollectionView {
public:
    explicit ZVCollectionView(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Whether a key is the bare Space (Shift allowed; Ctrl, Alt and Meta not).
bool isBareSpace(int key, Qt::KeyboardModifiers modifiers, const QString& text);

class KeyCaptureView : public QWidget {
public:
    explicit KeyCaptureView(QWidget* parent = nullptr);

    // The grid whose focus makes Space open the preview, and what opens it.
    QPointer<QWidget> grid;
    std::function<void()> openPreview;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace zt::ui
