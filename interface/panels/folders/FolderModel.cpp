/*
 * Presents the folder tree as a one-column Qt item model made of Node objects that mirror
 * FolderItem references and are created lazily. setFolders resets the model and creates only the
 * root nodes. A row's children are created from the item's child list by fetchMore, when a view
 * expands that row. Each QModelIndex carries a raw Node pointer; nodes are owned by roots_ or by
 * their parent's children and are freed on a reset. Each style role comes from folderRowStyle,
 * which gets the item, whether it is in the disabled list and its depth.
 */
#include "interface/panels/folders/FolderModel.h"

#include <QBrush>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "interface/panels/folders/FolderRules.h"
#include "interface/panels/folders/ZVOutlineView.h"

namespace zt::ui {

namespace fs = std::filesystem;

// row is the node's place among its siblings, stored so indexOfNode can build an index without
// searching. parent is null for roots.
struct FolderModel::Node {
    FolderItemRef item;
    Node* parent = nullptr;
    int row = 0;
    // Filled from the item's child list when the row is first expanded.
    bool fetched = false;
    std::vector<std::unique_ptr<Node>> children;
    // Whether an unlisted folder holds a sub-folder, probed once.
    mutable std::optional<bool> hasSubfolders;
};

namespace {

// Whether a folder holds at least one visible sub-folder, without listing it all.
bool holdsSubfolder(FolderItem& item) {
    // Recently tagged folders never report sub-folders.
    if (item.folderType() == FolderType::recentlyTagged) return false;
    const fs::path folder = item.url();
    if (folder.empty()) return false;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return false;
    // Stops at the first visible directory. Names starting with a dot are skipped, and any error
    // while iterating counts as no sub-folder.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code typeError;
        // A failed type check counts as not a directory, and the scan goes on.
        if (fs::is_directory(it->path(), typeError)) return true;
    }
    return false;
}

}  // namespace

FolderModel::FolderModel(QObject* parent) : QAbstractItemModel(parent) {}
FolderModel::~FolderModel() = default;

void FolderModel::setFolders(FoldersDataRef folders) {
    // The same reference leaves the tree, and the rows already expanded, as they are.
    if (folders == folders_) return;
    // Nothing is listed while views are told of the change.
    notifying_ = true;
    beginResetModel();
    folders_ = std::move(folders);
    roots_.clear();
    if (folders_) {
        int row = 0;
        for (const auto& item : folders_->items) {
            // Null items are skipped and only kept items are counted, so row numbers stay
            // contiguous.
            if (!item) continue;
            auto node = std::make_unique<Node>();
            node->item = item;
            node->row = row++;
            roots_.push_back(std::move(node));
        }
    }
    endResetModel();
    notifying_ = false;
}

FolderModel::Node* FolderModel::nodeAt(const QModelIndex& index) const {
    // An index from another model is refused before its internal pointer is read.
    if (!index.isValid() || index.model() != this) return nullptr;
    return static_cast<Node*>(index.internalPointer());
}

FolderItemRef FolderModel::itemAt(const QModelIndex& index) const {
    const Node* node = nodeAt(index);
    return node ? node->item : nullptr;
}

bool FolderModel::isDisabled(const FolderItem& item) const {
    if (!folders_) return false;
    const auto& disabled = folders_->disabledItems;
    // Matches by identity, comparing addresses, not by equal content.
    return std::any_of(disabled.begin(), disabled.end(), [&](const auto& d) { return d.get() == &item; });
}

QModelIndex FolderModel::indexOfNode(const Node* node) const {
    return node ? createIndex(node->row, 0, const_cast<Node*>(node)) : QModelIndex();
}

int FolderModel::depth(const Node* node) {
    int level = 0;
    // Roots are at depth 0 and a root's child is at depth 1.
    for (const Node* p = node ? node->parent : nullptr; p; p = p->parent) ++level;
    return level;
}

QModelIndex FolderModel::indexOf(const FolderItem& item) const {
    // Depth first over the rows listed so far.
    std::vector<const Node*> stack;
    // Roots are pushed in reverse so they pop in order. Rows never fetched are not searched, so an
    // item that has not been expanded to gives an invalid index.
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        if (node->item.get() == &item) return indexOfNode(node);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(it->get());
    }
    return {};
}

