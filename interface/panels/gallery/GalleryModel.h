#pragma once
// The grid's rows: the displayed gallery items, their thumbnails as pixmaps
// (made here, on the main thread, from the images the workers made) and their
// indicator flags. Rows are found by the item's exact path.
#include <QAbstractListModel>
#include <QPixmap>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "AppLogic/Data/DataState.h"

namespace zt::ui {

class GalleryModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ThumbnailRole = Qt::UserRole + 1,  // QPixmap: the big thumbnail, else the mini one, else none
        DetectorsRole,                     // int: the indicator flags (0 while unknown)
        UnreadableRole,                    // bool: no thumbnail could be made of the file
    };

    explicit GalleryModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const GalleryItems& items() const { return items_; }
    void setItems(GalleryItems items);
    GalleryItemRef item(int row) const;
    // -1 when the path is not shown.
    int rowOf(const std::filesystem::path& path) const;

    // A thumbnail or the indicators of the item changed: its row repaints.
    void itemChanged(const GalleryItem& item);
    // No thumbnail could be made of the item's file: its row says so, and
    // keeps saying so while the item stays in the model.
    void itemUnreadable(const GalleryItem& item);
    bool isUnreadable(const GalleryItem& item) const;
    // Drops the pixmap made from the row's big thumbnail.
    void releasePixmap(int row);
    // Pixmaps held for big thumbnails (the rows on screen).
    std::size_t pixmapCount() const { return pixmaps_.size(); }

private:
    // Marks and pixmaps are kept by path, with the item and image they were
    // made for held weakly: nothing here outlives or mistakes a freed object.
    struct Cached {
        std::weak_ptr<const GalleryItem> item;
        std::weak_ptr<const RgbaImage> source;  // the image the pixmap was made from
        QPixmap pixmap;
    };
    // The row's item when it is exactly `item`, else null.
    bool holds(const std::string& path, const std::weak_ptr<const GalleryItem>& item) const;

    GalleryItems items_;
    // Keyed by views of the items' own paths: a large folder's list is not
    // copied again. Rebuilt whenever items_ changes.
    std::unordered_map<std::string_view, int> rows_;
    mutable std::unordered_map<std::string, Cached> pixmaps_;
    std::unordered_map<std::string, std::weak_ptr<const GalleryItem>> unreadable_;
};

// A worker's image as a pixmap (copies the pixels; main thread).
QPixmap pixmapFromImage(const RgbaImage& image);

}  // namespace zt::ui
