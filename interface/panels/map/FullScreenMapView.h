#pragma once
// The map laid over the whole content area to pick the place of a free-text
// description: search, drop or drag a pin, name it in the callout and apply
// it, or close the map.
#include <QIcon>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "AppLogic/Store/Subscription.h"
#include "interface/app/PanelEnvironment.h"
#include "interface/controls/base/QueuedDraw.h"
#include "interface/panels/map/LocationCalloutPanel.h"
#include "interface/panels/map/LocationSearchPanels.h"
#include "interface/panels/map/MapPinController.h"

namespace zt::ui {

class FullScreenMapView;

class FullScreenMapViewDelegate {
public:
    virtual ~FullScreenMapViewDelegate() = default;
    virtual void fullScreenMapViewDidClose(FullScreenMapView& view, const LocatedPlaceRef& place,
                                           const std::string& placeName) = 0;
    // The view the map covers.
    virtual QWidget* splitView() = 0;
};

// The image of the close button ("close-button-orange"): an orange disc
// with a white cross.
QIcon closeButtonOrangeImage();

class FullScreenMapView final : public QWidget, public LocationSearchEditorPanelDelegate, public LocationCalloutPanelDelegate {
    Q_OBJECT
public:
    struct Options {
        std::shared_ptr<ReverseGeocoder> geocoder;  // none: the gazetteer's
        // The close button's image; a null icon leaves the map without one.
        std::function<QIcon()> closeImage = closeButtonOrangeImage;
    };
    FullScreenMapView(PanelEnvironment& env, LocatedPlaceRef place, Options options, QWidget* parent = nullptr);
    FullScreenMapView(PanelEnvironment& env, LocatedPlaceRef place, QWidget* parent = nullptr)
        : FullScreenMapView(env, std::move(place), Options{}, parent) {}
    ~FullScreenMapView() override;

    FullScreenMapViewDelegate* delegate = nullptr;  // not owned
    // A delegate that lives as long as this view.
    void adoptDelegate(std::unique_ptr<FullScreenMapViewDelegate> delegate);

    MapView* mapView() const { return pins_->map(); }
    MapPinController& pins() const { return *pins_; }
    LocationSearchEditorPanel* searchEditorPanel() const { return searchEditorPanel_; }
    QToolButton* closeButton() const { return closeButton_; }

    void didClickCloseFullScreenView();
    // Hands the view back to its owner: the covered view shows again, this
    // one leaves it, and the view on top is closed.
    void closeMap();

    void didEnterSearch(const std::string& text) override;
    void didApply(const std::string& name) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void stateChanged(const DataState& state);

    PanelEnvironment& env_;
    // The found place, recorded as the store sends it and pinned after the gesture.
    QueuedDraw<LocatedPlaceRef> pinDraw_{[this](const LocatedPlaceRef& place) { pins_->show(place, true); }};
    DisposeBag disposeBag_;
    MapPinController* pins_;
    LocationSearchEditorPanel* searchEditorPanel_;
    QToolButton* closeButton_ = nullptr;
    std::unique_ptr<FullScreenMapViewDelegate> ownedDelegate_;
};

// The full-screen map for the window's content controller: the chosen place
// and its name go to `didClose`, which applies them and takes the map away.
using FullScreenMapDidCloseBlock = std::function<void(LocatedPlaceRef place, const std::string& placeName)>;
QWidget* makeFullScreenMap(const TopView::mapView& view, PanelEnvironment& env, QWidget* parent,
                           FullScreenMapDidCloseBlock didClose);

}  // namespace zt::ui
