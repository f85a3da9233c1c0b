#include "interface/panels/inspector/InspectorMap.h"

#include <QPainter>
#include <QPainterPath>

#include "tagging/places/CoordinateText.h"
#include "interface/controls/text/ZVTextField.h"

namespace zt::ui {

namespace {

// Stands in for the map until the map widget is wired here: the pin's title
// and position on a plain tile.
class PlaceholderInspectorMap final : public InspectorMap {
public:
    explicit PlaceholderInspectorMap(QWidget* parent) : InspectorMap(parent) {
        setObjectName("mapView");
        setMinimumHeight(120);
    }
    void showPin(const std::optional<InspectorMapPin>& pin) override {
        pin_ = pin;
        setToolTip(pin ? plainToolTip(pin->title) : QString());
        update();
    }
    std::optional<InspectorMapPin> pin() const override { return pin_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(palette().color(QPalette::Mid));
        p.setBrush(QColor(0xdf, 0xe8, 0xee));
        p.drawRoundedRect(box, 6, 6);
        if (!pin_) return;
        const QPointF centre = box.center() - QPointF(0, 10);
        QPainterPath marker;
        marker.addEllipse(centre - QPointF(7, 18), 14, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xd9, 0x3b, 0x30));
        p.drawPath(marker);
        p.drawPolygon(QPolygonF({centre + QPointF(-5, -6), centre + QPointF(5, -6), centre}));
        p.setBrush(Qt::white);
        p.drawEllipse(centre - QPointF(0, 11), 4, 4);
        p.setPen(QColor(0x33, 0x33, 0x33));
        const QString position = QString::fromStdString(stringForLatitude(pin_->latitude) + "  " +
                                                        stringForLongitude(pin_->longitude));
        const QRectF below(box.left() + 6, centre.y() + 4, box.width() - 12, box.bottom() - centre.y() - 6);
        const QString title = pin_->title.trimmed();
        p.drawText(below, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   title.isEmpty() ? position : title + "\n" + position);
    }

private:
    std::optional<InspectorMapPin> pin_;
};

}  // namespace

InspectorMap* makeInspectorMap(QWidget* parent) { return new PlaceholderInspectorMap(parent); }

}  // namespace zt::ui
