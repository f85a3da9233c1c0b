/*
 * Paints one cell of the gallery grid as an item delegate: the model's thumbnail pixmap scaled
 * into an inset square, or for an unreadable row a torn-picture glyph on a dark tile, or otherwise
 * a plain palette fill. Over that come up to four detector dots and, for a selected row, a border.
 * The dot positions come from the free functions indicatorRects and indicatorStackRect, which
 * paint also uses, so any code that locates dots gets the same rectangles. The row and dot set
 * through setHover are the only dot drawn at full opacity.
 */
#include "interface/panels/gallery/GalleryCell.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>

#include <algorithm>

#include "AppLogic/Settings/Settings.h"
#include "interface/panels/gallery/GalleryModel.h"

namespace zt::ui {

namespace {

// A colour name paired with the colour galleryColor returns for it.
struct NamedColor {
    std::string_view name;
    QColor fallback;
};

// Converts the settings' floating-point channels, each expected in 0..1, into a QColor.
QColor fromRgba(const Rgba& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)); }

constexpr int kCellMargin = 5;     // between the cell and its thumbnail
constexpr int kDot = 16;           // indicator side
constexpr int kDotGap = 5;
constexpr int kDotInset = 8;       // from the thumbnail's bottom-left corner

}  // namespace

// Searches the table by exact name, and an unknown name yields gray. The table is a function-local
// static, so it is built once on the first call, and the two settings-based entries keep the
// values the settings had at that moment.
QColor galleryColor(std::string_view name) {
    static const NamedColor table[] = {
        {"MetadataDetectorDate", QColor(0xF9, 0x92, 0x37)},
        {"MetadataDetectorLocation", QColor(0x34, 0xC7, 0x59)},
        {"MetadataDetectorKeyword", QColor(0xAF, 0x52, 0xDE)},
        {"MetadataDetectorDescription", QColor(0xFF, 0xCC, 0x00)},
        {"MainBlue", fromRgba(Settings::ColorsSettings::mainBlueColor)},
        {"MainOrange", fromRgba(Settings::ColorsSettings::mainOrangeColor)},
        {"GallerySelection", QColor::fromRgbF(0.16f, 0.56f, 0.985f, 1.0f)},
        {"GalleryUnreadable", QColor(0xb4, 0xb4, 0xb9)},
        {"GalleryUnreadableBackground", QColor(0x3a, 0x3a, 0x3c)},
    };
    for (const auto& entry : table)
        if (entry.name == name) return entry.fallback;
    return QColor(Qt::gray);
}

// The order is date, location, keyword, description, so index i here matches visibility.shown[i]
// and the dot that indicatorRects places at index i.
std::array<QColor, 4> detectorColors() {
    return {galleryColor("MetadataDetectorDate"), galleryColor("MetadataDetectorLocation"),
            galleryColor("MetadataDetectorKeyword"), galleryColor("MetadataDetectorDescription")};
}

// Packs the shown dots left to right from the thumbnail's bottom-left corner, so a hidden dot
// leaves no gap. Its slot stays a default, null QRect. Example: for cell (0,0,100,100) with shown
// {true,false,true,true}, the thumbnail's left is 5 and x starts at 13, giving dot 0 at x 13, dot
// 2 at 34 and dot 3 at 55.
std::array<QRect, 4> indicatorRects(const QRect& cell, const gallery::IndicatorVisibility& visibility) {
    std::array<QRect, 4> rects{};
    const QRect thumb = cell.adjusted(kCellMargin, kCellMargin, -kCellMargin, -kCellMargin);
    int x = thumb.left() + kDotInset;
    // QRect::bottom() is inclusive, hence the +1. With the 100-pixel cell above, the thumbnail's
    // bottom is 94, so y is 94-8-16+1 = 71 and each dot spans rows 71..86.
    const int y = thumb.bottom() - kDotInset - kDot + 1;
    for (int i = 0; i < 4; ++i) {
        if (!visibility.shown[i]) continue;
        rects[static_cast<std::size_t>(i)] = QRect(x, y, kDot, kDot);
        x += kDot + kDotGap;
    }
    return rects;
}

