#pragma once
// The folder tree as an item model: the roots of a folder list, and below
// each folder the sub-folders listed from disk when its row is first
// expanded. The model keeps its own references to every item it shows, so a
// list re-read behind its back stays valid until the next reset.
#include <QAbstractItemModel>

#include <memory>
#include <optional>
#include <vector>

#include "AppLogic/Data/DataState.h"

Q_DECLARE_METATYPE(zt::FolderItemRef)

namespace zt::ui {

class FolderModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit FolderModel(QObject* parent = nullptr);
    ~FolderModel() override;

    // Shows a new folder list (a reset); the same object again changes nothing.
    void setFolders(FoldersDataRef folders);
    const FoldersDataRef& folders() const { return folders_; }

    FolderItemRef itemAt(const QModelIndex& index) const;
    bool isDisabled(const FolderItem& item) const;
    // The row of `item` among the rows listed so far; invalid when it has none.
    QModelIndex indexOf(const FolderItem& item) const;
    // Redraws every row (a folder's sort changed).
    void restyleAll();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Node;
    Node* nodeAt(const QModelIndex& index) const;
    QModelIndex indexOfNode(const Node* node) const;
    static int depth(const Node* node);

    FoldersDataRef folders_;
    std::vector<std::unique_ptr<Node>> roots_;
    // Set while views are told of a reset or an insertion: nothing is listed then.
    bool notifying_ = false;
};

}  // namespace zt::ui
