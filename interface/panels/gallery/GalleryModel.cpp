/*
 * Backs the gallery grid with a list of GalleryItems. rows_ maps each item's path to its row, and
 * data() turns the items' thumbnail images into pixmaps on request. Pixmaps of big thumbnails are
 * cached by path in pixmaps_, and unreadable_ marks items whose thumbnail failed. Each cache entry
 * and mark holds its item, and its source image, weakly. An entry is used only while those are
 * still the same objects, so a replaced item or image is detected and the entry is remade or
 * dropped. setItems prunes both maps, and itemChanged and itemUnreadable repaint one row through
 * dataChanged.
 */
#include "interface/panels/gallery/GalleryModel.h"

#include <QImage>

#include "interface/controls/base/PlainText.h"

namespace zt::ui {

QPixmap pixmapFromImage(const RgbaImage& image) {
    // Returns a null pixmap for a non-positive size, or when the buffer holds fewer bytes than the
    // size needs.
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() < image.byteCount()) return {};
    // This QImage only wraps the item's pixel buffer, so the copy made by fromImage is what lets
    // the pixmap outlive the image.
    const QImage view(image.pixels.data(), image.width, image.height, image.bytesPerLine(), QImage::Format_RGBA8888);
    return QPixmap::fromImage(view);  // copies: the image may die with its item
}

GalleryModel::GalleryModel(QObject* parent) : QAbstractListModel(parent) {}

int GalleryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant GalleryModel::data(const QModelIndex& index, int role) const {
    // item() returns null for a row out of range, so an invalid index yields an empty QVariant
    // here.
    const GalleryItemRef item = this->item(index.row());
    if (!item || index.column() != 0) return {};
    switch (role) {
    case ThumbnailRole: {
        if (item->thumbnailBig) {
            // operator[] creates an empty entry on the first request for a path. Its empty weak
            // pointers lock to null, which never equals a live item, so the pixmap is always built
            // the first time.
            Cached& cached = pixmaps_[item->imageUrl.native()];
            // The entry is remade when a different item now has this path, or when the item's big
            // image was replaced.
            if (cached.item.lock() != item || cached.source.lock() != item->thumbnailBig) {
                cached.pixmap = pixmapFromImage(*item->thumbnailBig);
                cached.item = item;
                cached.source = item->thumbnailBig;
            }
            return cached.pixmap;
        }
        // Small enough to unpack on each paint; kept packed for every row ever shown.
        if (item->thumbnailMini)
            if (const ImageRef mini = item->thumbnailMiniImage()) return pixmapFromImage(*mini);
        return {};
    }
    case UnreadableRole:
        // A thumbnail that did arrive wins.
        return isUnreadable(*item) && !item->thumbnailBig && !item->thumbnailMini;
    case DetectorsRole:
        // The flags go out as a raw int, and 0 means the detectors have not been read yet.
        return item->metadataDetectors ? item->metadataDetectors->rawValue() : 0;
    case Qt::DisplayRole:
        return QString::fromStdString(item->imageUrl.filename().string());
    case Qt::ToolTipRole:
        // A file's name is never markup.
        return plainToolTip(QString::fromStdString(item->imageUrl.filename().string()));
    default:
        return {};
    }
}

void GalleryModel::setItems(GalleryItems items) {
    beginResetModel();
    rows_.clear();
    // rows_ is cleared before items_ is replaced because its keys are views into the old items'
    // paths. It is then rebuilt from the new items. With duplicate paths, emplace keeps the first
    // row.
    items_ = std::move(items);
    rows_.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i)
        rows_.emplace(std::string_view(items_[i]->imageUrl.native()), static_cast<int>(i));
    // Pixmaps and unreadable marks of items that stay are still good; the
    // others go (a file listed anew is tried again).
    std::erase_if(pixmaps_, [&](const auto& entry) { return !holds(entry.first, entry.second.item); });
    std::erase_if(unreadable_, [&](const auto& entry) { return !holds(entry.first, entry.second); });
    endResetModel();
}

// True only when the path is still listed and the weak pointer locks to the very object now at
// that row, not just to an item with the same path.
bool GalleryModel::holds(const std::string& path, const std::weak_ptr<const GalleryItem>& item) const {
    auto row = rows_.find(path);
    if (row == rows_.end()) return false;
    const auto shown = item.lock();
    return shown && shown == items_[static_cast<std::size_t>(row->second)];
}

bool GalleryModel::isUnreadable(const GalleryItem& item) const {
    auto it = unreadable_.find(item.imageUrl.native());
    // The address comparison means a mark left by a freed item, or by another item with the same
    // path, does not count.
    return it != unreadable_.end() && it->second.lock().get() == &item;
}

GalleryItemRef GalleryModel::item(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= items_.size()) return nullptr;
    return items_[static_cast<std::size_t>(row)];
}

int GalleryModel::rowOf(const std::filesystem::path& path) const {
    auto it = rows_.find(path.native());
    return it == rows_.end() ? -1 : it->second;
}

// Items that are not shown are ignored.
void GalleryModel::itemChanged(const GalleryItem& item) {
    const int row = rowOf(item.imageUrl);
    if (row < 0) return;
    const QModelIndex at = index(row);
    emit dataChanged(at, at);
}

void GalleryModel::itemUnreadable(const GalleryItem& item) {
    // For a path that is not shown, rowOf gives -1 and item() gives null, which never equals
    // &item, so the call returns. The same test drops failures reported by an older item at a path
    // now held by a different one. A repeated failure is also skipped, with no repaint.
    const GalleryItemRef shown = this->item(rowOf(item.imageUrl));
    if (shown.get() != &item || isUnreadable(item)) return;
    unreadable_[item.imageUrl.native()] = shown;
    itemChanged(item);
}

void GalleryModel::releasePixmap(int row) {
    // Only the cache entry goes. The next ThumbnailRole request builds a new pixmap if the item
    // still has a big image.
    if (auto it = item(row)) pixmaps_.erase(it->imageUrl.native());
}

}  // namespace zt::ui