void FolderModel::restyleAll() {
    if (roots_.empty()) return;
    std::vector<const Node*> stack;
    for (const auto& root : roots_) stack.push_back(root.get());
    // The roots and every fetched range of children get a dataChanged for the colour and triangle
    // roles only, so views repaint without a reset.
    emit dataChanged(index(0, 0), index(int(roots_.size()) - 1, 0), {Qt::ForegroundRole, kClosedTriangleRole, kOpenTriangleRole});
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        if (node->children.empty()) continue;
        const QModelIndex parent = indexOfNode(node);
        emit dataChanged(index(0, 0, parent), index(int(node->children.size()) - 1, 0, parent),
                         {Qt::ForegroundRole, kClosedTriangleRole, kOpenTriangleRole});
        for (const auto& child : node->children) stack.push_back(child.get());
    }
}

QModelIndex FolderModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) {
        if (row >= int(roots_.size())) return {};
        return createIndex(row, 0, roots_[row].get());
    }
    const Node* node = nodeAt(parent);
    if (!node || row >= int(node->children.size())) return {};
    return createIndex(row, 0, node->children[row].get());
}

QModelIndex FolderModel::parent(const QModelIndex& child) const {
    const Node* node = nodeAt(child);
    return node ? indexOfNode(node->parent) : QModelIndex();
}

int FolderModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return int(roots_.size());
    if (parent.column() != 0) return 0;
    const Node* node = nodeAt(parent);
    return node ? int(node->children.size()) : 0;
}

int FolderModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() && parent.column() != 0 ? 0 : 1;
}

bool FolderModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return !roots_.empty();
    if (parent.column() != 0) return false;
    const Node* node = nodeAt(parent);
    // Disabled items never show children.
    if (!node || isDisabled(*node->item)) return false;
    // Fetched nodes answer from their nodes and loaded items from their list. Any other item
    // probes the disk once and keeps the answer.
    if (node->fetched) return !node->children.empty();
    if (node->item->loaded) return !node->item->childItems.empty();
    if (!node->hasSubfolders) node->hasSubfolders = holdsSubfolder(*node->item);
    return *node->hasSubfolders;
}

bool FolderModel::canFetchMore(const QModelIndex& parent) const {
    const Node* node = nodeAt(parent);
    // hasChildren decides, so an empty or disabled folder is never fetched.
    return node && !notifying_ && parent.column() == 0 && !node->fetched && hasChildren(parent);
}

void FolderModel::fetchMore(const QModelIndex& parent) {
    Node* node = nodeAt(parent);
    if (!node || notifying_ || node->fetched || isDisabled(*node->item)) return;
    if (!node->item->loaded) node->item->loadChildItems();
    std::vector<std::unique_ptr<Node>> children;
    int row = 0;
    for (const auto& item : node->item->childItems) {
        if (!item) continue;
        auto child = std::make_unique<Node>();
        child->item = item;
        child->parent = node;
        child->row = row++;
        children.push_back(std::move(child));
    }
    // With no rows to insert, the node is marked fetched with hasSubfolders false, so hasChildren
    // answers false from now on.
    if (children.empty()) {
        node->fetched = true;
        node->hasSubfolders = false;
        // The probe may have promised a triangle that is not there.
        emit dataChanged(parent, parent);
        return;
    }
    // Blocks nested fetches while views react to the insert.
    notifying_ = true;
    beginInsertRows(parent, 0, int(children.size()) - 1);
    node->children = std::move(children);
    node->fetched = true;
    endInsertRows();
    notifying_ = false;
}

QVariant FolderModel::data(const QModelIndex& index, int role) const {
    const Node* node = nodeAt(index);
    if (!node) return {};
    const FolderItem& item = *node->item;
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(item.title);
    case Qt::ForegroundRole:
        // Each style role works out the whole row style again and takes one part of it.
        return QBrush(folderRowStyle(item, isDisabled(item), depth(node)).title);
    case Qt::BackgroundRole:
        return QBrush(folderRowStyle(item, isDisabled(item), depth(node)).background);
    case kClosedTriangleRole:
        return folderRowStyle(item, isDisabled(item), depth(node)).closedTriangle;
    case kOpenTriangleRole:
        return folderRowStyle(item, isDisabled(item), depth(node)).openTriangle;
    case kRepresentedObjectRole:
        // The shared item reference itself, for views that need the folder.
        return QVariant::fromValue(node->item);
    default:
        return {};
    }
}

Qt::ItemFlags FolderModel::flags(const QModelIndex& index) const {
    if (!nodeAt(index)) return Qt::NoItemFlags;
    // Every row is enabled and selectable, disabled ones included; those differ only in style and
    // in having no children.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace zt::ui
