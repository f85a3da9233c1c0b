/*
 * Shows a ListBoxView's rows in a list view through a model that holds no data: the count, titles
 * and tooltips are asked of the owner's virtual methods each time. reloadData resets the model so
 * the view asks again, and a click passes its row number to didClickRow.
 */
#include "interface/controls/text/ListBoxController.h"
#include "interface/controls/text/ZVTextField.h"

#include <QListView>
#include <QVBoxLayout>

namespace zt::ui {

class ListBoxView::Model final : public QAbstractListModel {
public:
    explicit Model(ListBoxView& owner) : QAbstractListModel(&owner), owner_(owner) {}
    // A child index has no rows, since the list is flat.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() || !owner_.rowsReady_ ? 0 : owner_.numberOfRows();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // The row is checked again because the list may shrink before the next reloadData.
        if (!index.isValid() || index.row() >= owner_.numberOfRows()) return {};
        if (role == Qt::DisplayRole) return owner_.titleForRow(index.row());
        if (role == Qt::ToolTipRole) return plainToolTip(owner_.titleForRow(index.row()));
        return {};
    }
    // A reset with nothing in between drops every row and counts them again; there is no finer
    // signal of what changed.
    void reset() {
        beginResetModel();
        endResetModel();
    }

private:
    ListBoxView& owner_;
};

ListBoxView::ListBoxView(QWidget* parent) : QFrame(parent) {
    setObjectName("listBox");
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    listTable_ = new QListView(this);
    listTable_->setObjectName("listTable");
    listTable_->setSelectionMode(QAbstractItemView::NoSelection);
    listTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listTable_->setUniformItemSizes(true);
    listTable_->setFrameShape(QFrame::NoFrame);
    model_ = new Model(*this);
    listTable_->setModel(model_);
    layout->addWidget(listTable_);
    connect(listTable_, &QListView::clicked, this, [this](const QModelIndex& index) { didClickRow(index.row()); });
}

// The flag is set before the reset so the count asked for afterwards comes from the subclass.
void ListBoxView::reloadData() {
    rowsReady_ = true;
    model_->reset();
}

LocatedPlaceListController::LocatedPlaceListController(QWidget* parent) : ListBoxController(parent) {
    setObjectName("BoxController");
}

}  // namespace zt::ui
