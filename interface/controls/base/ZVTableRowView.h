#pragma once
// The folder list's row look: a solid selection and a one-pixel separator
// along each row's bottom, drawn by an item delegate.
#include <QColor>
#include <QIcon>
#include <QStyledItemDelegate>

namespace zt::ui {

class ZVTableRowView : public QStyledItemDelegate {
public:
    explicit ZVTableRowView(QObject* parent = nullptr);

    QColor selectedColor;
    QColor rootColor = Qt::white;
    QColor nestedColor = Qt::white;
    QColor sepColor;
    // The disclosure images the folders panel hands its rows.
    QIcon disImage;
    QIcon disImageAlternate;

    // The rectangle the separator fills in a row's rectangle.
    static QRect separatorRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace zt::ui
