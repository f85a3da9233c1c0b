#pragma once
// One cell of the gallery grid: the square thumbnail, the selection border and
// up to four indicator dots (date, location, keywords, description) along
// its bottom edge. A bordered location dot means a partial location.
#include <QColor>
#include <QRect>
#include <QStyledItemDelegate>

#include <array>
#include <string_view>

#include "interface/panels/gallery/GalleryRules.h"

class QPainter;

namespace zt::ui {

// The named colours the gallery uses, each with the value used when the
// theme does not set it: "MetadataDetectorDate", "MetadataDetectorLocation",
// "MetadataDetectorKeyword", "MetadataDetectorDescription", "MainBlue",
// "MainOrange", "GallerySelection", "GalleryUnreadable" (the glyph and caption
// of an unreadable file), "GalleryUnreadableBackground" (its tile).
QColor galleryColor(std::string_view name);
// The caption of a file no thumbnail could be made of.
inline constexpr const char* kUnreadableCaption = "Cannot be read";
// Paints a muted torn-picture glyph with the caption under it, centred in
// `area`; the caption is left out where it cannot be read whole.
void paintUnreadable(QPainter& painter, const QRect& area);

// The colours of the indicators (and of the filter buttons), in header order.
std::array<QColor, 4> detectorColors();

// Where the indicator dots of a cell lie (an empty rectangle for a hidden one).
std::array<QRect, 4> indicatorRects(const QRect& cell, const gallery::IndicatorVisibility& visibility);
// The band the dots occupy (from the first shown to the last); empty when none.
QRect indicatorStackRect(const QRect& cell, const gallery::IndicatorVisibility& visibility);

class GalleryCell final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr double kDisabledIndicatorAlpha = 0.7;
    static constexpr int kBorderWidth = 4;

    explicit GalleryCell(QObject* parent = nullptr);

    // The hovered indicator (its row and index 0-3), highlighted at full opacity.
    void setHover(int row, int indicator) {
        hoverRow_ = row;
        hoverIndicator_ = indicator;
    }
    int hoverRow() const { return hoverRow_; }
    int hoverIndicator() const { return hoverIndicator_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int hoverRow_ = -1;
    int hoverIndicator_ = -1;
};

}  // namespace zt::ui
