#pragma once
// The main window's content: a three-column split (folders sidebar, centre,
// inspector or map) whose centre is a second, vertical split. Both follow the
// interface store: a new scene replaces only the panels that change and sets
// each item's limits from the scene's Thickness.
#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "AppLogic/Interface/InterfaceState.h"
#include "AppLogic/Store/Subscription.h"
#include "interface/app/PanelFactory.h"

class QSplitter;

namespace zt::ui {

// One split item: holds the current panel, replaced as a whole.
class PanelSlot final : public QWidget {
public:
    explicit PanelSlot(QWidget* parent = nullptr);
    void setPanel(QWidget* panel);
    QWidget* panel() const { return panel_; }

private:
    QPointer<QWidget> panel_;
};

class CenterSplitViewController final : public QWidget {
public:
    CenterSplitViewController(PanelFactory& factory, QWidget* parent = nullptr);

    std::optional<Panel> topPanel() const { return topPanel_; }
    std::optional<Panel> bottomPanel() const { return bottomPanel_; }
    PanelSlot* item(int index) const { return slots_[index]; }
    QSplitter* splitter() const { return splitter_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyWindowInterface(const std::shared_ptr<const WindowInterface>& interface);
    void replaceCenterPanels(Panel top, Panel bottom);
    void applyThickness();

    PanelFactory& factory_;
    DisposeBag disposeBag_;
    std::shared_ptr<const WindowInterface> interface_;
    std::optional<Panel> topPanel_;
    std::optional<Panel> bottomPanel_;
    std::shared_ptr<const Thickness> thickness_;
    QSplitter* splitter_;
    PanelSlot* slots_[2];
};

class ContentTriadSplitController final : public QWidget {
public:
    ContentTriadSplitController(PanelFactory& factory, QWidget* parent = nullptr);

    std::optional<Panel> leftPanel() const { return leftPanel_; }
    std::optional<Panel> rightPanel() const { return rightPanel_; }
    PanelSlot* leftItem() const { return left_; }
    PanelSlot* rightItem() const { return right_; }
    CenterSplitViewController* center() const { return center_; }
    QSplitter* splitter() const { return splitter_; }
    // The full-screen map while one is shown.
    QWidget* fullScreenMap() const { return fullScreenMap_.data(); }

    // The full-screen map's close: applies the chosen place, shows the split
    // again and closes the view on top.
    void fullScreenMapViewDidClose(LocatedPlaceRef place, const std::string& placeName);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyWindowInterface(const std::shared_ptr<const WindowInterface>& interface);
    void replaceSidePanels(Panel left, Panel right);
    void applyThickness();
    void showFullScreenMap(const TopView::mapView& view);
    void removeFullScreenMap();

    PanelFactory& factory_;
    DisposeBag disposeBag_;
    std::shared_ptr<const WindowInterface> interface_;
    std::optional<Panel> leftPanel_;
    std::optional<Panel> rightPanel_;
    std::shared_ptr<const Thickness> thickness_;
    bool thicknessApplied_ = false;
    QSplitter* splitter_;
    PanelSlot* left_;
    CenterSplitViewController* center_;
    PanelSlot* right_;
    QPointer<QWidget> fullScreenMap_;
};

}  // namespace zt::ui
