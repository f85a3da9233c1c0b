#pragma once
// The small map of the inspector: it shows one pin (the edited image's place
// or a found place) or none. The panel fades it while it shows nothing.
// makeInspectorMap is the one place that chooses the widget.
#include <QString>
#include <QWidget>
#include <optional>

namespace zt::ui {

struct InspectorMapPin {
    double latitude = 0;
    double longitude = 0;
    QString title;
};

class InspectorMap : public QWidget {
public:
    using QWidget::QWidget;
    // Degrees of latitude and of longitude shown around a pin.
    static constexpr double kSpanDegrees = 0.005;
    // Centres the map on the pin (span kSpanDegrees) and shows it; none
    // removes the pin.
    virtual void showPin(const std::optional<InspectorMapPin>& pin) = 0;
    virtual std::optional<InspectorMapPin> pin() const = 0;
    // 1 shows the map as it is; less lets the panel's background through.
    virtual void setMapOpacity(double opacity) = 0;
    virtual double mapOpacity() const = 0;
};

// The inspector's map widget.
InspectorMap* makeInspectorMap(QWidget* parent);

}  // namespace zt::ui
