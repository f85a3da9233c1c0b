#pragma once
// The outline of the folders sidebar. Beyond a tree view it widens the hit
// area of the disclosure triangle, gives a row menu only on rows its delegate
// allows, and asks its delegate before a click or a key selects a row, so the
// selection follows only the user's gestures; a click on the selected row
// reaches the delegate too, so the selected folder can be activated again.
#include <QPointer>
#include <QMenu>
#include <QTreeView>

namespace zt::ui {

class ZVOutlineView;

// The role whose value a row menu's first action carries.
inline constexpr int kRepresentedObjectRole = Qt::UserRole + 100;
// QColor roles of the disclosure triangle, closed and open; an invalid colour
// draws it in the text colour.
inline constexpr int kClosedTriangleRole = Qt::UserRole + 101;
inline constexpr int kOpenTriangleRole = Qt::UserRole + 102;

class ZVOutlineViewDelegate {
public:
    virtual ~ZVOutlineViewDelegate() = default;
    virtual bool canShowMenu(ZVOutlineView& view, const QModelIndex& index) = 0;
    virtual void didClickSelectedRow(ZVOutlineView& view) = 0;
    // Asked before a row is selected by a click or a key; true lets it be selected.
    virtual bool shouldSelectItem(ZVOutlineView& view, const QModelIndex& index) = 0;
};

class ZVOutlineView final : public QTreeView {
    Q_OBJECT
public:
    explicit ZVOutlineView(QWidget* parent = nullptr);

    // Added to the width of the disclosure triangle's hit area.
    double disclosureWidthCorrection = 5.0;

    void setOutlineDelegate(ZVOutlineViewDelegate* delegate) { delegate_ = delegate; }
    // The menu of root rows; its first action carries the row's item.
    void setRowMenu(QMenu* menu) { rowMenu_ = menu; }
    // The row menu for a point of the viewport, or none.
    QMenu* menuForPosition(const QPoint& position);

    // The modifier keys of the click or key being handled.
    Qt::KeyboardModifiers eventModifiers() const { return eventModifiers_; }
    // The area of a row where a click opens or closes it.
    QRect disclosureRect(const QModelIndex& index) const;
    // The selected row (selection is single), or an invalid index.
    QModelIndex selectedRow() const;
    // Selects `index` alone; an invalid index clears the selection.
    void selectRow(const QModelIndex& index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    void activate(const QModelIndex& index);

    ZVOutlineViewDelegate* delegate_ = nullptr;
    QPointer<QMenu> rowMenu_;
    Qt::KeyboardModifiers eventModifiers_;
};

}  // namespace zt::ui
