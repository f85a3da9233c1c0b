#pragma once
// The grid's rows: the displayed gallery items, their thumbnails as pixmaps
// (made here, on the main thread, from the images the workers made) and their
// indicator flags. Rows are found by the item's exact path.
#include <QAbstractListModel>
#include <QPixmap>

#include <string>
#include <unordered_map>
#include <unordered_set>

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
    bool isUnreadable(const GalleryItem& item) const { return unreadable_.count(&item) != 0; }
    // Drops the pixmap made from the row's big thumbnail.
    void releasePixmap(int row);
    // Pixmaps held for big thumbnails (the rows on screen).
    std::size_t pixmapCount() const { return pixmaps_.size(); }

private:
    struct Cached {
        const void* source = nullptr;  // the image the pixmap was made from
        QPixmap pixmap;
    };
    GalleryItems items_;
    std::unordered_map<std::string, int> rows_;
    mutable std::unordered_map<const GalleryItem*, Cached> pixmaps_;
    std::unordered_set<const GalleryItem*> unreadable_;
};

// A worker's image as a pixmap (copies the pixels; main thread).
QPixmap pixmapFromImage(const RgbaImage& image);

}  // namespace zt::ui