// Null slots are skipped. When no dot is shown the band stays a null QRect, so callers can test it
// with isNull().
QRect indicatorStackRect(const QRect& cell, const gallery::IndicatorVisibility& visibility) {
    QRect band;
    for (const QRect& r : indicatorRects(cell, visibility))
        if (!r.isNull()) band = band.united(r);
    return band;
}

// The caption font shrinks in half-point steps until the caption fits within the width less 8,
// stopping at 7 points even if it still does not fit. The glyph is 35% of the shorter side,
// clamped to 14..72, and 0.8 of that tall. The glyph alone, or the glyph plus gap plus caption, is
// centred vertically in area.
void paintUnreadable(QPainter& painter, const QRect& area) {
    const QColor ink = galleryColor("GalleryUnreadable");
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);

    QFont font = painter.font();
    const QString caption = QString::fromUtf8(kUnreadableCaption);
    QFontMetrics metrics(font);
    // The loop can end at the size floor with the caption still too wide, which is why withCaption
    // checks the width again.
    while (metrics.horizontalAdvance(caption) > area.width() - 8 && font.pointSizeF() > 7) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        metrics = QFontMetrics(font);
    }
    // Example: a 120x60 area gives 60*0.35 = 21 for the glyph side and 16.8 for its height.
    // Without a caption the frame's top is then (60-16.8)/2 = 21.6 below the area's top.
    const double glyph = std::clamp(std::min(area.width(), area.height()) * 0.35, 14.0, 72.0);
    const double glyphHeight = glyph * 0.8;
    const int gap = 6;
    const bool withCaption = metrics.horizontalAdvance(caption) <= area.width() - 8 &&
                             glyphHeight + gap + metrics.height() <= area.height();
    const double total = glyphHeight + (withCaption ? gap + metrics.height() : 0);
    const QRectF frame(area.center().x() + 0.5 - glyph / 2, area.top() + (area.height() - total) / 2, glyph,
                       glyphHeight);
    // Maps fractions of the frame to points. Values outside 0..1 land outside the frame, so the
    // tear starting at -0.1 and ending at 1.1 cuts through the frame's whole height.
    const auto at = [&](double x, double y) {
        return QPointF(frame.left() + x * frame.width(), frame.top() + y * frame.height());
    };

    // A picture (frame, sun and hills) torn down the middle: the tear is cut
    // out, so whatever lies behind shows through it.
    const double line = std::max(1.5, glyph / 18);
    QPainterPath tear(at(0.58, -0.1));
    for (const QPointF& p : {at(0.5, 0.25), at(0.62, 0.5), at(0.52, 0.75), at(0.6, 1.1)}) tear.lineTo(p);
    // The tear is turned into a filled band 2.2 pen widths wide with mitred corners, and that band
    // is what gets cut away.
    QPainterPathStroker cut;
    cut.setWidth(line * 2.2);
    cut.setJoinStyle(Qt::MiterJoin);
    QPainterPath kept;
    // The kept area reaches two pen widths past the frame, so the half of the outline stroke that
    // falls outside the frame is not clipped off.
    kept.addRect(frame.adjusted(-line * 2, -line * 2, line * 2, line * 2));
    // IntersectClip combines this cut with any clip the caller already set, instead of replacing
    // it.
    painter.setClipPath(kept.subtracted(cut.createStroke(tear)), Qt::IntersectClip);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ink, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawRoundedRect(frame, glyph * 0.08, glyph * 0.08);
    painter.drawEllipse(at(0.28, 0.3), glyph * 0.07, glyph * 0.07);
    const QPointF hills[] = {at(0.1, 0.82), at(0.38, 0.48), at(0.58, 0.7), at(0.72, 0.56), at(0.9, 0.82)};
    painter.drawPolyline(hills, 5);
    // Clipping goes off before the caption is drawn, so the tear never cuts the text. This also
    // turns off any clip the caller set, until restore().
    painter.setClipping(false);

    if (withCaption) {
        painter.setFont(font);
        painter.setPen(ink);
        // The caption box takes the area's full width, starting one gap below the glyph frame.
        const QRectF text(area.left(), frame.bottom() + gap, area.width(), metrics.height());
        painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop, caption);
    }
    painter.restore();
}

