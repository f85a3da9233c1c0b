#include "interface/controls/base/ZVTableRowView.h"

#include <QApplication>
#include <QPainter>

namespace zt::ui {

ZVTableRowView::ZVTableRowView(QObject* parent)
    : QStyledItemDelegate(parent), selectedColor(QColor(0x0a, 0x84, 0xff)), sepColor(Qt::gray) {}

QRect ZVTableRowView::separatorRect(const QRect& row) { return QRect(row.left(), row.bottom(), row.width(), 1); }

void ZVTableRowView::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    if (item.state & QStyle::State_Selected) {
        painter->fillRect(item.rect, selectedColor);
        item.state &= ~QStyle::State_Selected;
        // A row's own title colour stays on the selection (a sorted folder
        // shows its sort); a row without one is written in white.
        if (!index.data(Qt::ForegroundRole).isValid()) item.palette.setColor(QPalette::Text, Qt::white);
    }
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    painter->fillRect(separatorRect(option.rect), sepColor);
}

}  // namespace zt::ui