GalleryCell::GalleryCell(QObject* parent) : QStyledItemDelegate(parent) {}

// The cell's size is whatever decorationSize the view puts in the option, so the grid sets the
// thumbnail size there.
QSize GalleryCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return option.decorationSize;
}

void GalleryCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // The thumbnail sits 5 pixels inside the cell on every side, the same inset indicatorRects
    // uses.
    const QRect thumb = option.rect.adjusted(kCellMargin, kCellMargin, -kCellMargin, -kCellMargin);

    // An unselected cell is drawn a little faded.
    painter->setOpacity(selected ? 1.0 : 0.8);
    // The role holds the detector flags as an int, which is 0 while they are unknown, and
    // indicatorVisibility decides from them which dots show.
    const auto flags = MetadataDetector(index.data(GalleryModel::DetectorsRole).toInt());
    const auto visibility = gallery::indicatorVisibility(flags);
    const auto rects = indicatorRects(option.rect, visibility);

    // The pixmap is stretched to the thumbnail rectangle, so the thumbnail fills the cell's inner
    // square whatever the pixmap's aspect ratio.
    const QPixmap pixmap = index.data(GalleryModel::ThumbnailRole).value<QPixmap>();
    if (!pixmap.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawPixmap(thumb, pixmap);
    } else if (index.data(GalleryModel::UnreadableRole).toBool()) {
        // The glyph area loses kDotInset + kDot = 24 pixels at both top and bottom, so it stays
        // centred on the tile. For example, a 90-pixel-high thumbnail leaves a 42-pixel-high area.
        painter->fillRect(thumb, galleryColor("GalleryUnreadableBackground"));
        // Centred, clear of the indicator band along the bottom.
        const int band = kDotInset + kDot;
        paintUnreadable(*painter, thumb.adjusted(0, band, 0, -band));
    } else {
        painter->fillRect(thumb, option.palette.color(QPalette::Mid));
    }
    const auto colors = detectorColors();
    for (int i = 0; i < 4; ++i) {
        const QRect& r = rects[static_cast<std::size_t>(i)];
        if (r.isNull()) continue;
        // Only the single dot matching both the hovered row and the hovered indicator counts as
        // hovered.
        const bool hovered = index.row() == hoverRow_ && i == hoverIndicator_;
        // The opacity is the cell's factor times the dot's factor. An unselected, unhovered dot is
        // drawn at 0.8 * 0.7 = 0.56, and a hovered dot in a selected cell at 1.0.
        painter->setOpacity((selected ? 1.0 : 0.8) * (hovered ? 1.0 : kDisabledIndicatorAlpha));
        painter->setPen(Qt::NoPen);
        painter->setBrush(colors[static_cast<std::size_t>(i)]);
        painter->drawEllipse(r);
        // Index 1 is the location dot.
        if (i == 1 && visibility.partialLocation) {
            // A partial location: the dot gets a white ring.
            painter->setBrush(Qt::NoBrush);
            // The ellipse is inset 2 pixels and the pen is 4 wide, centred on its outline. On a
            // 16-pixel dot the ring therefore covers the outer 4 pixels and does not grow the dot.
            painter->setPen(QPen(Qt::white, 4));
            painter->drawEllipse(QRectF(r).adjusted(2, 2, -2, -2));
        }
    }

    if (selected) {
        painter->setOpacity(1.0);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(galleryColor("GallerySelection"), kBorderWidth));
        // The rectangle is inset by half the pen width, so the whole 4-pixel stroke falls inside
        // the thumbnail.
        painter->drawRect(QRectF(thumb).adjusted(kBorderWidth / 2.0, kBorderWidth / 2.0, -kBorderWidth / 2.0,
                                                 -kBorderWidth / 2.0));
    }
    painter->restore();
}

}  // namespace zt::ui
